// The branch lookup on a large database: the query component from Close to all rows read, against
// the SQLite C API running the same text on the same file. Prints the time ratio and the peak
// memory of each, the latter measured in fresh child processes of this program.
#include "host/app/demo/demo_database.h"
#include "host/data/database.h"
#include "host/data/query.h"

#include "tests/support/lookup_texts.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Runs as a parent or as a child process. The parent creates the database file, times QueryRun and
// RawRun on it, prints the ratio, then starts itself again once per variant to measure memory. The
// child, chosen by a --peak-child= argument, runs one lookup on the parent's file and prints the
// memory growth and the row count, of which peakOf reads the first. gCompanies and gFile must be
// set before either run struct is used, since both read them.
constexpr int kCompanies = 1000;
constexpr int kBranches = 100000;

const QStringList& kFilialSql = lookup_texts::kFilial.sql;

QString gFile;
QString gCompanies; // "_00_01_…_"

QString allCompanies()
{
    QString list = QStringLiteral("_");
    for (int c = 0; c < kCompanies; ++c)
        list += host::demo::volumeCode(c) + QLatin1Char('_');
    return list;
}

void createVolumeFile(const QString& file)
{
    {
        // A named connection of its own, apart from the one the host module opens later on the
        // same file.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench.create"));
        db.setDatabaseName(file);
        if (!db.open())
            qFatal("cannot create %s", qPrintable(file));
        host::demo::createVolumeDatabase(db, kCompanies, kBranches, 1000, 4750);
        db.close();
    }
    // The inner block exists so that db is destroyed first: Qt warns about a connection still in
    // use if a handle remains when it is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("bench.create"));
}

// ---- the two ways of running the lookup ----------------------------------------------------

struct QueryRun {
    host::TADOIBQuery query;
    QueryRun()
    {
        query.SQL = kFilialSql;
        query.Params().CreateParam(host::TFieldType::ftString, QStringLiteral("P_CDEMPRESA"));
        for (const char* name : {"CDFILIAL", "NMFILIAL"}) {
            auto* f = new host::TADOIBStringField(&query);
            f->FieldName = QString::fromLatin1(name);
            f->Size = name[2] == 'F' ? 4 : 30;
            f->setDataSet(&query);
        }
    }
    // Leaves the query open on return, so its rows are still held when the caller looks at the
    // result. The next call closes it, and that cost falls into the next timed iteration.
    int run()
    {
        query.Close();
        query.ParamByName(u"P_CDEMPRESA").AsVariant(gCompanies);
        query.Open();
        return query.RecordCount();
    }
};

struct RawRun {
    sqlite3* db = nullptr;
    std::vector<std::string> cells;
    std::string text = kFilialSql.join(QLatin1Char('\n')).toStdString();
    // Copied from gCompanies when the object is built, so the global must be filled by then. The
    // conversion is thus not part of the timed run.
    std::string list = gCompanies.toStdString();
    RawRun()
    {
        if (sqlite3_open_v2(gFile.toLocal8Bit().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            qFatal("sqlite3_open_v2 failed");
    }
    ~RawRun() { sqlite3_close(db); }
    int run()
    {
        // Frees the strings of the previous run but keeps the vector's capacity. After run
        // returns, the cells stay in memory, as the memory measurement needs.
        cells.clear();
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, text.c_str(), static_cast<int>(text.size()), &stmt, nullptr) != SQLITE_OK)
            qFatal("prepare: %s", sqlite3_errmsg(db));
        // SQLITE_STATIC tells SQLite not to copy the text. That holds because list is a member and
        // outlives the statement, which is finalized before run returns. Looking the index up by
        // name avoids relying on the parameter's position.
        sqlite3_bind_text(stmt, sqlite3_bind_parameter_index(stmt, ":P_CDEMPRESA"), list.c_str(),
                          static_cast<int>(list.size()), SQLITE_STATIC);
        int rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            // The cells are copied because SQLite's text pointers are valid only until the next
            // step or finalize.
            for (int c = 0; c < 2; ++c)
                cells.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                   static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)));
            ++rows;
        }
        sqlite3_finalize(stmt);
        return rows;
    }
};

// Opens the shared host connection on gFile. createIfMissing is not set here, so the file must
// have been created first. Callers open it before building a QueryRun.
void openModule()
{
    host::ConnectionSettings settings;
    settings.path = gFile;
    host::dtmDBGeral().open(settings);
}

void BM_BranchLookup_TADOIBQuery(benchmark::State& state)
{
    openModule();
    QueryRun run;
    int rows = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(rows = run.run());
    // The list names every company, so every branch must come back: 100000 rows. A faster but
    // incomplete lookup is reported as an error instead of a good time. The check sees the last
    // iteration's count.
    if (rows != kBranches)
        state.SkipWithError("wrong row count");
    state.counters["rows"] = rows;
    run.query.Close();
    host::dtmDBGeral().close();
}

void BM_BranchLookup_RawSqlite(benchmark::State& state)
{
    RawRun run;
    int rows = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(rows = run.run());
    if (rows != kBranches)
        state.SkipWithError("wrong row count");
    state.counters["rows"] = rows;
}

// Repetitions with the median: a busy machine otherwise decides the ratio.
BENCHMARK(BM_BranchLookup_TADOIBQuery)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BranchLookup_RawSqlite)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps each benchmark's median (or single run) time for the ratio printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keyed by the benchmark function's name, which main looks up literally, so renaming a
    // benchmark means changing main too.
    std::map<std::string, double> millis;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            // A run that ended in SkipWithError has no usable time and must not enter the ratio.
            if (r.error_occurred)
                continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            const std::string& name = r.run_name.function_name;
            // A median overwrites whatever is stored, while a single run only fills an empty slot.
            // A run of 50 ms followed by a median of 47 gives 47, and a later single run would not
            // change it.
            if (median || (r.run_type == Run::RT_Iteration && !millis.count(name)))
                millis[name] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// ---- peak memory in a child process ---------------------------------------------------------

long statusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The colon makes the match cover the whole key, not just a prefix of a longer one. A line
    // such as "VmRSS:   40000 kB" is cut after the colon, trimmed and split at the space, giving
    // 40000. A missing file or key gives -1.
    const QByteArray wanted = QByteArray(key) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(wanted))
            return line.mid(wanted.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Child: sets up, notes the resident size, runs the lookup once holding the rows, prints the
// growth of the high-water mark over the resident size before the run.
int measureChild(const QString& which)
{
    long before = 0;
    int rows = 0;
    if (which == QLatin1String("qt")) {
        openModule();
        QueryRun run;
        // Read after the setup, so the connection, the fields and the company list are not counted
        // as growth.
        before = statusKb("VmRSS");
        rows = run.run();
    } else {
        RawRun run;
        before = statusKb("VmRSS");
        rows = run.run();
    }
    // The run object is already destroyed here, but VmHWM is a peak and does not fall when memory
    // is freed. With 40000 kB before and a peak of 65000 kB, this prints 25000. The peak covers
    // the whole life of the process, hence a new child for each variant.
    std::printf("%ld %d\n", statusKb("VmHWM") - before, rows);
    return 0;
}

long peakOf(const QString& program, const QString& which)
{
    QProcess child;
    child.start(program, {QStringLiteral("--peak-child=") + which, gFile});
    // Waits without a time limit. A child that fails gives -1, which is printed in place of a
    // size. From output such as "25000 100000" the first number is returned.
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return -1;
    return QString::fromLatin1(child.readAllStandardOutput()).split(QLatin1Char(' ')).value(0).toLong();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Set before the child branch because the child binds the same list and does not receive it as
    // an argument.
    gCompanies = allCompanies();
    // 13 is the length of "--peak-child=", so argv[1] + 13 is the variant name, qt or raw. The
    // child leaves here, before a new database would be created or the benchmarks started.
    if (argc == 3 && std::strncmp(argv[1], "--peak-child=", 13) == 0) {
        gFile = QString::fromLocal8Bit(argv[2]);
        return measureChild(QString::fromLatin1(argv[1] + 13));
    }

    QTemporaryDir dir;
    gFile = dir.filePath(QStringLiteral("volume.db"));
    std::printf("Creating %d branches of %d companies in %s ...\n", kBranches, kCompanies, qPrintable(gFile));
    createVolumeFile(gFile);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto qt = reporter.millis.find("BM_BranchLookup_TADOIBQuery");
    const auto raw = reporter.millis.find("BM_BranchLookup_RawSqlite");
    // Either entry is absent if its benchmark was filtered out or failed; then no ratio is
    // printed.
    if (qt != reporter.millis.end() && raw != reporter.millis.end() && raw->second > 0)
        std::printf("\nTADOIBQuery %.1f ms / SQLite C API %.1f ms = %.2f (goal: within 1.50)\n", qt->second,
                    raw->second, qt->second / raw->second);

    // The children open the parent's file, so they must run while dir still exists.
    const QString self = QCoreApplication::applicationFilePath();
    const long qtKb = peakOf(self, QStringLiteral("qt"));
    const long rawKb = peakOf(self, QStringLiteral("raw"));
    std::printf("Peak memory growth of one lookup (fresh child process, VmHWM - VmRSS before the run):\n"
                "  TADOIBQuery       %8ld kB\n  SQLite C API      %8ld kB\n",
                qtKb, rawKb);
    return 0;
}
