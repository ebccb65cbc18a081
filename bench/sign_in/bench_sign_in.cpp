// An operator's sign-in on a database file, the Argon2id check of its password included, against
// opening the same database without one. Goal: the sign-in within 0.5 s.
#include "host/app/demo/demo_database.h"
#include "host/app/demo/operators.h"
#include "host/app/host_app.h"
#include "host/app/sign_in.h"
#include "host/data/database.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Filled in by main before the benchmarks run. OpenOnly and SignIn read it from here because a
// benchmark function receives only its State.
hostapp::Options g_options;

void OpenOnly(benchmark::State& state)
{
    for (auto _ : state) {
        hostapp::openDatabase(g_options);
        // Closing belongs to the timed loop so that the next iteration opens from scratch. SignIn
        // closes in the same way, which keeps the two figures comparable.
        host::dtmDBGeral().close();
    }
}

void SignIn(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(hostapp::signIn(g_options, {QStringLiteral("ADMIN"), QStringLiteral("demo")}, {}));
        host::dtmDBGeral().close();
    }
}

void HashOnly(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(host::demo::hashPassword(QStringLiteral("uma senha qualquer")));
}

// The medians of each, and the goal.
class Report : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // The base call prints the usual console table; without it only the closing summary would
        // appear.
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                seconds[r.run_name.function_name] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
    }
    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QApplication is constructed, because Qt picks its platform plugin there;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("hostapp"));
    QApplication::setOrganizationName(QStringLiteral("caixa"));
    g_options.database = data.filePath(QStringLiteral("demo.db"));
    host::demo::createDemoDatabaseFile(g_options.database);

    // The repetitions are what make the library compute a median; with a single one there would be
    // no aggregate run and Report::seconds would stay empty.
    benchmark::RegisterBenchmark("OpenOnly", OpenOnly)->Unit(benchmark::kMillisecond)->Repetitions(5);
    benchmark::RegisterBenchmark("SignIn", SignIn)->Unit(benchmark::kMillisecond)->Repetitions(5);
    benchmark::RegisterBenchmark("HashOnly", HashOnly)->Unit(benchmark::kMillisecond)->Repetitions(5);
    benchmark::Initialize(&argc, argv);
    Report report;
    benchmark::RunSpecifiedBenchmarks(&report);
    // A benchmark left out by a command-line filter has no entry, so operator[] gives 0 and the
    // test below avoids dividing by it. Times are in seconds by now: a median of 420 ms was stored
    // as 420 / 1000 = 0.42.
    const double open = report.seconds["OpenOnly"], signIn = report.seconds["SignIn"], hash = report.seconds["HashOnly"];
    if (hash > 0 && signIn > 0) {
        std::printf("\nSign-in (Argon2id t=%llu, m=%zu MiB): median %.3f s = %.2f× one hash (%.3f s); opening the "
                    "database without it %.4f s. Goal ≤ 0.5 s: %s\n",
                    host::demo::kPasswordOpsLimit, host::demo::kPasswordMemLimit >> 20, signIn, signIn / hash, hash, open,
                    signIn <= 0.5 ? "met" : "not met");
    }
    return 0;
}
