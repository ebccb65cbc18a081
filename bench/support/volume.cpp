/*
 * Prepares demo databases of chosen sizes, builds the command line that makes hostapp report on a
 * full year, and runs whole programs to time them or capture their text. The arguments give the
 * folder and sizes, volumeDatabase yields one file per size, and hostappArguments turns that file
 * into a batch run for timed or output. sqliteScript takes the bound values from such a run and
 * writes the same queries for the sqlite3 command. Programs and report definitions are looked up
 * beside the running binary, so a QCoreApplication must exist first. What persists between runs is
 * the database files.
 */
#include "bench/support/volume.h"

#include "host/app/demo/demo_database.h"
#include "host/app/demo/operators.h"
#include "host/report/definition/report_definition.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include "host/app/demo/operators.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace bench {

namespace {

QString binFolder() { return QCoreApplication::applicationDirPath(); }

QString gnuTime()
{
    // Searched on the PATH once per process; an empty result is remembered too, and haveGnuTime
    // reports it.
    static const QString found = QStandardPaths::findExecutable(QStringLiteral("time"));
    return found;
}

} // namespace

QString option(const QStringList& arguments, const QString& name, const QString& fallback)
{
    // The equals sign is part of the prefix, so "data" does not match "--database=x". The first
    // match wins, and "--data=" returns an empty text, not the fallback.
    const QString prefix = QStringLiteral("--%1=").arg(name);
    for (const QString& a : arguments)
        if (a.startsWith(prefix))
            return a.mid(prefix.size());
    return fallback;
}

QString dataFolder(const QStringList& arguments)
{
    // --keep=DIR serves when --data is absent; with both present --data wins.
    QString folder = option(arguments, QStringLiteral("data"), option(arguments, QStringLiteral("keep")));
    if (folder.isEmpty())
        folder = QDir(binFolder()).absoluteFilePath(QStringLiteral("../bench-data"));
    // The folder has to exist before the next line, since canonicalPath returns an empty text for
    // a missing path.
    QDir().mkpath(folder);
    return QDir(folder).canonicalPath();
}

std::vector<int> sizes(const QStringList& arguments)
{
    std::vector<int> result;
    // Text that is not a number converts to 0 and is dropped with the negatives: "10000,abc,-5"
    // leaves just 10000. If nothing is left, the defaults apply.
    for (const QString& s : option(arguments, QStringLiteral("sizes")).split(u',', Qt::SkipEmptyParts))
        if (const int n = s.toInt(); n > 0)
            result.push_back(n);
    if (result.empty())
        result = {10000, 100000, 1000000};
    return result;
}

QString volumeDatabase(const QString& folder, int entries)
{
    const QString database = QDir(folder).filePath(QStringLiteral("demo_%1.db").arg(entries));
    // The file name alone decides reuse: demo_100000.db is taken to hold 100,000 entries without
    // counting them.
    if (!QFileInfo::exists(database)) {
        std::fprintf(stderr, "criando o banco de demonstração com %s lançamentos...\n", qPrintable(grouped(entries)));
        host::demo::DemoOptions o;
        o.entries = entries;
        host::demo::createDemoDatabaseFile(database, o);
    } else {
        // One kept from an earlier version gets what the demo database has now, as hostapp's
        // own demo file does when it starts.
        const QString connection = QStringLiteral("volume-upgrade");
        {
            // The handle lives in this inner block so that it is gone before removeDatabase, which
            // otherwise warns that the connection is still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(database);
            if (db.open() && host::demo::upgradeDemoDatabase(db))
                std::fprintf(stderr, "banco de %s lançamentos atualizado\n", qPrintable(grouped(entries)));
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
    }
    return database;
}

QString hostapp() { return binFolder() + QStringLiteral("/hostapp"); }
QString reportsFolder() { return binFolder() + QStringLiteral("/reports"); }

QStringList fullYearSteps()
{
    return {QStringLiteral("--open"), QStringLiteral("FXM47500"),
            QStringLiteral("--set"),  QStringLiteral("chbEmpenho=on"),
            QStringLiteral("--set"),  QStringLiteral("chbPrevisto=on"),
            QStringLiteral("--set"),  QStringLiteral("chbReal=on"),
            QStringLiteral("--set"),  QStringLiteral("cbbStatus=Todas"),
            QStringLiteral("--set"),  QStringLiteral("depDataIni=01/01/2026"),
            QStringLiteral("--set"),  QStringLiteral("depDataFin=31/12/2026")};
}

QStringList hostappArguments(const QString& database, const QString& out, const QString& button)
{
    // Every operator of a demo or volume database has the demo password; the child inherits it.
    if (!qEnvironmentVariableIsSet("HOST_OPERATOR_PASSWORD"))
        qputenv("HOST_OPERATOR_PASSWORD", host::demo::kDemoPassword);
    // The password is not among the arguments; it travels in the environment, where a value that
    // was already set is kept.
    QStringList a{QStringLiteral("--batch"),    QStringLiteral("--database"), database,
                  QStringLiteral("--operator"), QStringLiteral("ADMIN"),      QStringLiteral("--reports"),
                  reportsFolder()};
    if (!out.isEmpty())
        a << QStringLiteral("--out") << out;
    a << fullYearSteps();
    if (!button.isEmpty())
        a << QStringLiteral("--click") << button;
    return a;
}

QString sqliteScript(const QString& database)
{
    // With no output file and no button, those two flags are left out and the run is asked just
    // for its parameters.
    const QString dump = output(hostapp(), hostappArguments(database, {}, {}) << QStringLiteral("--dump-params"));
    QString script = QStringLiteral(".parameter init\n");
    for (const QString& line : dump.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(u'\t');
        // A parameter line has three tab-separated fields: name, type and value. Other lines of
        // the output are passed over.
        if (f.size() != 3)
            continue;
        QString value = f[2];
        if (f[1] == u"ftDate")
            value = QDate::fromString(value, QStringLiteral("dd/MM/yyyy")).toString(Qt::ISODate);
        // The single quotes make the value an SQL text, with quotes inside it doubled, and the
        // double quotes keep it one argument when it holds spaces. A line "ini, ftDate,
        // 01/01/2026" becomes .parameter set :ini "'2026-01-01'".
        script += QStringLiteral(".parameter set :%1 \"'%2'\"\n").arg(f[0], value.replace(u'\'', QStringLiteral("''")));
    }
    const host::ReportDefinition d =
        host::loadReportDefinition(QDir(reportsFolder()).filePath(QStringLiteral("FXM475_01_entradas_saidas.json")));
    for (const host::ReportQuery& q : d.queries)
        script += q.sql.join(u'\n') + QStringLiteral(";\n");
    return script;
}

bool haveGnuTime()
{
    if (!gnuTime().isEmpty())
        return true;
    std::fprintf(stderr, "O programa time não está instalado (pacote time).\n");
    return false;
}

Measure timed(const QString& program, const QStringList& arguments, const QString& stdinFile)
{
    Measure m;
    QTemporaryDir scratch;
    // The peak goes to a file of its own, which leaves standard error to the program's messages
    // for use in failure.
    const QString report = scratch.filePath(QStringLiteral("time.txt"));
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    if (!stdinFile.isEmpty())
        p.setStandardInputFile(stdinFile);
    QElapsedTimer clock;
    clock.start();
    p.start(gnuTime(), QStringList{QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("-o"), report, program} + arguments);
    // GNU time passes on the exit code of the program it runs, so a nonzero code here means that
    // program failed. A failed start also ends here, with ok still false and seconds at 0.
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m.failure = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        if (m.failure.isEmpty())
            m.failure = QStringLiteral("%1 terminou com %2").arg(program).arg(p.exitCode());
        return m;
    }
    m.seconds = double(clock.nsecsElapsed()) / 1e9;
    QFile f(report);
    // The figure, in kilobytes, is the last line of the report. If the report cannot be read the
    // peak stays 0 while ok still becomes true.
    if (f.open(QIODevice::ReadOnly))
        m.peakKb = QString::fromLatin1(f.readAll()).trimmed().split(u'\n').last().toLong();
    m.ok = true;
    return m;
}

QString output(const QString& program, const QStringList& arguments, const QString& stdinFile)
{
    QProcess p;
    if (!stdinFile.isEmpty())
        p.setStandardInputFile(stdinFile);
    p.start(program, arguments);
    // -1 lifts QProcess's default limit of 30 seconds. The exit code is not looked at: a failed
    // program yields whatever it had printed, possibly nothing.
    p.waitForFinished(-1);
    return QString::fromUtf8(p.readAllStandardOutput());
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // An even count averages the two middle values: 1, 2, 4, 10 gives (2 + 4) / 2 = 3. No values
    // give 0.
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

const char* verdict(bool met) { return met ? "atingida" : "NÃO atingida"; }

QByteArray padded(const char* name, int width) { return QString::fromUtf8(name).leftJustified(width).toUtf8(); }

QString grouped(qint64 n) { return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(n); }

} // namespace bench
