// The host's main window and its menus, with the screen's module loaded as the host loads it.
#include "host/app/host_app.h"
#include "tests/support/fake_host.h"
#include "tests/support/unexpected_failures.h"

#include "host/app/demo/demo_database.h"
#include "host/data/database.h"
#include "host/forms/application.h"
#include "host/forms/report_form.h"
#include "host/forms/report_output.h"
#include "host/report/run/report_job.h"
#include "host/widgets/button_flat.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs the events now pending in this thread, so that what show, trigger, openScreen or close has
// posted takes effect before a test looks at the result.
void settle()
{
    // Handling one event can post another, hence several passes. This doesn't wait for work on
    // other threads; the close test uses qWaitFor for that.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

QStringList openScreens(const hostapp::MainWindow& window)
{
    QStringList names;
    // A hidden subwindow, or one without a widget, doesn't count as an open screen, so a failed
    // opening that leaves an empty frame still gives an empty list.
    for (QMdiSubWindow* w : window.mdiArea()->subWindowList())
        if (w->isVisible() && w->widget())
            names << w->widget()->objectName();
    return names;
}

// A menu action whose screen fails to open says so once; the window stays usable and the next
// try opens the screen.
TEST(HostWindowMenus, AFailureWhileAScreenOpensIsShownOnceAndTheNextTryOpensIt)
{
    host::TfrmDadosGerRel::setReportDirectory(QStringLiteral(HOST_REPORTS_DIR));
    for (const auto& c : testing_support::unexpectedFailures()) {
        SCOPED_TRACE(c.what);
        testing_support::FakeHost fake;
        // A copy that can be emptied: the hook below captures it by reference, so clearing it
        // later turns the failure off without replacing the hook.
        std::function<void()> fail = c.raise;
        fake.onEnter = [&](const QString& service) {
            if (service == u"ListaEmpresaOper" && fail)
                fail();
        };
        hostapp::Options options;
        options.modulesDir = QStringLiteral(HOST_MODULES_DIR);
        // Declared after fake and fail, so it is destroyed before them, and the hook's reference
        // stays valid for the window's whole life.
        hostapp::MainWindow window(options);
        window.show();
        settle();
        auto* open = window.findChild<QAction*>(QStringLiteral("actFXM47500"));
        ASSERT_TRUE(open && open->isEnabled());

        open->trigger();
        settle();
        // Comparing whole lists checks the count as well as the text: a message shown twice fails
        // here.
        EXPECT_EQ(fake.messageTexts(), QStringList{c.shown});
        EXPECT_TRUE(openScreens(window).isEmpty());

        // An empty std::function tests false, so the hook lets the same service call through on
        // the second try.
        fail = nullptr;
        open->trigger();
        settle();
        EXPECT_EQ(openScreens(window), QStringList{QStringLiteral("frmEntradSai")});
        // The list still holds the first try's message, so equality means that the second try
        // added none.
        EXPECT_EQ(fake.messageTexts(), QStringList{c.shown});
        window.close();
        settle();
    }
}

// A report that reads for a long while, and the window's way of running it, with a file in place
// of the dialogs that would ask for one.
const char* const kSlowReport = R"({
  "version": 1, "code": "FXM475", "title": "Relatório demorado",
  "queries": [{"name": "dados", "sql": "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 50000000) SELECT n AS N FROM r"}],
  "layout": {"columns": [{"field": "N", "caption": "Número", "format": "number"}]}
})";

// Answers each request for a target with the path given at construction: PDF for print and
// preview, CSV for save. The notifications do nothing.
class ToFile final : public host::ReportOutput {
public:
    explicit ToFile(QString file) : file_(std::move(file)) {}
    std::optional<host::ReportTarget> printTarget(host::TfrmDadosGerRel&, const host::ReportDefinition&) override
    {
        return host::ReportTarget::toFile(host::ExportFormat::Pdf, file_);
    }
    std::optional<host::ReportTarget> previewTarget(host::TfrmDadosGerRel& f, const host::ReportDefinition& d) override
    {
        return printTarget(f, d);
    }
    std::optional<host::ReportTarget> saveTarget(host::TfrmDadosGerRel&, const host::ReportDefinition&) override
    {
        return host::ReportTarget::toFile(host::ExportFormat::Csv, file_);
    }
    void requireDesigner() override {}
    void started(host::TfrmDadosGerRel&, host::ReportJob&) override {}
    void succeeded(host::TfrmDadosGerRel&, host::ReportJob&) override {}

private:
    QString file_;
};

// The window's close ends what runs behind it before anything goes: the run is cancelled and its
// worker joined before the screens' module is unloaded, and the file is not left half made.
TEST(HostWindowClose, ClosingTheWindowJoinsTheRunsWorkerBeforeTheModuleGoes)
{
    // Declared first and so removed last, after the window is gone and the database in it has been
    // closed.
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("demo.db"));
    host::demo::createDemoDatabaseFile(database);
    host::dtmDBGeral().open(host::ConnectionSettings::parse(database));
    QDir(dir.path()).mkpath(QStringLiteral("reports"));
    QDir(dir.path()).mkpath(QStringLiteral("out"));
    QFile report(dir.filePath(QStringLiteral("reports/FXM475_01_lento.json")));
    ASSERT_TRUE(report.open(QIODevice::WriteOnly));
    report.write(kSlowReport);
    report.close();
    host::TfrmDadosGerRel::setReportDirectory(dir.filePath(QStringLiteral("reports")));
    host::setReportOutput(std::make_unique<ToFile>(dir.filePath(QStringLiteral("out/saida.csv"))));
    testing_support::FakeHost fake;
    {
        // The inner block ends the window's life before the output folder and the messages are
        // checked.
        hostapp::Options options;
        options.modulesDir = QStringLiteral(HOST_MODULES_DIR);
        hostapp::MainWindow window(options);
        window.show();
        settle();
        window.openScreen(QStringLiteral("FXM47500"));
        settle();
        ASSERT_FALSE(host::Application().forms().isEmpty()) << fake.messageTexts().join(u'|').toStdString();
        host::TfrmDadosGerRel* screen = host::Application().forms().constLast();
        screen->sbtSalvarComo->click();
        ASSERT_TRUE(screen->runningJob()) << fake.messageTexts().join(u'|').toStdString();
        // The pointer turns null if the job is deleted, so the wait below never reads a dead
        // object.
        const QPointer<host::ReportJob> job = screen->runningJob();
        // The query counts to 50000000, so just over 100 rows read means the run is under way and
        // far from its end.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !job || job->rowsRead() > 100; }, 20000));
        ASSERT_EQ(host::ReportJob::workerCount(), 1);
        window.close();
        // No settle() comes between the close and this check: close() itself must have joined the
        // worker by the time it returns.
        EXPECT_EQ(host::ReportJob::workerCount(), 0) << "a worker outlived the window's close";
        EXPECT_EQ(host::ReportJob::runningCount(), 0);
    }
    // Hidden entries count too, so a leftover temporary with a dotted name would fail this.
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("out"))).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_TRUE(fake.messages.empty()) << fake.messageTexts().join(u'|').toStdString();
    // The output, report folder and database are shared by the whole process, so they are reset
    // before the temporary folder they point into disappears.
    host::setReportOutput(host::batchReportOutput(QString()));
    host::TfrmDadosGerRel::setReportDirectory(QStringLiteral(HOST_REPORTS_DIR));
    host::dtmDBGeral().close();
}

} // namespace
