// From IniProc to the screen shown and first activated, against the floor of building the same
// number of bare widgets in one shown window.
#include "Cli_fxm47500/fxm47500.h"

#include "host/core/services.h"
#include "host/forms/application.h"
#include "host/forms/report_form.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <cstdio>

namespace {

struct BenchHost final : host::HostContext {
    QString operador() override { return QStringLiteral("1"); }
    void listaEmpresaOper(const QString&, QString& e) override { e = QStringLiteral("_01_02_03_"); }
    bool moduFili() override { return false; }
    QString filiProc() override { return QStringLiteral("0101"); }
    host::TDateTime dataProc(const QString&) override { return 46372; }
    void showMessage(host::MessageKind, const QString&) override {}
};

QMdiArea* g_mdi = nullptr;
int g_widgets = 0;
double g_open = 0, g_floor = 0;

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void BM_OpenScreen(benchmark::State& state)
{
    for (auto _ : state) {
        Cli_fxm47500::CriaEntradaSaidaCaixa();
        settle();
        if (Cli_fxm47500::boPrimVez)
            state.SkipWithError("the first activation did not run");
        state.PauseTiming();
        g_widgets = static_cast<int>(Cli_fxm47500::frmEntradSai->findChildren<QWidget*>().size());
        host::Application().closeAllForms();
        settle();
        state.ResumeTiming();
    }
    state.counters["widgets"] = g_widgets;
}

void BM_BareWidgetsFloor(benchmark::State& state)
{
    for (auto _ : state) {
        auto* window = new QWidget;
        for (int i = 0; i < g_widgets; ++i)
            (new QWidget(window))->setGeometry(i % 20, i % 30, 10, 10);
        auto* sub = g_mdi->addSubWindow(window);
        sub->show();
        settle();
        state.PauseTiming();
        delete sub;
        settle();
        state.ResumeTiming();
    }
}

// Where the time goes: the construction alone, and the frame alone.
void BM_ConstructScreen(benchmark::State& state)
{
    for (auto _ : state) {
        auto* s = new Cli_fxm47500::TfrmEntradSai;
        state.PauseTiming();
        delete s;
        state.ResumeTiming();
    }
}

void BM_CreateForm(benchmark::State& state)
{
    for (auto _ : state) {
        QPointer<Cli_fxm47500::TfrmEntradSai> f;
        host::Application().CreateForm(f);
        state.PauseTiming();
        host::Application().closeAllForms();
        settle();
        state.ResumeTiming();
    }
}

void BM_ConstructFrame(benchmark::State& state)
{
    for (auto _ : state) {
        auto* s = new host::TfrmDadosGerRel;
        state.PauseTiming();
        delete s;
        state.ResumeTiming();
    }
}

class Ratio : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.benchmark_name() == "BM_OpenScreen")
                g_open = r.GetAdjustedRealTime();
            if (r.benchmark_name() == "BM_BareWidgetsFloor")
                g_floor = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

BENCHMARK(BM_OpenScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWidgetsFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConstructScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConstructFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateForm)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchHost context;
    host::setHostContext(&context);
    host::TfrmDadosGerRel::setReportDirectory(QStringLiteral(HOST_REPORTS_DIR));
    QMainWindow window;
    g_mdi = new QMdiArea;
    window.setCentralWidget(g_mdi);
    window.show();
    host::Application().setMdiArea(g_mdi);
    Cli_fxm47500::initialization();
    benchmark::Initialize(&argc, argv);
    Ratio reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (g_floor > 0)
        std::printf("open screen / bare widgets = %.2fx (goal: within 2x), %d widgets\n", g_open / g_floor, g_widgets);
    benchmark::Shutdown();
    host::Application().setMdiArea(nullptr);
    host::setHostContext(nullptr);
    return 0;
}
