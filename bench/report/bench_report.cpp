// The main cash-flow report over a volume database printed to PDF: rows per second, and the
// whole run against running its queries alone in the same iteration. Peak memory is measured
// in child processes (this program run again with --child), at 10,000 and at 100,000 entries.
#include "host/app/demo/demo_database.h"
#include "host/core/exceptions.h"
#include "host/data/database.h"
#include "host/report/windows/report_actions.h"
#include "host/report/definition/report_definition.h"
#include "host/report/run/report_run.h"
#include "params/binding.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <map>

namespace {

// The report under test, joined to HOST_REPORTS_DIR by Fixture. Both the timed benchmark and the
// memory child print this same definition, so their figures describe one report.
const char* const kMainReport = "FXM475_01_entradas_saidas.json";
constexpr int kCompanies = 4;
constexpr int kBranches = 12;

// Puts an underscore before the first code and after every code, so that each one stands between
// two separators: four codes give five underscores.
QString operatorCompanies()
{
    QString s = QStringLiteral("_");
    for (int c = 0; c < kCompanies; ++c)
        s += host::demo::volumeCode(c) + u'_';
    return s;
}

// The whole year, every kind of flow, every scope on all.
params::FilterState yearFilter()
{
    // initial() takes only the first day and the companies, so the closing date and the three
    // kinds of flow have to be set afterwards for the filter to span the year.
    auto f = params::FilterState::initial(host::fromQDate(QDate(2026, 1, 1)), operatorCompanies());
    f.dataFin = host::fromQDate(QDate(2026, 12, 31));
    f.empenho = f.previsto = f.real = true;
    f.saldoIni = params::SaldoIni::TotCCor;
    return f;
}

QString databaseFile(const QDir& dir, int entries) { return dir.filePath(QStringLiteral("volume_%1.db").arg(entries)); }

// Points the process-wide connection at another file. With entriesToCreate at 0 the file is used
// as it stands; a positive count runs the generator on it, so a file already filled must be opened
// with 0.
void openDatabase(const QString& file, int entriesToCreate)
{
    host::dtmDBGeral().close();
    auto s = host::ConnectionSettings::parse(file);
    s.createIfMissing = true;
    host::dtmDBGeral().open(s);
    if (entriesToCreate > 0) {
        QSqlDatabase db = host::dtmDBGeral().database();
        host::demo::createVolumeDatabase(db, kCompanies, kBranches, entriesToCreate, 475);
    }
}

// The handler set in the constructor captures this, so a Fixture has to stay where it was built:
// in a copy, the handler would still read the first object's filter.
struct Fixture {
    params::FilterState filter = yearFilter();
    host::TReportDesignerDialog rpdd;
    host::ReportEnvironment env;
    host::ReportEntry entry{QDir(QStringLiteral(HOST_REPORTS_DIR)).filePath(QLatin1String(kMainReport)), QString()};
    Fixture()
    {
        rpdd.BeforeGetQueryParams = [this](host::TParams& p, bool&) { params::BindReportParams(filter, p); };
        env.reportCode = QStringLiteral("FXM475");
        env.operatorName = QStringLiteral("Administrador do sistema");
        env.companyName = QStringLiteral("Empresa 00 Ltda.");
    }
};

// Runs the report's queries and reads every column of every row: what the database has to do.
long queriesOnly(Fixture& f)
{
    // The definition is loaded again on each call, so the time measured around this function
    // includes reading it as well as running the queries.
    const host::ReportDefinition d = host::loadReportDefinition(f.entry.file);
    host::ReportRun run(d, f.rpdd, f.entry.file);
    run.start();
    long rows = 0;
    const int columns = int(run.fieldNames().size());
    while (run.next()) {
        for (int c = 0; c < columns; ++c)
            benchmark::DoNotOptimize(run.field(c));
        ++rows;
    }
    return rows;
}

// Google Benchmark passes a function nothing but its State, so the folder reaches useVolume()
// through this pointer. main() sets it before the benchmarks run.
QTemporaryDir* g_dir = nullptr;
std::map<int, bool> g_created;

void useVolume(int entries)
{
    const QString file = databaseFile(QDir(g_dir->path()), entries);
    // A size not seen yet reads as false in the map and is created; later calls reopen it. The
    // 100,000 entries filled for the benchmark are thus reused by the memory runs in main().
    openDatabase(file, g_created[entries] ? 0 : entries);
    g_created[entries] = true;
}

void BM_MainReportToPdf(benchmark::State& state)
{
    const int entries = int(state.range(0));
    useVolume(entries);
    Fixture f;
    const QString out = QDir(g_dir->path()).filePath(QStringLiteral("report.pdf"));
    double whole = 0, queries = 0;
    long rows = 0;
    // Each pass takes three clock readings: t0 to t1 is the queries alone, t1 to t2 the whole
    // export. Only the second goes to SetIterationTime, so the baseline stays out of the reported
    // time. With 1 s of queries and 3 s of export, the ratio is 3.
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        rows = queriesOnly(f);
        const auto t1 = std::chrono::steady_clock::now();
        host::exportReport(f.entry, f.rpdd, f.env, host::ExportFormat::Pdf, out);
        const auto t2 = std::chrono::steady_clock::now();
        queries += std::chrono::duration<double>(t1 - t0).count();
        const double w = std::chrono::duration<double>(t2 - t1).count();
        whole += w;
        state.SetIterationTime(w);
    }
    state.counters["rows"] = double(rows);
    // kIsRate divides by the total manual time: 1,000 rows over 2 iterations taking 4 s in all
    // give 500 rows per second.
    state.counters["rows_per_s"] = benchmark::Counter(double(rows) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["whole_over_queries"] = whole / queries;
    std::printf("%d entradas: %ld linhas, relatório completo %.3f s, só as consultas %.3f s, razão %.2f (meta: até 5)\n",
                entries, rows, whole / double(state.iterations()), queries / double(state.iterations()), whole / queries);
}
// UseManualTime makes the library use the times given to SetIterationTime, and the fixed count
// stops it from choosing how many of these long runs to make.
BENCHMARK(BM_MainReportToPdf)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// Child: opens the volume database, prints the report to PDF once, reports its peak memory.
int child(const QString& file)
{
    try {
        // Opened with 0, so that the memory used to generate the entries does not enter this
        // process's peak.
        openDatabase(file, 0);
        Fixture f;
        host::exportReport(f.entry, f.rpdd, f.env, host::ExportFormat::Pdf, file + QStringLiteral(".pdf"));
    } catch (const host::Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // VmHWM, not ru_maxrss: Linux carries ru_maxrss over from the parent across fork and exec.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 1;
    // Only the number goes to standard output, because peakKb() converts the whole of it; error
    // messages go to stderr.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            std::printf("%ld\n", line.mid(6).trimmed().split(' ').value(0).toLong());
    return 0;
}

// Waits without a time limit, as a large report may take long. A child that cannot start or exits
// with an error gives -1, after its stderr is passed on.
long peakKb(const QString& program, const QString& file)
{
    QProcess p;
    p.start(program, {QStringLiteral("--child"), file});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s", p.readAllStandardError().constData());
        return -1;
    }
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed().toLong();
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication, which picks its platform plugin when constructed. A value
    // already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Checked before the benchmark library sees the arguments, so a child prints its one report
    // and leaves without running any benchmark.
    if (argc == 3 && QByteArray(argv[1]) == "--child")
        return child(QString::fromLocal8Bit(argv[2]));
    if (argc == 4 && QByteArray(argv[1]) == "--make-volume") { // a database to profile the child with
        openDatabase(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
        host::dtmDBGeral().close();
        return 0;
    }

    QTemporaryDir dir;
    g_dir = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Peak memory of a whole run at two sizes, each in its own process.
    long peak[2] = {0, 0};
    const int sizes[2] = {10000, 100000};
    for (int i = 0; i < 2; ++i) {
        useVolume(sizes[i]);
        // Closed before the child starts, so that this process does not hold the database open
        // while the child reads it.
        host::dtmDBGeral().close();
        peak[i] = peakKb(QCoreApplication::applicationFilePath(), databaseFile(QDir(dir.path()), sizes[i]));
    }
    std::printf("Memória de pico: %ld KiB com 10.000 lançamentos, %ld KiB com 100.000; razão %.2f (meta: até 1,5)\n",
                peak[0], peak[1], peak[0] > 0 ? double(peak[1]) / double(peak[0]) : 0.0);
    return 0;
}
