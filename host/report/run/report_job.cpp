#include "host/report/run/report_job.h"

#include "host/core/services.h"
#include "host/data/database.h"
#include "host/data/engine.h"
#include "host/report/layout/report_files.h"
#include "host/report/layout/report_fonts.h"
#include "host/report/layout/report_lines.h"
#include "host/report/layout/report_pages.h"
#include "host/report/run/report_run.h"
#include "host/report/run/print_spooler.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

namespace host {

ReportTarget ReportTarget::toFile(ExportFormat format, const QString& file)
{
    ReportTarget t;
    t.kind = Kind::File;
    t.format = format;
    t.file = file;
    return t;
}

ReportTarget ReportTarget::toPrinter(std::shared_ptr<QPrinter> printer)
{
    ReportTarget t;
    t.kind = Kind::Printer;
    t.printer = std::move(printer);
    return t;
}

ReportTarget ReportTarget::toPreview(std::optional<QPageLayout> paper)
{
    ReportTarget t;
    t.kind = Kind::Preview;
    t.paper = std::move(paper);
    return t;
}

ReportTarget ReportTarget::toChart()
{
    ReportTarget t;
    t.kind = Kind::Chart;
    return t;
}

QString ReportTarget::describe() const
{
    switch (kind) {
    case Kind::File: return QDir::toNativeSeparators(file);
    case Kind::Printer:
        if (printer && printer->outputFormat() == QPrinter::PdfFormat)
            return QDir::toNativeSeparators(printer->outputFileName());
        return QStringLiteral("a impressora \"%1\"")
            .arg(printer && !printer->printerName().isEmpty() ? printer->printerName() : QStringLiteral("padrão"));
    case Kind::Preview: return QStringLiteral("a visualização");
    case Kind::Chart: return QStringLiteral("o gráfico");
    }
    return {};
}

namespace {

std::atomic<int> g_running{0};

// Paints the report on a printer's pages. A spooled printer gets a whole PDF of its paper once
// every page is painted, so a run cancelled or failed half-way sends nothing; a file chosen in
// the print dialog is written by the printer itself, and removed when the run fails. What the
// run says of characters no installed face has is returned ("" when none).
QString printOn(QPrinter& printer, ReportLines& lines, const PageContext& context, const QString& title)
{
    const bool toFile = printer.outputFormat() == QPrinter::PdfFormat;
    const QString where = toFile ? QDir::toNativeSeparators(printer.outputFileName()) : printer.printerName();
    if (toFile ? printer.outputFileName().isEmpty() : printer.printerName().isEmpty())
        throw EReportError(QStringLiteral("Nenhuma impressora foi escolhida para o relatório \"%1\".").arg(title));
    QTemporaryFile spooled(QDir::temp().filePath(QStringLiteral("impressao-XXXXXX.pdf")));
    std::unique_ptr<QPrinter> file;
    if (!toFile) {
        if (!spooled.open())
            throw EReportError(QStringLiteral("Não foi possível preparar a impressão do relatório \"%1\": %2.")
                                   .arg(title, spooled.errorString()));
        spooled.close();
        file = std::make_unique<QPrinter>(QPrinter::HighResolution);
        file->setOutputFormat(QPrinter::PdfFormat);
        file->setOutputFileName(spooled.fileName());
        file->setPageLayout(printer.pageLayout());
        file->setFullPage(printer.fullPage());
        file->setDocName(title);
        file->setCreator(QStringLiteral("Entradas e Saídas do Caixa"));
    }
    QPrinter& device = file ? *file : printer;
    const auto [first, last] = pagesToPrint(printer);
    QPainter painter;
    if (!painter.begin(&device))
        throw EReportError(QStringLiteral("Não foi possível iniciar a impressão do relatório \"%1\" em \"%2\".").arg(title, where));
    MissingCharacters missing;
    try {
        paintReport(painter, device, lines, context, first, last, &missing);
    } catch (...) {
        painter.end();
        if (toFile)
            QFile::remove(printer.outputFileName());
        throw;
    }
    if (!painter.end() || device.printerState() == QPrinter::Error)
        throw EReportError(QStringLiteral("A impressão do relatório \"%1\" em \"%2\" não foi concluída.").arg(title, where));
    if (file)
        sendToSpooler(spooled.fileName(), printer, title);
    return missing.notice();
}

} // namespace

// What the worker owns: it keeps this alive as long as it runs, whatever becomes of the job.
struct ReportJob::Work {
    ReportRequest request;
    std::unique_ptr<ReportRun> run; // reset by the worker, under mutex
    ReportRun::Progress progress;
    QElapsedTimer clock;
    QString previewFile;
    ChartData chart; // Chart: set by the worker before it finishes
    ReportLines::Figures figures; // set by the worker before it finishes
    bool previewTaken = false;

    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    State outcome = State::Running;
    QString failure;
    QString notice; // of a run that succeeded: what it says besides (values cut, characters without a face)
    std::atomic<bool> cancelRequested{false};
    // Left to an engine call that was abandoned (its server went silent): never joined.
    std::atomic<bool> abandoned{false};
    // The thread has returned from body(): joining it takes no time.
    std::atomic<bool> exited{false};

    ~Work()
    {
        if (!previewFile.isEmpty() && !previewTaken)
            QFile::remove(previewFile);
    }

    void dropRun()
    {
        std::unique_ptr<ReportRun> gone;
        std::lock_guard lock(mutex);
        gone = std::move(run);
    }

    // The job's end, once: by the worker, or by the watch of a server that went silent, which
    // leaves the worker where it waits (what it goes on doing afterwards no longer counts).
    void finish(State result, const QString& why, const QString& said = {});

    void serverSilent(const QString& message)
    {
        abandoned = true;
        // Every later call of the session fails: no file is written from here on.
        finish(cancelRequested ? State::Cancelled : State::Failed, message);
    }

    void body(const std::shared_ptr<Work>& self)
    {
        const ReportDefinition& definition = request.definition;
        const ReportTarget& target = request.target;
        State result = State::Succeeded;
        QString why, notice;
        std::unique_ptr<Connection> own;
        try {
            own = Connection::open(request.connection);
            ReadOptions options;
            options.onSilent = [weak = std::weak_ptr<Work>(self)](const QString& message) {
                if (const auto work = weak.lock())
                    work->serverSilent(message);
            };
            try {
                run->execute(own->beginRead(options));
                ReportLines lines(*run);
                PageContext context = pageContextOf(lines, request.env.operatorName);
                // The foot carries the run's code, which brings the report back. A CSV has no foot:
                // it keeps the filter's fingerprint, so that the same filter gives the same file.
                if (!request.env.issueCode.isEmpty() &&
                    !(target.kind == ReportTarget::Kind::File && target.format == ExportFormat::Csv))
                    context.fingerprint = request.env.issueCode;
                switch (target.kind) {
                case ReportTarget::Kind::File:
                    switch (target.format) {
                    case ExportFormat::Pdf:
                        notice = writeReportPdf(lines, context, definition.layout.landscape, target.file);
                        break;
                    case ExportFormat::Xlsx: writeReportXlsx(lines, context, target.file); break;
                    case ExportFormat::Csv: writeReportCsv(lines, context, target.file); break;
                    case ExportFormat::Html: writeReportHtml(lines, context, target.file); break;
                    }
                    break;
                case ReportTarget::Kind::Preview:
                    if (target.paper)
                        notice = writeReportPdf(lines, context, *target.paper, previewFile);
                    else
                        notice = writeReportPdf(lines, context, definition.layout.landscape, previewFile);
                    break;
                case ReportTarget::Kind::Printer: notice = printOn(*target.printer, lines, context, definition.title); break;
                case ReportTarget::Kind::Chart: {
                    ChartData collected = lines.collectChart();
                    std::lock_guard lock(mutex);
                    chart = std::move(collected);
                    break;
                }
                }
                // Values cut come first, then the characters no face has: one notice for the run.
                if (const QString cut = lines.cutWarning(); !cut.isEmpty())
                    notice = notice.isEmpty() ? cut : cut + u'\n' + notice;
                {
                    std::lock_guard lock(mutex);
                    figures = lines.figures();
                }
            } catch (...) {
                dropRun(); // its cursors and session go before the connection they read on
                throw;
            }
            dropRun();
        } catch (const EQueryInterrupted& e) {
            result = cancelRequested && !e.timedOut() ? State::Cancelled : State::Failed;
            why = e.Message();
        } catch (const Exception& e) {
            result = cancelRequested ? State::Cancelled : State::Failed;
            why = e.Message();
        } catch (const std::bad_alloc&) {
            result = State::Failed;
            why = QStringLiteral("Memória insuficiente para concluir o relatório \"%1\".").arg(definition.title);
        } catch (const std::exception& e) {
            result = State::Failed;
            why = QString::fromLocal8Bit(e.what());
        } catch (...) {
            result = State::Failed;
            why = QStringLiteral("Ocorreu um erro inesperado ao gerar o relatório \"%1\".").arg(definition.title);
        }
        if (result == State::Cancelled && !previewFile.isEmpty())
            QFile::remove(previewFile);
        // Told before the connection closes: closing waits for the server too.
        finish(result, why, notice);
        if (abandoned && own)
            own->abandon(); // the call left on it may still be using it
        own.reset();
    }
};

namespace {

// Every worker of the process, from its start until it is joined: a job that goes away leaves
// its worker here, and whoever comes next (a new start, finishAll) joins those that have ended.
class Workers {
public:
    static Workers& instance()
    {
        // Never destroyed: a worker left to an abandoned call may still be listed at exit.
        static Workers* const workers = new Workers;
        return *workers;
    }

    void add(std::thread thread, std::shared_ptr<ReportJob::Work> work)
    {
        std::lock_guard lock(mutex_);
        entries_.push_back({std::move(thread), std::move(work)});
    }

    // Wakes finishAll when a worker has ended or been left to an abandoned call.
    void changed()
    {
        std::lock_guard lock(mutex_);
        changed_.notify_all();
    }

    // Joins the workers that have ended; returns how many are left.
    int reap()
    {
        std::vector<Entry> ended;
        int left = 0;
        {
            std::lock_guard lock(mutex_);
            for (auto it = entries_.begin(); it != entries_.end();) {
                if (it->work->exited) {
                    ended.push_back(std::move(*it));
                    it = entries_.erase(it);
                } else {
                    ++it;
                    ++left;
                }
            }
        }
        for (Entry& e : ended)
            e.thread.join(); // it has returned already
        return left; // the works of the joined ones go here, on this thread
    }

    int count()
    {
        std::lock_guard lock(mutex_);
        return int(entries_.size());
    }

    bool finishAll()
    {
        {
            std::lock_guard lock(mutex_);
            for (Entry& e : entries_)
                cancel(*e.work);
        }
        for (;;) {
            reap();
            std::unique_lock lock(mutex_);
            const auto waiting = [this] {
                for (const Entry& e : entries_)
                    if (!e.work->exited && !e.work->abandoned)
                        return true;
                return false;
            };
            if (!waiting()) {
                const bool all = std::none_of(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.work->exited; });
                if (all) {
                    lock.unlock();
                    reap();
                    return true;
                }
                return false;
            }
            changed_.wait_for(lock, std::chrono::milliseconds(100));
        }
    }

    static void cancel(ReportJob::Work& work) noexcept
    {
        work.cancelRequested = true;
        work.progress.cancelled = true;
        std::lock_guard lock(work.mutex);
        if (work.run)
            work.run->interrupt();
    }

private:
    struct Entry {
        std::thread thread;
        std::shared_ptr<ReportJob::Work> work;
    };
    std::mutex mutex_;
    std::condition_variable changed_;
    std::list<Entry> entries_;
};

} // namespace

void ReportJob::Work::finish(State result, const QString& why, const QString& said)
{
    {
        std::lock_guard lock(mutex);
        if (done)
            return;
        outcome = result;
        failure = why;
        notice = result == State::Succeeded ? said : QString();
        done = true;
    }
    --g_running;
    ended.notify_all();
    Workers::instance().changed();
}

ReportRequest ReportRequest::prepare(const ReportDefinition& definition, const QString& sourceName, TReportDesignerDialog& rpdd,
                                     const ReportEnvironment& env, ReportTarget target)
{
    ReportRequest r;
    r.definition = definition;
    r.sourceName = sourceName;
    r.queries = ReportRun::bindQueries(definition, rpdd); // here, on this thread: the screen reads its controls
    r.env = env;
    r.target = std::move(target);
    r.connection = dtmDBGeral().settings();
    r.connection.createIfMissing = false; // it exists: the host's connection is open on it
    return r;
}

ReportJob::ReportJob(ReportRequest request, QObject* parent) : QObject(parent), work_(std::make_shared<Work>())
{
    work_->request = std::move(request);
    ReportRequest& r = work_->request;
    work_->run = std::make_unique<ReportRun>(r.definition, r.queries, r.sourceName); // the request keeps them, to run again
    work_->run->countInto(work_->progress);
    ReportFonts::standard(); // read once here, not by the first worker that needs it
}

ReportJob::~ReportJob()
{
    if (state_ == State::Running)
        cancel(); // the worker ends on its own; finishAll joins it
}

void ReportJob::start()
{
    if (state_ != State::Idle)
        throw EReportError(QStringLiteral("O relatório \"%1\" já foi iniciado.").arg(work_->request.definition.title));
    if (work_->request.target.kind == ReportTarget::Kind::Preview) {
        QTemporaryFile file(QDir::temp().filePath(QStringLiteral("previa-XXXXXX.pdf")));
        if (!file.open())
            throw EReportError(QStringLiteral("Não foi possível criar o arquivo da visualização: %1.").arg(file.errorString()));
        file.setAutoRemove(false);
        work_->previewFile = file.fileName();
    }
    Workers& workers = Workers::instance();
    workers.reap();
    state_ = State::Running;
    ++g_running;
    work_->clock.start();
    std::shared_ptr<Work> work = work_;
    try {
        workers.add(std::thread([work] {
                        work->body(work);
                        work->exited = true;
                        Workers::instance().changed();
                    }),
                    work_);
    } catch (const std::system_error&) {
        --g_running;
        state_ = State::Failed;
        throw EReportError(QStringLiteral("Não foi possível iniciar o relatório \"%1\": o sistema não criou a tarefa que o gera.")
                               .arg(work_->request.definition.title));
    }
    auto* timer = new QTimer(this);
    timer->setInterval(30);
    connect(timer, &QTimer::timeout, this, &ReportJob::poll);
    timer->start();
}

void ReportJob::poll()
{
    {
        std::lock_guard lock(work_->mutex);
        if (!work_->done)
            return;
        state_ = work_->outcome;
    }
    if (auto* timer = findChild<QTimer*>())
        timer->deleteLater();
    emit finished();
}

void ReportJob::cancel() noexcept { Workers::cancel(*work_); }

bool ReportJob::wait(int ms)
{
    if (state_ == State::Idle)
        return true;
    std::unique_lock lock(work_->mutex);
    return work_->ended.wait_for(lock, std::chrono::milliseconds(ms), [this] { return work_->done; });
}

void ReportJob::runToEnd()
{
    start();
    wait(std::numeric_limits<int>::max());
    poll();
    if (state_ == State::Failed)
        throw EReportError(failure());
    tellNotice();
}

ReportJob::State ReportJob::state() const
{
    if (state_ == State::Running) {
        std::lock_guard lock(work_->mutex);
        if (work_->done)
            return work_->outcome;
    }
    return state_;
}
qint64 ReportJob::rowsRead() const { return work_->progress.rows.load(); }
int ReportJob::pagesWritten() const { return work_->progress.pages.load(); }
qint64 ReportJob::elapsedMs() const { return work_->clock.isValid() ? work_->clock.elapsed() : 0; }
const ReportDefinition& ReportJob::definition() const { return work_->request.definition; }
const ReportTarget& ReportJob::target() const { return work_->request.target; }
int ReportJob::runningCount() { return g_running.load(); }
int ReportJob::workerCount() { return Workers::instance().count(); }
bool ReportJob::finishAll() { return Workers::instance().finishAll(); }

QString ReportJob::notice() const
{
    std::lock_guard lock(work_->mutex);
    return work_->notice;
}

void ReportJob::tellNotice() const
{
    const QString n = notice();
    if (!n.isEmpty())
        hostContext().showMessage(MessageKind::Warning, n);
}

QString ReportJob::failure() const
{
    std::lock_guard lock(work_->mutex);
    return work_->failure;
}

ChartData ReportJob::chart() const
{
    std::lock_guard lock(work_->mutex);
    if (!work_->done || work_->outcome != State::Succeeded)
        return {};
    return work_->chart;
}

ReportLines::Figures ReportJob::figures() const
{
    std::lock_guard lock(work_->mutex);
    if (!work_->done || work_->outcome != State::Succeeded)
        return {};
    return work_->figures;
}

ReportRequest ReportJob::rerun() const
{
    return work_->request; // read alike by the worker: neither changes it
}

QString ReportJob::takePreviewFile()
{
    std::lock_guard lock(work_->mutex);
    if (!work_->done || work_->outcome != State::Succeeded)
        return {};
    work_->previewTaken = true;
    return work_->previewFile;
}

} // namespace host
