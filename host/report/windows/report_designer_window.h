#pragma once
// The report designer: one definition edited, saved and previewed, the preview run by its caller.
#include "host/core/host_global.h"
#include "host/report/definition/report_definition.h"
#include "host/report/run/report_designer_dialog.h"
#include "host/report/windows/designer_page.h"
#include "host/report/windows/designer_queries_page.h"

#include <QDialog>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QStatusBar;
class QTableWidget;
class QTabWidget;

namespace host {

class DesignerChartPage;
class DesignerLayoutPage;

// What the designer's preview does with the definition as edited (and the file it was loaded
// from): the caller runs and shows it. The designer itself knows no report outputs.
using DesignerPreview = std::function<void(QWidget* parent, const ReportDefinition& edited, const QString& file)>;

// The report designer: title and orientation over three pages, one class each (the queries with
// their texts and parameters, the layout, the chart), and the window's buttons and status bar.
// Saves the definition atomically. Its buttons are wired through the event guard: a failure of
// theirs is shown once through the host's message service. Definitions live in a shared folder:
// a save first checks that the file is still what the editor loaded (or last saved), and when
// another operator changed it shows what changed on each side and asks whether to overwrite it,
// reload it (dropping the edits made here) or cancel.
class HOST_EXPORT ReportDesignerWindow : public QDialog, public DesignerContext {
    Q_OBJECT
public:
    // Without a preview the designer offers none.
    ReportDesignerWindow(ReportDefinition definition, QString file, TReportDesignerDialog& rpdd,
                         DesignerPreview preview = {}, QWidget* parent = nullptr);
    ~ReportDesignerWindow() override;

    // The definition as edited so far; an EReportError when a stored value does not fit its type.
    ReportDefinition editedDefinition() override;
    // Saves to the file; false (the message shown) when it could not be saved, or when the file
    // changed since it was loaded and the operator chose to reload it or to cancel. A definition
    // that would not run is not saved: every query is executed on the host's connection (each
    // parameter null, no row read) and the layout resolved against the columns they give, as a
    // run does; and a title that another definition of the folder has is refused. A save says
    // in the status bar where it went.
    bool save();
    // The caller's preview of the definition as edited; its failures pass on.
    void preview();
    // Fills the filter-values table of the current query; returns the message when the filter failed.
    QString refreshFilterValues();
    // Runs the definition as edited with what the filter gives now, as a report run does, and
    // shows its chart's values (and a drawing of it) on the chart page; returns the message
    // shown there instead when it could not.
    QString refreshChartView();
    const QString& savedFile() const noexcept { return saved_; }
    const QString& file() const noexcept override { return file_; }
    TReportDesignerDialog& rpdd() noexcept override { return rpdd_; }

    QLineEdit* titleEdit() const { return title_; }
    QListWidget* queryList() const;
    QTableWidget* storedParamsTable() const;
    QTableWidget* filterValuesTable() const;
    QTableWidget* columnsTable() const;
    QTabWidget* pages() const { return pages_; }
    QCheckBox* chartCheck() const;
    QTableWidget* chartValuesTable() const;
    QTableWidget* chartViewTable() const;
    QLabel* chartViewNote() const;
    QLabel* chartPicture() const;
    QStatusBar* statusBar() const { return status_; }

protected:
    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showDefinition();
    enum class Conflict { Overwrite, Reload, Cancel };
    Conflict askOnConflict(const ReportDefinition& mine, bool removed);
    bool writeToFile();
    void checkBeforeSave(const ReportDefinition& d) const;
    void reloadFromFile();
    bool hasUnsavedEdits();

    ReportDefinition definition_; // as loaded or last saved
    QString file_, saved_, savedBytes_;
    std::optional<QByteArray> fileDigest_; // the file as loaded or last saved here; none: no file then
    TReportDesignerDialog& rpdd_;
    DesignerPreview preview_;

    QLineEdit* title_ = nullptr;
    QComboBox* orientation_ = nullptr;
    QTabWidget* pages_ = nullptr;
    DesignerQueriesPage* queries_ = nullptr;
    DesignerLayoutPage* layout_ = nullptr;
    DesignerChartPage* chart_ = nullptr;
    QStatusBar* status_ = nullptr;
};

} // namespace host
