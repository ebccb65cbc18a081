// A picture of the screen after its first activation, for the README and for a look by eye.
#include "Cli_fxm47500/fxm47500.h"

#include "host/app/demo/db_host_context.h"
#include "host/app/demo/demo_database.h"
#include "host/data/database.h"
#include "host/forms/application.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTemporaryDir>

TEST(Screenshot, ScreenAfterItsFirstActivation)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("demo.db"));
    host::demo::createDemoDatabaseFile(db);
    host::dtmDBGeral().open(host::ConnectionSettings::parse(db));
    QStringList shown;
    auto context = host::demo::DbHostContext::create(QStringLiteral("ADMIN"), QString(),
                                                     [&](host::MessageKind, const QString& t) { shown << t; });
    host::setHostContext(context.get());
    host::TfrmDadosGerRel::setReportDirectory(QStringLiteral(HOST_REPORTS_DIR));
    {
        QMainWindow window;
        window.menuBar()->addMenu(QStringLiteral("&Relatórios"));
        window.menuBar()->addMenu(QStringLiteral("&Janela"));
        auto* mdi = new QMdiArea;
        window.setCentralWidget(mdi);
        window.resize(560, 520);
        window.show();
        host::Application().setMdiArea(mdi);
        Cli_fxm47500::initialization();
        Cli_fxm47500::CriaEntradaSaidaCaixa();
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        ASSERT_TRUE(Cli_fxm47500::frmEntradSai);
        Cli_fxm47500::frmEntradSai->subWindow()->move(10, 10);
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        QDir().mkpath(QStringLiteral(TEST_BINARY_DIR "/screenshots"));
        const QImage image = window.grab().toImage();
        EXPECT_TRUE(image.save(QStringLiteral(TEST_BINARY_DIR "/screenshots/fxm47500.png")));
        EXPECT_EQ(Cli_fxm47500::frmEntradSai->edtDtIni->text().isEmpty(), false);
        host::Application().closeAllForms();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        host::Application().setMdiArea(nullptr);
    }
    host::setHostContext(nullptr);
    host::dtmDBGeral().close();
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QStringLiteral(" | ")).toStdString();
}
