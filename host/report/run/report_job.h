#pragma once
#include "host/core/host_global.h"
#include "host/report/run/report_export.h"
#include "host/report/layout/report_chart.h"
#include "host/report/definition/report_definition.h"
#include "host/report/run/report_run.h"
#include "host/report/layout/report_lines.h"
#include "host/data/connection_settings.h"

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

// Everything one run is given, by value, made on the user-interface thread: the definition, the
// queries as the screen bound them (prepare() raises BeforeGetQueryParams for each, in order, each
// with a fresh collection, where the screen reads its controls), where the output goes, and the
// settings of the host's connection, which the worker opens another like. Nothing in it refers to
// the screen or its objects: a job can outlive them.
struct HOST_EXPORT ReportRequest {
    ReportDefinition definition;
    QString sourceName;
    std::vector<ReportRun::BoundQuery> queries;
    ReportEnvironment env;
    ReportTarget target;
    ConnectionSettings connection;

    // A failure of the handler (or a query without a text for this engine) passes on.
    static ReportRequest prepare(const ReportDefinition& definition, const QString& sourceName, TReportDesignerDialog& rpdd,
                                 const ReportEnvironment& env, ReportTarget target);
};

// One report run as a job. start() hands the queries and the writing to a worker thread with a
// connection of its own, reading one read-only snapshot; the user-interface thread stays free,
// reads progress() and may cancel(). finished() is emitted on the job's thread once the worker
// has told its end, whatever the outcome; a cancelled or failed run leaves no file.
//
// The worker owns everything it uses. A job that goes away cancels its worker and does not wait
// for it: the worker ends on its own, and finishAll() joins it before the process tears down
// what it uses (the connections, the engine's library, Qt's connection registry).
class HOST_EXPORT ReportJob : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Running, Succeeded, Failed, Cancelled };

    explicit ReportJob(ReportRequest request, QObject* parent = nullptr);
    // Cancels a running worker and leaves it to end; never waits for it.
    ~ReportJob() override;

    void start();
    // Thread-safe. A running query is interrupted in the engine; the writing stops at the next
    // row. Idempotent; a job that ended stays as it ended.
    void cancel() noexcept;
    // Waits up to ms for the worker to tell its end (processing no events); true when it has.
    bool wait(int ms);
    // start() and wait until it ends; throws the failure (EReportError) if it failed, tells the
    // notice if it has one.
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
    // What the run was made of, to run it again with the same filter elsewhere (the preview
    // prints its report so, on the printer's own pages): set another target and start a job.
    ReportRequest rerun() const;
    // Once it succeeded: the rows and totals of the report it wrote (not complete for a print
    // of some pages only, or the chart alone).
    ReportLines::Figures figures() const;

    // Jobs whose worker has not yet told its end, in this process.
    static int runningCount();
    // Workers whose thread has not been joined yet, ended or not.
    static int workerCount();
    // Cancels every job of the process and joins every worker, waiting as long as they take to
    // stop (a query is interrupted at once; a call to a server that went silent is waited for no
    // longer than the silence limit, and its worker is left to that call). Call before tearing
    // down what the workers use: the window's close, the batch's end. True when every worker was
    // joined; false when one is left to an abandoned engine call (see abandonedEngineCalls).
    static bool finishAll();

    struct Work; // what the worker owns (report_job.cpp)

signals:
    void finished();

private:
    void poll();
    std::shared_ptr<Work> work_;
    State state_ = State::Idle;
};

} // namespace host
