// The list picker on a large list: opening to the first paint of its rows, against building
// its model alone on the same open query; and narrowing the list as one types.
#include "host/data/database.h"
#include "host/data/query.h"
#include "host/widgets/list_picker.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

namespace {

constexpr int kRows = 100000;

struct World {
    QTemporaryDir dir;
    host::TADOIBQuery query;
    host::TDataSource source;
    double modelLoadSeconds = 0; // the baseline, measured once in this run
};
World* g_world = nullptr;

// Peak resident set of the process (getrusage), so it holds the query's rows plus whatever the
// picker added on top at its largest.
double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

void buildWorld()
{
    g_world = new World;
    host::ConnectionSettings settings = host::ConnectionSettings::parse(g_world->dir.filePath(QStringLiteral("bench.db")));
    settings.createIfMissing = true;
    host::dtmDBGeral().open(settings);
    QSqlDatabase db = host::dtmDBGeral().database();
    QSqlQuery q(db);
    q.exec(QStringLiteral("CREATE TABLE FILIAL (CDFILIAL VARCHAR(6), NMFILIAL VARCHAR(30))"));
    db.transaction();
    q.prepare(QStringLiteral("INSERT INTO FILIAL VALUES (?, ?)"));
    static const char* const towns[] = {"São Paulo", "Ribeirão Preto", "Maceió", "Goiânia", "Belém", "Curitiba",
                                        "Florianópolis", "Niterói", "Vitória", "Cuiabá"};
    for (int i = 0; i < kRows; ++i) {
        q.addBindValue(QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')));
        q.addBindValue(QStringLiteral("Filial %1 %2").arg(QString::fromUtf8(towns[i % 10])).arg(i));
        q.exec();
    }
    db.commit();

    host::TADOIBQuery& query = g_world->query;
    query.SQL = QStringList{QStringLiteral("SELECT CDFILIAL, NMFILIAL FROM FILIAL ORDER BY CDFILIAL")};
    for (auto [name, label, size] : {std::tuple{"CDFILIAL", "Código", 6}, std::tuple{"NMFILIAL", "Nome", 30}}) {
        auto* f = new host::TADOIBStringField(&query);
        f->FieldName = QString::fromUtf8(name);
        f->DisplayLabel = QString::fromUtf8(label);
        f->Size = size;
        f->setDataSet(&query);
    }
    query.Open();
    g_world->source.DataSet = &query;

    // Baseline: the best of a few model builds.
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        host::ListPickerModel model(&query, QStringLiteral("CDFILIAL"));
        benchmark::DoNotOptimize(model.rowCount());
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    g_world->modelLoadSeconds = best;
}

class FirstPaint : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

void BM_ModelLoad(benchmark::State& state)
{
    for (auto _ : state) {
        host::ListPickerModel model(&g_world->query, QStringLiteral("CDFILIAL"));
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["rows"] = kRows;
    state.counters["peak_rss_MB"] = peakRssMb();
}

void BM_PickerOpenToFirstPaint(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto dialog = std::make_unique<host::ListPickerDialog>(&g_world->source, QStringLiteral("CDFILIAL"),
                                                               QStringLiteral("Filial"), QStringLiteral("_000010_"));
        FirstPaint probe;
        dialog->view()->viewport()->installEventFilter(&probe);
        dialog->show();
        for (int spins = 0; !probe.painted && spins < 100000; ++spins)
            QCoreApplication::processEvents();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!probe.painted) {
            state.SkipWithError("the picker's rows were never painted");
            break;
        }
        state.SetIterationTime(seconds);
        total += seconds;
        dialog->view()->viewport()->removeEventFilter(&probe);
    }
    if (state.iterations() > 0)
        state.counters["x_model_load"] = total / double(state.iterations()) / g_world->modelLoadSeconds;
    state.counters["peak_rss_MB"] = peakRssMb();
}

void BM_FilterAsOneTypes(benchmark::State& state)
{
    host::ListPickerDialog dialog(&g_world->source, QStringLiteral("CDFILIAL"), QStringLiteral("Filial"), QString());
    for (auto _ : state) {
        // "ribeirao 9": each key narrows the list, then the box is cleared again.
        for (const char* typed : {"r", "ri", "rib", "ribe", "ribei", "ribeir", "ribeira", "ribeirao", "ribeirao 9"})
            dialog.filterEdit()->setText(QString::fromUtf8(typed));
        benchmark::DoNotOptimize(dialog.shownRowCount());
        dialog.filterEdit()->clear();
    }
    state.counters["peak_rss_MB"] = peakRssMb();
}

} // namespace

BENCHMARK(BM_ModelLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickerOpenToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterAsOneTypes)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    buildWorld();
    std::printf("rows: %d, model load baseline: %.1f ms, peak RSS after loading the query: %.1f MB\n", kRows,
                g_world->modelLoadSeconds * 1000, peakRssMb());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete g_world;
    host::dtmDBGeral().close();
    return 0;
}
