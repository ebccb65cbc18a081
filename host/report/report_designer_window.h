#pragma once
// The report designer: one definition edited, saved and previewed, the preview run by its caller.
#include "host/core/host_global.h"
#include "host/report/report_definition.h"
#include "host/report/report_designer_dialog.h"

#include <QDialog>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTableWidget;

namespace host {

// What the designer's preview does with the definition as edited (and the file it was loaded
// from): the caller runs and shows it. The designer itself knows no report outputs.
using DesignerPreview = std::function<void(QWidget* parent, const ReportDefinition& edited, const QString& file)>;

// The report designer: title, queries with their four dialect texts and stored parameter
// values, the values the filter gives those parameters now, and the tabular layout. Saves the
// definition atomically. Its buttons are wired through the event guard: a failure of theirs is
// shown once through the host's message service. Definitions live in a shared folder: a save
// first checks that the file is still what the editor loaded (or last saved), and when another
// operator changed it asks whether to overwrite it, reload it (dropping the edits made here) or
// cancel.
class HOST_EXPORT ReportDesignerWindow : public QDialog {
    Q_OBJECT
public:
    // Without a preview the designer offers none.
    ReportDesignerWindow(ReportDefinition definition, QString file, TReportDesignerDialog& rpdd,
                         DesignerPreview preview = {}, QWidget* parent = nullptr);
    ~ReportDesignerWindow() override;

    // The definition as edited so far; an EReportError when a stored value does not fit its type.
    ReportDefinition editedDefinition();
    // Saves to the file; false (the message shown) when it could not be saved, or when the file
    // changed since it was loaded and the operator chose to reload it or to cancel.
    bool save();
    // The caller's preview of the definition as edited; its failures pass on.
    void preview();
    // Fills the filter-values table of the current query; returns the message when the filter failed.
    QString refreshFilterValues();
    const QString& savedFile() const noexcept { return saved_; }
    const QString& file() const noexcept { return file_; }

    QLineEdit* titleEdit() const { return title_; }
    QListWidget* queryList() const { return queries_; }
    QTableWidget* storedParamsTable() const { return stored_; }
    QTableWidget* filterValuesTable() const { return filter_; }
    QTableWidget* columnsTable() const { return columns_; }

protected:
    void reject() override;

private:
    void buildUi();
    void showDefinition();
    enum class Conflict { Overwrite, Reload, Cancel };
    Conflict askOnConflict(bool removed);
    bool writeToFile();
    void reloadFromFile();
    bool hasUnsavedEdits();
    void loadQuery(int index);
    void storeQuery(int index);
    void refreshStoredParams();
    void loadLayout();
    void addQuery();
    void removeQuery();
    void addColumn();
    void removeColumn();
    void moveColumn(int delta);

    ReportDefinition definition_;
    QString file_, saved_, savedBytes_;
    std::optional<QByteArray> fileDigest_; // the file as loaded or last saved here; none: no file then
    TReportDesignerDialog& rpdd_;
    DesignerPreview preview_;
    int current_ = -1;

    QLineEdit* title_ = nullptr;
    QComboBox* orientation_ = nullptr;
    QListWidget* queries_ = nullptr;
    QLineEdit* queryName_ = nullptr;
    QComboBox* queryRole_ = nullptr;
    QPlainTextEdit* texts_[4] = {};
    QTableWidget* stored_ = nullptr;
    QTableWidget* filter_ = nullptr;
    QLabel* filterNote_ = nullptr;
    QTableWidget* columns_ = nullptr;
    QLineEdit* groupField_ = nullptr;
    QLineEdit* groupHeader_ = nullptr;
    QLineEdit* groupFooter_ = nullptr;
    QLineEdit* groupTotals_ = nullptr;
    QLineEdit* totalsCaption_ = nullptr;
    QLineEdit* totals_ = nullptr;
    QPlainTextEdit* header_ = nullptr;
    QPlainTextEdit* footer_ = nullptr;
};

} // namespace host
