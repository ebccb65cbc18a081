// Printing as the operator and a script print: through the spooler, on its printer's pages, as
// text, with the pages and copies asked for, and a job the spooler refuses said as such. The
// printed files are read back with poppler's tools.
#include "tests/report/report_fixture.h"
#include "tests/support/print_server.h"

#include "tests/app/hostapp_batch.h"

#include "host/report/run/report_job.h"
#include "host/report/windows/report_preview.h"
#include "host/report/run/printer_paper.h"

#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryFile>
#include <QTest>

namespace {

// Owned by the Spooler environment: null until its SetUp has run and again after its TearDown.
testing_support::PrintServer* g_server = nullptr;
// Empty means that the spooler runs and has its printer. Otherwise it holds the reason, which
// SPOOLER_REQUIRED reports.
QString g_unavailable;

const QString kPrinter = QStringLiteral("Escritorio");

// Google Test sets an environment up once before the program's tests and tears it down after them,
// so all tests share one spooler and one printer queue.
class Spooler : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_server = new testing_support::PrintServer;
        g_unavailable = g_server->start();
        // The printer is added only when the server has started, so the first reason for a failure
        // is the one kept. Nothing fails here; each test decides through the macro.
        if (g_unavailable.isEmpty())
            g_unavailable = g_server->addPrinter(kPrinter, true);
    }
    void TearDown() override
    {
        delete g_server;
        g_server = nullptr;
    }
};
// These initialisers register the environments before main runs. Google Test owns the objects and
// sets them up in this order, spooler first, and tears them down in reverse.
const auto* const g_spooler = ::testing::AddGlobalTestEnvironment(new Spooler);
const auto* const g_database = ::testing::AddGlobalTestEnvironment(new report_tests::DemoDatabase);

// This must be a macro used in the test body itself, because FAIL and GTEST_SKIP return from the
// function they stand in. Without a spooler the test fails on CI and is skipped elsewhere.
#define SPOOLER_REQUIRED()                                                                  \
    do {                                                                                    \
        if (!g_unavailable.isEmpty()) {                                                     \
            if (qEnvironmentVariable("CI") == QLatin1String("true"))                        \
                FAIL() << g_unavailable.toStdString();                                      \
            GTEST_SKIP() << g_unavailable.toStdString();                                    \
        }                                                                                   \
    } while (0)

// Gives the tool's standard output. A tool that is not installed yields an empty text and no
// error, which printed() turns into zero pages, so a page count check fails in that case.
QString poppler(const char* tool, const QStringList& args)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable(QString::fromLatin1(tool)), args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// What the printer wrote: its pages' texts, and whether any page is a picture.
struct Printed {
    QStringList pages;
    bool images = false;
    bool embeddedFonts = false;
};

Printed printed(const QString& file)
{
    Printed p;
    // pdftotext ends each page with a form feed, so four pages split into five parts; the empty
    // last part is dropped below.
    p.pages = poppler("pdftotext", {QStringLiteral("-layout"), file, QStringLiteral("-")}).split(u'\f');
    if (!p.pages.isEmpty() && p.pages.last().trimmed().isEmpty())
        p.pages.removeLast();
    // pdfimages -list: two heading lines, then one line per image.
    p.images = poppler("pdfimages", {QStringLiteral("-list"), file}).trimmed().split(u'\n').size() > 2;
    p.embeddedFonts = poppler("pdffonts", {file}).contains(QStringLiteral(" yes "));
    return p;
}

// Gives the page's footer text, such as "Página 2 de 120", or an empty text when the page has
// none.
QString pageNumberOf(const QString& page)
{
    return QRegularExpression(QStringLiteral("Página \\d+ de \\d+")).match(page).captured(0);
}

// ---------------------------------------------------------------- the batch, as a script prints

class BatchPrinting : public hostapp_tests::HostAppBatch {
protected:
    // The main report over a year: some hundred pages.
    QStringList yearSteps() const
    {
        // The period and the flow kind are set before the click, which starts the printing.
        return {QStringLiteral("--set"), QStringLiteral("depDataIni=01/01/2026"), QStringLiteral("--set"),
                QStringLiteral("depDataFin=31/12/2026"), QStringLiteral("--set"), QStringLiteral("chbReal=on"),
                QStringLiteral("--click"), QStringLiteral("sbtPrint")};
    }
};

TEST_F(BatchPrinting, PrintsTheAskedPagesAndCopiesAsTextOnTheSpoolersPrinter)
{
    SPOOLER_REQUIRED();
    // With the old output gone, a file found after the run can only come from this run.
    QFile::remove(g_server->outputOf(kPrinter));
    const hostapp_tests::Outcome o =
        run(batch(yearSteps(), {QStringLiteral("--printer"), kPrinter, QStringLiteral("--pages"), QStringLiteral("2-3"),
                                QStringLiteral("--copies"), QStringLiteral("2")}));
    ASSERT_EQ(o.status, 0) << o.err.toStdString();
    // The batch ends once the spooler has the job, but the spooler writes the file on its own
    // time, so the test waits before reading it.
    ASSERT_TRUE(g_server->waitUntilIdle()) << g_server->errorLog().toStdString();
    const Printed p = printed(g_server->outputOf(kPrinter));
    // Two pages in two copies make four. This has to stop the test, as the pages are indexed
    // below.
    ASSERT_EQ(p.pages.size(), 4) << g_server->errorLog().toStdString();
    // Field 3 of "Página 2 de 120", counted from 0 and split at spaces, is "120". It must exceed
    // 3, which shows that the footer counts the whole report and not just the pages printed.
    const QString total = pageNumberOf(p.pages[0]).section(u' ', 3);
    ASSERT_GT(total.toInt(), 3);
    const QStringList expected = {QStringLiteral("Página 2 de ") + total, QStringLiteral("Página 3 de ") + total};
    // The order wanted is 2, 3, 2, 3: whole copies one after the other. Printing 2, 2, 3, 3 would
    // fail.
    EXPECT_EQ(QStringList({pageNumberOf(p.pages[0]), pageNumberOf(p.pages[1]), pageNumberOf(p.pages[2]),
                           pageNumberOf(p.pages[3])}),
              expected + expected);
    EXPECT_TRUE(p.pages[0].contains(QStringLiteral("Entradas e Saídas do Caixa")));
    EXPECT_FALSE(p.images) << "pages printed as pictures";
    EXPECT_TRUE(p.embeddedFonts);
}

TEST_F(BatchPrinting, AJobTheSpoolerRefusesIsAnErrorAndAFaultyRequestRunsNothing)
{
    SPOOLER_REQUIRED();
    ASSERT_EQ(g_server->setAccepting(kPrinter, false), QString());
    QFile::remove(g_server->outputOf(kPrinter));
    const hostapp_tests::Outcome refused = run(batch(yearSteps(), {QStringLiteral("--printer"), kPrinter}));
    // The queue is opened again before the outcome is checked, because the cases below and the
    // other tests share this printer.
    ASSERT_EQ(g_server->setAccepting(kPrinter, true), QString());
    EXPECT_EQ(refused.status, 1) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("não aceitou o relatório"))) << refused.err.toStdString();
    EXPECT_FALSE(QFile::exists(g_server->outputOf(kPrinter)));

    struct Case {
        QStringList options;
        int status;
        const char* says;
    };
    // Status 2 is for a request that is wrong in itself: pages without a printer, a range that
    // runs backwards, zero copies. Status 1 is for what shows only against the real printer or
    // report: a printer that is not installed, or a page 900 that the report does not reach.
    const Case cases[] = {
        {{QStringLiteral("--pages"), QStringLiteral("2-3")}, 2, "informe --printer"},
        {{QStringLiteral("--printer"), kPrinter, QStringLiteral("--pages"), QStringLiteral("3-1")}, 2, "intervalo de páginas"},
        {{QStringLiteral("--printer"), kPrinter, QStringLiteral("--copies"), QStringLiteral("0")}, 2, "número de cópias"},
        {{QStringLiteral("--printer"), QStringLiteral("Inexistente")}, 1, "não está instalada"},
        {{QStringLiteral("--printer"), kPrinter, QStringLiteral("--pages"), QStringLiteral("900")}, 1, "não há a página 900"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(u' ').toStdString());
        // The steps include the click on print, so a faulty request that got through would leave a
        // printed file behind.
        const hostapp_tests::Outcome o = run(batch(yearSteps(), c.options));
        EXPECT_EQ(o.status, c.status) << o.err.toStdString();
        EXPECT_TRUE(o.err.contains(QString::fromUtf8(c.says))) << o.err.toStdString();
    }
    // Waiting first matters: a job still in the queue would write its file only after the check.
    // The file was removed before the refused run and no valid job has run since.
    EXPECT_TRUE(g_server->waitUntilIdle());
    EXPECT_FALSE(QFile::exists(g_server->outputOf(kPrinter))) << "a refused or faulty request printed";
}

// ---------------------------------------------------------------- the preview, as the operator prints

class PreviewPrinting : public report_tests::ReportFixture {
protected:
    // The preview of the main report over a month, laid out for the preferred printer.
    host::ReportPreviewWindow* preview()
    {
        filter.dataFin = host::fromQDate(QDate(2026, 4, 30));
        filter.empenho = filter.previsto = filter.real = true;
        const host::ReportDefinition d = host::loadReportDefinition(report_tests::demoReport(report_tests::kMain));
        // The paper is kept in the fixture so that the tests can look at it. Its layout goes into
        // the request below, which makes the pages break as they will on the printer.
        paper = host::printerPaper(d.layout.landscape);
        host::ReportJob job(host::ReportRequest::prepare(d, QStringLiteral("teste"), rpdd, env, host::ReportTarget::toPreview(paper.layout)));
        // Runs the job to its end at once, so the file taken from it next is complete.
        job.runToEnd();
        // This object is used for its clean-up: it takes on the path of the file the job wrote,
        // and auto-remove deletes that file when the object is destroyed.
        auto* pdf = new QTemporaryFile;
        pdf->setFileName(job.takePreviewFile());
        pdf->setAutoRemove(true);
        auto* w = new host::ReportPreviewWindow(pdf, d.title, QStringLiteral("caixa.pdf"));
        // Hands the window a rerun of the job and the paper it was laid out for, so that it can
        // print later. The caller owns the returned window.
        w->setReprint(job.rerun(), paper);
        return w;
    }
    std::shared_ptr<QPrinter> printer() const
    {
        auto p = std::make_shared<QPrinter>(QPrinterInfo::printerInfo(kPrinter), QPrinter::HighResolution);
        p->setPageOrientation(QPageLayout::Landscape);
        return p;
    }
    static bool ended(host::ReportJob* job)
    {
        // A job may be deleted while the wait goes on. The QPointer then turns null, which counts
        // as ended, and must be tested before the job is asked anything. The wait keeps the event
        // loop running and gives false after 60 seconds.
        const QPointer<host::ReportJob> watched(job);
        return QTest::qWaitFor([&] { return watched.isNull() || !watched->running(); }, 60000);
    }
    host::PrinterPaper paper;
};

TEST_F(PreviewPrinting, PrintsThePagesItShowsAsTextOnThePrinterItWasLaidOutFor)
{
    SPOOLER_REQUIRED();
    // With no stored choice, the spooler's printer has to come out as the preferred one. This must
    // precede preview(), which asks for the printer's paper.
    QSettings().remove(QStringLiteral("print/printer"));
    ASSERT_EQ(host::preferredPrinter(), kPrinter);
    std::unique_ptr<host::ReportPreviewWindow> w(preview());
    ASSERT_TRUE(paper.layout) << paper.note().toStdString();
    EXPECT_TRUE(paper.note().contains(kPrinter)) << paper.note().toStdString();
    ASSERT_GT(w->pageCount(), 3);
    // The printer's margins are not the PDF's 10 mm: on A4 the same report takes other pages.
    const QString a4 = outFile(QStringLiteral("a4.pdf"));
    // Exported after preview(), which has set the fixture's filter, so both layouts hold the same
    // entries.
    host::exportReport(entry(report_tests::kMain), rpdd, env, host::ExportFormat::Pdf, a4);
    // Were the two counts equal, the page count check on the printed file could not tell which
    // paper it was laid out for.
    EXPECT_NE(printed(a4).pages.size(), w->pageCount());

    QFile::remove(g_server->outputOf(kPrinter));
    host::ReportJob* job = w->printTo(printer());
    ASSERT_TRUE(job);
    ASSERT_TRUE(ended(job));
    // The job's end and the status bar's message need not come together, so the message gets its
    // own wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->statusBar()->currentMessage().contains(QStringLiteral("enviado")); }, 5000))
        << w->statusBar()->currentMessage().toStdString();
    // This remark would say that the printed pages are not the ones shown, which must not happen
    // when printing on the printer the preview was laid out for.
    EXPECT_FALSE(w->statusBar()->currentMessage().contains(QStringLiteral("não são as desta")));
    ASSERT_TRUE(g_server->waitUntilIdle());
    const Printed p = printed(g_server->outputOf(kPrinter));
    EXPECT_EQ(p.pages.size(), w->pageCount()) << g_server->errorLog().toStdString();
    EXPECT_FALSE(p.images) << "pages printed as pictures";
    ASSERT_FALSE(p.pages.isEmpty());
    // Both %1 are replaced by the one argument, so a preview of 7 pages expects "Página 7 de 7" on
    // the last sheet.
    EXPECT_EQ(pageNumberOf(p.pages.last()), QStringLiteral("Página %1 de %1").arg(w->pageCount()));
}

TEST_F(PreviewPrinting, ACancelledPrintSendsNothing)
{
    SPOOLER_REQUIRED();
    std::unique_ptr<host::ReportPreviewWindow> w(preview());
    QFile::remove(g_server->outputOf(kPrinter));
    host::ReportJob* job = w->printTo(printer());
    ASSERT_TRUE(job);
    // Cancelled right after the start, before this test has given the event loop another turn.
    job->cancel();
    const QPointer<host::ReportJob> watched(job);
    ASSERT_TRUE(ended(job));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->statusBar()->currentMessage().contains(QStringLiteral("cancelada")); }, 5000))
        << w->statusBar()->currentMessage().toStdString();
    // A job sent in spite of the cancel would have written its file by the time the queue is idle,
    // so finding no file then proves that nothing was sent.
    ASSERT_TRUE(g_server->waitUntilIdle());
    EXPECT_FALSE(QFile::exists(g_server->outputOf(kPrinter)));
}

} // namespace
