// Binding a collection that declares every recognised name, against the floor of assigning the
// same number of values into the same collection.
#include "params/binding.h"

#include <benchmark/benchmark.h>

#include <QDate>
#include <cstdio>

namespace {

// One parameter for each recognised name; both benchmarks start from this, so they write to the
// same number of parameters.
host::TParams collection()
{
    host::TParams p;
    for (const QString& n : params::recognisedParamNames())
        p.CreateParam(host::TFieldType::ftUnknown, n);
    return p;
}

// The date is fixed so that runs on different days bind the same values.
params::FilterState filter()
{
    auto s = params::FilterState::initial(host::fromQDate(QDate(2026, 12, 16)), QStringLiteral("_01_02_03_"));
    s.previsto = s.real = true;
    s.dataBaixaIni = s.dataIni;
    s.dataBaixaFin = s.dataFin;
    return s;
}

// Filled by RatioReporter and read in main after the run; zero means that benchmark gave no
// result.
double g_bind = 0, g_floor = 0;

void BM_Bind(benchmark::State& state)
{
    // Built outside the timed loop, so only the binding is measured. Later passes bind over the
    // values of earlier ones.
    host::TParams p = collection();
    const auto f = filter();
    for (auto _ : state) {
        params::BindReportParams(f, p);
        benchmark::DoNotOptimize(p);
    }
    state.counters["params"] = p.Count();
}

// The floor: one assignment per parameter, by position, through the variant setter.
void BM_AssignFloor(benchmark::State& state)
{
    host::TParams p = collection();
    const QVariant v(QStringLiteral("_01_02_03_"));
    for (auto _ : state) {
        for (int i = 0; i < p.Count(); ++i)
            p[i].AsVariant(v);
        benchmark::DoNotOptimize(p);
    }
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Names must match exactly, so an aggregate such as BM_Bind_mean is passed over, and with
        // repetitions the last run's time stays.
        for (const Run& r : runs) {
            if (r.benchmark_name() == "BM_Bind")
                g_bind = r.GetAdjustedRealTime();
            if (r.benchmark_name() == "BM_AssignFloor")
                g_floor = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

BENCHMARK(BM_Bind);
BENCHMARK(BM_AssignFloor);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Skips the ratio when the floor did not run, for instance when filtered out, which avoids
    // dividing by zero. 300 ns against 150 ns prints 2.00x; the exit code does not depend on it.
    if (g_floor > 0)
        std::printf("binding / floor = %.2fx (goal: within 3x)\n", g_bind / g_floor);
    benchmark::Shutdown();
    return 0;
}
