// A report run as a job: the worker reads and writes while the caller's thread stays free;
// cancel stops it in a query or in the writing, and nothing of the file is left.
#include "report_fixture.h"

#include "host/data/engine.h"
#include "host/report/run/report_job.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace host;
using namespace report_tests;

namespace {

// Rows without end in practice: millions, cheap to make, so the writing is what takes the time.
const QString kManyRows = QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 50000000) "
                                         "SELECT n AS CDEMPRESA FROM r");
// One row after a long time: the engine is busy inside a single statement.
const QString kLongQuery = QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
                                          "SELECT COUNT(*) AS CDEMPRESA FROM r");

class Jobs : public ReportFixture {
protected:
    ReportRequest request(const ReportDefinition& d, const ReportTarget& target)
    {
        return ReportRequest::prepare(d, QStringLiteral("teste"), rpdd, env, target);
    }
    // What is in the output folder, temporaries included.
    QStringList filesLeft() const { return QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot); }
};

TEST_F(Jobs, CancelStopsARunInItsQueryOrInItsWritingAndLeavesTheEarlierFile)
{
    struct Case {
        const char* what;
        QString sql;
        ExportFormat format;
        bool waitForRows; // cancel once rows are being written, else while the query runs
    };
    const Case cases[] = {
        {"in a long query", kLongQuery, ExportFormat::Csv, false},
        {"writing a CSV", kManyRows, ExportFormat::Csv, true},
        {"writing a PDF", kManyRows, ExportFormat::Pdf, true},
        {"writing an XLSX", kManyRows, ExportFormat::Xlsx, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = outFile(QStringLiteral("saida.") + exportExtension(c.format));
        writeFile(file, "o arquivo de antes");
        ReportJob job(request(oneQuery(c.sql), ReportTarget::toFile(c.format, file)));
        QSignalSpy ended(&job, &ReportJob::finished);
        job.start();
        ASSERT_TRUE(job.running());
        EXPECT_EQ(ReportJob::runningCount(), 1);
        if (c.waitForRows)
            ASSERT_TRUE(QTest::qWaitFor([&] { return job.rowsRead() > 1000; }, 20000)) << "no rows read";
        else
            QTest::qWait(100);
        job.cancel();
        ASSERT_TRUE(ended.wait(20000)) << "the run did not stop";
        EXPECT_EQ(job.state(), ReportJob::State::Cancelled) << job.failure().toStdString();
        EXPECT_EQ(ReportJob::runningCount(), 0);
        EXPECT_EQ(readAll(file), "o arquivo de antes");
        EXPECT_EQ(filesLeft(), QStringList{QFileInfo(file).fileName()});
        QFile::remove(file);
    }
}

TEST_F(Jobs, TheEventsAreRaisedOnTheCallersThreadBeforeTheWorkerStarts)
{
    std::vector<Qt::HANDLE> threads;
    rpdd.BeforeGetQueryParams = [&](TParams& p, bool&) {
        threads.push_back(QThread::currentThreadId());
        params::BindReportParams(filter, p);
    };
    // The screen's handler runs while the request is made; the job itself is given its result.
    ReportRequest prepared = request(loadReportDefinition(demoReport(kMain)),
                                     ReportTarget::toFile(ExportFormat::Csv, outFile(QStringLiteral("r.csv"))));
    const std::size_t raised = threads.size();
    EXPECT_GE(raised, 2u);
    ReportJob job(std::move(prepared));
    job.start();
    ASSERT_TRUE(job.wait(60000));
    EXPECT_EQ(threads.size(), raised) << "the worker raised the event";
    for (Qt::HANDLE t : threads)
        EXPECT_EQ(t, QThread::currentThreadId());
    EXPECT_EQ(job.state(), ReportJob::State::Succeeded) << job.failure().toStdString();
    EXPECT_TRUE(readAll(outFile(QStringLiteral("r.csv"))).contains("Total do período"));
}

// Every file output reads the rows once, the HTML page with its chart at the heading too: the
// chart's place there shows the drawing written after the rows, when the chart is whole.
TEST_F(Jobs, EveryOutputReadsTheRowsOnce)
{
    goldenFilter(kMain, filter);
    const ReportDefinition definition = loadReportDefinition(demoReport(kMain));
    ASSERT_TRUE(definition.layout.chart && definition.layout.chart->place == ReportChart::Place::Heading);
    qint64 rows = -1;
    for (const ExportFormat format : {ExportFormat::Csv, ExportFormat::Pdf, ExportFormat::Xlsx, ExportFormat::Html}) {
        const QString file = outFile(QStringLiteral("r.") + exportExtension(format));
        ReportJob job(ReportRequest::prepare(definition, demoReport(kMain), rpdd, env, ReportTarget::toFile(format, file)));
        job.runToEnd();
        EXPECT_EQ(job.state(), ReportJob::State::Succeeded) << job.failure().toStdString();
        if (rows < 0)
            rows = job.rowsRead();
        EXPECT_EQ(job.rowsRead(), rows) << exportExtension(format).toStdString();
    }
    EXPECT_GT(rows, 10);
    const QString page = QString::fromUtf8(readAll(outFile(QStringLiteral("r.html"))));
    const qsizetype shown = page.indexOf(QStringLiteral("<use href=\"#grafico\"")), table = page.indexOf(QStringLiteral("<table>")),
                    drawn = page.indexOf(QStringLiteral("<svg id=\"grafico\""));
    EXPECT_TRUE(shown > 0 && shown < table && table < drawn) << shown << " " << table << " " << drawn;
}

TEST_F(Jobs, AFailureIsTheEnginesWordsAndNoFile)
{
    const QString file = outFile(QStringLiteral("r.csv"));
    ReportJob job(request(oneQuery(QStringLiteral("SELECT X FROM TABELA_QUE_NAO_EXISTE")), ReportTarget::toFile(ExportFormat::Csv, file)));
    const QString message = failureOf([&] { job.runToEnd(); });
    EXPECT_TRUE(message.contains(QStringLiteral("TABELA_QUE_NAO_EXISTE"))) << message.toStdString();
    EXPECT_EQ(job.state(), ReportJob::State::Failed);
    EXPECT_TRUE(filesLeft().isEmpty()) << filesLeft().join(u' ').toStdString();
}

// A job that goes does not wait for its worker: the worker stops on its own, and finishAll,
// which the process calls before it tears anything down, joins it.
TEST_F(Jobs, AJobThatGoesWhileItRunsStopsItsWorkerWhichFinishAllJoins)
{
    struct Case {
        const char* what;
        QString sql;
        bool waitForRows;
    };
    const Case cases[] = {
        {"writing", kManyRows, true},
        {"in a query", kLongQuery, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = outFile(QStringLiteral("r.csv"));
        {
            ReportJob job(request(oneQuery(c.sql), ReportTarget::toFile(ExportFormat::Csv, file)));
            job.start();
            if (c.waitForRows) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return job.rowsRead() > 100; }, 20000));
            }
            EXPECT_EQ(ReportJob::workerCount(), 1);
        }
        EXPECT_TRUE(ReportJob::finishAll());
        EXPECT_EQ(ReportJob::workerCount(), 0);
        EXPECT_EQ(ReportJob::runningCount(), 0);
        EXPECT_TRUE(filesLeft().isEmpty()) << filesLeft().join(u' ').toStdString();
    }
}

// What a job is given is its own: the screen's designer dialog, the definition and the filter
// it was bound from may go before the worker reads.
TEST_F(Jobs, AJobNeedsNothingOfTheScreenOnceItsRequestIsMade)
{
    const QString file = outFile(QStringLiteral("r.csv"));
    std::unique_ptr<ReportJob> job;
    {
        auto dialog = std::make_unique<TReportDesignerDialog>();
        dialog->BeforeGetQueryParams = [this](TParams& p, bool&) { params::BindReportParams(filter, p); };
        goldenFilter(kMain, filter);
        ReportDefinition definition = loadReportDefinition(demoReport(kMain));
        job = std::make_unique<ReportJob>(
            ReportRequest::prepare(definition, demoReport(kMain), *dialog, env, ReportTarget::toFile(ExportFormat::Csv, file)));
        definition = ReportDefinition{};
        filter = params::FilterState{};
    }
    job->runToEnd();
    EXPECT_EQ(job->state(), ReportJob::State::Succeeded) << job->failure().toStdString();
    EXPECT_EQ(readAll(file), goldenCsv(kMain));
}

} // namespace
