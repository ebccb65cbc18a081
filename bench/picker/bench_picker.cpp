// The branch lookup on 100,000 branches, from the query to the first paint of the picker's rows:
// the screen's own query (its text, parameter and fields) opened through TADOIBQuery and shown
// in the list picker, against the floor of the same SQL run through SQLite's C API into a plain
// model shown in a QTableView. Also the model alone and narrowing the list as one types.
#include "Cli_fxm47500/screen_definition.h"

#include "host/app/demo/demo_database.h"
#include "host/data/database.h"
#include "host/data/query.h"
#include "host/widgets/list_picker.h"

#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sqlite3.h>
#include <sys/resource.h>
#include <vector>

namespace {

// Times the branch lookup up to the first painted rows in two ways, plus some of its parts alone.
// main calls buildWorld once, after QApplication exists; it fills the database and leaves the host
// connection open with a configured query in g_world. The picker benchmarks reopen that shared
// query through openLookupQuery, while the floor opens the same file itself through SQLite's C
// API. Both paint tests stop their clock after waitForFirstPaint, and Ratio hands their times to
// main for the closing line.
constexpr int kCompanies = 100;
constexpr int kBranches = 100000;

// Finds the definition by the form member it belongs to, so the benchmark follows the screen's own
// text, parameters and fields. Aborts if the screen no longer defines that query, since nothing
// could be measured. The host query and the C API floor both take their SQL from here.
const fxm47500::QueryDef& branchLookup()
{
    for (const fxm47500::QueryDef& q : fxm47500::queryDefinitions())
        if (q.query.member == &Cli_fxm47500::TfrmEntradSai::qryFilial)
            return q;
    std::abort();
}

// What the benchmarks share. source is declared after query, so it is destroyed first and does not
// outlive the dataset it points to. The directory, declared first, goes last.
struct World {
    QTemporaryDir dir;
    QString file;
    QString companies; // "_00_01_…_": every company, as the lookup binds them for "Todas"
    host::TADOIBQuery query;
    host::TDataSource source;
};
// Null until buildWorld runs; the benchmarks use it without checking. It is allocated at run time
// so that its Qt members are created after QApplication and can be deleted before main returns.
World* g_world = nullptr;
// Milliseconds, written by Ratio and read by main. 0 means that benchmark gave no time.
double g_picker = 0, g_floor = 0;

// Peak resident set of the process (getrusage).
double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

void buildWorld()
{
    g_world = new World;
    g_world->file = g_world->dir.filePath(QStringLiteral("bench.db"));
    host::ConnectionSettings settings = host::ConnectionSettings::parse(g_world->file);
    settings.createIfMissing = true;
    // This connection stays open through all the benchmarks and is closed at the end of main.
    host::dtmDBGeral().open(settings);
    QSqlDatabase db = host::dtmDBGeral().database();
    host::demo::createVolumeDatabase(db, kCompanies, kBranches, 0, 4750);
    g_world->companies = QStringLiteral("_");
    for (int c = 0; c < kCompanies; ++c)
        g_world->companies += host::demo::volumeCode(c) + QLatin1Char('_');

    // As the screen builds its lookup query.
    const fxm47500::QueryDef& def = branchLookup();
    host::TADOIBQuery& query = g_world->query;
    // The default text is the one the floor also runs, so both sides execute the same SQL on this
    // SQLite file.
    query.SQL = def.sql;
    query.SQL_ORACLE = def.oracle;
    query.SQL_MSSQL = def.mssql;
    query.SQL_IB = def.ib;
    query.ADOLockType = host::ltReadOnly;
    query.ADOCursorLocation = host::clUseClient;
    query.ADOCursorType = host::ctKeyset;
    query.ADOCacheSize = 1;
    for (const QString& p : def.params)
        query.Params().CreateParam(host::TFieldType::ftString, p);
    for (const fxm47500::FieldDef& f : def.fields) {
        auto* field = new host::TADOIBStringField(&query);
        field->FieldName = QString::fromLatin1(f.column);
        // The definition may carry no label, in which case the pointer is null and the field gets
        // an empty one.
        field->DisplayLabel = f.displayLabel ? QString::fromUtf8(f.displayLabel) : QString();
        field->Size = f.width;
        field->Required = f.required;
        field->Visible = f.visible;
        field->setDataSet(&query);
    }
    // The picker is given this source, not the query, so the link must exist before a dialog is
    // built.
    g_world->source.DataSet = &query;
}

// What the lookup does before the picker opens.
void openLookupQuery()
{
    host::TADOIBQuery& query = g_world->query;
    // Closing first makes each call run the lookup again with a newly bound value. Releasing the
    // previous rows is therefore part of what the callers time.
    query.Close();
    query.ParamByName(u"P_CDEMPRESA").AsString(g_world->companies);
    query.Open();
}

// Notes that a paint event reached the watched widget. It returns false so that the event still
// goes on to the widget and the painting really happens.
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

// Shows the view's window and spins until its rows are painted; false when they never are.
bool waitForFirstPaint(QWidget* window, QAbstractItemView* view)
{
    FirstPaint probe;
    // Item views draw their rows in the viewport, a child widget, so watching the view itself
    // would not show when the rows are painted.
    view->viewport()->installEventFilter(&probe);
    window->show();
    // The filter sees the event before it is handled, but the flag is tested only after
    // processEvents returns, when the painting is done. The cap of 100000 rounds turns a window
    // that is never painted into a false result instead of an endless loop.
    for (int spins = 0; !probe.painted && spins < 100000; ++spins)
        QCoreApplication::processEvents();
    view->viewport()->removeEventFilter(&probe);
    return probe.painted;
}

// The floor's model: the rows as the C API gave them, turned into text once.
class PlainRows : public QAbstractTableModel {
public:
    // Filled before the model is given to a view, so no insert signals are sent. Changing it while
    // a view is attached would need them.
    std::vector<std::array<QString, 2>> rows;
    int rowCount(const QModelIndex& = {}) const override { return int(rows.size()); }
    int columnCount(const QModelIndex& = {}) const override { return 2; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        return rows[std::size_t(index.row())][std::size_t(index.column())];
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return section == 0 ? QStringLiteral("Código") : QStringLiteral("Nome");
    }
};

// The same SQL with the same value through sqlite3_prepare / bind / step.
bool fillFromCApi(sqlite3* db, PlainRows& model)
{
    const QByteArray sql = branchLookup().sql.join(u'\n').toUtf8();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
        return false;
    const QByteArray companies = g_world->companies.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy of the value, so the binding does not depend
    // on the byte array's lifetime.
    sqlite3_bind_text(stmt, sqlite3_bind_parameter_index(stmt, ":P_CDEMPRESA"), companies.constData(), int(companies.size()),
                      SQLITE_TRANSIENT);
    // The loop ends on any result other than a row, whether the end of the data or an error.
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::array<QString, 2> row;
        for (int c = 0; c < 2; ++c)
            row[std::size_t(c)] = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                                    sqlite3_column_bytes(stmt, c));
        model.rows.push_back(std::move(row));
    }
    // Finalize returns the error of a failed last step, so a read that broke off halfway gives
    // false and not a short list taken for success.
    return sqlite3_finalize(stmt) == SQLITE_OK;
}

void BM_LookupToFirstPaint(benchmark::State& state)
{
    for (auto _ : state) {
        // The clock starts before the query is reopened and stops after the paint. Building the
        // dialog is included.
        const auto t0 = std::chrono::steady_clock::now();
        openLookupQuery();
        auto dialog = std::make_unique<host::ListPickerDialog>(&g_world->source, QStringLiteral("CDFILIAL"),
                                                               QStringLiteral("Filial"), QString());
        if (!waitForFirstPaint(dialog.get(), dialog->view())) {
            state.SkipWithError("the picker's rows were never painted");
            break;
        }
        // With UseManualTime only this value counts, so the row check and the destruction of the
        // dialog below stay out of the figure.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (dialog->model()->totalRowCount() != kBranches)
            state.SkipWithError("the picker does not offer every branch");
    }
    state.counters["rows"] = kBranches;
    // The peak belongs to the whole process and never falls. It includes creating the database and
    // whatever benchmarks ran earlier, so run one benchmark by filter to compare figures.
    state.counters["peak_rss_MB"] = peakRssMb();
}

void BM_CApiTableViewFloor(benchmark::State& state)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(g_world->file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        state.SkipWithError("the database did not open");
        return;
    }
    // The database is opened once outside the loop; preparing the statement, reading the rows and
    // building the view are timed in each iteration.
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        PlainRows model;
        if (!fillFromCApi(db, model)) {
            state.SkipWithError(sqlite3_errmsg(db));
            break;
        }
        // Declared after the model, so the view is destroyed before the model it shows.
        QTableView view;
        view.setModel(&model);
        view.resize(520, 400);
        // The table is its own top-level window, hence the same object for both arguments.
        if (!waitForFirstPaint(&view, &view)) {
            state.SkipWithError("the rows were never painted");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (model.rows.size() != std::size_t(kBranches))
            state.SkipWithError("the query did not return every branch");
    }
    sqlite3_close(db);
}

// Where the time goes: the query opened alone, and the picker's model on the open query.
void BM_QueryOpen(benchmark::State& state)
{
    for (auto _ : state)
        openLookupQuery();
}

void BM_ModelLoad(benchmark::State& state)
{
    // Opened once and untimed: the loop measures only building a model over rows that are already
    // there, and destroying it.
    openLookupQuery();
    for (auto _ : state) {
        host::ListPickerModel model(&g_world->query, QStringLiteral("CDFILIAL"));
        benchmark::DoNotOptimize(model.rowCount());
    }
}

void BM_FilterAsOneTypes(benchmark::State& state)
{
    openLookupQuery();
    // One dialog serves all iterations and is never shown, so no painting enters this figure.
    host::ListPickerDialog dialog(&g_world->source, QStringLiteral("CDFILIAL"), QStringLiteral("Filial"), QString());
    for (auto _ : state) {
        // "ribeirao 9": each key narrows the list, then the box is cleared again.
        for (const char* typed : {"r", "ri", "rib", "ribe", "ribei", "ribeir", "ribeira", "ribeirao", "ribeirao 9"})
            dialog.filterEdit()->setText(QString::fromUtf8(typed));
        // Read while the last text is still in the box; after the clear it would no longer be the
        // narrowed count. One iteration is nine texts and one clear.
        benchmark::DoNotOptimize(dialog.shownRowCount());
        dialog.filterEdit()->clear();
    }
    state.counters["peak_rss_MB"] = peakRssMb();
}

class Ratio : public benchmark::ConsoleReporter {
public:
    // A plain run, or the median of repetitions (--benchmark_repetitions).
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            // The /manual_time suffix comes from UseManualTime in the registration, so the two
            // must change together. The exact comparison leaves out the mean and the deviation.
            // With repetitions each run overwrites the last, and the median, reported after them,
            // is what remains.
            if (r.benchmark_name() == "BM_LookupToFirstPaint/manual_time" || r.benchmark_name() == "BM_LookupToFirstPaint/manual_time_median")
                g_picker = r.GetAdjustedRealTime();
            if (r.benchmark_name() == "BM_CApiTableViewFloor/manual_time" || r.benchmark_name() == "BM_CApiTableViewFloor/manual_time_median")
                g_floor = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

BENCHMARK(BM_LookupToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CApiTableViewFloor)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterAsOneTypes)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Must be set before QApplication is created, which is when Qt chooses its platform. A value
    // already in the environment wins, so the benchmark can also be run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    buildWorld();
    Ratio reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Printed only when both paint benchmarks ran, which also rules out dividing by zero.
    if (g_floor > 0 && g_picker > 0)
        std::printf("consulta da filial até a primeira pintura: seletor %.1f ms, QTableView sobre a API C do SQLite %.1f ms, "
                    "razão %.2f× (%d filiais)\n",
                    g_picker, g_floor, g_picker / g_floor, kBranches);
    benchmark::Shutdown();
    // The query uses the host connection, so it is destroyed before that connection is closed.
    delete g_world;
    host::dtmDBGeral().close();
    return 0;
}
