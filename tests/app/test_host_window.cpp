// The host's main window and its menus, with the screen's module loaded as the host loads it.
#include "host/app/host_app.h"
#include "tests/support/fake_host.h"
#include "tests/support/unexpected_failures.h"

#include "host/forms/report_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

QStringList openScreens(const hostapp::MainWindow& window)
{
    QStringList names;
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
        std::function<void()> fail = c.raise;
        fake.onEnter = [&](const QString& service) {
            if (service == u"ListaEmpresaOper" && fail)
                fail();
        };
        hostapp::Options options;
        options.modulesDir = QStringLiteral(HOST_MODULES_DIR);
        hostapp::MainWindow window(options);
        window.show();
        settle();
        auto* open = window.findChild<QAction*>(QStringLiteral("actFXM47500"));
        ASSERT_TRUE(open && open->isEnabled());

        open->trigger();
        settle();
        EXPECT_EQ(fake.messageTexts(), QStringList{c.shown});
        EXPECT_TRUE(openScreens(window).isEmpty());

        fail = nullptr;
        open->trigger();
        settle();
        EXPECT_EQ(openScreens(window), QStringList{QStringLiteral("frmEntradSai")});
        EXPECT_EQ(fake.messageTexts(), QStringList{c.shown});
        window.close();
        settle();
    }
}

} // namespace
