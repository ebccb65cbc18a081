// The branch lookup on 100,000 branches of 1,000 companies, every company the operator's: the
// InterBase text on embedded Firebird against the default text on SQLite, same data, one run.
#include "host/app/demo/demo_database.h"
#include "host/core/exceptions.h"
#include "host/data/database.h"
#include "host/data/firebird.h"
#include "host/data/query.h"

#include "tests/support/lookup_texts.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Builds the same branch data in an SQLite file and in a Firebird file, times the lookup on both
// and prints the ratio. main fills the globals (connection settings and company list) before the
// library calls the registered functions, which are thin wrappers over runLookup. The one shared
// host connection is opened and closed around each use, so the two engines take turns on it.
// RatioReporter leaves the times in g_sqliteMs and g_firebirdMs, which main reads once the runs
// are over.
constexpr int kCompanies = 1000;
constexpr int kBranches = 100000;

const QStringList& kSql = lookup_texts::kFilial.sql;
const QStringList& kSqlIb = lookup_texts::kFilial.sqlIb;
host::ConnectionSettings g_sqlite, g_firebird;
QString g_companies;
// Milliseconds per iteration. 0 means not measured, for instance when a command-line filter left
// that benchmark out.
double g_sqliteMs = 0, g_firebirdMs = 0;

void runLookup(benchmark::State& state, const host::ConnectionSettings& settings)
{
    try {
        host::dtmDBGeral().open(settings);
        host::TADOIBQuery q;
        q.SQL = kSql;
        q.SQL_IB = kSqlIb;
        q.Params().CreateParam(host::TFieldType::ftString, QStringLiteral("P_CDEMPRESA"));
        int rows = 0;
        // Opening the connection and creating the parameter stay outside the timed loop; closing,
        // binding, opening and counting the rows are timed.
        for (auto _ : state) {
            q.Close();
            q.ParamByName(u"P_CDEMPRESA").AsVariant(g_companies);
            q.Open();
            rows = q.RecordCount();
        }
        state.counters["rows"] = rows;
        host::dtmDBGeral().close();
    } catch (const host::Exception& e) {
        state.SkipWithError(e.what());
    }
}

void BM_BranchLookup_SQLite(benchmark::State& state) { runLookup(state, g_sqlite); }
void BM_BranchLookup_FirebirdEmbedded(benchmark::State& state) { runLookup(state, g_firebird); }

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // With repetitions the figure is the median, not whatever aggregate (a deviation, a
        // percentage) happens to come last; without them, the one run.
        for (const Run& r : runs) {
            const bool aggregate = r.run_type == Run::RT_Aggregate;
            if (aggregate && r.aggregate_name != "median")
                continue;
            const std::string& name = r.run_name.function_name;
            // This is time per iteration, so the differing iteration counts (5 and 3) do not
            // distort the ratio. It is in milliseconds because both benchmarks are registered with
            // kMillisecond.
            const double ms = r.GetAdjustedRealTime();
            // A single run counts only until a median has been seen. Runs of 40, 42 and 46 ms
            // leave 46; the median, 42, then replaces it and sets the flag.
            if (name.find("SQLite") != std::string::npos && (aggregate || !sqliteMedian_))
                g_sqliteMs = ms;
            if (name.find("Firebird") != std::string::npos && (aggregate || !firebirdMedian_))
                g_firebirdMs = ms;
            if (aggregate)
                (name.find("SQLite") != std::string::npos ? sqliteMedian_ : firebirdMedian_) = true;
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    bool sqliteMedian_ = false, firebirdMedian_ = false;
};

} // namespace

BENCHMARK(BM_BranchLookup_SQLite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BranchLookup_FirebirdEmbedded)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!host::firebird::available()) {
        std::fprintf(stderr, "Firebird não está instalado; nada a medir.\n");
        return 1;
    }
    // The directory and both database files are deleted when this goes out of scope, so it has to
    // outlive the benchmark runs.
    QTemporaryDir dir;
    g_sqlite.path = dir.filePath(QStringLiteral("volume.db"));
    g_sqlite.createIfMissing = true;
    g_firebird.engine = host::Engine::Firebird;
    g_firebird.path = dir.filePath(QStringLiteral("volume.fdb"));
    g_firebird.createIfMissing = true;
    try {
        for (const host::ConnectionSettings& s : {g_sqlite, g_firebird}) {
            host::dtmDBGeral().open(s);
            QSqlDatabase db = host::dtmDBGeral().database();
            host::demo::createVolumeDatabase(db, kCompanies, kBranches, 0, 4750);
            host::dtmDBGeral().close();
        }
    } catch (const host::Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // Codes are delimited on both sides, neighbours sharing one underscore, so the list starts and
    // ends with one.
    g_companies = QStringLiteral("_");
    for (int c = 0; c < kCompanies; ++c)
        g_companies += host::demo::volumeCode(c) + QLatin1Char('_');

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Skipped unless both engines were timed, which also keeps the division away from zero.
    if (g_sqliteMs > 0 && g_firebirdMs > 0)
        std::printf("branch lookup, %d branches: SQLite %.1f ms, Firebird embedded %.1f ms, Firebird / SQLite = "
                    "%.1fx (goal <= 3x)\n",
                    kBranches, g_sqliteMs, g_firebirdMs, g_firebirdMs / g_sqliteMs);
    benchmark::Shutdown();
    return 0;
}
