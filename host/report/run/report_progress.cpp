/*
 * Runs a report job behind a small non-modal window and hands its outcome to the caller.
 * runJobWithProgress starts the job, creates the dialog and spins a local event loop until the
 * job's finished signal; meanwhile a timer in the dialog polls the job's counters. Cancelling, by
 * the button or by Esc through an application-wide event filter, only asks the job to stop, and
 * the dialog stays until the job's end or destruction reaches end().
 */
#include "host/report/run/report_progress.h"

#include "host/report/run/report_job.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QEventLoop>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace host {

namespace {

// The runs going on, latest last: Esc cancels the latest whichever window of the application has
// the keyboard (the main window after a click on it, the preview, the dialog itself), unless a
// modal box or a menu has it.
QList<QPointer<ReportProgressDialog>>& runningDialogs()
{
    // Guarded pointers: a dialog that is deleted turns null here by itself, so nothing has to
    // unregister.
    static QList<QPointer<ReportProgressDialog>> dialogs;
    return dialogs;
}

ReportProgressDialog* latestRunning()
{
    QList<QPointer<ReportProgressDialog>>& dialogs = runningDialogs();
    dialogs.removeAll(nullptr);
    // Dialogs that are cancelled but still waiting for their worker are passed over: with runs A
    // then B, a first Esc cancels B and a second one reaches A.
    for (qsizetype i = dialogs.size() - 1; i >= 0; --i)
        if (dialogs[i]->isRunning())
            return dialogs[i];
    return nullptr;
}

class EscapeCancels : public QObject {
public:
    static void install()
    {
        // A static local is initialised once, so the filter is installed a single time however
        // many dialogs are made; qApp owns it.
        static EscapeCancels* filter = [] {
            auto* f = new EscapeCancels(qApp);
            qApp->installEventFilter(f);
            return f;
        }();
        Q_UNUSED(filter);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
            return false;
        // A popup or modal box keeps its own Esc, and without an active window the keyboard is
        // with another application.
        if (QApplication::activePopupWidget() || QApplication::activeModalWidget() || !QApplication::activeWindow())
            return false;
        ReportProgressDialog* running = latestRunning();
        if (!running)
            return false;
        // Qt offers a key as ShortcutOverride before trying shortcuts. Accepting it makes the key
        // arrive as a plain KeyPress, which comes back through this filter and does the cancelling
        // below.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept(); // no window's own Esc (the preview's Fechar) while a run can be cancelled
            return true;
        }
        running->cancelRun();
        return true;
    }

private:
    using QObject::QObject;
};

} // namespace

// The page part is left out until a page is written, and minutes do not roll over into hours: 1
// row, 0 pages and 65400 ms give "1 lançamento lido · 1:05", while 3661000 ms ends in "61:01".
QString ReportProgressDialog::countsText(qint64 rows, int pages, qint64 elapsedMs)
{
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    const qint64 seconds = elapsedMs / 1000;
    QStringList parts;
    parts << (rows == 1 ? QStringLiteral("1 lançamento lido") : QStringLiteral("%1 lançamentos lidos").arg(brazil.toString(rows)));
    if (pages > 0)
        parts << (pages == 1 ? QStringLiteral("1 página") : QStringLiteral("%1 páginas").arg(brazil.toString(pages)));
    parts << QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return parts.join(QStringLiteral(" · "));
}

ReportProgressDialog::ReportProgressDialog(ReportJob& job, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint), job_(&job)
{
    setObjectName(QStringLiteral("reportProgress"));
    setWindowTitle(QStringLiteral("Relatório em andamento"));
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);

    auto* title = new QLabel(QStringLiteral("Gerando o relatório \"%1\" para %2…")
                                 .arg(job.definition().title, job.target().describe()),
                             this);
    title->setWordWrap(true);
    counts_ = new QLabel(countsText(0, 0, 0), this);
    counts_->setObjectName(QStringLiteral("progressCounts"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    connect(buttons, &QDialogButtonBox::rejected, this, &ReportProgressDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(counts_);
    layout->addWidget(buttons);
    setMinimumWidth(380);

    timer_ = new QTimer(this);
    timer_->setInterval(200);
    connect(timer_, &QTimer::timeout, this, &ReportProgressDialog::refresh);
    timer_->start();
    connect(&job, &ReportJob::finished, this, &ReportProgressDialog::end);
    // A job destroyed without telling its end must close the dialog too; end() does not touch the
    // job.
    connect(&job, &QObject::destroyed, this, &ReportProgressDialog::end);
    runningDialogs().append(this);
    EscapeCancels::install();
    QTimer::singleShot(kDelayMs, this, [this] {
        if (job_ && job_->running())
            show();
    });
}

void ReportProgressDialog::refresh()
{
    if (job_)
        counts_->setText(countsText(job_->rowsRead(), job_->pagesWritten(), job_->elapsedMs()));
}

// ended_ is set first because close() can come back through the virtual reject(), which would
// otherwise take it for a cancel.
void ReportProgressDialog::end()
{
    ended_ = true;
    timer_->stop();
    QDialog::reject(); // hides; deleted on close
    close();
}

// While the run goes on this does not close the window: it asks for the cancel once and waits for
// end(). The timer stops so that refresh() cannot overwrite "Cancelando…".
void ReportProgressDialog::reject()
{
    if (ended_) {
        QDialog::reject();
        return;
    }
    if (!cancelled_) {
        cancelled_ = true;
        counts_->setText(QStringLiteral("Cancelando…"));
        timer_->stop();
        if (job_)
            job_->cancel();
    }
}

bool runJobWithProgress(ReportJob& job, QWidget* parent)
{
    job.start();
    new ReportProgressDialog(job, parent); // shows itself after a moment, goes with the run
    QEventLoop loop;
    bool told = false;
    QObject::connect(&job, &ReportJob::finished, &loop, [&] {
        told = true;
        loop.quit();
    });
    // The flag decides when the wait is over, so that exec() returning for another reason does not
    // lead to reading the state too early.
    while (!told)
        loop.exec();
    // The dialog connected to finished before the loop did, so it is already hidden when the
    // failure or the notice appears.
    switch (job.state()) {
    case ReportJob::State::Failed: throw EReportError(job.failure());
    case ReportJob::State::Succeeded: job.tellNotice(); return true;
    default: return false;
    }
}

} // namespace host
