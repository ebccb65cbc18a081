/*
 * Edits the chart settings of a report definition and shows, on request, the chart they give with
 * the filter's present values. load() fills the controls and store() writes them back, each choice
 * travelling as the name its enumeration value has. For the preview, refreshChartView() runs the
 * definition as edited and hands the result to showChartData(), or a message to clearChartView().
 * The list of queries is borrowed from the queries page, so fillQueries() builds it again when
 * this page is shown. running_ holds off a second run while one is going, and showing_ tells
 * whether a chart is on view.
 */
#include "host/report/windows/designer_chart_page.h"

#include "host/report/layout/report_chart.h"
#include "host/report/layout/report_pages.h"
#include "host/report/run/report_job.h"
#include "host/report/run/report_progress.h"
#include "host/report/windows/designer_queries_page.h"
#include "host/report/windows/designer_value_grid.h"
#include "host/widgets/event_guard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QVBoxLayout>

namespace host {

namespace {

using designer::Choices;

// The chart's choices, by the names the file gives them.
const Choices& kindChoices()
{
    // Each pair is the stored name and then the label the operator reads. The name becomes the
    // item's data, which is what store() reads back, so a label can be reworded without touching
    // saved definitions.
    static const Choices c{{chartKindName(ReportChart::Kind::Bars), QStringLiteral("Barras")},
                           {chartKindName(ReportChart::Kind::Line), QStringLiteral("Linha")},
                           {chartKindName(ReportChart::Kind::BarsAndLine), QStringLiteral("Barras e linha")}};
    return c;
}
const Choices& placeChoices()
{
    static const Choices c{{chartPlaceName(ReportChart::Place::Heading), QStringLiteral("Após o cabeçalho")},
                           {chartPlaceName(ReportChart::Place::End), QStringLiteral("No fim")}};
    return c;
}
const Choices& categoryFormatChoices()
{
    // Categories are offered as text or dates only; the money and number formats belong to the
    // values, in valueFormatChoices().
    static const Choices c{{columnFormatName(ColumnFormat::Text), QStringLiteral("Texto")},
                           {columnFormatName(ColumnFormat::Date), QStringLiteral("Data")}};
    return c;
}
const Choices& shapeChoices()
{
    // Static because the grid is given the address of this list, not a copy, and so the list has
    // to outlive it. The same holds for axisChoices().
    static const Choices c{{chartShapeName(ChartValue::Shape::Bars), QStringLiteral("Barras")},
                           {chartShapeName(ChartValue::Shape::Line), QStringLiteral("Linha")}};
    return c;
}
const Choices& axisChoices()
{
    static const Choices c{{chartAxisName(ChartValue::Axis::Left), QStringLiteral("Esquerdo")},
                           {chartAxisName(ChartValue::Axis::Right), QStringLiteral("Direito")}};
    return c;
}
const Choices& valueFormatChoices()
{
    static const Choices c{{columnFormatName(ColumnFormat::Money), QStringLiteral("Monetário")},
                           {columnFormatName(ColumnFormat::Number), QStringLiteral("Número")}};
    return c;
}

// The value of an enumeration whose name is token; first when none is.
template <class E, std::size_t N>
E named(const QString& token, const E (&all)[N], QString (*name)(E))
{
    // N comes from the array itself, so a value added to the caller's array is searched with no
    // other change. With the kinds of store(), the name of Line gives Line, while a token that
    // matches none gives all[0], Bars: the order of the caller's array decides the fallback.
    for (E e : all)
        if (name(e) == token)
            return e;
    return all[0];
}

// Stands in the note from load() until the first refresh, while the view is still empty.
const QString kChartViewHint = QStringLiteral("\"Atualizar valores do filtro\" executa as consultas com o que o filtro da "
                                              "tela dá agora e mostra aqui os valores do gráfico.");

// The cells of a value that the grid does not know by itself, in the order of the OwnCell list in
// the constructor. store() reads them back by the same positions, 0 for the label, 1 for the shape
// and 2 for the axis, so the three places must change together.
std::array<QString, 3> ownCells(const ChartValue& v)
{
    return {v.label, chartShapeName(v.shape), chartAxisName(v.axis)};
}

} // namespace

DesignerChartPage::DesignerChartPage(DesignerContext& designer, const DesignerQueriesPage& queries)
    : DesignerPage(designer), queries_(queries)
{
    // Only the check box sits directly on the page; everything else lives in settings_. Disabling
    // that one widget therefore greys the whole chart out and still leaves the box free to turn it
    // on again.
    auto* cLayout = new QVBoxLayout(this);
    chartOn_ = new QCheckBox(QStringLiteral("&Mostrar gráfico"), this);
    chartOn_->setObjectName(QStringLiteral("chkMostrarGrafico"));
    cLayout->addWidget(chartOn_);
    settings_ = new QWidget(this);
    auto* settings = new QVBoxLayout(settings_);
    settings->setContentsMargins(0, 0, 0, 0);
    auto* chartForm = new QGridLayout;
    settings->addLayout(chartForm);
    kind_ = designer::choice(kindChoices(), {}, settings_);
    kind_->setObjectName(QStringLiteral("cbbTipoGrafico"));
    place_ = designer::choice(placeChoices(), {}, settings_);
    place_->setObjectName(QStringLiteral("cbbPosicaoGrafico"));
    query_ = new QComboBox(settings_);
    query_->setObjectName(QStringLiteral("cbbConsultaGrafico"));
    title_ = new QLineEdit(settings_);
    title_->setObjectName(QStringLiteral("edtTituloGrafico"));
    category_ = new QLineEdit(settings_);
    category_->setObjectName(QStringLiteral("edtCategoriaGrafico"));
    categoryFormat_ = designer::choice(categoryFormatChoices(), {}, settings_);
    categoryFormat_->setObjectName(QStringLiteral("cbbFormatoCategoria"));
    const struct {
        const char* label;
        QWidget* field;
    } chartFields[] = {
        {"T&ipo:", kind_},
        {"&Posição:", place_},
        {"Co&nsulta:", query_},
        {"Tít&ulo do gráfico:", title_},
        {"Campo &das categorias:", category_},
        {"Formato das cat&egorias:", categoryFormat_},
    };
    // Two fields to a row, each taking a label column and a field column. For i = 3, the title, i
    // / 2 gives row 1 and (i % 2) * 2 gives column 2 for the label, with the edit in column 3. The
    // buddy makes the label's & shortcut move the focus to its field.
    for (int i = 0; i < int(std::size(chartFields)); ++i) {
        auto* label = new QLabel(QString::fromUtf8(chartFields[i].label), settings_);
        label->setBuddy(chartFields[i].field);
        chartForm->addWidget(label, i / 2, (i % 2) * 2);
        chartForm->addWidget(chartFields[i].field, i / 2, (i % 2) * 2 + 1);
    }
    // The spare width goes to the field columns alone, one part to column 1 and two to column 3,
    // which holds the title.
    chartForm->setColumnStretch(1, 1);
    chartForm->setColumnStretch(3, 2);
    values_ = new DesignerValueGrid({DesignerValueGrid::OwnCell{QStringLiteral("Rótulo")},
                                     DesignerValueGrid::OwnCell{QStringLiteral("Forma"), &shapeChoices()},
                                     DesignerValueGrid::OwnCell{QStringLiteral("Eixo"), &axisChoices()}},
                                    valueFormatChoices(), QStringLiteral("do valor %1 do gráfico"),
                                    DesignerValueGrid::ChoiceTabs::Walked, settings_);
    values_->setObjectName(QStringLiteral("grdValoresGrafico"));
    settings->addWidget(new QLabel(QStringLiteral("Valores, cada um uma série do gráfico (um valor de saldo acumulado "
                                                  "deixa o campo vazio e informa \"Saldo acumulado de\"):"),
                                   settings_));
    // The spare height is shared with the live box below, two parts here against its three.
    settings->addWidget(values_, 2);
    const designer::RowButtons buttons =
        designer::rowButtons(QStringLiteral("Novo valo&r"), QStringLiteral("Remover valor"), settings_);
    buttons.add->setObjectName(QStringLiteral("btnNovoValorGrafico"));
    buttons.remove->setObjectName(QStringLiteral("btnRemoverValorGrafico"));
    buttons.up->setObjectName(QStringLiteral("btnValorGraficoAcima"));
    buttons.down->setObjectName(QStringLiteral("btnValorGraficoAbaixo"));
    settings->addLayout(buttons.row);
    auto* liveBox = new QGroupBox(QStringLiteral("O gráfico com os valores que o filtro da tela dá agora"), settings_);
    auto* liveLayout = new QVBoxLayout(liveBox);
    auto* liveHead = new QHBoxLayout;
    auto* refresh = new QPushButton(QStringLiteral("&Atualizar valores do filtro"), liveBox);
    refresh->setObjectName(QStringLiteral("btnAtualizarGrafico"));
    note_ = new QLabel(liveBox);
    note_->setObjectName(QStringLiteral("lblGraficoAgora"));
    note_->setWordWrap(true);
    liveHead->addWidget(refresh);
    liveHead->addWidget(note_, 1);
    liveLayout->addLayout(liveHead);
    auto* liveBody = new QHBoxLayout;
    view_ = designer::makeTable({QStringLiteral("Categoria")}, liveBox);
    view_->setObjectName(QStringLiteral("grdGraficoAgora"));
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    picture_ = new QLabel(liveBox);
    picture_->setObjectName(QStringLiteral("imgGraficoAgora"));
    // The size is fixed because showChartData() paints its image to the size of this label; it
    // does not follow the window.
    picture_->setFixedSize(480, 240);
    picture_->setAlignment(Qt::AlignCenter);
    liveBody->addWidget(view_, 1);
    liveBody->addWidget(picture_);
    liveLayout->addLayout(liveBody, 1);
    settings->addWidget(liveBox, 3);
    cLayout->addWidget(settings_, 1);
    // Row by row, as the fields are placed; the values grid is followed by the choices in its
    // cells (DesignerValueGrid), then by its buttons.
    const QList<QWidget*> order{chartOn_,   kind_,           place_,      query_,        title_,
                                category_,  categoryFormat_, values_,     buttons.add,   buttons.remove,
                                buttons.up, buttons.down,    refresh,     view_};
    // setTabOrder() links one pair at a time, so the chain has to be built from the first widget
    // to the last; a widget added to the page needs its place in the list above.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    guardedConnect(chartOn_, &QCheckBox::toggled, this, [this](bool on) { settings_->setEnabled(on); });
    guardedConnect(buttons.add, &QPushButton::clicked, this, [this] {
        // A new value starts with placeholder texts to be overwritten. Its shape follows the kind
        // chosen at that moment: a line in a line chart, otherwise the default shape of
        // ChartValue. Changing the kind later leaves the shapes of existing rows alone.
        ChartValue v;
        v.field = QStringLiteral("CAMPO");
        v.label = QStringLiteral("Valor");
        if (kind_->currentData().toString() == chartKindName(ReportChart::Kind::Line))
            v.shape = ChartValue::Shape::Line;
        values_->addValue(v, ownCells(v));
    });
    guardedConnect(buttons.remove, &QPushButton::clicked, this, [this] { values_->removeCurrent(); });
    guardedConnect(buttons.up, &QPushButton::clicked, this, [this] { designer::moveRow(values_, -1); });
    guardedConnect(buttons.down, &QPushButton::clicked, this, [this] { designer::moveRow(values_, 1); });
    guardedConnect(refresh, &QPushButton::clicked, this, [this] { refreshChartView(); });
}

DesignerChartPage::~DesignerChartPage() = default;

void DesignerChartPage::load(const ReportDefinition& definition)
{
    // Builds what the controls show without a chart: a default ReportChart reading the first query
    // of role Rows. The isEmpty() test keeps a later rows query from replacing the first. A chart
    // in the definition then replaces all of it, query included.
    ReportChart c;
    for (const ReportQuery& q : definition.queries)
        if (q.role == ReportQuery::Role::Rows && c.query.isEmpty())
            c.query = q.name;
    if (definition.layout.chart)
        c = *definition.layout.chart;
    chartOn_->setChecked(definition.layout.chart.has_value());
    // Set by hand because toggled is emitted only when the state changes: a box that was already
    // unchecked and stays so sends no signal, and the settings would keep the enabled state they
    // were created with.
    settings_->setEnabled(chartOn_->isChecked());
    designer::select(kind_, chartKindName(c.kind));
    designer::select(place_, chartPlaceName(c.place));
    fillQueries(c.query);
    title_->setText(c.title);
    category_->setText(c.category);
    designer::select(categoryFormat_, columnFormatName(c.categoryFormat));
    // The rows of the definition loaded before go first, since appendValue() adds to what is
    // there.
    values_->setRowCount(0);
    for (const ChartValue& v : std::as_const(c.values))
        values_->appendValue(v, ownCells(v));
    values_->resizeColumnsToContents();
    // Whatever chart was on view came from the definition before this load, so it is dropped, and
    // showing_ with it.
    clearChartView(kChartViewHint);
}

void DesignerChartPage::shown()
{
    // The queries as the other page left them: a new one, a role or a name changed there.
    fillQueries(query_->currentData().toString());
}

void DesignerChartPage::fillQueries(const QString& keep)
{
    // The queries a chart can read, as the query page shows them now; a name the chart gives that
    // is none of them stays offered, so that the save names what is wrong with it.
    query_->clear();
    // Queries of role Values and Check are left out. This findData() is an exact, case-sensitive
    // match, so only a name repeated letter for letter is skipped.
    for (const auto& [name, role] : queries_.shownQueries())
        if (role != ReportQuery::Role::Values && role != ReportQuery::Role::Check && query_->findData(name) < 0)
            query_->addItem(name, name);
    // Here case is ignored: with VENDAS in the list, a chart that reads "vendas" selects that item
    // and adds no second one. An empty keep adds nothing.
    if (!keep.isEmpty() && query_->findData(keep, Qt::UserRole, Qt::MatchFixedString) < 0)
        query_->addItem(keep, keep);
    // findData() gives -1 when nothing matches, and max() turns that into the first item, so a
    // chart with no query yet is offered the first one listed. In an empty list the box simply
    // stays without a selection.
    query_->setCurrentIndex(std::max(0, query_->findData(keep, Qt::UserRole, Qt::MatchFixedString)));
}

void DesignerChartPage::followQueryRename(const QString& from, const QString& to)
{
    // Only the selected item matters, as the others are built again by fillQueries() when the page
    // is shown. The data has to change along with the text: shown() passes the data on as the name
    // to keep, and an old name there would come back as an extra item, still selected.
    const int i = query_->currentIndex();
    if (i < 0 || query_->itemData(i).toString().compare(from, Qt::CaseInsensitive) != 0)
        return;
    query_->setItemText(i, to);
    query_->setItemData(i, to);
}

void DesignerChartPage::store(ReportDefinition& definition)
{
    ReportLayout& l = definition.layout;
    // An unchecked box removes the chart from the definition, but the controls are not touched, so
    // checking it again in the same session brings the settings back.
    if (!chartOn_->isChecked()) {
        l.chart.reset();
        return;
    }
    // The first entry of each array is what named() falls back on when a control holds no known
    // name, so Bars, Heading and Left have to stay in front.
    static constexpr ReportChart::Kind kinds[] = {ReportChart::Kind::Bars, ReportChart::Kind::Line,
                                                  ReportChart::Kind::BarsAndLine};
    static constexpr ReportChart::Place places[] = {ReportChart::Place::Heading, ReportChart::Place::End};
    static constexpr ChartValue::Shape shapes[] = {ChartValue::Shape::Bars, ChartValue::Shape::Line};
    static constexpr ChartValue::Axis axes[] = {ChartValue::Axis::Left, ChartValue::Axis::Right};
    ReportChart c;
    c.kind = named(kind_->currentData().toString(), kinds, &chartKindName);
    c.place = named(place_->currentData().toString(), places, &chartPlaceName);
    c.query = query_->currentData().toString();
    c.title = title_->text();
    c.category = category_->text().trimmed();
    c.categoryFormat = columnFormatFromName(categoryFormat_->currentData().toString()).value_or(ColumnFormat::Text);
    // Rows become series in the order of the grid, which is what the up and down buttons change.
    for (int row = 0; row < values_->rowCount(); ++row) {
        ChartValue v;
        // Assigns only the ReportValue part of the value, the part the grid edits for any page;
        // the label, shape and axis come from the page's own cells just below.
        static_cast<ReportValue&>(v) = values_->value(row);
        v.label = values_->own(row, 0);
        v.shape = named(values_->own(row, 1), shapes, &chartShapeName);
        v.axis = named(values_->own(row, 2), axes, &chartAxisName);
        c.values << v;
    }
    l.chart = c;
}

// Returns an empty string when the chart was shown, and also when a run is already going. In the
// other cases it returns the text left in the note, and exceptions derived from std::exception or
// Exception end there as well.
QString DesignerChartPage::refreshChartView()
{
    QString failure;
    try {
        const ReportDefinition d = designer().editedDefinition();
        if (!d.layout.chart) {
            clearChartView(QStringLiteral("O relatório não tem gráfico: marque \"Mostrar gráfico\"."));
            return note_->text();
        }
        // As the report runs: every query gets its parameters from the screen's handler, then a
        // worker reads one snapshot (a chart of the rows reads them once) while this window stays
        // responsive, with the progress and Cancelar of any run. One at a time.
        if (running_)
            return {};
        running_ = true;
        // The guard clears running_ on every way out, exceptions included. It is declared before
        // the job, so the job is destroyed first and running_ still holds while that happens.
        const auto done = qScopeGuard([this] { running_ = false; });
        ReportJob job(ReportRequest::prepare(d, designer().file(), designer().rpdd(), ReportEnvironment{}, ReportTarget::toChart()));
        if (!runJobWithProgress(job, window())) {
            // What was shown stays: the operator stopped a new run, not the last one.
            if (showing_)
                note_->setText(QStringLiteral("Atualização cancelada: o gráfico mostra os valores da atualização anterior."));
            else
                clearChartView(QStringLiteral("Cancelado."));
            return note_->text();
        }
        showChartData(job.chart());
        return {};
    } catch (const EAbort& e) {
        // An abort may carry no message, so it gets a text of its own here; the handler for
        // std::exception likewise shows a fixed text and not what() of the exception.
        failure = e.Message().isEmpty() ? QStringLiteral("O filtro da tela não deu os valores dos parâmetros; o gráfico não "
                                                         "foi montado.")
                                        : e.Message();
    } catch (const Exception& e) {
        failure = e.Message();
    } catch (const std::exception&) {
        failure = QStringLiteral("O gráfico não pôde ser montado com os valores do filtro.");
    }
    clearChartView(failure);
    return failure;
}

void DesignerChartPage::clearChartView(const QString& note)
{
    // clear() takes the header texts away with the cells, which is why the category header is set
    // again.
    view_->clear();
    view_->setRowCount(0);
    view_->setColumnCount(1);
    view_->setHorizontalHeaderLabels({QStringLiteral("Categoria")});
    picture_->clear();
    note_->setText(note);
    showing_ = false;
}

void DesignerChartPage::showChartData(const ChartData& data)
{
    QStringList headers{QStringLiteral("Categoria")};
    for (const ChartSeries& s : data.series)
        headers << s.label;
    // The picture is painted in full before the view is touched. The inner block ends the painter
    // before the image is turned into a pixmap.
    QImage image(picture_->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Converts pixels to points of 1/72 inch: at 96 dots per inch, 480 by 240 pixels become
        // 360 by 180 points.
        paintChart(painter, data, image.width() * 72.0 / image.logicalDpiX(), image.height() * 72.0 / image.logicalDpiY());
    }
    // Serves here as a reset that also sets the count. It empties the table, so that the rows
    // below start at 0, and clears showing_, which is set again only once everything is in place.
    clearChartView(data.empty()                  ? noChartDataText()
                   : data.categories.size() == 1 ? QStringLiteral("1 categoria.")
                                                 : QStringLiteral("%1 categorias.").arg(data.categories.size()));
    view_->setColumnCount(int(headers.size()));
    view_->setHorizontalHeaderLabels(headers);
    for (std::size_t i = 0; i < data.categories.size(); ++i) {
        const int row = int(i);
        view_->insertRow(row);
        view_->setItem(row, 0, new QTableWidgetItem(data.categoryText(i)));
        for (std::size_t k = 0; k < data.series.size(); ++k) {
            const ChartSeries& s = data.series[k];
            // Column 0 holds the category, so series k goes to column k + 1. A series with fewer
            // values than there are categories gets empty cells at its end, which keeps every row
            // complete.
            auto* item = new QTableWidgetItem(i < s.values.size() ? formatScaled(s.values[i], s.decimals, true) : QString());
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            view_->setItem(row, int(k) + 1, item);
        }
    }
    view_->resizeColumnsToContents();
    picture_->setPixmap(QPixmap::fromImage(image));
    showing_ = true;
}

} // namespace host
