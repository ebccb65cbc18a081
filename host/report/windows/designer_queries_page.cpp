/*
 * Edits a report's queries: their names, roles, four SQL texts and stored parameter values. The
 * queries live in edited_, in the order of the list on the left, and only the one at current_ is
 * in the controls. Choosing another row writes the controls back with storeQuery(), fills them
 * with loadQuery() and then asks the screen's filter for its values. Typed texts and values reach
 * edited_ only through storeQuery(), so the methods that need them run it first. A current_ of -1
 * means the controls stand for no query, and storeQuery() then does nothing.
 */
#include "host/report/windows/designer_queries_page.h"

#include "host/data/database.h"
#include "host/report/run/report_designer_dialog.h"
#include "host/report/run/report_run.h"
#include "host/widgets/event_guard.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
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
    // The order is that of the drop-down, and its first entry is what typeChoice() falls back to,
    // so text has to stay first.
    static const QList<QPair<TFieldType, QString>> words{
        {TFieldType::ftString, QStringLiteral("Texto")},          {TFieldType::ftDate, QStringLiteral("Data")},
        {TFieldType::ftDateTime, QStringLiteral("Data e hora")}, {TFieldType::ftInteger, QStringLiteral("Inteiro")},
        {TFieldType::ftFloat, QStringLiteral("Número")},          {TFieldType::ftBoolean, QStringLiteral("Lógico")},
        {TFieldType::ftUnknown, QStringLiteral("Desconhecido")},
    };
    return words;
}
// Kept out of typeWords() because typeChoice() offers it only to a parameter that already has this
// type; parameterTypeWord() therefore tests for it separately.
const QString kWideStringWord = QStringLiteral("Texto Unicode");

// An unknown type counts as text, so what is typed for it is kept as it stands instead of being
// parsed.
bool isTextType(TFieldType type)
{
    return type == TFieldType::ftString || type == TFieldType::ftWideString || type == TFieldType::ftUnknown;
}

// Writes a value in a form parseValue() can read back, so the two must change together. Null gives
// an empty text here; the "(nulo)" seen in the stored grid is painted by StoredValueDelegate.
QString displayValue(const StoredParam& p)
{
    if (p.value.isNull())
        return {};
    switch (p.type) {
    case TFieldType::ftDate: return p.value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case TFieldType::ftDateTime: return p.value.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    case TFieldType::ftBoolean: return p.value.toBool() ? QStringLiteral("Sim") : QStringLiteral("Não");
    // Fifteen significant digits hide binary rounding noise: 0.1 is shown as 0,1. The decimal
    // comma is turned back into a point by parseValue().
    case TFieldType::ftFloat: return QString::number(p.value.toDouble(), 'g', 15).replace(u'.', u',');
    default: return p.value.toString();
    }
}

// The value typed in a cell; a blank cell of a type that is not text is no value.
QVariant parseValue(const QString& name, TFieldType type, const QString& text)
{
    const QString t = text.trimmed();
    // Text is returned untrimmed, and before the blank test, so leading spaces and an empty text
    // survive as values.
    if (isTextType(type))
        return text;
    if (t.isEmpty())
        return {};
    bool ok = true;
    QVariant v;
    const char* expected = "";
    switch (type) {
    case TFieldType::ftInteger:
        v = t.toLongLong(&ok);
        expected = "um número inteiro";
        break;
    case TFieldType::ftFloat:
        // Only the comma is translated, so 1234,5 is read as 1234.5, while 1.234,5 becomes 1.234.5
        // and is refused: thousands separators are not accepted.
        v = QString(t).replace(u',', u'.').toDouble(&ok);
        expected = "um número";
        break;
    case TFieldType::ftBoolean: {
        const QString l = t.toLower();
        // Anything outside these words is refused rather than taken as false; "nao" is there for
        // typing without the accent.
        ok = l == u"sim" || l == u"não" || l == u"nao" || l == u"true" || l == u"false";
        v = l == u"sim" || l == u"true";
        expected = "Sim ou Não";
        break;
    }
    case TFieldType::ftDate: {
        // The displayed form is tried first and the ISO form second, so 05/03/2024 and 2024-03-05
        // both give 5 March 2024.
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
        // A format is tried only while none has matched: 05/03/2024 14:30 fails the first for want
        // of seconds and is read by the second as 14:30:00.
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
    // The message quotes the text as typed, not trimmed. The three-argument arg() fills all places
    // in one pass, so a "%2" inside the typed text is not taken for a place.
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
    // Changes only what is painted. The item's own text stays empty, so the editor does not open
    // with "(nulo)" in it.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!index.data(kNullRole).toBool())
            return;
        option->text = QStringLiteral("(nulo)");
        option->font.setItalic(true);
        option->palette.setColor(QPalette::Text, option->palette.color(QPalette::Disabled, QPalette::Text));
    }
    // The flag is cleared even when the committed text is empty, which the itemChanged handler
    // does not do; this is how a text parameter gets an empty value. For other types parseValue()
    // still turns a blank into null.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        QStyledItemDelegate::setModelData(editor, model, index);
        model->setData(index, false, kNullRole);
    }
};

// Made without a parent, as the grid takes the box over in setCellWidget(). The type travels as
// item data, so storeQuery() does not depend on the order of the words.
QComboBox* typeChoice(TFieldType current)
{
    auto* c = new QComboBox;
    for (const auto& [type, word] : typeWords())
        c->addItem(word, int(type));
    // Offered only where a file has it, so that a save keeps it.
    if (current == TFieldType::ftWideString)
        c->addItem(kWideStringWord, int(TFieldType::ftWideString));
    c->setCurrentIndex(std::max(0, c->findData(int(current))));
    return c;
}

} // namespace

// Gives a newly found parameter its first type: p_dtInicio becomes a date because case is ignored,
// P_CODIGO a text. The operator can change it in the grid.
TFieldType conventionalParamType(const QString& name)
{
    return name.startsWith(QLatin1String("P_DT"), Qt::CaseInsensitive) ? TFieldType::ftDate : TFieldType::ftString;
}

// The filter may give types the drop-down does not offer; those are shown by their field type
// name.
QString parameterTypeWord(TFieldType type)
{
    if (type == TFieldType::ftWideString)
        return kWideStringWord;
    for (const auto& [t, word] : typeWords())
        if (t == type)
            return word;
    return fieldTypeName(type);
}


// The list on the left; on the right the texts above, the parameters below, with a splitter
// between them so that either can have the room.
DesignerQueriesPage::DesignerQueriesPage(DesignerContext& designer) : DesignerPage(designer)
{
    auto* qLayout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    queries_ = new QListWidget(this);
    queries_->setObjectName(QStringLiteral("lstConsultas"));
    queries_->setMaximumWidth(220);
    left->addWidget(queries_, 1);
    auto* addQ = new QPushButton(QStringLiteral("&Nova consulta"), this);
    auto* removeQ = new QPushButton(QStringLiteral("&Remover consulta"), this);
    left->addWidget(addQ);
    left->addWidget(removeQ);
    qLayout->addLayout(left);

    auto* split = new QSplitter(Qt::Vertical, this);
    // Neither pane can be dragged down to nothing, which would hide the texts or the parameters.
    split->setChildrenCollapsible(false);
    auto* textsPane = new QWidget(split);
    auto* textsLayout = new QVBoxLayout(textsPane);
    textsLayout->setContentsMargins(0, 0, 0, 0);
    auto* qForm = new QHBoxLayout;
    queryName_ = new QLineEdit(textsPane);
    queryName_->setObjectName(QStringLiteral("edtNomeConsulta"));
    queryRole_ = new QComboBox(textsPane);
    queryRole_->setObjectName(QStringLiteral("cbbPapelConsulta"));
    queryRole_->addItem(QStringLiteral("Linhas do relatório"), int(ReportQuery::Role::Rows));
    queryRole_->addItem(QStringLiteral("Valores para cabeçalho e rodapé"), int(ReportQuery::Role::Values));
    queryRole_->addItem(QStringLiteral("Dados do gráfico"), int(ReportQuery::Role::Chart));
    queryRole_->addItem(QStringLiteral("Conferência dos valores"), int(ReportQuery::Role::Check));
    qForm->addWidget(new QLabel(QStringLiteral("Nome:"), textsPane));
    qForm->addWidget(queryName_, 1);
    qForm->addSpacing(12);
    qForm->addWidget(new QLabel(QStringLiteral("Papel:"), textsPane));
    qForm->addWidget(queryRole_);
    textsLayout->addLayout(qForm);
    auto* dialects = new QTabWidget(textsPane);
    // This order is shared with the pointer arrays in loadQuery() and storeQuery(): index 1 is
    // sqlOracle in all of them. Reordering one alone would save a text under another database.
    const QString dialectNames[4] = {QStringLiteral("SQL padrão (SQLite)"), QStringLiteral("Oracle"),
                                     QStringLiteral("SQL Server"), QStringLiteral("InterBase/Firebird")};
    QFont mono(QStringLiteral("Liberation Mono"));
    mono.setStyleHint(QFont::Monospace);
    for (int i = 0; i < 4; ++i) {
        texts_[i] = new QPlainTextEdit(dialects);
        texts_[i]->setFont(mono);
        // Tab moves on to the next control instead of being inserted into the SQL.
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
    stored_ = designer::makeTable({QStringLiteral("Parâmetro"), QStringLiteral("Tipo"), QStringLiteral("Valor")}, storedBox);
    stored_->setObjectName(QStringLiteral("grdParametros"));
    stored_->setItemDelegateForColumn(2, new StoredValueDelegate(stored_));
    stored_->horizontalHeaderItem(2)->setToolTip(
        QStringLiteral("(nulo): o parâmetro não tem valor armazenado. Delete apaga o valor da célula escolhida."));
    // Two filters on one grid: key presses arrive at the table itself, resizes at its viewport.
    // eventFilter() reads stored_, so it must be assigned before either is installed.
    stored_->installEventFilter(this);
    stored_->horizontalHeader()->setStretchLastSection(false); // fitValueColumn() takes its place
    stored_->viewport()->installEventFilter(this);
    storedLayout->addWidget(stored_, 1);
    auto* refreshParams = new QPushButton(QStringLiteral("Ler &parâmetros do SQL"), storedBox);
    storedLayout->addWidget(refreshParams);
    paramsRow->addWidget(storedBox);

    auto* filterBox = new QGroupBox(QStringLiteral("Valores que o filtro da tela dá agora"), paramsPane);
    auto* filterLayout = new QVBoxLayout(filterBox);
    filter_ = designer::makeTable({QStringLiteral("Parâmetro"), QStringLiteral("Tipo"), QStringLiteral("Valor")}, filterBox);
    filter_->setObjectName(QStringLiteral("grdFiltro"));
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
    // 300 to 450 is the same 2 to 3 as the stretch factors, so the opening sizes and later
    // resizing agree.
    split->setSizes({300, 450});
    qLayout->addWidget(split, 1);

    // The order matters: current_ still names the query being left while it is stored, and
    // loadQuery() then moves it to the new row.
    guardedConnect(queries_, &QListWidget::currentRowChanged, this, [this](int row) {
        // A stored value that does not fit is shown and stays as it was stored; the switch goes on.
        runGuarded([this] { storeQuery(current_); });
        loadQuery(row);
        refreshFilterValues();
    });
    // textEdited comes only from typing, so loadQuery() filling the field announces no rename. The
    // list item still holds the previous name and must be read before it is overwritten; adding a
    // 2 to "vendas" emits "vendas" and "vendas2".
    guardedConnect(queryName_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (auto* item = queries_->item(current_)) {
            emit queryRenamed(item->text().trimmed(), text.trimmed());
            item->setText(text);
        }
    });
    // Clearing the flag raises itemChanged again, but the second pass finds it false and stops.
    guardedConnect(stored_, &QTableWidget::itemChanged, this, [](QTableWidgetItem* item) {
        // A value typed into a cell without one (or set by a caller) is a value.
        if (item->column() == 2 && item->data(kNullRole).toBool() && !item->text().isEmpty())
            item->setData(kNullRole, false);
    });
    guardedConnect(addQ, &QPushButton::clicked, this, &DesignerQueriesPage::addQuery);
    guardedConnect(removeQ, &QPushButton::clicked, this, &DesignerQueriesPage::removeQuery);
    guardedConnect(refreshParams, &QPushButton::clicked, this, &DesignerQueriesPage::refreshStoredParams);
    // The returned message is dropped here because the note under the grid already shows it.
    guardedConnect(refreshFilter, &QPushButton::clicked, this, [this] { refreshFilterValues(); });
}

DesignerQueriesPage::~DesignerQueriesPage() = default;

bool DesignerQueriesPage::eventFilter(QObject* watched, QEvent* event)
{
    // Delete on a stored value (not while it is edited: the editor has the keys then) leaves the
    // parameter without a value.
    if (watched == stored_->viewport() && event->type() == QEvent::Resize)
        fitValueColumn();
    if (watched == stored_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        QTableWidgetItem* item = stored_->currentItem();
        if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && item && item->column() == 2) {
            // The text has to go first. Setting the flag while the cell still held text would make
            // the itemChanged handler clear it again at once.
            item->setText(QString());
            item->setData(kNullRole, true);
            // The key is consumed, so the table does not act on it as well.
            return true;
        }
    }
    return DesignerPage::eventFilter(watched, event);
}

void DesignerQueriesPage::load(const ReportDefinition& definition)
{
    current_ = -1; // the controls' query is not to be stored into the queries loaded now
    edited_ = definition.queries;
    queries_->clear();
    for (const ReportQuery& q : std::as_const(edited_))
        queries_->addItem(q.name);
    // Selecting the first row fills the controls through the row-change handler. An empty list has
    // no row to select, so they are emptied directly.
    if (!edited_.isEmpty())
        queries_->setCurrentRow(0);
    else
        loadQuery(-1);
}

// When a value does not fit, storeQuery() throws before the assignment and the definition keeps
// the queries it had.
void DesignerQueriesPage::store(ReportDefinition& definition)
{
    storeQuery(current_);
    definition.queries = edited_;
}

QList<QPair<QString, ReportQuery::Role>> DesignerQueriesPage::shownQueries() const
{
    QList<QPair<QString, ReportQuery::Role>> shown;
    for (int i = 0; i < edited_.size(); ++i) {
        // The name and role in the controls may be newer than those in edited_, so they are read
        // live, without storing and so without the risk of a value being refused.
        if (i == current_)
            shown.append({queryName_->text().trimmed(), ReportQuery::Role(queryRole_->currentData().toInt())});
        else
            shown.append({edited_[i].name, edited_[i].role});
    }
    return shown;
}

void DesignerQueriesPage::loadQuery(int index)
{
    current_ = index;
    const bool valid = index >= 0 && index < edited_.size();
    // An index outside the list gives a default query, which leaves the controls empty through the
    // same steps.
    const ReportQuery q = valid ? edited_[index] : ReportQuery{};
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
        // The names come from the SQL through refreshStoredParams(), so they are not editable
        // here.
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        stored_->setItem(row, 0, name);
        stored_->setCellWidget(row, 1, typeChoice(p.type));
        auto* value = new QTableWidgetItem(displayValue(p));
        // An empty text and no value look alike in displayValue(), so the difference is carried by
        // this flag.
        value->setData(kNullRole, p.value.isNull());
        stored_->setItem(row, 2, value);
    }
    fitStoredColumns();
    // These values belong to the query shown before; refreshFilterValues() fills the grid anew.
    filter_->setRowCount(0);
    filterNote_->clear();
}

void DesignerQueriesPage::fitStoredColumns()
{
    stored_->resizeColumnsToContents();
    // Taken before fitValueColumn() widens the column, so valuesWidth_ is the width the contents
    // need and later resizes can shrink back to it.
    valuesWidth_ = stored_->horizontalHeader()->sectionSize(2);
    fitValueColumn();
}

// The values take what the names and types leave, and never less than a date and time: a grid
// of long names scrolls rather than squeeze the values to nothing.
void DesignerQueriesPage::fitValueColumn()
{
    QHeaderView* header = stored_->horizontalHeader();
    const int least = std::max(valuesWidth_,
                               stored_->fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000 00:00:00")) +
                                   stored_->fontMetrics().averageCharWidth() * 2);
    // With a viewport of 500 and columns of 120 and 90, the values get 290. If the names need 300,
    // only 110 is left, and a least width of 150 wins, so the grid scrolls.
    header->resizeSection(2, std::max(least, stored_->viewport()->width() - header->sectionSize(0) - header->sectionSize(1)));
}

// Writes the controls into edited_[index]. Name, role and texts are assigned before the values are
// parsed, so they are kept even when parseValue() throws.
void DesignerQueriesPage::storeQuery(int index)
{
    if (index < 0 || index >= edited_.size())
        return;
    ReportQuery& q = edited_[index];
    q.name = queryName_->text().trimmed();
    q.role = ReportQuery::Role(queryRole_->currentData().toInt());
    QStringList* texts[4] = {&q.sql, &q.sqlOracle, &q.sqlMssql, &q.sqlIb};
    for (int i = 0; i < 4; ++i) {
        // Splitting an empty text would give a list of one empty line, so a blank text is stored
        // as no lines at all. Blank lines inside a text survive the split and the join in
        // loadQuery().
        const QString t = texts_[i]->toPlainText();
        *texts[i] = t.trimmed().isEmpty() ? QStringList{} : t.split(u'\n');
    }
    // Collected apart and assigned only after the last row, so a value that does not fit leaves
    // the stored parameters as they were.
    QList<StoredParam> params;
    for (int row = 0; row < stored_->rowCount(); ++row) {
        StoredParam p;
        p.name = stored_->item(row, 0)->text();
        const auto* type = qobject_cast<QComboBox*>(stored_->cellWidget(row, 1));
        p.type = type ? TFieldType(type->currentData().toInt()) : TFieldType::ftString;
        const QTableWidgetItem* value = stored_->item(row, 2);
        if (value && !value->data(kNullRole).toBool())
            p.value = parseValue(p.name, p.type, value->text());
        params << p;
    }
    q.params = params;
}

void DesignerQueriesPage::refreshStoredParams()
{
    // Stores first, so that the names come from the SQL as typed and values just entered are
    // carried over. A value that does not fit ends the refresh here, with the grid unchanged.
    storeQuery(current_);
    if (current_ < 0)
        return;
    ReportQuery& q = edited_[current_];
    // The names any of the four texts declares, in order; values already stored are kept.
    QStringList names;
    // Names differing only in case are one parameter, and the first spelling found is kept: P_ID
    // in the standard text and p_id in the Oracle one give a single P_ID.
    for (const QStringList* text : {&q.sql, &q.sqlOracle, &q.sqlMssql, &q.sqlIb})
        for (const QString& n : declaredParamNames(text->join(u'\n')))
            if (!names.contains(n, Qt::CaseInsensitive))
                names << n;
    QList<StoredParam> params;
    for (const QString& n : std::as_const(names)) {
        // The pointer leads into the query's own parameters, so the entry is copied before
        // q.params is replaced. Parameters no text declares any more are dropped with their
        // values.
        const StoredParam* old = q.storedParam(n);
        params << (old ? *old : StoredParam{n, conventionalParamType(n), QVariant()});
    }
    q.params = params;
    loadQuery(current_);
    refreshFilterValues();
}

// Returns an empty string on success, otherwise the message also shown in the note. Grid and note
// are cleared first, so a failure leaves no rows from an earlier query.
QString DesignerQueriesPage::refreshFilterValues()
{
    filter_->setRowCount(0);
    filterNote_->clear();
    // What the filter cannot give (a query that declares a branch without its companion, a
    // stored value that does not fit) is the answer shown in the note, not a failure of the window.
    try {
        storeQuery(current_);
        if (current_ < 0)
            return {};
        const ReportQuery& q = edited_[current_];
        // The parameters pass through the screen's handler before any row is added, so an
        // exception there leaves the grid empty.
        TParams params = freshQueryParams(q, activeQueryText(q));
        designer().rpdd().DoBeforeGetQueryParams(params);
        for (int i = 0; i < params.Count(); ++i) {
            const TParam& p = params[i];
            const int row = filter_->rowCount();
            filter_->insertRow(row);
            filter_->setItem(row, 0, new QTableWidgetItem(p.Name()));
            filter_->setItem(row, 1, new QTableWidgetItem(parameterTypeWord(p.DataType())));
            // Plain text is enough here, without the null flag, since this grid is never read
            // back.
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

void DesignerQueriesPage::addQuery()
{
    // If a value in the present query does not fit, this throws before anything is added.
    storeQuery(current_);
    ReportQuery q;
    q.name = QStringLiteral("consulta%1").arg(edited_.size() + 1);
    q.role = ReportQuery::Role::Values;
    // Added to edited_ before the list, because selecting the row makes the handler load edited_
    // at that index.
    edited_ << q;
    current_ = -1; // already stored
    queries_->addItem(q.name);
    queries_->setCurrentRow(queries_->count() - 1);
    queryName_->setFocus();
}

void DesignerQueriesPage::removeQuery()
{
    const int row = current_;
    if (row < 0 || row >= edited_.size())
        return;
    // Makes the row-change handler's storeQuery() do nothing; otherwise the removed query's
    // controls would be written over the one that takes its index.
    current_ = -1;
    edited_.removeAt(row);
    // takeItem() hands the item to the caller, who has to delete it.
    delete queries_->takeItem(row);
    if (queries_->count() == 0)
        loadQuery(-1);
}

} // namespace host
