/*
 * Drives the dialog in which an operator edits a report definition: its queries and their
 * parameters, its column layout and its chart. The queries share a single set of controls, so
 * storeQuery writes them back into definition_ before loadQuery shows another, and current_ says
 * whose texts they hold, with -1 for none. Title, layout and chart stay in their controls until
 * editedDefinition collects them into a validated copy, on which saving, previewing, the chart
 * view and the unsaved-changes test are based. Saving also compares the file's digest with the one
 * remembered, so that another operator's change leads to a question before anything is
 * overwritten.
 */
#include "host/report/report_designer_window.h"

#include "host/data/database.h"
#include "host/report/report_chart.h"
#include "host/report/report_checks.h"
#include "host/report/report_format.h"
#include "host/report/report_job.h"
#include "host/report/report_pages.h"
#include "host/report/report_progress.h"
#include "host/report/report_run.h"
#include "host/widgets/event_guard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace host {

namespace {

// A stored value cell that holds no value: shown as "(nulo)", stored as null. A text parameter
// can hold an empty text, which is another thing.
constexpr int kNullRole = Qt::UserRole + 1;

// The parameter types as the designer names them.
const QList<QPair<TFieldType, QString>>& typeWords()
{
    // The order is that of the drop-down, and the first entry is also what typeChoice falls back
    // to. "Texto Unicode" is missing on purpose, see typeChoice.
    static const QList<QPair<TFieldType, QString>> words{
        {TFieldType::ftString, QStringLiteral("Texto")},          {TFieldType::ftDate, QStringLiteral("Data")},
        {TFieldType::ftDateTime, QStringLiteral("Data e hora")}, {TFieldType::ftInteger, QStringLiteral("Inteiro")},
        {TFieldType::ftFloat, QStringLiteral("Número")},          {TFieldType::ftBoolean, QStringLiteral("Lógico")},
        {TFieldType::ftUnknown, QStringLiteral("Desconhecido")},
    };
    return words;
}
// Kept apart from typeWords() because the drop-down offers it conditionally; parameterTypeWord
// therefore tests for this type before it searches the list.
const QString kWideStringWord = QStringLiteral("Texto Unicode");

// The column choices: what the file says, and the word shown for it.
using Choices = QList<QPair<QString, QString>>;
const Choices& alignChoices()
{
    // The first entry doubles as the default: choice() and select() go to index 0 for a token they
    // do not find, so reordering a list changes what an unknown token turns into.
    static const Choices c{{QStringLiteral("left"), QStringLiteral("Esquerda")},
                           {QStringLiteral("center"), QStringLiteral("Centro")},
                           {QStringLiteral("right"), QStringLiteral("Direita")}};
    return c;
}
const Choices& formatChoices()
{
    static const Choices c{{QStringLiteral("text"), QStringLiteral("Texto")},
                           {QStringLiteral("date"), QStringLiteral("Data")},
                           {QStringLiteral("money"), QStringLiteral("Monetário")},
                           {QStringLiteral("number"), QStringLiteral("Número")}};
    return c;
}

// The chart's choices, by the names the file gives them.
const Choices& chartKindChoices()
{
    // The tokens come from the same name functions that storeChart passes to named(), so what a
    // drop-down holds can be turned back into its enumeration value.
    static const Choices c{{chartKindName(ReportChart::Kind::Bars), QStringLiteral("Barras")},
                           {chartKindName(ReportChart::Kind::Line), QStringLiteral("Linha")},
                           {chartKindName(ReportChart::Kind::BarsAndLine), QStringLiteral("Barras e linha")}};
    return c;
}
const Choices& chartPlaceChoices()
{
    static const Choices c{{chartPlaceName(ReportChart::Place::Heading), QStringLiteral("Após o cabeçalho")},
                           {chartPlaceName(ReportChart::Place::End), QStringLiteral("No fim")}};
    return c;
}
const Choices& categoryFormatChoices()
{
    static const Choices c{{columnFormatName(ColumnFormat::Text), QStringLiteral("Texto")},
                           {columnFormatName(ColumnFormat::Date), QStringLiteral("Data")}};
    return c;
}
const Choices& shapeChoices()
{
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
    // Searches by name, which makes it the inverse of functions such as chartKindName without a
    // second table to keep in step. An empty token, as chosen() gives for a cell without a
    // drop-down, ends at all[0].
    for (E e : all)
        if (name(e) == token)
            return e;
    return all[0];
}

const QString kChartViewHint = QStringLiteral("\"Atualizar valores do filtro\" executa as consultas com o que o filtro da "
                                              "tela dá agora e mostra aqui os valores do gráfico.");

bool isTextType(TFieldType type)
{
    // An unknown type counts as text, so parseValue keeps what was typed for it instead of
    // refusing it.
    return type == TFieldType::ftString || type == TFieldType::ftWideString || type == TFieldType::ftUnknown;
}

// Column numbers of the columns grid. They must follow the order of the headings given to
// makeTable in buildUi, since cells are both filled and read back by these numbers.
enum ColumnCell { cField, cCaption, cWidth, cAlign, cFormat, cDecimals, cBalanceOf, cBalanceStart };
// The same for the grid of chart values; its headings in buildUi have to keep this order too.
enum ChartCell { vField, vLabel, vShape, vAxis, vFormat, vDecimals, vBalanceOf, vBalanceStart };

QStringList splitList(const QString& text)
{
    // Empty parts are skipped by the split and blank ones by the test below, so "A, ,B," gives A
    // and B. A text of commas and spaces gives an empty list.
    QStringList out;
    for (const QString& s : text.split(u',', Qt::SkipEmptyParts))
        if (!s.trimmed().isEmpty())
            out << s.trimmed();
    return out;
}

QStringList linesOf(const QPlainTextEdit* edit)
{
    // Blank lines at the end are dropped, while those at the start and in between are kept as
    // spacing: "a", "", "b", "", "" becomes "a", "", "b".
    QStringList lines = edit->toPlainText().split(u'\n');
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

QString displayValue(const StoredParam& p)
{
    // Together with parseValue this is a round trip: the forms written here are forms parseValue
    // accepts, because storeQuery parses the cells again even when nobody touched them.
    if (p.value.isNull())
        return {};
    switch (p.type) {
    case TFieldType::ftDate: return p.value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case TFieldType::ftDateTime: return p.value.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    case TFieldType::ftBoolean: return p.value.toBool() ? QStringLiteral("Sim") : QStringLiteral("Não");
    // Up to 15 significant digits with a decimal comma, so 1234.5 shows as "1234,5"; parseValue
    // turns the comma back into a point.
    case TFieldType::ftFloat: return QString::number(p.value.toDouble(), 'g', 15).replace(u'.', u',');
    default: return p.value.toString();
    }
}

// The value typed in a cell; a blank cell of a type that is not text is no value.
QVariant parseValue(const QString& name, TFieldType type, const QString& text)
{
    const QString t = text.trimmed();
    // Text is returned as typed, with its outer spaces, and before the blank test below: an empty
    // text is a value of its own, not a missing one.
    if (isTextType(type))
        return text;
    if (t.isEmpty())
        return {};
    bool ok = true;
    QVariant v;
    const char* expected = "";
    switch (type) {
    case TFieldType::ftInteger:
        // A number outside the 64-bit range clears ok just as letters do, so it is refused rather
        // than cut to fit.
        v = t.toLongLong(&ok);
        expected = "um número inteiro";
        break;
    case TFieldType::ftFloat:
        // The comma is taken as the decimal mark and thousands separators are not understood:
        // "1234,5" gives 1234.5, while "1.234,5" becomes "1.234.5" and is refused.
        v = QString(t).replace(u',', u'.').toDouble(&ok);
        expected = "um número";
        break;
    case TFieldType::ftBoolean: {
        const QString l = t.toLower();
        // The list of accepted words is checked apart from the value, so that a mistyped word is
        // refused instead of being read as false.
        ok = l == u"sim" || l == u"não" || l == u"nao" || l == u"true" || l == u"false";
        v = l == u"sim" || l == u"true";
        expected = "Sim ou Não";
        break;
    }
    case TFieldType::ftDate: {
        // The Brazilian form is tried first and the ISO form second, so both 31/12/2024 and
        // 2024-12-31 give the same day.
        QDate d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
        if (!d.isValid())
            d = QDate::fromString(t, Qt::ISODate);
        ok = d.isValid();
        v = d;
        expected = "uma data dd/mm/aaaa";
        break;
    }
    case TFieldType::ftDateTime: {
        QDateTime d;
        // Stops parsing at the first format that fits; the second one lets the seconds be left
        // out, so "05/03/2024 14:30" is read as 14:30:00.
        for (const char* format : {"dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy HH:mm"})
            if (!d.isValid())
                d = QDateTime::fromString(t, QLatin1String(format));
        if (!d.isValid())
            d = QDateTime::fromString(t, Qt::ISODate);
        ok = d.isValid();
        v = d;
        expected = "uma data e hora dd/mm/aaaa hh:mm:ss";
        break;
    }
    default: break;
    }
    // What a failure means is up to the caller: refreshFilterValues shows the message in its note,
    // a change of query reports it and goes on, and a save is refused.
    if (!ok)
        throw EReportError(QStringLiteral("O valor \"%1\" do parâmetro \"%2\" não é %3.")
                               .arg(text, name, QString::fromUtf8(expected)));
    return v;
}

// Shows a cell without value as "(nulo)"; whatever is typed into one, even nothing, is a value.
class StoredValueDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base class fills in the option first and the changes go on top. They affect the
        // painting alone: the item's own text stays empty, so "(nulo)" cannot be read back as a
        // value.
        QStyledItemDelegate::initStyleOption(option, index);
        if (!index.data(kNullRole).toBool())
            return;
        option->text = QStringLiteral("(nulo)");
        option->font.setItalic(true);
        option->palette.setColor(QPalette::Text, option->palette.color(QPalette::Disabled, QPalette::Text));
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        QStyledItemDelegate::setModelData(editor, model, index);
        // Cleared after the base class has written the text, and also when that text is empty.
        // This is how a text parameter gets an empty value; for the other types parseValue reads
        // the blank cell as no value again.
        model->setData(index, false, kNullRole);
    }
};

QTableWidget* makeTable(const QStringList& headers, QWidget* parent)
{
    // Starts without rows; the load methods add them. The number of columns follows from the
    // headings.
    auto* t = new QTableWidget(0, int(headers.size()), parent);
    t->setHorizontalHeaderLabels(headers);
    t->horizontalHeader()->setStretchLastSection(true);
    t->verticalHeader()->setVisible(false);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Tab leaves a grid, as it leaves every other field of the window; the arrows move in it.
    t->setTabKeyNavigation(false);
    return t;
}

// Contents are compared by hash, so the window can tell whether a file has changed without keeping
// its bytes or relying on its modification time.
QByteArray digestOf(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

// The content of the file as it is now; none when there is no file. A file that cannot be read
// gives an empty digest, which matches no content, so it counts as changed.
std::optional<QByteArray> fileDigest(const QString& file)
{
    QFile f(file);
    if (!f.exists())
        return std::nullopt;
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return digestOf(f.readAll());
}

QComboBox* choice(const Choices& items, const QString& current, QWidget* parent = nullptr)
{
    auto* c = new QComboBox(parent);
    for (const auto& [token, word] : items)
        c->addItem(word, token);
    // findData gives -1 for a token that is not offered; the max turns that into the first entry,
    // so the box does not end up without a choice.
    c->setCurrentIndex(std::max(0, c->findData(current)));
    return c;
}

void select(QComboBox* c, const QString& token) { c->setCurrentIndex(std::max(0, c->findData(token))); }

// Swaps the row under the cursor of a grid with the one delta rows away, cell widgets included.
void moveRow(QTableWidget* table, int delta)
{
    // currentRow() is -1 when no cell is current. The test below covers that case as well as the
    // first row moved up and the last one moved down, all of which change nothing.
    const int row = table->currentRow();
    const int to = row + delta;
    if (row < 0 || to < 0 || to >= table->rowCount())
        return;
    for (int col = 0; col < table->columnCount(); ++col) {
        if (auto* a = qobject_cast<QComboBox*>(table->cellWidget(row, col))) {
            // Drop-downs stay in their cells and exchange their choices, because a cell widget
            // cannot be taken out of a table without being deleted. This needs the same entries in
            // both boxes, which holds as the rows of a grid come from one append method.
            auto* b = qobject_cast<QComboBox*>(table->cellWidget(to, col));
            const int ia = a->currentIndex();
            a->setCurrentIndex(b->currentIndex());
            b->setCurrentIndex(ia);
            continue;
        }
        // Both items are taken out before either is put back: setItem on an occupied cell would
        // delete the item that is still needed there.
        QTableWidgetItem* a = table->takeItem(row, col);
        QTableWidgetItem* b = table->takeItem(to, col);
        table->setItem(row, col, b);
        table->setItem(to, col, a);
    }
    // The cursor goes along with the row, so pressing the button again moves the same row further.
    table->setCurrentCell(to, table->currentColumn());
}

QComboBox* typeChoice(TFieldType current)
{
    // Created without a parent, since setCellWidget makes the table its owner.
    auto* c = new QComboBox;
    for (const auto& [type, word] : typeWords())
        c->addItem(word, int(type));
    // Offered only where a file has it, so that a save keeps it.
    if (current == TFieldType::ftWideString)
        c->addItem(kWideStringWord, int(TFieldType::ftWideString));
    c->setCurrentIndex(std::max(0, c->findData(int(current))));
    return c;
}

QString chosen(const QTableWidget* table, int row, int col)
{
    // A cell without a drop-down gives an empty token, which the readers turn into their default.
    const auto* c = qobject_cast<const QComboBox*>(table->cellWidget(row, col));
    return c ? c->currentData().toString() : QString();
}

// Large enough for the texts and grids of a definition, never larger than the screen.
QSize defaultSize(const QWidget* w)
{
    // The smaller measure wins separately for width and height: with 1366 x 768 available, 95 % is
    // about 1298 x 730, so the window opens at 1120 x 730.
    QSize size(1120, 860);
    if (const QScreen* screen = w->screen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.95);
    return size;
}

} // namespace

TFieldType conventionalParamType(const QString& name)
{
    // A guess from the name for a parameter that has no stored type yet: "P_DTINI" or "p_dtfim"
    // starts as a date, other names as text. The operator can change it in the grid.
    return name.startsWith(QLatin1String("P_DT"), Qt::CaseInsensitive) ? TFieldType::ftDate : TFieldType::ftString;
}

QString parameterTypeWord(TFieldType type)
{
    // Must come before the search, as typeWords() does not hold this type. A type with no word
    // here is shown by its internal name at the end.
    if (type == TFieldType::ftWideString)
        return kWideStringWord;
    for (const auto& [t, word] : typeWords())
        if (t == type)
            return word;
    return fieldTypeName(type);
}

ReportDesignerWindow::ReportDesignerWindow(ReportDefinition definition, QString file, TReportDesignerDialog& rpdd,
                                           DesignerPreview preview, QWidget* parent)
    : QDialog(parent), definition_(std::move(definition)), file_(std::move(file)), rpdd_(rpdd), preview_(std::move(preview))
{
    setObjectName(QStringLiteral("ReportDesignerWindow"));
    // Taken right after the caller loaded the definition: a change in between is seen as a
    // change by another operator at save, which asks rather than loses anything.
    fileDigest_ = fileDigest(file_);
    // Needs definition_ and file_ in place, because buildUi ends by showing the definition in the
    // new controls.
    buildUi();
    // A definition that has no file yet leaves savedBytes_ empty, so it counts as unsaved, and
    // closing the window asks about it even when nothing was edited.
    if (fileDigest_)
        savedBytes_ = QString::fromUtf8(serializeReportDefinition(definition_));
}

ReportDesignerWindow::~ReportDesignerWindow() = default;

// Builds the controls, then connects them, then fills them, in that order. showDefinition at the
// end relies on the connections: it selects the first query, and it is the handler of that
// selection which loads the query into the controls.
void ReportDesignerWindow::buildUi()
{
    resize(defaultSize(this));
    auto* root = new QVBoxLayout(this);

    auto* head = new QHBoxLayout;
    title_ = new QLineEdit(definition_.title, this);
    title_->setObjectName(QStringLiteral("edtTitulo"));
    auto* titleLabel = new QLabel(QStringLiteral("&Título:"), this);
    titleLabel->setBuddy(title_);
    orientation_ = new QComboBox(this);
    orientation_->addItems({QStringLiteral("Retrato"), QStringLiteral("Paisagem")});
    orientation_->setCurrentIndex(definition_.layout.landscape ? 1 : 0);
    auto* orientationLabel = new QLabel(QStringLiteral("&Orientação:"), this);
    orientationLabel->setBuddy(orientation_);
    head->addWidget(titleLabel);
    head->addWidget(title_, 1);
    head->addSpacing(12);
    head->addWidget(orientationLabel);
    head->addWidget(orientation_);
    root->addLayout(head);

    // One object under two names: the local one is used while the pages are added, the member by
    // the handler that reacts to a change of page.
    auto* tabs = pages_ = new QTabWidget(this);
    root->addWidget(tabs, 1);

    // Queries: the list on the left; on the right the texts above, the parameters below, with a
    // splitter between them so that either can have the room.
    auto* queriesPage = new QWidget;
    auto* qLayout = new QHBoxLayout(queriesPage);
    auto* left = new QVBoxLayout;
    queries_ = new QListWidget(queriesPage);
    queries_->setObjectName(QStringLiteral("lstConsultas"));
    queries_->setMaximumWidth(220);
    left->addWidget(queries_, 1);
    auto* addQ = new QPushButton(QStringLiteral("&Nova consulta"), queriesPage);
    auto* removeQ = new QPushButton(QStringLiteral("&Remover consulta"), queriesPage);
    left->addWidget(addQ);
    left->addWidget(removeQ);
    qLayout->addLayout(left);

    auto* split = new QSplitter(Qt::Vertical, queriesPage);
    // Without this, dragging the splitter to an end would hide a pane completely, with little to
    // show that it still exists.
    split->setChildrenCollapsible(false);
    auto* textsPane = new QWidget(split);
    auto* textsLayout = new QVBoxLayout(textsPane);
    textsLayout->setContentsMargins(0, 0, 0, 0);
    auto* qForm = new QHBoxLayout;
    queryName_ = new QLineEdit(textsPane);
    queryName_->setObjectName(QStringLiteral("edtNomeConsulta"));
    queryRole_ = new QComboBox(textsPane);
    queryRole_->setObjectName(QStringLiteral("cbbPapelConsulta"));
    // The role travels as a number in the item's data, so storeQuery can cast it back whatever the
    // displayed words are.
    queryRole_->addItem(QStringLiteral("Linhas do relatório"), int(ReportQuery::Role::Rows));
    queryRole_->addItem(QStringLiteral("Valores para cabeçalho e rodapé"), int(ReportQuery::Role::Values));
    queryRole_->addItem(QStringLiteral("Dados do gráfico"), int(ReportQuery::Role::Chart));
    qForm->addWidget(new QLabel(QStringLiteral("Nome:"), textsPane));
    qForm->addWidget(queryName_, 1);
    qForm->addSpacing(12);
    qForm->addWidget(new QLabel(QStringLiteral("Papel:"), textsPane));
    qForm->addWidget(queryRole_);
    textsLayout->addLayout(qForm);
    auto* dialects = new QTabWidget(textsPane);
    // The order is that of the four text lists in loadQuery and storeQuery: sql, sqlOracle,
    // sqlMssql, sqlIb. A change here without one there would put texts under the wrong database.
    const QString dialectNames[4] = {QStringLiteral("SQL padrão (SQLite)"), QStringLiteral("Oracle"),
                                     QStringLiteral("SQL Server"), QStringLiteral("InterBase/Firebird")};
    QFont mono(QStringLiteral("Liberation Mono"));
    mono.setStyleHint(QFont::Monospace);
    for (int i = 0; i < 4; ++i) {
        texts_[i] = new QPlainTextEdit(dialects);
        texts_[i]->setFont(mono);
        // Tab moves on to the next field, so it does not insert a tab character into the SQL.
        texts_[i]->setTabChangesFocus(true);
        texts_[i]->setLineWrapMode(QPlainTextEdit::NoWrap);
        dialects->addTab(texts_[i], dialectNames[i]);
    }
    textsLayout->addWidget(dialects, 1);

    auto* paramsPane = new QWidget(split);
    auto* paramsRow = new QHBoxLayout(paramsPane);
    paramsRow->setContentsMargins(0, 0, 0, 0);
    auto* storedBox = new QGroupBox(QStringLiteral("Valores armazenados dos parâmetros"), paramsPane);
    auto* storedLayout = new QVBoxLayout(storedBox);
    stored_ = makeTable({QStringLiteral("Parâmetro"), QStringLiteral("Tipo"), QStringLiteral("Valor")}, storedBox);
    stored_->setObjectName(QStringLiteral("grdParametros"));
    // The grid is made the parent because a view does not take ownership of a delegate set on it.
    stored_->setItemDelegateForColumn(2, new StoredValueDelegate(stored_));
    stored_->horizontalHeaderItem(2)->setToolTip(
        QStringLiteral("(nulo): o parâmetro não tem valor armazenado. Delete apaga o valor da célula escolhida."));
    // Lets eventFilter see Delete and Backspace before the grid handles them.
    stored_->installEventFilter(this);
    storedLayout->addWidget(stored_, 1);
    auto* refreshParams = new QPushButton(QStringLiteral("Ler &parâmetros do SQL"), storedBox);
    storedLayout->addWidget(refreshParams);
    paramsRow->addWidget(storedBox);

    auto* filterBox = new QGroupBox(QStringLiteral("Valores que o filtro da tela dá agora"), paramsPane);
    auto* filterLayout = new QVBoxLayout(filterBox);
    filter_ = makeTable({QStringLiteral("Parâmetro"), QStringLiteral("Tipo"), QStringLiteral("Valor")}, filterBox);
    filter_->setObjectName(QStringLiteral("grdFiltro"));
    // Read-only because these cells are an answer from the screen's filter; they are not stored
    // into the definition.
    filter_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    filterLayout->addWidget(filter_, 1);
    filterNote_ = new QLabel(filterBox);
    filterNote_->setWordWrap(true);
    filterLayout->addWidget(filterNote_);
    auto* refreshFilter = new QPushButton(QStringLiteral("&Atualizar valores do filtro"), filterBox);
    filterLayout->addWidget(refreshFilter);
    paramsRow->addWidget(filterBox);
    // The parameters get the larger share: the texts scroll, the grids should show their rows.
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    // The sizes set the first division of the height, 300 to 450, which is the same 2 to 3 as the
    // stretch factors that govern later resizing.
    split->setSizes({300, 450});
    qLayout->addWidget(split, 1);
    tabs->addTab(queriesPage, QStringLiteral("&Consultas"));

    // Layout: the columns grid takes what the fields below leave, which sit in two columns.
    auto* layoutPage = new QWidget;
    auto* lLayout = new QVBoxLayout(layoutPage);
    // The headings stand in the order of ColumnCell, by which appendColumn fills the cells and
    // editedDefinition reads them.
    columns_ = makeTable({QStringLiteral("Campo"), QStringLiteral("Título"), QStringLiteral("Largura"),
                          QStringLiteral("Alinhamento"), QStringLiteral("Formato"), QStringLiteral("Decimais"),
                          QStringLiteral("Saldo acumulado de"), QStringLiteral("Início do saldo")},
                         layoutPage);
    columns_->setObjectName(QStringLiteral("grdColunas"));
    lLayout->addWidget(new QLabel(QStringLiteral("Colunas (uma coluna de saldo acumulado deixa o campo vazio e informa "
                                                 "\"Saldo acumulado de\"):"),
                                  layoutPage));
    lLayout->addWidget(columns_, 1);
    auto* colButtons = new QHBoxLayout;
    auto* addC = new QPushButton(QStringLiteral("Nova col&una"), layoutPage);
    auto* removeC = new QPushButton(QStringLiteral("Remover coluna"), layoutPage);
    auto* upC = new QPushButton(QStringLiteral("Para cima"), layoutPage);
    auto* downC = new QPushButton(QStringLiteral("Para baixo"), layoutPage);
    for (auto* b : {addC, removeC, upC, downC})
        colButtons->addWidget(b);
    colButtons->addStretch();
    lLayout->addLayout(colButtons);
    auto* fields = new QHBoxLayout;
    auto* groupForm = new QFormLayout;
    auto* textsForm = new QFormLayout;
    groupField_ = new QLineEdit(layoutPage);
    groupHeader_ = new QLineEdit(layoutPage);
    groupFooter_ = new QLineEdit(layoutPage);
    groupTotals_ = new QLineEdit(layoutPage);
    totalsCaption_ = new QLineEdit(layoutPage);
    totals_ = new QLineEdit(layoutPage);
    groupForm->addRow(QStringLiteral("Agrupar pelo campo:"), groupField_);
    groupForm->addRow(QStringLiteral("Cabeçalho do grupo:"), groupHeader_);
    groupForm->addRow(QStringLiteral("Rodapé do grupo:"), groupFooter_);
    groupForm->addRow(QStringLiteral("Totais do grupo (campos, vírgula):"), groupTotals_);
    groupForm->addRow(QStringLiteral("Título dos totais gerais:"), totalsCaption_);
    groupForm->addRow(QStringLiteral("Totais gerais (campos, vírgula):"), totals_);
    header_ = new QPlainTextEdit(layoutPage);
    footer_ = new QPlainTextEdit(layoutPage);
    for (QPlainTextEdit* e : {header_, footer_}) {
        e->setTabChangesFocus(true);
        e->setMaximumHeight(80);
    }
    textsForm->addRow(QStringLiteral("Textos do cabeçalho (um por linha):"), header_);
    textsForm->addRow(QStringLiteral("Textos do rodapé (um por linha):"), footer_);
    fields->addLayout(groupForm, 1);
    fields->addSpacing(12);
    fields->addLayout(textsForm, 1);
    lLayout->addLayout(fields);
    auto* hint = new QLabel(QStringLiteral("Nos textos, {CAMPO} ou {CAMPO:formato} mostra um campo (consulta.CAMPO de "
                                           "uma consulta de valores, total.CAMPO, balance); formatos: text, date, "
                                           "money, number."),
                            layoutPage);
    hint->setWordWrap(true);
    lLayout->addWidget(hint);
    tabs->addTab(layoutPage, QStringLiteral("&Leiaute"));

    // Chart: whether the report has one; its settings, which stay while it is off so that it can
    // be turned on again as it was; below them what it shows with the filter of the moment.
    auto* chartPage = new QWidget;
    auto* cLayout = new QVBoxLayout(chartPage);
    chartOn_ = new QCheckBox(QStringLiteral("&Mostrar gráfico"), chartPage);
    chartOn_->setObjectName(QStringLiteral("chkMostrarGrafico"));
    cLayout->addWidget(chartOn_);
    // The settings share one container, so that a single setEnabled switches them together. The
    // check box stays outside it; inside, it would be disabled with the rest and could not be
    // ticked again.
    chartSettings_ = new QWidget(chartPage);
    auto* settings = new QVBoxLayout(chartSettings_);
    settings->setContentsMargins(0, 0, 0, 0);
    auto* chartForm = new QGridLayout;
    settings->addLayout(chartForm);
    // An empty token picks the first entry for now; loadChart sets the real choice when the
    // definition is shown.
    chartKind_ = choice(chartKindChoices(), {}, chartSettings_);
    chartKind_->setObjectName(QStringLiteral("cbbTipoGrafico"));
    chartPlace_ = choice(chartPlaceChoices(), {}, chartSettings_);
    chartPlace_->setObjectName(QStringLiteral("cbbPosicaoGrafico"));
    chartQuery_ = new QComboBox(chartSettings_);
    chartQuery_->setObjectName(QStringLiteral("cbbConsultaGrafico"));
    chartTitle_ = new QLineEdit(chartSettings_);
    chartTitle_->setObjectName(QStringLiteral("edtTituloGrafico"));
    chartCategory_ = new QLineEdit(chartSettings_);
    chartCategory_->setObjectName(QStringLiteral("edtCategoriaGrafico"));
    chartCategoryFormat_ = choice(categoryFormatChoices(), {}, chartSettings_);
    chartCategoryFormat_->setObjectName(QStringLiteral("cbbFormatoCategoria"));
    const struct {
        const char* label;
        QWidget* field;
    } chartFields[] = {
        {"T&ipo:", chartKind_},
        {"&Posição:", chartPlace_},
        {"Co&nsulta:", chartQuery_},
        {"Tít&ulo do gráfico:", chartTitle_},
        {"Campo &das categorias:", chartCategory_},
        {"Formato das cat&egorias:", chartCategoryFormat_},
    };
    for (int i = 0; i < int(std::size(chartFields)); ++i) {
        auto* label = new QLabel(QString::fromUtf8(chartFields[i].label), chartSettings_);
        label->setBuddy(chartFields[i].field);
        // Two label and field pairs per row: field 3, the title, goes to row 1 with its label in
        // column 2 and its edit box in column 3.
        chartForm->addWidget(label, i / 2, (i % 2) * 2);
        chartForm->addWidget(chartFields[i].field, i / 2, (i % 2) * 2 + 1);
    }
    chartForm->setColumnStretch(1, 1);
    chartForm->setColumnStretch(3, 2);
    // In the order of ChartCell, by which appendChartValue and storeChart address the cells.
    chartValues_ = makeTable({QStringLiteral("Campo"), QStringLiteral("Rótulo"), QStringLiteral("Forma"),
                              QStringLiteral("Eixo"), QStringLiteral("Formato"), QStringLiteral("Decimais"),
                              QStringLiteral("Saldo acumulado de"), QStringLiteral("Início do saldo")},
                             chartSettings_);
    chartValues_->setObjectName(QStringLiteral("grdValoresGrafico"));
    settings->addWidget(new QLabel(QStringLiteral("Valores, cada um uma série do gráfico (um valor de saldo acumulado "
                                                  "deixa o campo vazio e informa \"Saldo acumulado de\"):"),
                                   chartSettings_));
    settings->addWidget(chartValues_, 2);
    auto* valueButtons = new QHBoxLayout;
    auto* addV = new QPushButton(QStringLiteral("Novo valo&r"), chartSettings_);
    auto* removeV = new QPushButton(QStringLiteral("Remover valor"), chartSettings_);
    auto* upV = new QPushButton(QStringLiteral("Para cima"), chartSettings_);
    auto* downV = new QPushButton(QStringLiteral("Para baixo"), chartSettings_);
    addV->setObjectName(QStringLiteral("btnNovoValorGrafico"));
    removeV->setObjectName(QStringLiteral("btnRemoverValorGrafico"));
    upV->setObjectName(QStringLiteral("btnValorGraficoAcima"));
    downV->setObjectName(QStringLiteral("btnValorGraficoAbaixo"));
    for (auto* b : {addV, removeV, upV, downV})
        valueButtons->addWidget(b);
    valueButtons->addStretch();
    settings->addLayout(valueButtons);
    auto* liveBox = new QGroupBox(QStringLiteral("O gráfico com os valores que o filtro da tela dá agora"), chartSettings_);
    auto* liveLayout = new QVBoxLayout(liveBox);
    auto* liveHead = new QHBoxLayout;
    auto* refreshChart = new QPushButton(QStringLiteral("&Atualizar valores do filtro"), liveBox);
    refreshChart->setObjectName(QStringLiteral("btnAtualizarGrafico"));
    chartNote_ = new QLabel(liveBox);
    chartNote_->setObjectName(QStringLiteral("lblGraficoAgora"));
    chartNote_->setWordWrap(true);
    liveHead->addWidget(refreshChart);
    liveHead->addWidget(chartNote_, 1);
    liveLayout->addLayout(liveHead);
    auto* liveBody = new QHBoxLayout;
    chartView_ = makeTable({QStringLiteral("Categoria")}, liveBox);
    chartView_->setObjectName(QStringLiteral("grdGraficoAgora"));
    chartView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    chartPicture_ = new QLabel(liveBox);
    chartPicture_->setObjectName(QStringLiteral("imgGraficoAgora"));
    // Fixed, because showChartData paints its image at exactly the size of this label.
    chartPicture_->setFixedSize(480, 240);
    chartPicture_->setAlignment(Qt::AlignCenter);
    liveBody->addWidget(chartView_, 1);
    liveBody->addWidget(chartPicture_);
    liveLayout->addLayout(liveBody, 1);
    settings->addWidget(liveBox, 3);
    cLayout->addWidget(chartSettings_, 1);
    // Row by row, as the fields are placed; the values grid is followed by the choices in its
    // cells (appendChartValue), then by its buttons.
    const QList<QWidget*> chartOrder{chartOn_,       chartKind_,           chartPlace_, chartQuery_, chartTitle_,
                                     chartCategory_, chartCategoryFormat_, chartValues_, addV,       removeV,
                                     upV,            downV,                refreshChart, chartView_};
    // setTabOrder links two widgets at a time, so the chain is built pair by pair from the front.
    // It has to exist before showDefinition runs, whose appendChartValue calls insert the
    // drop-downs of the rows between the grid and the buttons.
    for (qsizetype i = 1; i < chartOrder.size(); ++i)
        setTabOrder(chartOrder[i - 1], chartOrder[i]);
    tabs->addTab(chartPage, QStringLiteral("&Gráfico"));

    // A row of plain buttons, not a button box: a box makes its accept button the default one,
    // which Enter typed in any field would press. Enter ends the entry of a field (see
    // keyPressEvent); saving is Salvar or Ctrl+S.
    auto* buttons = new QHBoxLayout;
    auto* previewButton = new QPushButton(QStringLiteral("&Visualizar"), this);
    // Without a preview callback the button is hidden, and preview() returns at once.
    previewButton->setVisible(bool(preview_));
    auto* saveButton = new QPushButton(QStringLiteral("&Salvar"), this);
    auto* closeButton = new QPushButton(QStringLiteral("&Fechar"), this);
    buttons->addStretch();
    for (auto* b : {previewButton, saveButton, closeButton})
        buttons->addWidget(b);
    root->addLayout(buttons);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then press
    // one of them. The loop must come after the last button has been created and placed in the
    // window, as it changes just those it finds.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    // At this point current_ is still the query being left, so its controls are stored before
    // loadQuery overwrites both them and current_. Code that has already stored or dropped that
    // query sets current_ to -1 first, which makes the store do nothing.
    guardedConnect(queries_, &QListWidget::currentRowChanged, this, [this](int row) {
        // A stored value that does not fit is shown and stays as it was stored; the switch goes on.
        runGuarded([this] { storeQuery(current_); });
        loadQuery(row);
        refreshFilterValues();
    });
    // textEdited reports typing but not setText, so loading another query into the field does not
    // count as a rename.
    guardedConnect(queryName_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (auto* item = queries_->item(current_)) {
            // Has to run before the item gets its new text: until then the list item is what still
            // knows the old name.
            followQueryRename(item->text().trimmed(), text.trimmed());
            item->setText(text);
        }
    });
    // Changing the role raises this signal again; the second pass finds the role already false and
    // ends there.
    guardedConnect(stored_, &QTableWidget::itemChanged, this, [](QTableWidgetItem* item) {
        // A value typed into a cell without one (or set by a caller) is a value.
        if (item->column() == 2 && item->data(kNullRole).toBool() && !item->text().isEmpty())
            item->setData(kNullRole, false);
    });
    guardedConnect(addQ, &QPushButton::clicked, this, &ReportDesignerWindow::addQuery);
    guardedConnect(removeQ, &QPushButton::clicked, this, &ReportDesignerWindow::removeQuery);
    guardedConnect(refreshParams, &QPushButton::clicked, this, &ReportDesignerWindow::refreshStoredParams);
    guardedConnect(refreshFilter, &QPushButton::clicked, this, [this] { refreshFilterValues(); });
    guardedConnect(addC, &QPushButton::clicked, this, &ReportDesignerWindow::addColumn);
    guardedConnect(removeC, &QPushButton::clicked, this, &ReportDesignerWindow::removeColumn);
    guardedConnect(upC, &QPushButton::clicked, this, [this] { moveRow(columns_, -1); });
    guardedConnect(downC, &QPushButton::clicked, this, [this] { moveRow(columns_, 1); });
    // Just enables or disables. The fields keep their contents, and storeChart leaves the chart
    // out of the definition while the box is not ticked.
    guardedConnect(chartOn_, &QCheckBox::toggled, this, [this](bool on) { chartSettings_->setEnabled(on); });
    // The drop-down is rebuilt when the chart page is entered, with the query chosen so far passed
    // along so that it stays selected.
    guardedConnect(tabs, &QTabWidget::currentChanged, this, [this, chartPage](int) {
        // The queries as the other page left them: a new one, a role or a name changed there.
        if (pages_->currentWidget() == chartPage)
            fillChartQueries(chartQuery_->currentData().toString());
    });
    guardedConnect(addV, &QPushButton::clicked, this, &ReportDesignerWindow::addChartValue);
    guardedConnect(removeV, &QPushButton::clicked, this, [this] {
        if (chartValues_->currentRow() >= 0)
            chartValues_->removeRow(chartValues_->currentRow());
    });
    guardedConnect(upV, &QPushButton::clicked, this, [this] { moveRow(chartValues_, -1); });
    guardedConnect(downV, &QPushButton::clicked, this, [this] { moveRow(chartValues_, 1); });
    guardedConnect(refreshChart, &QPushButton::clicked, this, [this] { refreshChartView(); });
    guardedConnect(previewButton, &QPushButton::clicked, this, &ReportDesignerWindow::preview);
    guardedConnect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    // Goes through reject(), so the button asks about unsaved changes just as Esc does.
    guardedConnect(closeButton, &QPushButton::clicked, this, &ReportDesignerWindow::reject);
    auto* saveShortcut = new QShortcut(QKeySequence::Save, this);
    guardedConnect(saveShortcut, &QShortcut::activated, this, [this] { save(); });

    showDefinition();
    title_->setFocus();
}

void ReportDesignerWindow::keyPressEvent(QKeyEvent* event)
{
    // Enter that a field leaves unused (a line edit, a grid cell just edited, a list) ends there;
    // on a button it presses that button, as Space does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QAbstractButton*>(focusWidget()); button && button->isEnabled())
            button->click();
        // Accepting the key ends it here; passed on to QDialog it would set off the search for a
        // default button.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool ReportDesignerWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Delete on a stored value (not while it is edited: the editor has the keys then) leaves the
    // parameter without a value.
    if (watched == stored_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        QTableWidgetItem* item = stored_->currentItem();
        if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && item && item->column() == 2) {
            // The text is emptied before the role is set. The other way round, the itemChanged
            // handler would see a cell marked as without value but holding text, take that for
            // typed input and clear the mark again.
            item->setText(QString());
            item->setData(kNullRole, true);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Puts definition_ into the editor, replacing whatever the controls hold.
void ReportDesignerWindow::showDefinition()
{
    setWindowTitle(QStringLiteral("Editor de relatórios — %1").arg(definition_.title));
    title_->setText(definition_.title);
    orientation_->setCurrentIndex(definition_.layout.landscape ? 1 : 0);
    current_ = -1; // the controls' query is not to be stored into the definition shown now
    // Clearing a list that has a current row raises currentRowChanged, whose handler stores the
    // query being left. The -1 above turns that store into nothing.
    queries_->clear();
    for (const ReportQuery& q : definition_.queries)
        queries_->addItem(q.name);
    // Loaded while no query is shown, so fillChartQueries takes the names and roles from
    // definition_ and not from controls that still belong to the former definition.
    loadLayout();
    // Selecting a row loads its query through the signal. An empty list raises no such signal, so
    // the controls are blanked by a direct call.
    if (!definition_.queries.isEmpty())
        queries_->setCurrentRow(0);
    else
        loadQuery(-1);
}

void ReportDesignerWindow::loadQuery(int index)
{
    // From here on the controls belong to this query. An index outside the list is kept as well,
    // but storeQuery ignores it.
    current_ = index;
    const bool valid = index >= 0 && index < definition_.queries.size();
    // An invalid index gives a default query, which empties the same controls a real one would
    // fill, so no separate clearing code is needed.
    const ReportQuery q = valid ? definition_.queries[index] : ReportQuery{};
    queryName_->setText(q.name);
    queryRole_->setCurrentIndex(std::max(0, queryRole_->findData(int(q.role))));
    const QStringList* texts[4] = {&q.sql, &q.sqlOracle, &q.sqlMssql, &q.sqlIb};
    for (int i = 0; i < 4; ++i)
        texts_[i]->setPlainText(texts[i]->join(u'\n'));
    stored_->setRowCount(0);
    for (const StoredParam& p : q.params) {
        const int row = stored_->rowCount();
        stored_->insertRow(row);
        auto* name = new QTableWidgetItem(p.name);
        // Names come from the SQL texts by way of refreshStoredParams, so they are not editable
        // here.
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        stored_->setItem(row, 0, name);
        stored_->setCellWidget(row, 1, typeChoice(p.type));
        auto* value = new QTableWidgetItem(displayValue(p));
        // Tells a missing value from an empty text, as both have an empty cell text; storeQuery
        // decides by this role.
        value->setData(kNullRole, p.value.isNull());
        stored_->setItem(row, 2, value);
    }
    stored_->resizeColumnsToContents();
    // The filter's values belonged to the query shown before. The callers that need new ones call
    // refreshFilterValues afterwards.
    filter_->setRowCount(0);
    filterNote_->clear();
}

void ReportDesignerWindow::storeQuery(int index)
{
    // With -1, meaning that no query is shown, this does nothing, so callers need not test for it.
    if (index < 0 || index >= definition_.queries.size())
        return;
    ReportQuery& q = definition_.queries[index];
    q.name = queryName_->text().trimmed();
    q.role = ReportQuery::Role(queryRole_->currentData().toInt());
    QStringList* texts[4] = {&q.sql, &q.sqlOracle, &q.sqlMssql, &q.sqlIb};
    for (int i = 0; i < 4; ++i) {
        const QString t = texts_[i]->toPlainText();
        *texts[i] = t.trimmed().isEmpty() ? QStringList{} : t.split(u'\n');
    }
    // Collected apart and assigned after the last row: a value that does not fit throws from
    // parseValue and leaves the stored parameters whole as they were. The name, the role and the
    // texts are already updated by then.
    QList<StoredParam> params;
    for (int row = 0; row < stored_->rowCount(); ++row) {
        StoredParam p;
        p.name = stored_->item(row, 0)->text();
        const auto* type = qobject_cast<QComboBox*>(stored_->cellWidget(row, 1));
        p.type = type ? TFieldType(type->currentData().toInt()) : TFieldType::ftString;
        const QTableWidgetItem* value = stored_->item(row, 2);
        // A cell marked as without value leaves p.value null, which is how loadQuery recognises it
        // when it shows the query again.
        if (value && !value->data(kNullRole).toBool())
            p.value = parseValue(p.name, p.type, value->text());
        params << p;
    }
    q.params = params;
}

void ReportDesignerWindow::refreshStoredParams()
{
    // The names are read from definition_, so what is typed in the texts must be stored there
    // first. A value that does not fit throws here, before the parameter list is rebuilt.
    storeQuery(current_);
    if (current_ < 0)
        return;
    ReportQuery& q = definition_.queries[current_];
    // The names any of the four texts declares, in order; values already stored are kept.
    QStringList names;
    // Names are compared without regard to case and the first spelling wins: P_X in the standard
    // text and p_x in the Oracle one give a single parameter P_X.
    for (const QStringList* text : {&q.sql, &q.sqlOracle, &q.sqlMssql, &q.sqlIb})
        for (const QString& n : declaredParamNames(text->join(u'\n')))
            if (!names.contains(n, Qt::CaseInsensitive))
                names << n;
    QList<StoredParam> params;
    for (const QString& n : std::as_const(names)) {
        // Looked up in the old list and copied, so the pointer is no longer needed when q.params
        // is replaced below. A parameter that none of the texts declares any more is dropped with
        // its value; a new one starts without a value.
        const StoredParam* old = q.storedParam(n);
        params << (old ? *old : StoredParam{n, conventionalParamType(n), QVariant()});
    }
    q.params = params;
    // Called directly because the selected row stays the same, so the list raises no signal that
    // would reload the controls.
    loadQuery(current_);
    refreshFilterValues();
}

QString ReportDesignerWindow::refreshFilterValues()
{
    // Empties the grid before trying, so that a failure leaves its message beside an empty grid
    // and not beside values of an earlier query. The method returns that message, or an empty text
    // when it worked.
    filter_->setRowCount(0);
    filterNote_->clear();
    // What the filter cannot give (a query that declares a branch without its companion, a
    // stored value that does not fit) is the answer shown in the note, not a failure of the window.
    try {
        // Stored first so that the parameters follow the texts as they are on screen, saved or
        // not.
        storeQuery(current_);
        if (current_ < 0)
            return {};
        const ReportQuery& q = definition_.queries[current_];
        TParams params = freshQueryParams(q, activeQueryText(q));
        // The screen's handler gets the parameter list by reference and puts in what its filter
        // gives now; the rows below show the list as the handler left it.
        rpdd_.DoBeforeGetQueryParams(params);
        for (int i = 0; i < params.Count(); ++i) {
            const TParam& p = params[i];
            const int row = filter_->rowCount();
            filter_->insertRow(row);
            filter_->setItem(row, 0, new QTableWidgetItem(p.Name()));
            filter_->setItem(row, 1, new QTableWidgetItem(parameterTypeWord(p.DataType())));
            filter_->setItem(row, 2, new QTableWidgetItem(p.IsNull() ? QStringLiteral("(nulo)") : p.AsString()));
        }
        filter_->resizeColumnsToContents();
        if (params.Count() == 0)
            filterNote_->setText(QStringLiteral("A consulta não declara parâmetros."));
        return {};
    } catch (const Exception& e) {
        filterNote_->setText(e.Message());
        return e.Message();
    }
}

void ReportDesignerWindow::loadLayout()
{
    const ReportLayout& l = definition_.layout;
    columns_->setRowCount(0);
    for (const ReportColumn& c : l.columns)
        appendColumn(c);
    columns_->resizeColumnsToContents();
    // A layout without a group shows four blank fields, and editedDefinition reads a blank group
    // field as no group again.
    groupField_->setText(l.group ? l.group->field : QString());
    groupHeader_->setText(l.group ? l.group->header : QString());
    groupFooter_->setText(l.group ? l.group->footer : QString());
    // Joined with a comma and a space; splitList trims the parts, so the list survives being shown
    // and read back.
    groupTotals_->setText(l.group ? l.group->totals.join(QStringLiteral(", ")) : QString());
    totalsCaption_->setText(l.totalsCaption);
    totals_->setText(l.totals.join(QStringLiteral(", ")));
    header_->setPlainText(l.header.join(u'\n'));
    footer_->setPlainText(l.footer.join(u'\n'));
    loadChart();
}

void ReportDesignerWindow::loadChart()
{
    // Without a chart the controls offer one over the rows, to be filled in when turned on.
    ReportChart c;
    // The empty test makes the first query with the Rows role win. A chart in the definition then
    // replaces this default as a whole.
    for (const ReportQuery& q : std::as_const(definition_.queries))
        if (q.role == ReportQuery::Role::Rows && c.query.isEmpty())
            c.query = q.name;
    if (definition_.layout.chart)
        c = *definition_.layout.chart;
    chartOn_->setChecked(definition_.layout.chart.has_value());
    // Set directly, since toggled is not raised when the box already had this state.
    chartSettings_->setEnabled(chartOn_->isChecked());
    select(chartKind_, chartKindName(c.kind));
    select(chartPlace_, chartPlaceName(c.place));
    fillChartQueries(c.query);
    chartTitle_->setText(c.title);
    chartCategory_->setText(c.category);
    select(chartCategoryFormat_, columnFormatName(c.categoryFormat));
    chartValues_->setRowCount(0);
    for (const ChartValue& v : std::as_const(c.values))
        appendChartValue(v);
    chartValues_->resizeColumnsToContents();
    // The table and picture may still show a chart of the definition shown before, so they are
    // emptied and the hint says how to fill them.
    clearChartView(kChartViewHint);
}

void ReportDesignerWindow::fillChartQueries(const QString& keep)
{
    // The queries a chart can read, as the query page shows them now; a name the chart gives that
    // is none of them stays offered, so that the save names what is wrong with it.
    chartQuery_->clear();
    for (int i = 0; i < definition_.queries.size(); ++i) {
        // The query open on the query page may have edits that are not in definition_ yet, so its
        // name and role are taken from the controls.
        const bool shown = i == current_;
        const QString name = shown ? queryName_->text().trimmed() : definition_.queries[i].name;
        const auto role = shown ? ReportQuery::Role(queryRole_->currentData().toInt()) : definition_.queries[i].role;
        if (role != ReportQuery::Role::Values && chartQuery_->findData(name) < 0)
            chartQuery_->addItem(name, name);
    }
    // MatchFixedString compares without regard to case: a chart that names "Vendas" finds the
    // query "VENDAS" and does not get a second entry for it.
    if (!keep.isEmpty() && chartQuery_->findData(keep, Qt::UserRole, Qt::MatchFixedString) < 0)
        chartQuery_->addItem(keep, keep);
    chartQuery_->setCurrentIndex(std::max(0, chartQuery_->findData(keep, Qt::UserRole, Qt::MatchFixedString)));
}

void ReportDesignerWindow::followQueryRename(const QString& from, const QString& to)
{
    const int i = chartQuery_->currentIndex();
    // Follows the rename when the chart is reading the query being renamed. Without this the chart
    // would keep the old name, which fillChartQueries would then offer as a query that no longer
    // exists.
    if (i < 0 || chartQuery_->itemData(i).toString().compare(from, Qt::CaseInsensitive) != 0)
        return;
    chartQuery_->setItemText(i, to);
    // The data has to change with the visible text, as storeChart takes the query name from the
    // data.
    chartQuery_->setItemData(i, to);
}

void ReportDesignerWindow::appendChartValue(const ChartValue& v)
{
    const int row = chartValues_->rowCount();
    chartValues_->insertRow(row);
    chartValues_->setItem(row, vField, new QTableWidgetItem(v.field));
    chartValues_->setItem(row, vLabel, new QTableWidgetItem(v.label));
    // Shape, axis and format are drop-downs and the other cells plain items; storeChart relies on
    // this when it reads the first with chosen() and the rest as text.
    chartValues_->setCellWidget(row, vShape, choice(shapeChoices(), chartShapeName(v.shape)));
    chartValues_->setCellWidget(row, vAxis, choice(axisChoices(), chartAxisName(v.axis)));
    chartValues_->setCellWidget(row, vFormat, choice(valueFormatChoices(), columnFormatName(v.format)));
    chartValues_->setItem(row, vDecimals, new QTableWidgetItem(QString::number(v.decimals)));
    chartValues_->setItem(row, vBalanceOf, new QTableWidgetItem(v.balanceOf));
    chartValues_->setItem(row, vBalanceStart, new QTableWidgetItem(v.balanceStart));
    // Tab goes from the grid through its choices, row by row, and then on to its buttons.
    QWidget* previous = row > 0 ? chartValues_->cellWidget(row - 1, vFormat) : chartValues_;
    // Builds a chain: the drop-downs of the first row follow the grid itself, those of a later row
    // follow the format box of the row above it.
    for (int col : {vShape, vAxis, vFormat}) {
        QWidget::setTabOrder(previous, chartValues_->cellWidget(row, col));
        previous = chartValues_->cellWidget(row, col);
    }
}

void ReportDesignerWindow::addChartValue()
{
    ChartValue v;
    v.field = QStringLiteral("CAMPO");
    v.label = QStringLiteral("Valor");
    // In a line chart a new value starts as a line; for the other kinds it keeps the default shape
    // of ChartValue.
    if (chartKind_->currentData().toString() == chartKindName(ReportChart::Kind::Line))
        v.shape = ChartValue::Shape::Line;
    appendChartValue(v);
    const int row = chartValues_->rowCount() - 1;
    chartValues_->setCurrentCell(row, vField);
    // Opens the editor on the placeholder name at once, so the operator can type the real field
    // over it.
    chartValues_->editItem(chartValues_->item(row, vField));
}

void ReportDesignerWindow::storeChart(ReportLayout& l) const
{
    if (!chartOn_->isChecked()) {
        // The definition loses its chart but the controls are not touched, so ticking the box
        // again brings the same settings back until another definition is shown.
        l.chart.reset();
        return;
    }
    // These arrays list the values named() may return, and their first elements are what it
    // returns for an unknown name. A new enumeration value has to be added here as well as in the
    // choices.
    static constexpr ReportChart::Kind kinds[] = {ReportChart::Kind::Bars, ReportChart::Kind::Line,
                                                  ReportChart::Kind::BarsAndLine};
    static constexpr ReportChart::Place places[] = {ReportChart::Place::Heading, ReportChart::Place::End};
    static constexpr ChartValue::Shape shapes[] = {ChartValue::Shape::Bars, ChartValue::Shape::Line};
    static constexpr ChartValue::Axis axes[] = {ChartValue::Axis::Left, ChartValue::Axis::Right};
    ReportChart c;
    c.kind = named(chartKind_->currentData().toString(), kinds, &chartKindName);
    c.place = named(chartPlace_->currentData().toString(), places, &chartPlaceName);
    c.query = chartQuery_->currentData().toString();
    c.title = chartTitle_->text();
    c.category = chartCategory_->text().trimmed();
    c.categoryFormat = columnFormatFromName(chartCategoryFormat_->currentData().toString()).value_or(ColumnFormat::Text);
    const auto text = [this](int row, int col) {
        const QTableWidgetItem* item = chartValues_->item(row, col);
        return item ? item->text().trimmed() : QString();
    };
    for (int row = 0; row < chartValues_->rowCount(); ++row) {
        ChartValue v;
        v.field = text(row, vField);
        v.label = text(row, vLabel);
        v.shape = named(chosen(chartValues_, row, vShape), shapes, &chartShapeName);
        v.axis = named(chosen(chartValues_, row, vAxis), axes, &chartAxisName);
        v.format = columnFormatFromName(chosen(chartValues_, row, vFormat)).value_or(ColumnFormat::Money);
        bool ok = true;
        // A blank cell means 0 and leaves ok at true; anything that is not a whole number, such as
        // "2,5", is refused. The message counts rows from 1, as the operator does.
        v.decimals = text(row, vDecimals).isEmpty() ? 0 : text(row, vDecimals).toInt(&ok);
        if (!ok)
            throw EReportError(
                QStringLiteral("As casas decimais do valor %1 do gráfico devem ser um número inteiro.").arg(row + 1));
        v.balanceOf = text(row, vBalanceOf);
        v.balanceStart = text(row, vBalanceStart);
        // A running balance is computed from the field in balanceOf, so text left in its own field
        // cell is discarded.
        if (v.isBalance())
            v.field.clear();
        c.values << v;
    }
    l.chart = c;
}

QString ReportDesignerWindow::refreshChartView()
{
    QString failure;
    try {
        // Inside the try, so a definition that does not validate ends as a note on the chart page
        // like any other failure.
        const ReportDefinition d = editedDefinition();
        if (!d.layout.chart) {
            clearChartView(QStringLiteral("O relatório não tem gráfico: marque \"Mostrar gráfico\"."));
            return chartNote_->text();
        }
        // As the report runs: every query gets its parameters from the screen's handler, then a
        // worker reads one snapshot (a chart of the rows reads them once) while this window stays
        // responsive, with the progress and Cancelar of any run. One at a time.
        if (chartRunning_)
            return {};
        // The window keeps handling events during the run, so the button or another caller can get
        // here a second time; such a call returns at once without starting a job.
        chartRunning_ = true;
        // Resets the flag on each way out, including cancelling and exceptions. Left set, it would
        // block later refreshes for as long as the window is open.
        const auto done = qScopeGuard([this] { chartRunning_ = false; });
        ReportJob job(ReportRequest::prepare(d, file_, rpdd_, ReportEnvironment{}, ReportTarget::toChart()));
        if (!runJobWithProgress(job, this)) {
            clearChartView(QStringLiteral("Cancelado."));
            return chartNote_->text();
        }
        showChartData(job.chart());
        return {};
    } catch (const EAbort& e) {
        // An EAbort has its own handler because it can come without a message, and the note must
        // still say why there is no chart.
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

void ReportDesignerWindow::clearChartView(const QString& note)
{
    // clear() removes the headings along with the cells, which is why the first one is set again
    // below.
    chartView_->clear();
    chartView_->setRowCount(0);
    chartView_->setColumnCount(1);
    chartView_->setHorizontalHeaderLabels({QStringLiteral("Categoria")});
    chartPicture_->clear();
    chartNote_->setText(note);
}

void ReportDesignerWindow::showChartData(const ChartData& data)
{
    QStringList headers{QStringLiteral("Categoria")};
    for (const ChartSeries& s : data.series)
        headers << s.label;
    // Painted off screen at the label's size, and before the view is cleared, so the old chart
    // stays visible until the new picture is done.
    QImage image(chartPicture_->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is used for a pixmap.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Converts pixels to points, 72 to the inch: at 96 dots per inch the 480 x 240 picture is
        // a chart area of 360 x 180 points.
        paintChart(painter, data, image.width() * 72.0 / image.logicalDpiX(), image.height() * 72.0 / image.logicalDpiY());
    }
    // Clears the old cells and sets the note in one call, so it has to come before the rows are
    // filled in. Singular and plural need different texts.
    clearChartView(data.empty()               ? noChartDataText()
                   : data.categories.size() == 1 ? QStringLiteral("1 categoria.")
                                                 : QStringLiteral("%1 categorias.").arg(data.categories.size()));
    chartView_->setColumnCount(int(headers.size()));
    chartView_->setHorizontalHeaderLabels(headers);
    for (std::size_t i = 0; i < data.categories.size(); ++i) {
        const int row = int(i);
        chartView_->insertRow(row);
        chartView_->setItem(row, 0, new QTableWidgetItem(data.categoryText(i)));
        for (std::size_t k = 0; k < data.series.size(); ++k) {
            const ChartSeries& s = data.series[k];
            // A series may hold fewer values than there are categories; the cells past its end
            // stay blank. Column 0 is the category, hence the shift by one below.
            auto* item = new QTableWidgetItem(i < s.values.size() ? formatScaled(s.values[i], s.decimals, true) : QString());
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            chartView_->setItem(row, int(k) + 1, item);
        }
    }
    chartView_->resizeColumnsToContents();
    chartPicture_->setPixmap(QPixmap::fromImage(image));
}

ReportDefinition ReportDesignerWindow::editedDefinition()
{
    // This changes definition_ itself: the edits of the query on screen are stored there even if a
    // later step throws. Title, layout and chart go into the copy made next, so definition_ keeps
    // the old ones until a save succeeds.
    storeQuery(current_);
    ReportDefinition d = definition_;
    d.title = title_->text().trimmed();
    ReportLayout& l = d.layout;
    l.landscape = orientation_->currentIndex() == 1;
    l.columns.clear();
    const auto text = [this](int row, int col) {
        const QTableWidgetItem* item = columns_->item(row, col);
        return item ? item->text().trimmed() : QString();
    };
    const auto combo = [this](int row, int col) { return chosen(columns_, row, col); };
    for (int row = 0; row < columns_->rowCount(); ++row) {
        ReportColumn c;
        c.field = text(row, cField);
        c.caption = text(row, cCaption);
        bool ok = false;
        // Both decimal marks are accepted, so "2,5" and "2.5" are the same width. A blank width is
        // refused, unlike blank decimals.
        c.width = text(row, cWidth).replace(u',', u'.').toDouble(&ok);
        if (!ok)
            throw EReportError(QStringLiteral("A largura da coluna %1 deve ser um número.").arg(row + 1));
        const QString align = combo(row, cAlign);
        c.align = align == u"right" ? ColumnAlign::Right : align == u"center" ? ColumnAlign::Center : ColumnAlign::Left;
        c.format = columnFormatFromName(combo(row, cFormat)).value_or(ColumnFormat::Text);
        // ok is still true from the width here, so a blank cell passes as 0 without being parsed.
        c.decimals = text(row, cDecimals).isEmpty() ? 0 : text(row, cDecimals).toInt(&ok);
        if (!ok)
            throw EReportError(QStringLiteral("As casas decimais da coluna %1 devem ser um número inteiro.").arg(row + 1));
        c.balanceOf = text(row, cBalanceOf);
        c.balanceStart = text(row, cBalanceStart);
        // As with chart values, a balance column takes its figures from balanceOf and keeps no
        // field of its own.
        if (c.isBalance())
            c.field.clear();
        l.columns << c;
    }
    // The group field decides whether there is a group: when it is blank, the group's header,
    // footer and totals are dropped, even if they are filled in.
    if (groupField_->text().trimmed().isEmpty()) {
        l.group.reset();
    } else {
        ReportGroup g;
        g.field = groupField_->text().trimmed();
        g.header = groupHeader_->text();
        g.footer = groupFooter_->text();
        g.totals = splitList(groupTotals_->text());
        l.group = g;
    }
    l.totalsCaption = totalsCaption_->text();
    l.totals = splitList(totals_->text());
    l.header = linesOf(header_);
    l.footer = linesOf(footer_);
    storeChart(l);
    // Comes last, on the finished copy. It throws for a definition that does not hold together, so
    // callers do not receive one that failed these rules.
    validateReportDefinition(d, file_);
    return d;
}

bool ReportDesignerWindow::save()
{
    // Reached from the button, the shortcut, the close question and callers of the window's own:
    // each gets its answer, and a failure is shown once, here.
    bool saved = false;
    // saved stays false when writeToFile throws, so a reported failure and a cancelled save look
    // the same to the caller. reject() relies on that to keep the window open.
    runGuarded([&] { saved = writeToFile(); });
    return saved;
}

bool ReportDesignerWindow::writeToFile()
{
    // A definition that does not hold together, or that a run would refuse, is refused before
    // anything is written or asked, with what is wrong named.
    ReportDefinition d;
    try {
        d = editedDefinition();
        checkBeforeSave(d);
    } catch (const EAbort&) {
        // Rethrown as it is: wrapped like the errors below, an abort would turn into an ordinary
        // error with a message.
        throw;
    } catch (const Exception& e) {
        throw EReportError(QStringLiteral("O relatório não foi salvo. %1").arg(e.Message()));
    }
    // Compares optionals, so absence counts too: a new report whose file still does not exist
    // matches, while a file that has appeared or disappeared since is a conflict like a changed
    // one.
    const std::optional<QByteArray> now = fileDigest(file_);
    if (now != fileDigest_) {
        switch (askOnConflict(!now)) {
        case Conflict::Overwrite: break;
        case Conflict::Reload: reloadFromFile(); return false;
        case Conflict::Cancel: return false;
        }
    }
    // The digest comes from the bytes this save produced, not from reading the file again. If
    // someone else writes right after, the next save still sees a difference.
    fileDigest_ = digestOf(saveReportDefinition(d, file_)); // what the save wrote, byte for byte
    // Updated after the write has succeeded; if it throws, the window keeps its former state and
    // still counts the edits as unsaved.
    definition_ = d;
    saved_ = file_;
    savedBytes_ = QString::fromUtf8(serializeReportDefinition(d));
    setWindowTitle(QStringLiteral("Editor de relatórios — %1").arg(d.title));
    return true;
}

void ReportDesignerWindow::checkBeforeSave(const ReportDefinition& d) const
{
    // The checks look at the title and at whether the report would run. Both report by throwing,
    // so reaching the end means the save may go on.
    checkTitleIsFree(d, file_);
    checkDefinitionRuns(d, rpdd_, file_);
}

ReportDesignerWindow::Conflict ReportDesignerWindow::askOnConflict(bool removed)
{
    const QString name = QDir::toNativeSeparators(file_);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Editor de relatórios"), QString(), QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("conflitoDefinicao"));
    QPushButton* overwrite = box.addButton(QStringLiteral("&Sobrescrever"), QMessageBox::AcceptRole);
    QPushButton* reload = nullptr;
    // With the file gone there is nothing to load, so reload stays null and its button is not
    // offered.
    if (removed) {
        box.setText(QStringLiteral("O arquivo da definição de relatório \"%1\" foi removido depois que este editor o abriu.")
                        .arg(name));
        box.setInformativeText(QStringLiteral("Sobrescrever grava o arquivo de novo com as suas alterações. "
                                              "Cancelar volta ao editor sem gravar."));
    } else {
        // A remembered digest means the file was there when it was last loaded or saved, so it has
        // been changed since; without one, someone created it while this window was open.
        box.setText(fileDigest_ ? QStringLiteral("O arquivo da definição de relatório \"%1\" foi alterado por outro "
                                                 "operador depois que este editor o abriu.")
                                      .arg(name)
                                : QStringLiteral("Outro operador gravou uma definição de relatório em \"%1\" depois que "
                                                 "este editor foi aberto.")
                                      .arg(name));
        box.setInformativeText(QStringLiteral("Sobrescrever grava as suas alterações no lugar das dele. Recarregar "
                                              "descarta as suas alterações e carrega a versão gravada. Cancelar volta "
                                              "ao editor sem gravar."));
        reload = box.addButton(QStringLiteral("&Recarregar"), QMessageBox::DestructiveRole);
    }
    QPushButton* cancel = box.addButton(QStringLiteral("&Cancelar"), QMessageBox::RejectRole);
    // Cancel is both the default and the Esc answer, so a key pressed by reflex loses neither
    // operator's work.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == overwrite)
        return Conflict::Overwrite;
    if (reload && box.clickedButton() == reload)
        return Conflict::Reload;
    return Conflict::Cancel;
}

void ReportDesignerWindow::reloadFromFile()
{
    // The digest before the load: a change in between is asked about again at the next save.
    const std::optional<QByteArray> digest = fileDigest(file_);
    // If the file cannot be loaded this throws before anything is assigned, and the edits, the old
    // digest and the controls stay as they are.
    definition_ = loadReportDefinition(file_);
    fileDigest_ = digest;
    savedBytes_ = QString::fromUtf8(serializeReportDefinition(definition_));
    showDefinition();
}

void ReportDesignerWindow::preview()
{
    if (!preview_)
        return;
    // Works on the edited copy, so the preview shows unsaved changes and nothing is written to the
    // report's file. A definition that does not validate throws before the callback is reached.
    const ReportDefinition d = editedDefinition();
    preview_(this, d, file_);
}

bool ReportDesignerWindow::hasUnsavedEdits()
{
    try {
        // Compares the serialized forms, so an edit that was undone by hand does not count as a
        // change. Getting the edited definition also stores the query on screen into definition_.
        return QString::fromUtf8(serializeReportDefinition(editedDefinition())) != savedBytes_;
    } catch (const Exception&) {
        return true; // an edit that does not validate is a change too
    }
}

void ReportDesignerWindow::reject()
{
    // Esc and the title bar's close reach this from Qt's own event handlers, not through a
    // guarded connection.
    runGuarded([this] {
        if (hasUnsavedEdits()) {
            const auto answer = QMessageBox::question(this, QStringLiteral("Editor de relatórios"),
                                                      QStringLiteral("Salvar as alterações do relatório antes de fechar?"),
                                                      QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                                      QMessageBox::Save);
            // Stays open when the operator cancels, and also when the save they asked for did not
            // happen, whether through an error or a cancelled conflict question. Discard goes on
            // to close.
            if (answer == QMessageBox::Cancel || (answer == QMessageBox::Save && !save()))
                return;
        }
        // The base class call is what really closes the dialog.
        QDialog::reject();
    });
}

void ReportDesignerWindow::addQuery()
{
    // Keeps the edits of the query on screen before the controls move to the new one. If one of
    // its values does not fit, this throws and no query is added.
    storeQuery(current_);
    ReportQuery q;
    q.name = QStringLiteral("consulta%1").arg(definition_.queries.size() + 1);
    q.role = ReportQuery::Role::Values;
    definition_.queries << q;
    current_ = -1; // already stored
    queries_->addItem(q.name);
    // The selection raises the signal that loads the new query into the controls; that is why it
    // must already be in definition_.
    queries_->setCurrentRow(queries_->count() - 1);
    queryName_->setFocus();
}

void ReportDesignerWindow::removeQuery()
{
    const int row = current_;
    if (row < 0 || row >= definition_.queries.size())
        return;
    // The controls still hold the removed query. With -1 here, the change of row caused by
    // takeItem stores nothing, so its texts are not written into a neighbour that now has its
    // index.
    current_ = -1;
    definition_.queries.removeAt(row);
    // takeItem hands the item over to the caller, who has to delete it.
    delete queries_->takeItem(row);
    if (queries_->count() == 0)
        loadQuery(-1);
}

void ReportDesignerWindow::appendColumn(const ReportColumn& c)
{
    const int row = columns_->rowCount();
    columns_->insertRow(row);
    columns_->setItem(row, cField, new QTableWidgetItem(c.field));
    columns_->setItem(row, cCaption, new QTableWidgetItem(c.caption));
    // Written with a decimal point; editedDefinition reads a point as well as a comma.
    columns_->setItem(row, cWidth, new QTableWidgetItem(QString::number(c.width)));
    // Alignment and format are drop-downs, which editedDefinition reads through chosen(); the
    // other cells are plain items read as text.
    columns_->setCellWidget(row, cAlign, choice(alignChoices(), columnAlignName(c.align)));
    columns_->setCellWidget(row, cFormat, choice(formatChoices(), columnFormatName(c.format)));
    columns_->setItem(row, cDecimals, new QTableWidgetItem(QString::number(c.decimals)));
    columns_->setItem(row, cBalanceOf, new QTableWidgetItem(c.balanceOf));
    columns_->setItem(row, cBalanceStart, new QTableWidgetItem(c.balanceStart));
}

void ReportDesignerWindow::addColumn()
{
    ReportColumn c;
    c.field = QStringLiteral("CAMPO");
    c.caption = QStringLiteral("Título");
    // The new column goes to the end of the grid. The order of the rows is the order of the
    // columns in the definition, so it is then moved with the two buttons for that.
    appendColumn(c);
    const int row = columns_->rowCount() - 1;
    columns_->setCurrentCell(row, cField);
    columns_->editItem(columns_->item(row, cField));
}

void ReportDesignerWindow::removeColumn()
{
    // -1 when no cell is current, and then nothing is removed. Removing a row also deletes its
    // items and drop-downs.
    const int row = columns_->currentRow();
    if (row >= 0)
        columns_->removeRow(row);
}

} // namespace host
