// A report running behind the screen: the window stays usable, no second action starts, Cancel
// (or Esc) in the progress dialog stops it, and closing the screen stops it too.
#include "screen_fixture.h"

#include "host/forms/report_output.h"
#include "host/report/run/report_job.h"
#include "host/report/run/report_progress.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace screen_tests {

namespace {

// A report whose rows take a long while to write.
const char* const kSlowReport = R"({
  "version": 1, "code": "FXM475", "title": "Relatório demorado",
  "queries": [{"name": "dados", "sql": "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 50000000) SELECT n AS N FROM r"}],
  "layout": {"columns": [{"field": "N", "caption": "Número", "format": "number"}]}
})";

// The window's way of running, with a file in place of the dialogs that would ask for one.
class ToFile final : public host::ReportOutput {
public:
    explicit ToFile(QString file) : file_(std::move(file)) {}
    std::optional<host::ReportTarget> printTarget(host::TfrmDadosGerRel&, const host::ReportDefinition&) override
    {
        // Printing and previewing both give a PDF, saving gives CSV, and all of them write to the
        // same file. No dialog asks for a name.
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
    // The form's window is passed as the dialog's parent, so the dialog is not kept here and the
    // test can find it among the window's children.
    void started(host::TfrmDadosGerRel& form, host::ReportJob& job) override { new host::ReportProgressDialog(job, form.window()); }
    void succeeded(host::TfrmDadosGerRel&, host::ReportJob&) override { ++succeeded_; }
    // Counts the runs that reached their end; a cancelled run must leave it at zero.
    int succeeded_ = 0;

private:
    QString file_;
};

// Swaps in a report directory holding just the slow report and an output that writes to a private
// directory, so a run lasts long enough to be interrupted and its leftovers can be listed.
class RunningReport : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        ASSERT_TRUE(reports.isValid());
        QFile f(reports.filePath(QStringLiteral("FXM475_01_lento.json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kSlowReport);
        // Closed so that the whole definition is on disk before a screen reads the directory.
        f.close();
        host::TfrmDadosGerRel::setReportDirectory(reports.path());
        // The host takes ownership on the next line. This pointer is kept to read succeeded_ and
        // must not be used once TearDown has installed another output.
        output = new ToFile(outDir.filePath(QStringLiteral("saida.csv")));
        host::setReportOutput(std::unique_ptr<host::ReportOutput>(output));
    }
    void TearDown() override
    {
        // The base fixture is torn down first, while this output is still installed. The output
        // and the directory are global settings, so both are put back for later tests.
        ScreenFixture::TearDown();
        host::setReportOutput(host::batchReportOutput(QString()));
        host::TfrmDadosGerRel::setReportDirectory(QStringLiteral(HOST_REPORTS_DIR));
    }
    // Hidden files and subdirectories are included, so a partly written temporary file counts as a
    // leftover too.
    QStringList left() const { return QDir(outDir.path()).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot); }

    QTemporaryDir reports, outDir;
    ToFile* output = nullptr;
};

} // namespace

TEST_F(RunningReport, NoSecondActionStartsAndEscInTheProgressStopsIt)
{
    TfrmEntradSai& s = open();
    activate();
    s.sbtSalvarComo->click();
    host::ReportJob* job = s.runningJob();
    ASSERT_TRUE(job) << fake.messageTexts().join(QStringLiteral(" / ")).toStdString();
    EXPECT_TRUE(job->running());
    // The casts give the list one element type, which the loop over a braced list needs.
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(s.sbtPrint), static_cast<QAbstractButton*>(s.sbtPreview),
                               static_cast<QAbstractButton*>(s.sbtSalvarComo), static_cast<QAbstractButton*>(s.sbtReportEdit)})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    // The keys of the actions start nothing either, and the screen answers meanwhile.
    QTest::keyClick(s.cbbStatus, Qt::Key_P, Qt::ControlModifier);
    s.cbbStatus->setCurrentIndex(0);
    // One run, and still the same job: the key press neither added a run nor replaced the first.
    EXPECT_EQ(host::ReportJob::runningCount(), 1);
    EXPECT_EQ(s.runningJob(), job);

    // The dialog may be deleted once the job ends, and a QPointer then turns null instead of
    // dangling.
    QPointer<host::ReportProgressDialog> progress;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            progress = window->findChild<host::ReportProgressDialog*>();
            return progress && progress->isVisible();
        },
        10000))
        << "the progress did not show";
    // Connected before Escape is sent, so a signal that arrives during the key press is counted.
    // The count is tested first because wait() looks only for a further signal.
    QSignalSpy ended(job, &host::ReportJob::finished);
    QTest::keyClick(progress, Qt::Key_Escape);
    ASSERT_TRUE(ended.count() > 0 || ended.wait(20000)) << "the run did not stop";
    settle();
    EXPECT_FALSE(s.runningJob());
    EXPECT_TRUE(s.sbtPrint->isEnabled());
    EXPECT_TRUE(progress.isNull() || !progress->isVisible());
    EXPECT_TRUE(fake.messages.empty()) << fake.messageTexts().join(QStringLiteral(" / ")).toStdString();
    // A stopped run leaves nothing in the output directory, not even the part already written.
    EXPECT_TRUE(left().isEmpty()) << left().join(u' ').toStdString();
    EXPECT_EQ(output->succeeded_, 0);

    // And the next action runs.
    s.sbtPrint->click();
    ASSERT_TRUE(s.runningJob());
    s.runningJob()->cancel();
    // Waits for the cancelled run to end, so that it does not carry on into TearDown.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !s.runningJob(); }, 20000));
}

TEST_F(RunningReport, ClosingTheScreenStopsItsRun)
{
    TfrmEntradSai& s = open();
    activate();
    s.sbtSalvarComo->click();
    ASSERT_TRUE(s.runningJob());
    // More than 100 of the 50,000,000 rows have been read, so the run is under way when the screen
    // closes. runningJob() is asked again each time because it can become null.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.runningJob() && s.runningJob()->rowsRead() > 100; }, 20000));
    host::Application().closeAllForms();
    settle();
    // The global count is used because the screen, and s with it, may be gone by now.
    EXPECT_TRUE(QTest::qWaitFor([] { return host::ReportJob::runningCount() == 0; }, 20000));
    EXPECT_TRUE(left().isEmpty()) << left().join(u' ').toStdString();
    EXPECT_TRUE(fake.messages.empty()) << fake.messageTexts().join(QStringLiteral(" / ")).toStdString();
}

} // namespace screen_tests
