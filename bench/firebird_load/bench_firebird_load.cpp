// Full-year exports of the main report from one Firebird server, by 1, 8, 32 and 64 hostapp
// processes at once, on the demo data grown to about 10,000 and 100,000 entries. A private
// server on loopback, as the tests start one, with one more desktop connected all along; its
// memory is read from the kernel (VmHWM, the peak since it was reset just before the exports,
// against VmRSS at rest). Prints the time of each export and the server's growth per export
// against its goals.
//
//   bench_firebird_load [--desktops=1,8,32,64] [--entries=10200,102000]
#include "firebird_support.h"

#include "host/app/demo/demo_database.h"
#include "host/core/exceptions.h"
#include "host/data/firebird.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

long statusKb(qint64 pid, const char* key)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The peak resident size starts again from the present one (Linux: clear_refs 5).
bool resetPeak(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

struct Round {
    int desktops = 0;
    double wallSeconds = 0;
    double medianSeconds = 0, slowestSeconds = 0;
    long idleKb = 0, peakKb = 0;
    int failed = 0;
    QString failure;
    double growthPerExportMb() const { return desktops ? double(peakKb - idleKb) / 1024.0 / desktops : 0; }
};

class Load {
public:
    Load(firebird_tests::PrivateServer& server, QString database, QString out)
        : server_(server), database_(std::move(database)), out_(std::move(out))
    {
    }

    Round run(int desktops)
    {
        Round r;
        r.desktops = desktops;
        r.idleKb = statusKb(server_.pid(), "VmRSS:");
        resetPeak(server_.pid());
        std::vector<std::unique_ptr<QProcess>> processes;
        std::vector<QElapsedTimer> clocks(static_cast<std::size_t>(desktops));
        std::vector<double> seconds(std::size_t(desktops), 0);
        QElapsedTimer wall;
        wall.start();
        for (int i = 0; i < desktops; ++i) {
            auto p = std::make_unique<QProcess>();
            server_.prepareBatch(*p, database_, out_, {QStringLiteral("--out"), QStringLiteral("%1/export-%2.csv").arg(out_).arg(i)},
                                 steps());
            p->setProcessChannelMode(QProcess::SeparateChannels);
            clocks[std::size_t(i)].start();
            p->start();
            processes.push_back(std::move(p));
        }
        for (int i = 0; i < desktops; ++i) {
            QProcess& p = *processes[std::size_t(i)];
            const bool ended = p.waitForFinished(600000);
            seconds[std::size_t(i)] = double(clocks[std::size_t(i)].elapsed()) / 1000.0;
            if (!ended || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
                ++r.failed;
                if (r.failure.isEmpty())
                    r.failure = QString::fromUtf8(p.readAllStandardError()).trimmed();
                if (!ended)
                    p.kill();
            }
        }
        r.wallSeconds = double(wall.elapsed()) / 1000.0;
        r.peakKb = statusKb(server_.pid(), "VmHWM:");
        std::sort(seconds.begin(), seconds.end());
        r.medianSeconds = seconds[seconds.size() / 2];
        r.slowestSeconds = seconds.back();
        return r;
    }

private:
    static QStringList steps()
    {
        return {QStringLiteral("--set"), QStringLiteral("chbPrevisto=on"), QStringLiteral("--set"), QStringLiteral("chbReal=on"),
                QStringLiteral("--set"), QStringLiteral("depDataIni=01/01/2026"), QStringLiteral("--set"),
                QStringLiteral("depDataFin=31/12/2026"), QStringLiteral("--click"), QStringLiteral("sbtSalvarComo")};
    }

    firebird_tests::PrivateServer& server_;
    QString database_;
    QString out_;
};

QList<int> listOption(const QStringList& args, const QString& name, QList<int> fallback)
{
    for (const QString& a : args)
        if (a.startsWith(name + QLatin1Char('='))) {
            QList<int> values;
            for (const QString& v : a.mid(name.size() + 1).split(u','))
                if (v.toInt() > 0)
                    values << v.toInt();
            if (!values.isEmpty())
                return values;
        }
    return fallback;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QList<int> desktops = listOption(args, QStringLiteral("--desktops"), {1, 8, 32, 64});
    const QList<int> sizes = listOption(args, QStringLiteral("--entries"), {10200, 102000});
    if (const QString why = firebird_tests::whyNoServer(); !why.isEmpty()) {
        std::fprintf(stderr, "%s\n", why.toUtf8().constData());
        return 1;
    }
    firebird_tests::PrivateServer server;
    if (const QString e = server.start(); !e.isEmpty()) {
        std::fprintf(stderr, "O servidor Firebird não iniciou: %s\n", e.toUtf8().constData());
        return 1;
    }
    QTemporaryDir out;
    std::printf("server pid %lld at rest: %ld kB\n", server.pid(), statusKb(server.pid(), "VmRSS:"));

    std::vector<std::pair<int, double>> singleGrowth; // entries, MB for one export
    bool ok = true;
    for (int entries : sizes) {
        const QString file = QStringLiteral("caixa-%1.fdb").arg(entries);
        try {
            server.createDemo(file, host::demo::DemoOptions{.entries = entries});
        } catch (const host::Exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        // A desktop that stays connected, as on any working day: the server keeps the database
        // open, and with it its page cache, which the first export fills (up to the cache's
        // size, whatever the report) and every later one finds filled.
        const QString held = QStringLiteral("load.held");
        QSqlDatabase connected;
        try {
            connected = host::firebird::open(server.remote(file), held);
        } catch (const host::Exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        Load load(server, file, out.path());
        load.run(1); // warms the page cache and the set-up: what every later round finds
        for (int n : desktops) {
            const Round r = load.run(n);
            std::printf("%6d entries, %2d desktops: %6.2f s per export (median; slowest %.2f s, all %.2f s); "
                        "server %ld kB at rest, peak %ld kB: %+.1f MB per export%s\n",
                        entries, n, r.medianSeconds, r.slowestSeconds, r.wallSeconds, r.idleKb, r.peakKb,
                        r.growthPerExportMb(), r.failed ? " — FAILED" : "");
            if (r.failed) {
                ok = false;
                std::printf("  %d failed: %s\n", r.failed, r.failure.toUtf8().constData());
            }
            if (n == 1)
                singleGrowth.emplace_back(entries, r.growthPerExportMb());
            std::fflush(stdout);
        }
        connected.close();
        connected = QSqlDatabase();
        QSqlDatabase::removeDatabase(held);
    }
    if (singleGrowth.size() >= 2) {
        const auto [small, smallMb] = singleGrowth.front();
        const auto [large, largeMb] = singleGrowth.back();
        const double ratio = smallMb > 0.5 ? largeMb / smallMb : largeMb / 0.5;
        std::printf("one export's growth: %.1f MB at %d entries, %.1f MB at %d: %.2fx (goal <= 1.2x); "
                    "%.1f MB above rest (goal <= 40 MB)\n",
                    smallMb, small, largeMb, large, ratio, largeMb);
    }
    return ok ? 0 : 1;
}
