// From IniProc to the screen shown and first activated, on the demo database's host context,
// against the floor of the same widget classes built by hand: the same counts and geometry
// (the frame's own components and every row of the screen's definition), shown in one window
// of the same MDI area.
#include "Cli_fxm47500/fxm47500.h"
#include "Cli_fxm47500/screen_definition.h"

#include "host/app/demo/db_host_context.h"
#include "host/app/demo/demo_database.h"
#include "host/core/services.h"
#include "host/data/database.h"
#include "host/forms/application.h"
#include "host/forms/report_form.h"
#include "host/widgets/button_flat.h"
#include "host/widgets/date_edit_plus.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRadioButton>
#include <QStyle>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <type_traits>
#include <vector>

namespace {

using fxm47500::ComponentDef;
using fxm47500::FontKind;
using fxm47500::MemberOf;
using Screen = Cli_fxm47500::TfrmEntradSai;

// The area both sides open their windows in. main sets it before any benchmark runs and also hands
// it to the host application, so the screen and the floor share one parent.
QMdiArea* g_mdi = nullptr;
// Overwritten in every iteration, so the values of the last one remain for the counters and for
// the comparison printed at the end of main.
int g_screenWidgets = 0, g_handWidgets = 0;
QStringList g_screenShape, g_handShape;

// Every widget of a window as its class and geometry, in order: what the floor must match.
QStringList shapeOf(const QWidget* window)
{
    // Goes through all descendants, not just direct children, and leaves out the window itself.
    // Positions are relative to each widget's parent, so a label may read "QLabel 4,7 40x13".
    QStringList shape;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        const QRect g = w->geometry();
        shape << QStringLiteral("%1 %2,%3 %4x%5").arg(QString::fromLatin1(w->metaObject()->className())).arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
    }
    // Sorted by text, so two windows that create the same widgets in a different order still
    // compare equal.
    shape.sort();
    return shape;
}
// Filled by the reporter. They stay 0 when a benchmark filter leaves the matching benchmark out.
double g_open = 0, g_floor = 0;

// Runs several passes because handling one event, such as a show or a layout request, can post
// others that a single pass may not reach.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Sized in pixels, not points, so the text keeps its size against the fixed pixel geometry
// whatever the screen's resolution.
QFont designFont(int pixels, bool bold = false)
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// The window the screen makes, made with the widget classes' own constructors.
QWidget* buildByHand()
{
    // Made without a parent and returned to the caller, which hands it to a subwindow. Everything
    // else built here descends from it and is deleted with it.
    auto* window = new QWidget;
    window->setWindowTitle(QStringLiteral("Entradas e Saídas do Caixa"));
    window->setFont(designFont(11));
    window->setFixedSize(390, 404);

    // The frame's components.
    auto* panMenu = new QFrame(window);
    panMenu->setFrameShape(QFrame::StyledPanel);
    panMenu->setGeometry(0, 0, 390, 27);
    auto* lblCodRel = new QLabel(QStringLiteral("FXM475"), panMenu);
    lblCodRel->setGeometry(4, 7, 40, 13);
    lblCodRel->setFont(designFont(10));
    const QStyle::StandardPixmap glyphs[] = {QStyle::SP_DialogSaveButton, QStyle::SP_FileDialogContentsView,
                                             QStyle::SP_FileDialogDetailedView, QStyle::SP_DriveFDIcon};
    // The buttons are 25 wide and 26 apart, at 258, 284, 310 and 336, so one pixel stays free
    // between neighbours.
    for (int i = 0; i < 4; ++i) {
        auto* b = new host::TButtonFlat(panMenu);
        b->setGlyph(QApplication::style()->standardIcon(glyphs[i]).pixmap(16, 16));
        b->setGeometry(258 + 26 * i, 1, 25, 25);
    }
    auto* grbDadosRel = new QGroupBox(window);
    grbDadosRel->setGeometry(0, 27, 390, 377);
    auto* panRelat = new QFrame(grbDadosRel);
    panRelat->setGeometry(2, 20, 386, 23);
    auto* lblRelat = new QLabel(QStringLiteral("&Relatório"), panRelat);
    lblRelat->setGeometry(4, 5, 53, 13);
    lblRelat->setFixedWidth(53);
    auto* reports = new QComboBox(panRelat);
    reports->addItems({QStringLiteral("Entradas e Saídas do Caixa"), QStringLiteral("Classificação - Zelquora"),
                       QStringLiteral("Consolidado - Mirvantel")});
    reports->setGeometry(61, 1, 324, 21);
    // The buddy is what turns the & of the caption into a shortcut: Alt+R moves the focus to the
    // list of reports.
    lblRelat->setBuddy(reports);
    auto* bvlSeparator = new QFrame(grbDadosRel);
    bvlSeparator->setFrameShape(QFrame::HLine);
    bvlSeparator->setFrameShadow(QFrame::Sunken);
    bvlSeparator->setGeometry(2, 43, 386, 2);
    auto* lblCodTela = new QLabel(QStringLiteral("FXM47500"), window);
    lblCodTela->setFont(designFont(10));
    lblCodTela->setGeometry(302, 36, 52, 13);
    // The frame's two pop-up menus are widgets too, made and not shown.
    auto* edit = new QMenu(window);
    edit->addAction(QStringLiteral("&Editar relatório"));
    edit->addAction(QStringLiteral("&Novo relatório"));
    auto* save = new QMenu(window);
    for (const char* format : {"Documento PDF (*.pdf)", "Pasta de trabalho do Excel (*.xlsx)", "Texto CSV (*.csv)", "Página HTML (*.html)"})
        save->addAction(QString::fromUtf8(format));

    // Every row of the screen's definition, by the class its member holds.
    std::vector<std::pair<MemberOf<QGroupBox>, QGroupBox*>> groups{{&Screen::grbDadosRel, grbDadosRel}};
    // Finds only groups that are already built, so a group's row has to come before the rows
    // placed inside it.
    const auto parentOf = [&groups](MemberOf<QGroupBox> m) {
        for (const auto& [member, box] : groups)
            if (member == m)
                return box;
        // The cast gives this return the same type as the one in the loop; a bare nullptr would
        // have another type, and the lambda's return type could not be deduced.
        return static_cast<QGroupBox*>(nullptr);
    };
    for (const ComponentDef& c : fxm47500::componentDefinitions()) {
        QGroupBox* parent = parentOf(c.parent);
        const QString caption = QString::fromUtf8(c.caption);
        // The visitor names QWidget* as its return type because std::visit needs one common type,
        // while the branches make different classes.
        QWidget* w = std::visit(
            [&](auto named) -> QWidget* {
                using W = typename decltype(named)::Object;
                // The choice is made at compile time, so only the matching branch is compiled for
                // a class. With a plain if, the last branch would not compile for a class such as
                // QComboBox, which has no constructor taking a caption.
                if constexpr (std::is_same_v<W, QGroupBox>) {
                    auto* box = new QGroupBox(caption, parent);
                    // Registered at once, so that later rows can find this box as their parent.
                    groups.emplace_back(named.member, box);
                    return box;
                } else if constexpr (std::is_same_v<W, QCheckBox>) {
                    auto* box = new QCheckBox(caption, parent);
                    box->setChecked(c.checked);
                    return box;
                } else if constexpr (std::is_same_v<W, QComboBox>) {
                    auto* list = new QComboBox(parent);
                    // A row without items leaves its list empty.
                    if (c.items)
                        list->addItems(*c.items);
                    return list;
                } else if constexpr (std::is_same_v<W, host::TDateEditPlus>) {
                    return new host::TDateEditPlus(parent);
                } else if constexpr (std::is_same_v<W, QLineEdit>) {
                    auto* e = new QLineEdit(parent);
                    e->setReadOnly(true);
                    return e;
                } else if constexpr (std::is_same_v<W, host::TButtonFlat>) {
                    auto* b = new host::TButtonFlat(parent);
                    b->setGlyph(host::TButtonFlat::lookupGlyph());
                    return b;
                } else {
                    // Takes any class not named above, provided that it can be built from a
                    // caption and a parent. A new kind of component without such a constructor
                    // needs its own branch.
                    return new W(caption, parent); // radio buttons, labels
                }
            },
            c.component);
        // Relative to the parent group, not to the window.
        w->setGeometry(c.left, c.top, c.width, c.height);
        // An Inherit row must not be given a font at all: a widget without one takes its parent's,
        // and setting it would cut that link.
        if (c.font != FontKind::Inherit)
            w->setFont(designFont(11, c.font == FontKind::GroupBold));
        w->setEnabled(c.enabled);
    }
    return window;
}

// Times the call that opens the screen plus the event passes that show and activate it. Counting,
// recording the shape and closing happen with the clock stopped.
void BM_OpenScreen(benchmark::State& state)
{
    for (auto _ : state) {
        Cli_fxm47500::CriaEntradaSaidaCaixa();
        settle();
        // The flag still being set after the events ran means that the first activation did not
        // happen, and the time would then cover less than it claims to.
        if (Cli_fxm47500::boPrimVez)
            state.SkipWithError("the first activation did not run");
        state.PauseTiming();
        // The form has to be read before closeAllForms() below.
        g_screenWidgets = static_cast<int>(Cli_fxm47500::frmEntradSai->findChildren<QWidget*>().size());
        g_screenShape = shapeOf(Cli_fxm47500::frmEntradSai);
        // Closed in every iteration, so that the next one opens a new screen and not one that is
        // already there.
        host::Application().closeAllForms();
        settle();
        state.ResumeTiming();
    }
    state.counters["widgets"] = g_screenWidgets;
}

// The floor: the same steps as opening the screen, in the same area and with the same event
// passes, but with the widgets made directly.
void BM_SameWidgetsByHand(benchmark::State& state)
{
    for (auto _ : state) {
        QWidget* window = buildByHand();
        // The subwindow becomes the parent of the window, so deleting it below also deletes
        // everything that buildByHand made.
        auto* sub = g_mdi->addSubWindow(window);
        sub->show();
        settle();
        state.PauseTiming();
        g_handWidgets = static_cast<int>(window->findChildren<QWidget*>().size());
        g_handShape = shapeOf(window);
        delete sub;
        settle();
        state.ResumeTiming();
    }
    state.counters["widgets"] = g_handWidgets;
}

// Where the time goes: the construction alone, and the frame alone.
void BM_ConstructScreen(benchmark::State& state)
{
    for (auto _ : state) {
        // Only the constructor is timed: the object is neither shown nor given any event passes,
        // and deleting it falls in the pause.
        auto* s = new Screen;
        state.PauseTiming();
        delete s;
        state.ResumeTiming();
    }
}

// Measures creation through the host application, without event passes inside the timed part;
// whatever was posted is handled by settle() during the pause.
void BM_CreateForm(benchmark::State& state)
{
    for (auto _ : state) {
        // A QPointer turns null when its object is destroyed, so it does not dangle after the
        // forms are closed.
        QPointer<Screen> f;
        host::Application().CreateForm(f);
        state.PauseTiming();
        host::Application().closeAllForms();
        settle();
        state.ResumeTiming();
    }
}

// Construction of the frame class by itself, timed the same way as the whole screen above, so the
// two figures can be set side by side.
void BM_ConstructFrame(benchmark::State& state)
{
    for (auto _ : state) {
        auto* s = new host::TfrmDadosGerRel;
        state.PauseTiming();
        delete s;
        state.ResumeTiming();
    }
}

// Prints the usual console table and also picks out the two times that main divides.
class Ratio : public benchmark::ConsoleReporter {
public:
    // A plain run, or the median of repetitions (--benchmark_repetitions).
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            // With repetitions, the single runs come first under the plain name and the median
            // after them, so the median is the value that stays.
            if (r.benchmark_name() == "BM_OpenScreen" || r.benchmark_name() == "BM_OpenScreen_median")
                g_open = r.GetAdjustedRealTime();
            if (r.benchmark_name() == "BM_SameWidgetsByHand" || r.benchmark_name() == "BM_SameWidgetsByHand_median")
                g_floor = r.GetAdjustedRealTime();
        }
        // Hands the runs on to the base class; without this call the normal results table would
        // not be printed.
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

// This benchmark and the next must keep the same unit, because the reporter takes their times in
// the registered unit and main divides one by the other.
BENCHMARK(BM_OpenScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SameWidgetsByHand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConstructScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConstructFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateForm)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Has to happen before QApplication is built, when Qt loads its platform plugin. A platform
    // chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The host context the application installs: operator, companies, branch and processing
    // date read from the demo database.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("demo.db"));
    host::demo::createDemoDatabaseFile(file);
    // Opened before the host context is created, since that reads its values from this database.
    host::dtmDBGeral().open(host::ConnectionSettings::parse(file));
    auto context = host::demo::DbHostContext::create(QStringLiteral("ADMIN"), {}, {});
    // Installed as a plain pointer while main keeps the ownership, so it has to be taken back
    // before context is destroyed.
    host::setHostContext(context.get());
    host::TfrmDadosGerRel::setReportDirectory(QStringLiteral(HOST_REPORTS_DIR));
    QMainWindow window;
    g_mdi = new QMdiArea;
    window.setCentralWidget(g_mdi);
    window.resize(1024, 768);
    // The main window is shown before any benchmark runs, so that subwindows opened in its area
    // become visible too.
    window.show();
    host::Application().setMdiArea(g_mdi);
    Cli_fxm47500::initialization();
    benchmark::Initialize(&argc, argv);
    Ratio reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Skipped when the floor was not measured, for example under a benchmark filter, which also
    // avoids a division by zero.
    if (g_floor > 0)
        std::printf("abrir a tela / os mesmos widgets feitos à mão = %.2f× (meta: até 2×); widgets: %d na tela, %d à mão\n",
                    g_open / g_floor, g_screenWidgets, g_handWidgets);
    // The ratio only means something if both sides build the same widgets. One that is a single
    // pixel off appears in both lists, once with each geometry.
    if (g_screenShape != g_handShape) {
        std::printf("a tela e os widgets feitos à mão diferem em classe ou geometria:\n");
        for (const QString& w : g_screenShape)
            if (!g_handShape.contains(w))
                std::printf("  só na tela: %s\n", qPrintable(w));
        for (const QString& w : g_handShape)
            if (!g_screenShape.contains(w))
                std::printf("  só à mão:   %s\n", qPrintable(w));
    }
    benchmark::Shutdown();
    // Taken down in reverse order: the host lets go of the area and the context first, then the
    // context is destroyed, and the database it was read from closes last.
    host::Application().setMdiArea(nullptr);
    host::setHostContext(nullptr);
    context.reset();
    host::dtmDBGeral().close();
    return 0;
}
