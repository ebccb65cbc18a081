/*
 * Lets the operator tick rows of an already open query in a modal dialog and hands the ticked keys
 * back as one string such as _12_15_. runListPicker builds the dialog, which builds a model over
 * the query, marks the rows named by the incoming selection and shows them in a table. The model
 * counts rows in two ways: source rows are the query's own, shown rows are those left by the
 * filter. Marks and search text are held by source row, so filtering loses no mark. Text typed in
 * the search box goes to setFilter, and changes of marks come back through markedCountChanged to
 * the counter label. Signal slots and key presses run guarded, so a failure is reported and does
 * not escape into Qt's event loop.
 */
#include "host/widgets/list_picker.h"


#include "host/core/exceptions.h"
#include "host/core/services.h"
#include "host/data/query.h"
#include "host/widgets/event_guard.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <unordered_set>

namespace host {

namespace {

constexpr QChar kCellSeparator(0x1F); // never typed, so no match spans two cells

// Throws before anything is built when there is no source, no data set or a closed one, so the
// dialog's constructor can pass the result straight to the model.
TADOIBQuery* openQueryOf(TDataSource* source)
{
    if (!source || !source->DataSet)
        throw Exception(QStringLiteral("A lista não pode ser exibida: nenhuma consulta foi informada."));
    if (!source->DataSet->Active())
        throw Exception(QStringLiteral("A lista não pode ser exibida: a consulta não está aberta."));
    return source->DataSet;
}

// Appends c in the form used for searching: lower case and without accents. 'É' decomposes into
// 'E' and a combining acute; the 'E' comes back through here as 'e' and the accent adds nothing.
// It works on single UTF-16 units, and a combining accent that stands alone vanishes too.
void appendFolded(QChar c, QString& out, int depth = 0)
{
    const char16_t u = c.unicode();
    // The short way for ASCII, which needs no Unicode lookup: 'A' (65) becomes 'a' (97), and
    // digits and punctuation stay as they are.
    if (u < 0x80) {
        out += (u >= u'A' && u <= u'Z') ? QChar(char16_t(u + 32)) : c;
        return;
    }
    if (c.category() == QChar::Mark_NonSpacing)
        return; // a combining accent
    // Canonical decompositions alone are followed. A compatibility one, as of 'ª', is left whole,
    // so a search for "a" does not find it. The depth limit bounds the recursion; past it the
    // character is just case-folded.
    if (depth < 4 && c.decompositionTag() == QChar::Canonical) {
        const QString parts = c.decomposition();
        for (QChar p : parts)
            appendFolded(p, out, depth + 1);
        return;
    }
    out += c.toCaseFolded();
}

} // namespace

// Reads both forms of a selection: "_12_15_" gives 12 and 15, and a bare "12" gives that one key.
// Empty parts are skipped, so "_" alone gives no keys. Since the underscore separates keys, a key
// must not contain one.
QStringList selectionKeys(const QString& selection)
{
    if (selection.isEmpty())
        return {};
    if (!selection.contains(u'_'))
        return {selection};
    return selection.split(u'_', Qt::SkipEmptyParts);
}

// The reverse of selectionKeys: 12 and 15 become "_12_15_", and a single 12 becomes "_12_". No
// keys give an empty string, not two bare underscores.
QString selectionText(const QStringList& keys)
{
    if (keys.isEmpty())
        return {};
    return u'_' + keys.join(u'_') + u'_';
}

// The needle must be folded by the same appendFolded that built the rows' search text, or the
// plain contains() in setFilter would miss matches.
QString foldForSearch(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        appendFolded(c, out);
    return out;
}

// ---------------------------------------------------------------------------------------------

ListPickerModel::ListPickerModel(TADOIBQuery* query, const QString& keyField, QObject* parent)
    : QAbstractTableModel(parent), query_(query)
{
    if (!query)
        throw Exception(QStringLiteral("A lista não pode ser exibida: nenhuma consulta foi informada."));
    if (!query->Active())
        throw Exception(QStringLiteral("A lista não pode ser exibida: a consulta não está aberta."));

    const auto& fields = query->Fields();
    // An empty key name gives a null pointer that equals no field, so it ends in the same "key
    // field does not exist" error as an unknown name.
    const TADOIBStringField* keyFieldPtr = keyField.isEmpty() ? nullptr : query->FindField(keyField);
    // columns_ holds the visible fields with their index in the query, because table columns and
    // fields are numbered apart: with a hidden key as field 0 and a visible name as field 1, table
    // column 0 reads field 1. The key is looked for before the Visible test, so it may be hidden.
    for (int i = 0; i < int(fields.size()); ++i) {
        const TADOIBStringField* f = fields[std::size_t(i)];
        if (f == keyFieldPtr)
            keyColumn_ = i;
        if (f->Visible)
            columns_.push_back({i, f->DisplayLabel.isEmpty() ? f->FieldName : f->DisplayLabel, f->Size});
    }
    if (keyColumn_ < 0)
        throw EDatabaseError(QStringLiteral("A lista não pode ser exibida: o campo chave '%1' não existe na consulta.")
                                 .arg(keyField));
    if (columns_.empty()) { // nothing visible: show the key rather than blank rows
        const TADOIBStringField* f = fields[std::size_t(keyColumn_)];
        columns_.push_back({keyColumn_, f->DisplayLabel.isEmpty() ? f->FieldName : f->DisplayLabel, f->Size});
    }

    // The row count is taken once, and marked_ and search_ are sized to it. Cell texts are still
    // read from the query later, so the query has to keep the same rows in the same order while
    // the model is in use.
    rows_ = query->RecordCount();
    marked_.assign(std::size_t(rows_), 0);
    search_.resize(std::size_t(rows_));
    QString line;
    for (int r = 0; r < rows_; ++r) {
        line.clear();
        // Builds one search line per row from the visible columns, so a hidden key cannot be
        // searched for. The cells "São Paulo" and "SP" become "sao paulo", the separator and "sp".
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            if (c)
                line += kCellSeparator;
            const QString cell = query->value(r, columns_[c].field);
            for (QChar ch : cell)
                appendFolded(ch, line);
        }
        search_[std::size_t(r)] = line; // a compact copy; line keeps its capacity for the next row
    }
}

ListPickerModel::~ListPickerModel() = default;

int ListPickerModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return filtered_ ? int(shown_.size()) : rows_;
}

int ListPickerModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

// Turns a row of the view into a row of the query. Anything out of range gives -1, including row
// -1 of an invalid index, and the callers in this class rely on that as their range check.
int ListPickerModel::sourceRow(int shownRow) const
{
    if (shownRow < 0 || shownRow >= rowCount())
        return -1;
    return filtered_ ? shown_[std::size_t(shownRow)] : shownRow;
}

// Takes a source row, not a shown one. An out-of-range row or a query that is gone gives an empty
// key, which markedKeys leaves out.
QString ListPickerModel::key(int sourceRow) const
{
    if (!query_ || sourceRow < 0 || sourceRow >= rows_)
        return {};
    return query_->value(sourceRow, keyColumn_);
}

QVariant ListPickerModel::data(const QModelIndex& index, int role) const
{
    const int row = sourceRow(index.row());
    if (row < 0 || index.column() < 0 || index.column() >= int(columns_.size()))
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return query_ ? query_->value(row, columns_[std::size_t(index.column())].field) : QString();
    // Only the first column has a check box; the mark belongs to the whole row.
    case Qt::CheckStateRole:
        if (index.column() == 0)
            return marked_[std::size_t(row)] ? Qt::Checked : Qt::Unchecked;
        return {};
    default: return {};
    }
}

QVariant ListPickerModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < int(columns_.size()))
        return columns_[std::size_t(section)].label;
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ListPickerModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

// Takes the click on a check box. Anything but Checked counts as off. The result is true even when
// the mark was already as asked, in which case setRowMarked emits nothing.
bool ListPickerModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const int row = sourceRow(index.row());
    if (role != Qt::CheckStateRole || row < 0 || index.column() != 0)
        return false;
    setRowMarked(row, value.toInt() == Qt::Checked);
    return true;
}

// Shows the rows whose search text contains the folded text. The change is announced as a model
// reset, which makes the view forget its current row; the dialog puts it back afterwards.
void ListPickerModel::setFilter(const QString& text)
{
    if (text == filter_)
        return;
    const QString needle = foldForSearch(text);
    beginResetModel();
    // Without a needle, shown and source rows are the same numbers, so the list of shown rows is
    // dropped. Text made only of combining accents also folds to nothing and lands here.
    if (needle.isEmpty()) {
        filtered_ = false;
        shown_.clear();
        shown_.shrink_to_fit();
    } else {
        // Typing on narrows what is shown already; anything else searches every row again.
        std::vector<int> next;
        // A row containing the new needle also contains any part of it, so when the old needle is
        // such a part, no hidden row can match. Going from "sa" to "sao" searches the shown rows
        // only; going from "sao" to "so" searches them all. Both loops add rows in ascending
        // order, which the binary search in shownRow depends on.
        if (filtered_ && needle.contains(folded_)) {
            for (int r : shown_)
                if (search_[std::size_t(r)].contains(needle))
                    next.push_back(r);
        } else {
            for (int r = 0; r < rows_; ++r)
                if (search_[std::size_t(r)].contains(needle))
                    next.push_back(r);
        }
        shown_ = std::move(next);
        filtered_ = true;
    }
    filter_ = text;
    // Kept for the next call, which compares its own folded needle with this one.
    folded_ = needle;
    endResetModel();
}

bool ListPickerModel::isMarked(int sourceRow) const
{
    return sourceRow >= 0 && sourceRow < rows_ && marked_[std::size_t(sourceRow)];
}

// Changes one mark and keeps markedCount_ in step. A row already in the wanted state returns
// early; otherwise it would be counted twice.
void ListPickerModel::setRowMarked(int row, bool on)
{
    if (row < 0 || row >= rows_ || bool(marked_[std::size_t(row)]) == on)
        return;
    marked_[std::size_t(row)] = on;
    markedCount_ += on ? 1 : -1;
    emitRowChanged(row);
    emit markedCountChanged(markedCount_);
}

void ListPickerModel::emitRowChanged(int row)
{
    // A row hidden by the filter has no index in the view, so there is nothing to repaint; its
    // mark and the count have changed all the same.
    const int shown = shownRow(row);
    if (shown < 0)
        return;
    const QModelIndex i = index(shown, 0);
    emit dataChanged(i, i, {Qt::CheckStateRole});
}

// The reverse of sourceRow, or -1 for a row the filter hides. With shown_ holding 2, 5 and 9,
// source row 5 gives 1, while 4 stops at the 5, is not equal and gives -1.
int ListPickerModel::shownRow(int sourceRow) const
{
    if (sourceRow < 0 || sourceRow >= rows_)
        return -1;
    if (!filtered_)
        return sourceRow;
    const auto it = std::lower_bound(shown_.begin(), shown_.end(), sourceRow);
    return it != shown_.end() && *it == sourceRow ? int(it - shown_.begin()) : -1;
}

void ListPickerModel::toggleShownRow(int shownRow)
{
    const int row = sourceRow(shownRow);
    if (row >= 0)
        setRowMarked(row, !marked_[std::size_t(row)]);
}

// Goes through all rows because several may share a key, and a filter does not matter. The result
// tells whether the key exists, not whether a mark changed.
bool ListPickerModel::setMarked(const QString& k, bool on)
{
    bool found = false;
    for (int r = 0; r < rows_; ++r) {
        if (key(r) == k) {
            setRowMarked(r, on);
            found = true;
        }
    }
    return found;
}

// Adds marks and removes none. Keys without a row in the query are ignored, so they will be
// missing from the selection read back later. The set makes this a single pass over the rows, with
// one signal for the whole batch.
void ListPickerModel::markKeys(const QStringList& keys)
{
    if (keys.isEmpty())
        return;
    const std::unordered_set<QString> wanted(keys.begin(), keys.end());
    for (int r = 0; r < rows_; ++r) {
        if (!marked_[std::size_t(r)] && wanted.count(key(r))) {
            marked_[std::size_t(r)] = 1;
            ++markedCount_;
        }
    }
    // An empty table has no valid index to report, hence the test.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
    emit markedCountChanged(markedCount_);
}

// Touches the shown rows only: with a filter leaving 3 of 100 rows, unmarking leaves the marks of
// the other 97 alone. The marks are changed directly, not through setRowMarked, so that the view
// and the counter hear of it once and not once per row.
void ListPickerModel::setShownMarked(bool on)
{
    const int n = rowCount();
    for (int i = 0; i < n; ++i) {
        const int r = sourceRow(i);
        if (bool(marked_[std::size_t(r)]) != on) {
            marked_[std::size_t(r)] = on;
            markedCount_ += on ? 1 : -1;
        }
    }
    if (n > 0)
        emit dataChanged(index(0, 0), index(n - 1, 0), {Qt::CheckStateRole});
    emit markedCountChanged(markedCount_);
}

// Gives the keys in query order, not in the order of marking, without empty or repeated ones. It
// can therefore be shorter than the marked count: three marked rows with keys A, A and B give A
// and B.
QStringList ListPickerModel::markedKeys() const
{
    QStringList keys;
    std::unordered_set<QString> seen;
    for (int r = 0; r < rows_; ++r) {
        if (!marked_[std::size_t(r)])
            continue;
        QString k = key(r);
        if (!k.isEmpty() && seen.insert(k).second)
            keys.push_back(std::move(k));
    }
    return keys;
}

// ---------------------------------------------------------------------------------------------

ListPickerDialog::ListPickerDialog(TDataSource* source, const QString& keyField, const QString& caption,
                                   const QString& selection, QWidget* parent)
    : QDialog(parent)
{
    // The model first: when there is nothing to show, fail before any widget exists.
    auto model = std::make_unique<ListPickerModel>(openQueryOf(source), keyField);
    model->markKeys(selectionKeys(selection));
    // Until here the unique_ptr frees the model if marking throws; from the next line on the
    // dialog owns it as its parent.
    model_ = model.release();
    model_->setParent(this);

    setObjectName(QStringLiteral("ListPickerDialog"));
    // A caption "Title | text" names the list before the bar and says after it what an empty
    // list means: the title is only the name.
    const qsizetype bar = caption.indexOf(u'|');
    const QString title = bar >= 0 ? caption.left(bar).trimmed() : caption;
    const QString afterBar = bar >= 0 ? caption.mid(bar + 1).trimmed() : QString();
    setWindowTitle(title.isEmpty() ? caption : title);
    setModal(true);

    auto* filterLabel = new QLabel(QStringLiteral("&Localizar:"), this);
    filter_ = new QLineEdit(this);
    filter_->setObjectName(QStringLiteral("filterEdit"));
    filter_->setClearButtonEnabled(true);
    filter_->setPlaceholderText(QStringLiteral("Digite para filtrar a lista"));
    filterLabel->setBuddy(filter_);

    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("rows"));
    view_->setModel(model_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    // This keeps text editors from opening. Clicks on the check boxes still reach setData through
    // the view's delegate.
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the next control instead of walking from cell to cell.
    view_->setTabKeyNavigation(false);
    view_->setWordWrap(false);
    view_->setAlternatingRowColors(true);
    view_->setCornerButtonEnabled(false);
    // Fixed row heights and fixed column widths keep the view virtual on large lists.
    QHeaderView* rowsHeader = view_->verticalHeader();
    rowsHeader->setSectionResizeMode(QHeaderView::Fixed);
    rowsHeader->setDefaultSectionSize(view_->fontMetrics().height() + 6);
    rowsHeader->hide();
    view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view_->horizontalHeader()->setStretchLastSection(true);
    view_->horizontalHeader()->setHighlightSections(false);

    empty_ = new QLabel(this);
    empty_->setObjectName(QStringLiteral("emptyNotice"));
    emptyText_ = afterBar.isEmpty() ? QStringLiteral("Nenhum registro encontrado.") : afterBar;
    updateEmptyNotice();

    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("markedCount"));

    // These stay auto-default: Enter on a focused button presses that button, not OK.
    markAll_ = new QPushButton(QStringLiteral("&Marcar todos"), this);
    unmarkAll_ = new QPushButton(QStringLiteral("&Desmarcar todos"), this);

    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    cancel_ = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    ok_->setDefault(true);

    auto* top = new QHBoxLayout;
    top->addWidget(filterLabel);
    top->addWidget(filter_, 1);
    auto* marks = new QHBoxLayout;
    marks->addWidget(markAll_);
    marks->addWidget(unmarkAll_);
    marks->addStretch(1);
    marks->addWidget(count_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(view_, 1);
    layout->addWidget(empty_);
    layout->addLayout(marks);
    layout->addWidget(buttons);

    guardedConnect(filter_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The row the operator stands on stays current while it is shown: clearing the search
        // brings the whole list back around it, not back at the top.
        const int current = model_->sourceRow(view_->currentIndex().row());
        // The source row had to be read before this call, since the reset clears the current
        // index. If source row 5 was current and rows 2, 5 and 9 remain, shown row 1 becomes
        // current; if row 5 is filtered out, the first shown row does.
        model_->setFilter(text);
        updateEmptyNotice();
        const int shown = model_->shownRow(current);
        if (shown >= 0)
            view_->setCurrentIndex(model_->index(shown, 0));
        else if (model_->rowCount() > 0)
            view_->setCurrentIndex(model_->index(0, 0));
        if (view_->currentIndex().isValid())
            view_->scrollTo(view_->currentIndex(), QAbstractItemView::EnsureVisible);
    });
    guardedConnect(model_, &ListPickerModel::markedCountChanged, this, &ListPickerDialog::updateCount);
    // clicked carries a bool that these lambdas do not take; guardedConnect passes a slot only the
    // leading arguments it accepts.
    guardedConnect(markAll_, &QPushButton::clicked, this, [this] { model_->setShownMarked(true); });
    guardedConnect(unmarkAll_, &QPushButton::clicked, this, [this] { model_->setShownMarked(false); });
    guardedConnect(view_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { model_->toggleShownRow(i.row()); });
    guardedConnect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    guardedConnect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Lets eventFilter see the keys of both widgets before they do.
    filter_->installEventFilter(this);
    view_->installEventFilter(this);

    // The initial marks were set before markedCountChanged was connected, so the label has to be
    // filled by hand once.
    updateCount(model_->markedCount());
    sizeColumns();
    if (model_->rowCount() > 0)
        view_->setCurrentIndex(model_->index(0, 0));
    filter_->setFocus(Qt::OtherFocusReason);
}

ListPickerDialog::~ListPickerDialog() = default;

// Works out column widths from the declared field sizes, without measuring any row, so the cost
// does not grow with the list. With a digit 7 pixels wide, a size of 40 gives 40 * 7 + 12 = 292
// pixels; a size of 200 is cut to 60 and gives 432. A column is at least as wide as its label, and
// the first one gets room for the check box.
void ListPickerDialog::sizeColumns()
{
    const QFontMetrics fm = view_->fontMetrics();
    const int charWidth = fm.horizontalAdvance(u'0');
    const int checkWidth = view_->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 8;
    int total = 0;
    const auto& cols = model_->columns();
    for (int c = 0; c < int(cols.size()); ++c) {
        int w = charWidth * std::clamp(cols[std::size_t(c)].size, 1, 60) + 12;
        w = std::max(w, fm.horizontalAdvance(cols[std::size_t(c)].label) + 16);
        if (c == 0)
            w += checkWidth;
        view_->setColumnWidth(c, w);
        total += w;
    }
    const QRect avail = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    // The inner max keeps the upper bound from falling below 360, as std::clamp requires. On a
    // screen 1920 wide the limit is 1728, and columns totalling 292 give 332, raised to 360.
    const int width = std::clamp(total + 40, 360, std::max(360, avail.width() * 9 / 10));
    const int height = std::clamp(avail.height() * 2 / 3, 300, 520);
    resize(width, height);
}

// Tells a list that has no rows at all from a filter that matches none, and hides the notice while
// rows are shown. It reads the model's current state, so it has to run after setFilter.
void ListPickerDialog::updateEmptyNotice()
{
    empty_->setText(model_->totalRowCount() == 0 ? emptyText_
                                                 : QStringLiteral("Nenhum registro contém o texto procurado."));
    empty_->setVisible(model_->rowCount() == 0);
}

void ListPickerDialog::updateCount(int count) { count_->setText(QStringLiteral("%1 marcado(s)").arg(count)); }

int ListPickerDialog::shownRowCount() const { return model_->rowCount(); }
QStringList ListPickerDialog::markedKeys() const { return model_->markedKeys(); }
bool ListPickerDialog::setMarked(const QString& key, bool on) { return model_->setMarked(key, on); }
QString ListPickerDialog::selection() const { return selectionText(model_->markedKeys()); }

// Gives the keyboard a row to act on when the view has no current one. With no rows shown the
// current index stays invalid, which is why the callers that toggle test it again.
void ListPickerDialog::ensureCurrentRow()
{
    if (!view_->currentIndex().isValid() && model_->rowCount() > 0)
        view_->setCurrentIndex(model_->index(0, 0));
}

// Returning true keeps the key from the watched widget. Events other than key presses in the
// search box or the table take the default path.
bool ListPickerDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || (watched != filter_ && watched != view_))
        return QDialog::eventFilter(watched, event);
    // A key event is no connection: guarded here. A key whose handling failed goes no further.
    bool handled = true;
    runGuarded([&] { handled = handleKey(watched, static_cast<QKeyEvent*>(event)); });
    return handled;
}

// Returns true when the key has been used up and false when the widget should handle it as usual.
// The part for the search box returns in every case, so what follows it concerns the table.
bool ListPickerDialog::handleKey(QObject* watched, QKeyEvent* ke)
{
    // Keys of the numeric keypad carry a modifier of their own; without removing it they would
    // fail the comparisons with NoModifier below.
    const Qt::KeyboardModifiers mods = ke->modifiers() & ~Qt::KeypadModifier;
    const int key = ke->key();

    // Enter accepts the dialog from the search box and from the rows alike, whatever modifiers are
    // held.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        accept();
        return true;
    }
    if (watched == filter_) {
        // The search box is a text box like any other: Ctrl+A selects its text. Marking every
        // row is the list's Ctrl+A and the "Marcar todos" button.
        if ((key == Qt::Key_Down || key == Qt::Key_PageDown) && mods == Qt::NoModifier && model_->rowCount() > 0) {
            ensureCurrentRow();
            view_->setFocus(Qt::TabFocusReason);
            return true;
        }
        // Nothing typed yet, a blank is no search: it marks the current row.
        if (key == Qt::Key_Space && mods == Qt::NoModifier && filter_->text().isEmpty()) {
            ensureCurrentRow();
            if (view_->currentIndex().isValid())
                model_->toggleShownRow(view_->currentIndex().row());
            return true;
        }
        return false;
    }
    // Like the button, this marks the rows the filter shows, not the hidden ones.
    if (key == Qt::Key_A && mods == Qt::ControlModifier) {
        model_->setShownMarked(true);
        return true;
    }
    // In the rows.
    if (key == Qt::Key_Space && mods == Qt::NoModifier) {
        ensureCurrentRow();
        if (view_->currentIndex().isValid())
            model_->toggleShownRow(view_->currentIndex().row());
        return true;
    }
    // Up on the first row goes back to the search box. An invalid index has row -1, so the same
    // happens when no row is current.
    if (key == Qt::Key_Up && mods == Qt::NoModifier && view_->currentIndex().row() <= 0) {
        filter_->setFocus(Qt::BacktabFocusReason);
        return true;
    }
    // Typing in the rows goes on with the filter.
    const QString text = ke->text();
    // isPrint leaves out control characters such as those of Backspace and Esc, and Ctrl or Alt
    // combinations stay with the table. A plain Space was already taken above as a toggle.
    if (!text.isEmpty() && text.at(0).isPrint() && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        filter_->setFocus(Qt::OtherFocusReason);
        // Moving to the end without selecting also drops any selection, so the typed text is
        // appended instead of replacing what was there. The insert then triggers textChanged and
        // filters the list.
        filter_->end(false);
        filter_->insert(text);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------

bool runListPicker(TDataSource* source, const QString& keyField, const QString& caption, bool /*flag*/,
                   QString& selection, QWidget* parent)
{
    // On the heap and watched: the parent may close, and delete it, while it is open.
    const QPointer<ListPickerDialog> dialog = new ListPickerDialog(source, keyField, caption, selection, parent);
    // exec() runs its own event loop, in which the parent may be destroyed. The QPointer is then
    // null and the call counts as cancelled, without touching the dialog.
    const int result = dialog->exec();
    if (!dialog)
        return false;
    // From here on each return deletes the dialog.
    const std::unique_ptr<ListPickerDialog> owner(dialog.data());
    if (result != QDialog::Accepted)
        return false;
    // Written on acceptance only, so a cancelled dialog leaves the caller's selection as it was.
    // Accepting with nothing marked sets it to an empty string.
    selection = dialog->selection();
    return true;
}

} // namespace host
