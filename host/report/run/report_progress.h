#pragma once
#include "host/core/host_global.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QTimer;

namespace host {

class ReportJob;

// What the operator sees while a report runs: after a short delay (a quick report shows
// nothing), the report's title, the entries read, the pages written and the time so far, and
// Cancelar (Esc, from whichever window of the application has the keyboard). Not modal: the
// window stays usable. Goes when the job ends.
class HOST_EXPORT ReportProgressDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDelayMs = 400;

    ReportProgressDialog(ReportJob& job, QWidget* parent);
    // The line of counts shown, e.g. "12.345 lançamentos lidos · 120 páginas · 0:03".
    static QString countsText(qint64 rows, int pages, qint64 elapsedMs);
    // The run is going on and has not been cancelled.
    bool isRunning() const { return !ended_ && !cancelled_ && job_; }
    // Cancels the run, as Cancelar does.
    void cancelRun() { reject(); }

protected:
    void reject() override; // Esc and Cancelar: cancel the run

private:
    void refresh();
    void end();
    QPointer<ReportJob> job_;
    QLabel* counts_ = nullptr;
    QTimer* timer_ = nullptr;
    bool cancelled_ = false;
    bool ended_ = false;
};

// Starts the job, and waits for it with the window responsive (events go on) and
// this dialog shown after a moment: true when the run succeeded, false when it was cancelled; a
// failure is an EReportError with the job's message.
HOST_EXPORT bool runJobWithProgress(ReportJob& job, QWidget* parent);

} // namespace host
