// Many desktops exporting from one Firebird server at once, each a hostapp process as a scheduler
// starts it: every one ends as it should, with its file whole, however the processes' starts and
// ends fall among each other's (a worker still closing its connection while the process tears
// down).
#include "firebird_support.h"

#include "host/app/demo/demo_database.h"
#include "host/data/firebird.h"

#include <QDir>
#include <QFile>

#include <memory>
#include <vector>

using namespace firebird_tests;

namespace {

class ManyDesktops : public FirebirdSuite<ManyDesktops> {
protected:
    friend FirebirdSuite;
    static QString whyNotHere() { return whyNoServer(); }
    static void build()
    {
        server_ = std::make_unique<PrivateServer>();
        if (const QString why = server_->start(); !why.isEmpty())
            throw host::Exception(why);
        // Small: what is tried is how the processes end, not how long they read. Made by the
        // owner, as a database is on a server; the desktops sign in as its operators.
        server_->createDemo(QStringLiteral("caixa.fdb"), host::demo::DemoOptions{.entries = 400});
    }
    static void release() { server_.reset(); }

    static inline std::unique_ptr<PrivateServer> server_;
};

TEST_F(ManyDesktops, SixtyFourExportsAtOnceAllEndWellWithTheirFilesWhole)
{
#if defined(__SANITIZE_ADDRESS__)
    constexpr int kDesktops = 32; // a sanitized process takes some three times the memory
#else
    constexpr int kDesktops = 64;
#endif
    QTemporaryDir home;
    // Sixty-four processes starting at once on a small machine wait for the processor as much as
    // for the server: the limits are not what is tried here.
    QDir(home.path()).mkpath(QStringLiteral("config/caixa"));
    QFile conf(home.filePath(QStringLiteral("config/caixa/hostapp.conf")));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("connectTimeLimit=300\nsilenceLimit=300\n");
    conf.close();
    const QStringList steps{QStringLiteral("--set"), QStringLiteral("chbReal=on"), QStringLiteral("--set"),
                            QStringLiteral("depDataIni=01/01/2026"), QStringLiteral("--set"),
                            QStringLiteral("depDataFin=31/12/2026"), QStringLiteral("--click"), QStringLiteral("sbtSalvarComo")};
    std::vector<std::unique_ptr<QProcess>> desktops;
    for (int i = 0; i < kDesktops; ++i) {
        auto p = std::make_unique<QProcess>();
        server_->prepareBatch(*p, QStringLiteral("caixa.fdb"), home.path(),
                              {QStringLiteral("--out"), home.filePath(QStringLiteral("export-%1.csv").arg(i))}, steps);
        p->start();
        desktops.push_back(std::move(p));
    }
    QByteArray first;
    int crashed = 0;
    for (int i = 0; i < kDesktops; ++i) {
        QProcess& p = *desktops[std::size_t(i)];
        SCOPED_TRACE(i);
        ASSERT_TRUE(p.waitForFinished(300000)) << "hostapp did not end";
        if (p.exitStatus() != QProcess::NormalExit)
            ++crashed;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "killed by signal " << p.exitCode();
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_EQ(p.readAllStandardError(), QByteArray());
        QFile f(home.filePath(QStringLiteral("export-%1.csv").arg(i)));
        if (!f.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "no file";
            continue;
        }
        const QByteArray csv = f.readAll();
        EXPECT_TRUE(csv.contains("Total do período") && csv.endsWith("\r\n"));
        if (first.isEmpty())
            first = csv;
        EXPECT_EQ(csv, first) << "the same filter on the same data";
    }
    EXPECT_EQ(crashed, 0);
    // Nothing but the exports (and the folders of the desktops' settings) is left.
    const QStringList left = QDir(home.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(left.size(), kDesktops) << left.join(u' ').toStdString();
}

} // namespace
