#pragma once
#include "host/core/host_global.h"
#include "host/core/messages.h"
#include "host/forms/pending_issue.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QMdiSubWindow;

namespace host {

class TButtonFlat;
class ReportJob;
class TReportDesignerDialog;
struct ReportDefinition;
struct ReportTarget;
struct ReportEntry;
struct ReportEnvironment;
struct IssuedReport;

enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum class ReportAction { Print, Preview, SaveAs, Edit };

class TfrmDadosGerRel;

// What the remembered filters add to every form (host/forms/filter_actions.*, which installs
// them): the record of each run that produces a report, and the operator's default filter as a
// screen opens. The form calls them without knowing them; an unset hook does nothing.
struct HOST_EXPORT ReportFormHooks {
    // Before a run: what it is recorded under; nullopt keeps the filter's fingerprint at the
    // pages' foot and records nothing.
    std::function<std::optional<filter_actions::PendingIssue>(TfrmDadosGerRel&)> beginIssue;
    // The run produced its report.
    std::function<void(TfrmDadosGerRel&, const filter_actions::PendingIssue&, const ReportJob&)> endIssue;
    std::function<void(TfrmDadosGerRel&)> applyDefault;
};
HOST_EXPORT ReportFormHooks& reportFormHooks();

// The save-file dialog component: its settings, shown only when executed.
class HOST_EXPORT TSaveDialog : public QObject {
    Q_OBJECT
public:
    explicit TSaveDialog(QObject* owner = nullptr);
    QString Title, Filter, DefaultExt, FileName;
    bool Execute(QWidget* parent); // true with FileName set when the user chose a file
};

// The report-filter form: a report list, the print / preview / designer / save-as actions and a
// container for the filter controls of the screen that derives from it. A derived screen puts its
// own handlers in place of the ones below and calls these from them.
class HOST_EXPORT TfrmDadosGerRel : public QWidget {
    Q_OBJECT
public:
    explicit TfrmDadosGerRel(QWidget* parent = nullptr);
    ~TfrmDadosGerRel() override;

    QLabel* lblCodTela;
    QGroupBox* grbDadosRel;
    QFrame* bvlSeparator;
    QFrame* panRelat;
    QLabel* lblRelat;
    QComboBox* cbbReportNames;
    QFrame* panMenu;
    QLabel* lblCodRel;
    TButtonFlat* sbtPrint;
    TButtonFlat* sbtPreview;
    TButtonFlat* sbtReportEdit;
    TButtonFlat* sbtSalvarComo;
    TMessages* msgPadrao;
    TMessages* msgMensagens;
    QMenu* ppmEditReport;
    QMenu* ppmSalvarRelatorio;
    TSaveDialog* svdSaveReport;
    TReportDesignerDialog* rpddPadrao;
    int HelpContext = 0;

    virtual void FormCreate(QObject* Sender);
    virtual void FormActivate(QObject* Sender);
    virtual void FormClose(QObject* Sender, TCloseAction& Action);
    virtual void sbtPrintClick(QObject* Sender);
    virtual void sbtPreviewClick(QObject* Sender);
    virtual void sbtReportEditClick(QObject* Sender);
    virtual void sbtSalvarComoClick(QObject* Sender);

    // Window operations of the platform's forms.
    void Show();
    void Close();
    TWindowState WindowState() const;
    void setWindowState(TWindowState state);
    void Refresh(); // repaints the whole window now
    QMdiSubWindow* subWindow() const { return subWindow_; }

    // The report list of the form's report code (lblCodRel), from the report directory.
    void loadReportList();
    ReportEnvironment reportEnvironment() const;
    int reportCount() const;
    // The report selected in the list, nullptr when none.
    const ReportEntry* currentEntry() const;

    // Host-wide settings of every report form.
    static void setReportDirectory(const QString& directory);
    static QString reportDirectory();

    // What save-as and the preview propose as the name of a report's file (without extension):
    // the title, or what reportName makes of it — a screen sets it to add what tells its runs
    // apart (the period).
    QString suggestedReportName(const QString& title) const;
    std::function<QString(const QString& title)> reportName;
    // The report run going on, if any: while it runs the four actions are disabled.
    ReportJob* runningJob() const;

    // The issue whose filter was brought back on the screen by its printed code (a copy; nullptr
    // forgets it): the next run of that same filter says whether its figures are still the same.
    void setRestoredIssue(const IssuedReport* issue);
    const IssuedReport* restoredIssue() const;
    // Whether a form applies its operator's default filter at its first activation: the window's
    // do; the batch's start from the screen's own filter, so that a script means the same every day.
    static void setDefaultFilterOnOpen(bool apply);

    // When set, the four report actions call this instead of the report pack (tests, tooling).
    std::function<void(ReportAction action, QObject* sender)> reportActionHook;

    // Called by the application object.
    void DoCreate();
    void attachTo(QMdiSubWindow* subWindow);
    void destroyWindow();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void DoActivate();
    void showFirstFocus();
    void runReportAction(ReportAction action, QObject* sender);
    void runReportPack(ReportAction action, QObject* sender);
    void startJob(const ReportDefinition& definition, const QString& sourceName, const ReportTarget& target);
    void jobEnded(ReportJob* job);
    void setActionsEnabled(bool enabled);
    void reloadAfterSave(const QString& savedFile);
    struct Private;
    std::unique_ptr<Private> d;
    QMdiSubWindow* subWindow_ = nullptr;
};

} // namespace host
