// Report rows on embedded Firebird, 100,000 entries, every column of every row read: through the
// host's own cursor (a read-only snapshot, as reports run) against the same text with the same
// bound values through Qt's InterBase driver, in the same run. Two texts: the main cash-flow
// report's (the engine's work dominates) and every column of every entry (the reading does).
#include "host/app/demo/demo_database.h"
#include "host/core/exceptions.h"
#include "host/data/database.h"
#include "host/data/engine.h"
#include "host/data/firebird.h"
#include "host/report/definition/report_definition.h"
#include "host/report/run/report_designer_dialog.h"
#include "host/report/run/report_run.h"
#include "params/binding.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Times two texts through two readers on one Firebird connection that main opens and keeps open
// until the end. main fills the database, runs the real report once to capture its rows query with
// the bound values, and stores that and a plain SELECT in g_texts. The benchmark argument, 0 or 1,
// picks the text, and the same index is used for the times that RatioReporter keeps and main
// prints. Both readers fetch every value, so the comparison covers execution and reading.
constexpr int kCompanies = 4;
constexpr int kBranches = 12;
constexpr int kEntries = 100000;

struct Text {
    QString sql;
    host::TParams params;
};
Text g_texts[2]; // 0: the main report's rows; 1: all of FLUXOCAIXA
// Best time per text in milliseconds, indexed like g_texts. 0 means no run has been recorded yet.
double g_qtMs[2] = {0, 0}, g_cursorMs[2] = {0, 0};

void BM_ReportRows_QtDriver(benchmark::State& state)
{
    const Text& text = g_texts[state.range(0)];
    long rows = 0;
    for (auto _ : state) {
        // The query is created inside the loop, so preparing, binding, executing and releasing it
        // are all part of the measured time.
        QSqlQuery q(host::dtmDBGeral().database());
        // Must be set before exec. Forward-only mode spares Qt from caching rows for backward
        // movement, which would burden this side of the comparison.
        q.setForwardOnly(true);
        host::prepareAndBind(q, text.sql, text.params);
        if (!q.exec()) {
            state.SkipWithError(host::databaseErrorText(q).toUtf8().constData());
            return;
        }
        const int columns = q.record().count();
        // Reset on each pass, so the counter shows the rows of one pass and not the sum over the
        // iterations.
        rows = 0;
        while (q.next()) {
            for (int c = 0; c < columns; ++c)
                benchmark::DoNotOptimize(q.value(c));
            ++rows;
        }
    }
    state.counters["rows"] = double(rows);
}

void BM_ReportRows_HostCursor(benchmark::State& state)
{
    const Text& text = g_texts[state.range(0)];
    long rows = 0;
    try {
        for (auto _ : state) {
            // A new read session per iteration, so its start and end are timed too. The cursor is
            // declared after the session and is therefore destroyed before it.
            auto session = host::dtmDBGeral().beginRead();
            auto cursor = session->execute(text.sql, text.params, QStringLiteral("\"lancamentos\""));
            const int columns = int(cursor->columnNames().size());
            rows = 0;
            while (cursor->next()) {
                for (int c = 0; c < columns; ++c)
                    benchmark::DoNotOptimize(cursor->value(c));
                ++rows;
            }
        }
    } catch (const host::Exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    state.counters["rows"] = double(rows);
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // The best of the repetitions: the machine's other work only ever adds time.
        const auto keep = [](double& best, double ms) { best = best > 0 ? std::min(best, ms) : ms; };
        for (const Run& r : runs) {
            // Skips the mean, median and deviation lines that repetitions add; only measured runs
            // may compete for the best time.
            if (r.run_type != Run::RT_Iteration)
                continue;
            // The names look like BM_ReportRows_QtDriver/1/iterations:2/repeats:3. The slash after
            // the argument is there because a fixed iteration or repetition count follows it;
            // without either, the name would end in /1 and be counted as text 0.
            const int text = r.benchmark_name().find("/1/") != std::string::npos ? 1 : 0;
            // With repetitions of 120, 110 and 115 ms, keep stores 120, then 110, and stays at
            // 110.
            if (r.benchmark_name().find("QtDriver") != std::string::npos)
                keep(g_qtMs[text], r.GetAdjustedRealTime());
            if (r.benchmark_name().find("HostCursor") != std::string::npos)
                keep(g_cursorMs[text], r.GetAdjustedRealTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

BENCHMARK(BM_ReportRows_QtDriver)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3);
BENCHMARK(BM_ReportRows_HostCursor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!host::firebird::available()) {
        std::fprintf(stderr, "Firebird não está instalado; nada a medir.\n");
        return 1;
    }
    QTemporaryDir dir;
    host::ConnectionSettings s;
    s.engine = host::Engine::Firebird;
    s.path = dir.filePath(QStringLiteral("volume.fdb"));
    s.createIfMissing = true;
    try {
        host::dtmDBGeral().open(s);
        {
            // The block ends the life of this handle as soon as the data is written, while the
            // host connection itself stays open for the report and the benchmarks.
            QSqlDatabase db = host::dtmDBGeral().database();
            host::demo::createVolumeDatabase(db, kCompanies, kBranches, kEntries, 475);
        }
        // The text and values the report binds for the whole year, every kind of flow.
        QString companies = QStringLiteral("_");
        for (int c = 0; c < kCompanies; ++c)
            companies += host::demo::volumeCode(c) + u'_';
        auto filter = params::FilterState::initial(host::fromQDate(QDate(2026, 1, 1)), companies);
        filter.dataFin = host::fromQDate(QDate(2026, 12, 31));
        filter.empenho = filter.previsto = filter.real = true;
        host::TReportDesignerDialog rpdd;
        // The hook captures filter by reference, so filter has to stay alive while the report run
        // can still call it. It is set before the run starts so that the captured values come from
        // this filter.
        rpdd.BeforeGetQueryParams = [&](host::TParams& p, bool&) { params::BindReportParams(filter, p); };
        const host::ReportDefinition d = host::loadReportDefinition(
            QDir(QStringLiteral(HOST_REPORTS_DIR)).filePath(QStringLiteral("FXM475_01_entradas_saidas.json")));
        host::ReportRun run(d, rpdd, QStringLiteral("bench"));
        run.start();
        // The run lives only inside this try block, so the text and parameters of the rows query
        // are copied out to the global.
        for (const auto& b : run.boundQueries())
            if (b.name == d.rowsQuery().name)
                g_texts[0] = {b.text, b.params};
        // This text has no placeholders, so its params stay empty.
        g_texts[1].sql = QStringLiteral("SELECT * FROM FLUXOCAIXA");
    } catch (const host::Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* const names[2] = {"main report's rows", "all entries, every column"};
    // A text is reported only if both readers were timed, which a command-line filter can prevent.
    for (int t = 0; t < 2; ++t)
        if (g_qtMs[t] > 0 && g_cursorMs[t] > 0)
            std::printf("%s, %d entries, Firebird embedded: Qt's driver %.1f ms, host cursor %.1f ms, "
                        "cursor / Qt = %.2f (goal: at most 1)\n",
                        names[t], kEntries, g_qtMs[t], g_cursorMs[t], g_cursorMs[t] / g_qtMs[t]);
    benchmark::Shutdown();
    // Closed only now because the benchmarks read through this connection without opening one of
    // their own.
    host::dtmDBGeral().close();
    return 0;
}
