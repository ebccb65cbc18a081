// How soon a report run ends once the operator cancels it: the full-year report on the demo
// database grown to 1,000,000 entries, for each output, and a query that runs without end in
// the engine, each started as a job and cancelled after a second; the time from cancel() to the
// job's finished() on the user-interface thread, as the screen waits for it. A second after the
// start the report's query is still sorting, so each output is cancelled once more a second
// after its first rows came, while it writes.
//
//   bench_report_cancel [--sizes=1000000] [--runs=N] [--after=MS] [--data=DIR]
#include "bench/support/volume.h"

#include "host/app/demo/db_host_context.h"
#include "host/data/database.h"
#include "host/report/windows/report_actions.h"
#include "host/report/definition/report_definition.h"
#include "host/report/run/report_designer_dialog.h"
#include "host/report/run/report_job.h"
#include "params/binding.h"
#include "params/filter_state.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

// The limit is held against the slowest run of a case, not its median, and exactly 0.5 s still
// meets it.
constexpr double kGoalSeconds = 0.5;

// One row after a very long time: the engine is busy inside a single statement.
const QString kLongQuery = QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
                                          "SELECT COUNT(*) AS CDEMPRESA FROM r");

// Builds the smallest definition that can carry the endless query. The recursion has no end
// condition, so COUNT(*) never gets to give its row. The column's field has to equal the alias
// CDEMPRESA in the SQL.
host::ReportDefinition longQueryDefinition()
{
    host::ReportDefinition d;
    d.code = QStringLiteral("FXM475");
    d.title = QStringLiteral("Consulta longa");
    host::ReportQuery q;
    q.name = QStringLiteral("dados");
    q.sql = QStringList{kLongQuery};
    d.queries << q;
    host::ReportColumn c;
    c.field = QStringLiteral("CDEMPRESA");
    c.caption = QStringLiteral("Empresa");
    d.layout.columns << c;
    return d;
}

// Waits with a running event loop instead of a sleep, so signals queued for the user-interface
// thread, among them the job's, are still delivered meanwhile.
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// What one cancelled run gave. A job that ends before cancel() is called leaves seconds at 0 and
// ended false, so the caller has to read state to tell that case from a run that would not stop.
struct Stop {
    double seconds = 0;
    qint64 rowsAtCancel = 0;
    host::ReportJob::State state = host::ReportJob::State::Idle;
    bool ended = false;
};

// Starts one job, lets it run, cancels it and measures until finished() arrives. With whileWriting
// the delay counts from the first rows read; without it, from start(). Each call makes its own
// job, while rpdd and env are shared by all the runs.
Stop cancelOnce(const host::ReportDefinition& definition, host::TReportDesignerDialog& rpdd, const host::ReportEnvironment& env,
                const host::ReportTarget& target, int afterMs, bool whileWriting)
{
    Stop s;
    host::ReportJob job(host::ReportRequest::prepare(definition, definition.title, rpdd, env, target));
    QEventLoop waiting;
    // Connected before start(), so a finish cannot go unnoticed once exec() runs below. A finish
    // during the earlier spins quits a loop that is not running yet, which has no effect; the
    // running() check covers that case.
    QObject::connect(&job, &host::ReportJob::finished, &waiting, &QEventLoop::quit);
    job.start();
    // Polls every 10 ms for the first row and gives up after 60 s or when the job ends. The
    // endless query never delivers a row, so its case leaves whileWriting off; otherwise each of
    // its runs would spend the full minute here.
    if (whileWriting) {
        QElapsedTimer waited;
        waited.start();
        while (job.running() && job.rowsRead() == 0 && waited.elapsed() < 60000)
            spin(10);
    }
    spin(afterMs);
    // The job was over before there was anything to cancel. Its final state goes back without a
    // time, and the caller reports it as trouble.
    if (!job.running()) {
        s.state = job.state();
        return s;
    }
    // Read before cancel(), so that rows which still arrive while the job winds down are not
    // counted.
    s.rowsAtCancel = job.rowsRead();
    // Started ahead of cancel(), so time spent inside the call itself counts as well as the wait
    // for finished().
    QElapsedTimer clock;
    clock.start();
    job.cancel();
    // The timer is tied to the local loop and goes away with it, so a run that stops early leaves
    // no timer behind to disturb the next one.
    QTimer::singleShot(30000, &waiting, &QEventLoop::quit); // a run that never stops is reported, not waited for
    waiting.exec();
    s.seconds = double(clock.nsecsElapsed()) / 1e9;
    s.state = job.state();
    // Still Running here means that the 30 s timer ended the wait, not finished().
    s.ended = s.state != host::ReportJob::State::Running;
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    // Set only when the caller chose no platform, and before QApplication is built, because Qt
    // picks its platform plugin in that constructor.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // Text that is not a number turns into 0 and is raised to 1. At least one run is needed, since
    // the worst time is later taken from a list that must not be empty.
    const int runs = std::max(1, bench::option(args, QStringLiteral("runs"), QStringLiteral("5")).toInt());
    const int afterMs = std::max(0, bench::option(args, QStringLiteral("after"), QStringLiteral("1000")).toInt());
    const QString folder = bench::dataFolder(args);
    // Only one size is measured. Given several, as in --sizes=10000,100000, the last one, 100000,
    // is used.
    const int entries = bench::option(args, QStringLiteral("sizes")).isEmpty() ? 1000000 : bench::sizes(args).back();
    const QString database = bench::volumeDatabase(folder, entries);

    host::ConnectionSettings settings = host::ConnectionSettings::parse(database);
    host::dtmDBGeral().open(settings);
    const auto context = host::demo::DbHostContext::create(QStringLiteral("ADMIN"), {}, {});
    QString companies;
    context->listaEmpresaOper(QStringLiteral("ADMIN"), companies);
    // The whole year, every kind of flow, every status: as the batch's full-year steps.
    params::FilterState filter = params::FilterState::initial(host::fromQDate(QDate(2026, 1, 1)), companies);
    filter.dataFin = host::fromQDate(QDate(2026, 12, 31));
    filter.empenho = filter.previsto = filter.real = true;
    host::TReportDesignerDialog rpdd;
    // The lambda holds filter by reference, so filter must outlive rpdd and every job that asks
    // for parameters. Being declared earlier, it is destroyed later.
    rpdd.BeforeGetQueryParams = [&filter](host::TParams& p, bool&) { params::BindReportParams(filter, p); };
    host::ReportEnvironment env;
    env.reportCode = QStringLiteral("FXM475");
    env.directory = bench::reportsFolder();
    env.operatorName = context->operatorName();
    env.companyName = context->companyName();
    env.branchName = context->branchName();

    const host::ReportDefinition report =
        host::loadReportDefinition(QDir(bench::reportsFolder()).filePath(QStringLiteral("FXM475_01_entradas_saidas.json")));
    const host::ReportDefinition longQuery = longQueryDefinition();
    // Every file output goes in here, which lets the check after each case treat anything found in
    // the folder as left over from a cancelled run.
    QTemporaryDir out;
    struct Case {
        const char* what;
        const host::ReportDefinition* definition;
        host::ReportTarget target;
        bool whileWriting = false;
    };
    // The same four outputs come twice, first cancelled at a fixed time after the start, then
    // after the first rows. Cases of one format share a file name, which works because a cancelled
    // run is expected to leave no file.
    const Case cases[] = {
        {"relatório, PDF", &report, host::ReportTarget::toFile(host::ExportFormat::Pdf, out.filePath(QStringLiteral("r.pdf")))},
        {"relatório, CSV", &report, host::ReportTarget::toFile(host::ExportFormat::Csv, out.filePath(QStringLiteral("r.csv")))},
        {"relatório, XLSX", &report, host::ReportTarget::toFile(host::ExportFormat::Xlsx, out.filePath(QStringLiteral("r.xlsx")))},
        {"relatório, prévia", &report, host::ReportTarget::toPreview()},
        {"relatório, PDF, escrevendo", &report, host::ReportTarget::toFile(host::ExportFormat::Pdf, out.filePath(QStringLiteral("r.pdf"))), true},
        {"relatório, CSV, escrevendo", &report, host::ReportTarget::toFile(host::ExportFormat::Csv, out.filePath(QStringLiteral("r.csv"))), true},
        {"relatório, XLSX, escrevendo", &report, host::ReportTarget::toFile(host::ExportFormat::Xlsx, out.filePath(QStringLiteral("r.xlsx"))), true},
        {"relatório, prévia, escrevendo", &report, host::ReportTarget::toPreview(), true},
        {"consulta longa", &longQuery, host::ReportTarget::toFile(host::ExportFormat::Csv, out.filePath(QStringLiteral("l.csv")))},
    };

    std::printf("cancelar após %d ms; %s lançamentos; %d vezes cada\n", afterMs, qPrintable(bench::grouped(entries)), runs);
    bool allMet = true;
    for (const Case& c : cases) {
        std::vector<double> seconds;
        std::vector<double> rows;
        QString trouble;
        // The first trouble ends the case, so a job that will not stop costs one wait of 30 s and
        // not one for each run.
        for (int i = 0; i < runs && trouble.isEmpty(); ++i) {
            const Stop s = cancelOnce(*c.definition, rpdd, env, c.target, afterMs, c.whileWriting);
            // Two failures are told apart: the job was still running when the wait ran out, or it
            // reached some state other than Cancelled, for example by completing before the
            // cancel.
            if (!s.ended && s.state == host::ReportJob::State::Running)
                trouble = QStringLiteral("não parou em 30 s");
            else if (s.state != host::ReportJob::State::Cancelled)
                trouble = QStringLiteral("terminou sem ser cancelado (estado %1)").arg(int(s.state));
            // Stored even after trouble, so both lists hold at least one value for the median and
            // maximum below.
            seconds.push_back(s.seconds);
            rows.push_back(double(s.rowsAtCancel));
        }
        // Hidden entries and folders count too, so a temporary file with a dotted name is also
        // found. Nothing is cleared between cases, so a leftover is reported again for the cases
        // that follow.
        const QStringList left = QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot);
        if (!left.isEmpty())
            trouble = QStringLiteral("deixou %1").arg(left.join(u' '));
        // Safe to dereference because runs is at least 1 and the loop stores a value before it
        // looks at trouble.
        const double worst = *std::max_element(seconds.begin(), seconds.end());
        const bool met = trouble.isEmpty() && worst <= kGoalSeconds;
        allMet = allMet && met;
        std::printf("  %s mediana %6.3f s, máximo %6.3f s (linhas lidas ao cancelar: mediana %s) meta ≤ %.1f s: %s%s%s\n",
                    bench::padded(c.what, 30).constData(), bench::median(seconds), worst, qPrintable(bench::grouped(qint64(bench::median(rows)))), kGoalSeconds,
                    bench::verdict(met), trouble.isEmpty() ? "" : " — ", qPrintable(trouble));
        std::fflush(stdout);
    }
    std::printf("%s\n", allMet ? "Todas as metas atingidas." : "Há metas não atingidas.");
    host::dtmDBGeral().close();
    // Missed goals do not change the exit status; they show only in the printed text.
    return 0;
}
