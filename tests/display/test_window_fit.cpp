// The host window on screens of every size and scale, each case on a private X display of its
// own, in a child process started with that scale (QT_SCALE_FACTOR is read once, when the
// application starts): the window and its status bar inside the screen, the whole screen
// reachable by scrolling the work area, a maximized screen centred and not stretched, and the
// window's place remembered from one start to the next, where it is fitted to the screen anew.
#include "tests/support/demo_sign_in.h"
#include "tests/support/display_server.h"

#include "host/app/app_context.h"
#include "host/app/demo/demo_database.h"
#include "host/app/host_app.h"
#include "host/app/sign_in.h"
#include "host/core/services.h"
#include "host/data/database.h"
#include "host/forms/application.h"
#include "host/forms/report_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString rectText(const QRect& r) { return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

// The child: one start of the host window on the display it was given. Prints what is wrong.
int fitChild(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList faults;
    const auto check = [&](bool ok, const QString& what) {
        if (!ok)
            faults << what;
    };
    hostapp::Options options;
    options.database = qEnvironmentVariable("HOST_FIT_DATABASE");
    options.modulesDir = QStringLiteral(HOST_MODULES_DIR);
    host::TfrmDadosGerRel::setReportDirectory(QStringLiteral(HOST_REPORTS_DIR));
    // Signed in as the sign-in dialog signs in, the demo's administrator.
    const QString signedIn =
        hostapp::signIn(options, {testing_support::kDemoOperator, testing_support::kDemoPassword}, {});
    auto context = std::make_unique<hostapp::AppContext>(signedIn, QString(), false);
    host::setHostContext(context.get());
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    QRect saved;
    {
        hostapp::MainWindow w(options);
        w.show();
        if (!QTest::qWaitForWindowExposed(&w, 10000))
            return 3;
        QTest::qWait(300); // the window manager's frame
        check(avail.contains(w.frameGeometry()),
              QStringLiteral("the window %1 runs past the screen %2").arg(rectText(w.frameGeometry()), rectText(avail)));
        const QRect bar(w.statusBar()->mapToGlobal(QPoint(0, 0)), w.statusBar()->size());
        check(w.statusBar()->isVisible() && avail.contains(bar), QStringLiteral("the status bar %1 is off the screen").arg(rectText(bar)));

        w.openScreen(QStringLiteral("FXM47500"));
        QTest::qWait(300);
        host::TfrmDadosGerRel* form = host::Application().forms().isEmpty() ? nullptr : host::Application().forms().constLast();
        if (!form)
            return 4;
        QMdiSubWindow* sub = form->subWindow();
        QMdiArea* mdi = w.mdiArea();
        // Scrolled to its end, the work area shows the screen's bottom right corner.
        mdi->verticalScrollBar()->setValue(mdi->verticalScrollBar()->maximum());
        mdi->horizontalScrollBar()->setValue(mdi->horizontalScrollBar()->maximum());
        QTest::qWait(100);
        const QPoint corner = form->mapTo(mdi->viewport(), QPoint(form->width() - 1, form->height() - 1));
        check(mdi->viewport()->rect().contains(corner),
              QStringLiteral("the screen's corner stays out of the work area %1 (at %2,%3)")
                  .arg(rectText(mdi->viewport()->rect()))
                  .arg(corner.x())
                  .arg(corner.y()));
        mdi->verticalScrollBar()->setValue(0);
        mdi->horizontalScrollBar()->setValue(0);

        const QSize size = form->size();
        sub->showMaximized();
        QTest::qWait(200);
        check(form->size() == size, QStringLiteral("maximized, the screen was stretched to %1x%2").arg(form->width()).arg(form->height()));
        const QPoint off = form->geometry().center() - sub->contentsRect().center();
        if (sub->contentsRect().width() > size.width() + 4 && sub->contentsRect().height() > size.height() + 4)
            check(std::abs(off.x()) <= 2 && std::abs(off.y()) <= 2,
                  QStringLiteral("maximized, the screen stands %1,%2 off the centre").arg(off.x()).arg(off.y()));
        sub->showNormal();

        // Somewhere of the operator's choosing, then closed.
        w.resize(avail.width() * 2 / 3, avail.height() * 2 / 3);
        w.move(avail.topLeft() + QPoint(avail.width() / 5, avail.height() / 7));
        QTest::qWait(300);
        saved = w.frameGeometry();
        w.close();
    }
    {
        hostapp::MainWindow again(options);
        again.show();
        if (!QTest::qWaitForWindowExposed(&again, 10000))
            return 3;
        QTest::qWait(300);
        const QRect back = again.frameGeometry();
        check(std::abs(back.x() - saved.x()) <= 2 && std::abs(back.y() - saved.y()) <= 2 &&
                  std::abs(back.width() - saved.width()) <= 2 && std::abs(back.height() - saved.height()) <= 2,
              QStringLiteral("opened again at %1, left at %2").arg(rectText(back), rectText(saved)));
        again.close();
    }
    host::setHostContext(nullptr);
    context.reset();
    host::dtmDBGeral().close();
    for (const QString& f : faults)
        std::fprintf(stderr, "%s\n", qPrintable(f));
    return faults.isEmpty() ? 0 : 1;
}

QString g_database;

TEST(WindowFit, TheWindowFitsTheScreenAtEveryScaleAndRemembersWhereItWas)
{
    if (const QString why = testing_support::DisplayServer::whyUnavailable(); !why.isEmpty()) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << why.toStdString();
        GTEST_SKIP() << why.toStdString();
    }
    // One settings folder for every start: each opens where the one before left it, on another
    // screen or scale, as a desktop's next start does.
    QTemporaryDir config;
    const struct {
        const char* screen;
        const char* scale;
    } cases[] = {
        {"1280x1024x24", "1"}, {"1280x1024x24", "1.25"}, {"1280x1024x24", "1.5"},
        {"1280x1024x24", "2"}, {"1024x600x24", "1"},     {"1024x600x24", "1.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + " at " + c.scale);
        testing_support::DisplayServer display;
        const QString why = display.start(QString::fromLatin1(c.screen));
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOST_FIT_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("HOST_FIT_DATABASE"), g_database);
        env.insert(QStringLiteral("DISPLAY"), display.display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(c.scale));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), config.filePath(QStringLiteral("data"))); // the sign-in's record
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        ASSERT_TRUE(child.waitForFinished(120000));
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
        display.stop();
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet("HOST_FIT_CHILD"))
        return fitChild(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_database = dir.filePath(QStringLiteral("demo.db"));
    host::demo::createDemoDatabaseFile(g_database);
    return RUN_ALL_TESTS();
}
