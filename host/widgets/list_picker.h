#pragma once
#include "host/core/host_global.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <vector>

class QDialogButtonBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace host {

class TADOIBQuery;
class TDataSource;

// The picker's selection text: the keys between underscores, "_k1_k2_"; empty when nothing is
// picked. A text without underscores (a branch code written by the screen itself) is one key.
HOST_EXPORT QStringList selectionKeys(const QString& selection);
HOST_EXPORT QString selectionText(const QStringList& keys);

// The form in which the picker compares texts: lower case, accents and cedillas removed.
HOST_EXPORT QString foldForSearch(QStringView text);

// The rows of an open query for the picker: one column per visible field, a check mark per row,
// and a filter. Cells are read from the query, which must stay open while the model lives;
// only each row's folded search text and its mark are held here.
class HOST_EXPORT ListPickerModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        int field;     // index into the query's Fields()
        QString label; // DisplayLabel, or FieldName when that is empty
        int size;      // width in characters
    };

    // Fails with host::Exception when the query is missing or closed, EDatabaseError when it
    // has no field named keyField.
    ListPickerModel(TADOIBQuery* query, const QString& keyField, QObject* parent = nullptr);
    ~ListPickerModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    const std::vector<Column>& columns() const noexcept { return columns_; }
    int totalRowCount() const noexcept { return rows_; }
    int sourceRow(int shownRow) const;
    int shownRow(int sourceRow) const; // -1 when that row is filtered out
    QString key(int sourceRow) const;

    // Narrows the rows shown to those holding the text in any visible column (substring,
    // case- and accent-insensitive). An empty text shows every row.
    void setFilter(const QString& text);
    QString filter() const { return filter_; }

    bool isMarked(int sourceRow) const;
    void toggleShownRow(int shownRow);
    // Marks or unmarks every row with this key; false when no row has it.
    bool setMarked(const QString& key, bool on);
    void markKeys(const QStringList& keys);
    void setShownMarked(bool on); // every row shown, not the filtered-out ones
    int markedCount() const noexcept { return markedCount_; }
    // Keys of the marked rows in row order, each once; rows without a key give nothing.
    QStringList markedKeys() const;

signals:
    void markedCountChanged(int count);

private:
    void setRowMarked(int sourceRow, bool on);
    void emitRowChanged(int sourceRow);

    QPointer<TADOIBQuery> query_;
    std::vector<Column> columns_;
    int keyColumn_ = -1;
    int rows_ = 0;
    std::vector<QString> search_;   // per row: folded visible cells, separated by U+001F
    std::vector<quint8> marked_;    // per row
    std::vector<int> shown_;        // source rows shown, when filtered_
    bool filtered_ = false;
    QString filter_, folded_;
    int markedCount_ = 0;
};

// The host's list picker: the rows of a query under a caption, to be marked and returned as a
// selection text. A caption "Title | text" is titled "Title" and shows the text when the list is
// empty. Keyboard: the filter box has the focus; Down goes into the rows, Up from the first row
// back; Space marks or unmarks the current row (in the filter box while it is empty); Ctrl+A in
// the rows and Alt+M ("Marcar todos") mark every row shown, Ctrl+A in the filter box selects its
// text; the current row stays current while the filter changes; Enter accepts, Esc cancels.
class HOST_EXPORT ListPickerDialog : public QDialog {
    Q_OBJECT
public:
    // Rows of source->DataSet; the keys in selection are marked on opening. Fails like
    // ListPickerModel when there is nothing to show.
    ListPickerDialog(TDataSource* source, const QString& keyField, const QString& caption, const QString& selection,
                     QWidget* parent = nullptr);
    ~ListPickerDialog() override;

    // The selection text of the marked rows ("" when none).
    QString selection() const;

    QLineEdit* filterEdit() const { return filter_; }
    QTableView* view() const { return view_; }
    ListPickerModel* model() const { return model_; }
    QLabel* countLabel() const { return count_; }
    QLabel* emptyNotice() const { return empty_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* markAllButton() const { return markAll_; }
    QPushButton* unmarkAllButton() const { return unmarkAll_; }
    int shownRowCount() const;
    QStringList markedKeys() const;
    bool setMarked(const QString& key, bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handleKey(QObject* watched, QKeyEvent* key); // true: the key is taken
    void updateCount(int count);
    void updateEmptyNotice();
    void ensureCurrentRow();
    void sizeColumns();

    ListPickerModel* model_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QTableView* view_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* empty_ = nullptr;
    QString emptyText_;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* markAll_ = nullptr;
    QPushButton* unmarkAll_ = nullptr;
};

// Shows the picker modally. OK writes the marked keys into selection and gives true; Cancel
// leaves selection as it was and gives false. flag is reserved and not looked at.
HOST_EXPORT bool runListPicker(TDataSource* source, const QString& keyField, const QString& caption, bool flag,
                               QString& selection, QWidget* parent = nullptr);

} // namespace host
