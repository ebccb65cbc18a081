#pragma once
#include "host/core/host_global.h"
#include "host/report/run/report_export.h"
#include "host/report/layout/report_chart.h"
#include "host/report/definition/report_definition.h"
#include "host/report/run/report_run.h"
#include "host/report/layout/report_lines.h"

#include <QObject>
#include <QPageLayout>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class QPrinter;

namespace host {

class TReportDesignerDialog;

// Where one run of a report goes: a file in a format, a printer, a PDF for the preview, or the
// chart's values alone (the designer's view of them).
struct HOST_EXPORT ReportTarget {
    enum class Kind { File, Printer, Preview, Chart };
    Kind kind = Kind::File;
    ExportFormat format = ExportFormat::Pdf;
    QString file;                      // File
    // Printer, set up by the dialog the operator answered (printer, copies, the pages to print:
    // a page range of the printer is printed, the others are left to the spooler).
    std::shared_ptr<QPrinter> printer;
    // Preview: the paper and margins its pages are laid out on, a printer's; A4 when none.
    std::optional<QPageLayout> paper;

    static ReportTarget toFile(ExportFormat format, const QString& file);
    static ReportTarget toPrinter(std::shared_ptr<QPrinter> printer);
    static ReportTarget toPreview(std::optional<QPageLayout> paper = std::nullopt);
    static ReportTarget toChart();
    // What the operator is told the run writes: the file, the printer, "a visualização".
    QString describe() const;
};

// One report run as a job. prepare() runs on the user-interface thread, where the screen reads
// its controls: it raises BeforeGetQueryParams for each query, in order, each with a fresh
// collection. start() then hands the queries and the writing to a worker thread with a
// connection of its own, reading one read-only snapshot; the user-interface thread stays free,
// reads progress() and may cancel(). finished() is emitted on the job's thread once the worker
// has ended, whatever the outcome; a cancelled or failed run leaves no file.
//
// The worker owns everything it uses, so a job that goes away while its worker is stuck (an
// engine that never returns) leaves the worker to end on its own, and nothing dangles.
// What a run was made of, to run it again with the same filter elsewhere: the preview prints its
// report so, through the printer's own pages.
struct ReportRerun {
    ReportDefinition definition;
    QString sourceName;
    std::vector<ReportRun::BoundQuery> bound;
    ReportEnvironment env;
};

class HOST_EXPORT ReportJob : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Prepared, Running, Succeeded, Failed, Cancelled };

    ReportJob(const ReportDefinition& definition, QString sourceName, TReportDesignerDialog& rpdd,
              const ReportEnvironment& env, ReportTarget target, QObject* parent = nullptr);
    // Runs the queries of an earlier run as they were bound: prepare() raises no event.
    ReportJob(const ReportRerun& rerun, ReportTarget target, QObject* parent = nullptr);
    // Cancels a running worker and waits for it a moment; see the class comment.
    ~ReportJob() override;

    // Raises the events; a failure of the handler (or a query without a text for this engine)
    // passes on, and the job stays Idle.
    void prepare();
    void start();
    // Thread-safe. A running query is interrupted in the engine; the writing stops at the next
    // row. Idempotent; a job that ended stays as it ended.
    void cancel() noexcept;
    // Waits up to ms for the worker to end (processing no events); true when it has ended.
    bool wait(int ms);
    // prepare(), start() and wait until it ends; throws the failure (EReportError) if it failed,
    // tells the notice if it has one.
    void runToEnd();

    State state() const;
    bool running() const { return state() == State::Running; }
    qint64 rowsRead() const;
    int pagesWritten() const;
    qint64 elapsedMs() const;
    QString failure() const; // Failed: the message to show
    // Succeeded: what the run has to say besides, once (values longer than the bound, cut;
    // characters no installed face has, drawn as a replacement); "" when nothing.
    QString notice() const;
    // Shows the notice as a warning, when there is one.
    void tellNotice() const;
    const ReportDefinition& definition() const;
    const ReportTarget& target() const;
    // Preview: the PDF the run wrote; the caller takes it (it is removed with the job otherwise).
    QString takePreviewFile();
    // Chart: what the run collected, once it succeeded; empty before.
    ChartData chart() const;
    // After prepare(): the run as bound, to run again.
    ReportRerun rerun() const;
    // Once it succeeded: the rows and totals of the report it wrote (not complete for a print
    // of some pages only, or the chart alone).
    ReportLines::Figures figures() const;

    // Jobs whose worker is running in this process.
    static int runningCount();

signals:
    void finished();

private:
    struct Work;
    void poll();
    std::shared_ptr<Work> work_;
    State state_ = State::Idle;
};

} // namespace host
