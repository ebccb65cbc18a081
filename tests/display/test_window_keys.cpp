// What the operator meets at the window's keyboard: the focus shown at open, the date editor
// naming its keys, and Esc cancelling a running report from whichever window has the keyboard.
#include "tests/display/display_fixture.h"

#include "host/report/windows/report_actions.h"
#include "host/report/definition/report_definition.h"
#include "host/report/run/report_job.h"
#include "host/report/windows/report_preview.h"
#include "host/report/run/report_progress.h"

#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QScreen>
#include <QStatusBar>

namespace display_tests {

namespace {

class WindowKeys : public HostWindow {};

TEST_F(WindowKeys, TheFirstControlOfTheTabOrderShowsTheFocusAtOpen)
{
    auto* first = control<QComboBox>("cbbReportNames");
    // Drawn as a keyboard focus: the window knows the focus came by the keyboard.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QApplication::focusWidget() == first && first->window()->testAttribute(Qt::WA_KeyboardFocusChange); }, 5000))
        << focusedName().toStdString();
    // And it is the first: Shift+Tab from it goes round to the end, Tab to the next box.
    keys({QStringLiteral("Tab")});
    EXPECT_NE(QApplication::focusWidget(), first);
    keys({QStringLiteral("shift+Tab")});
    EXPECT_EQ(QApplication::focusWidget(), first);
}

TEST_F(WindowKeys, TheDateEditorsTooltipNamesItsKeys)
{
    for (const char* name : {"depDataIni", "depDataFin", "depDataBaixaIni", "depDataBaixaFin"}) {
        auto* editor = control<host::TDateEditPlus>(name);
        const QString tip = editor->lineEdit()->toolTip();
        for (const char* key : {"+ e -", "T:", "M e H", "Y e R", "[ e ]", "Alt+Seta para baixo"})
            EXPECT_TRUE(tip.contains(QString::fromUtf8(key))) << name << ": " << tip.toStdString();
    }
}

// The preview as the operator meets it, for the README and a look by eye: over the main window,
// inside the screen, its tool bar's glyphs and its status bar saying whose pages it shows.
TEST_F(WindowKeys, ThePreviewOpensOverTheMainWindowInsideTheScreen)
{
    focusOn("cbbStatus");
    keys({QStringLiteral("ctrl+r")});
    QPointer<host::ReportPreviewWindow> preview;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* p = qobject_cast<host::ReportPreviewWindow*>(w); p && p->isVisible())
                    preview = p;
            return !preview.isNull() && preview->isActiveWindow();
        },
        20000));
    settle(500);
    const QRect avail = preview->screen()->availableGeometry();
    EXPECT_TRUE(avail.contains(preview->frameGeometry())) << preview->frameGeometry().x() << "," << preview->frameGeometry().y() << " " << preview->frameGeometry().width() << "x" << preview->frameGeometry().height() << " in " << avail.width() << "x" << avail.height() << " main " << window_->frameGeometry().y() << " " << window_->frameGeometry().height();
    const QPoint off = preview->frameGeometry().center() - window_->frameGeometry().center();
    EXPECT_LE(std::abs(off.x()), 4);
    EXPECT_TRUE(preview->canPrint());
    EXPECT_TRUE(preview->findChild<QLabel*>(QStringLiteral("previewPaper"))->text().contains(QStringLiteral("Escritorio")));
    QDir().mkpath(QStringLiteral(TEST_BINARY_DIR "/screenshots"));
    EXPECT_TRUE(preview->grab().save(QStringLiteral(TEST_BINARY_DIR "/screenshots/preview.png")));
    preview->close();
}

// A report whose query takes its time, so that it can be cancelled while it runs.
class LongReport : public HostWindow {
protected:
    void SetUp() override
    {
        HostWindow::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_TRUE(reports_.isValid());
        host::ReportDefinition d = host::newReportDefinition(QStringLiteral("FXM475"), QStringLiteral("Relatório demorado"));
        d.queries[0].sql = QStringList{QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
                                                      "SELECT COUNT(*) AS CDEMPRESA, '' AS NMEMPRESA FROM r")};
        host::saveReportDefinition(d, reports_.filePath(QStringLiteral("FXM475_demorado.json")));
        host::TfrmDadosGerRel::setReportDirectory(reports_.path());
        screen_->loadReportList();
        ASSERT_EQ(screen_->reportCount(), 1);
    }
    QTemporaryDir reports_;
};

TEST_F(LongReport, EscCancelsTheRunAfterAClickOnTheMainWindow)
{
    focusOn("cbbStatus");
    keys({QStringLiteral("ctrl+r")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen_->runningJob() != nullptr; }, 10000)) << "no run started";
    const QPointer<host::ReportJob> job = screen_->runningJob();
    // The progress dialog comes up; the operator clicks on the main window, away from it.
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() && QApplication::activeWindow()->objectName() ==
                                                                                   QLatin1String("reportProgress"); },
                                5000));
    // On the status bar, which no dialog covers.
    QWidget* bar = window_->statusBar();
    const QPoint inside = bar->mapToGlobal(QPoint(bar->width() / 3, bar->height() / 2));
    ASSERT_TRUE(QProcess::execute(QStandardPaths::findExecutable(QStringLiteral("xdotool")),
                                  {QStringLiteral("mousemove"), QString::number(inside.x()), QString::number(inside.y()),
                                   QStringLiteral("click"), QStringLiteral("1")}) == 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->isActiveWindow(); }, 5000)) << "the click left the main window inactive";
    ASSERT_TRUE(job && job->running());
    keys({QStringLiteral("Escape")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return job.isNull() || !job->running(); }, 10000)) << "Esc left the run going";
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen_->runningJob() == nullptr; }, 10000));
    EXPECT_TRUE(messages().isEmpty()) << messages().join(QStringLiteral(" | ")).toStdString();
    // Nothing to cancel: Esc is the window's own again, and no run is affected.
    keys({QStringLiteral("Escape")});
    EXPECT_TRUE(messages().isEmpty());
}

} // namespace

} // namespace display_tests
