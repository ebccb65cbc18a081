// The full-year cash-flow report printed to PDF by hostapp in batch mode, as a whole process,
// against the sqlite3 command running the report's two queries with the values the screen
// binds, on the demo database grown to 100,000 entries (and to 1,000,000 with --million).
// Prints the medians, their ratio and each size's peak memory (from GNU time).
//
//   bench_report_process [--million] [--runs=N] [--keep=DIR]
#include "host/app/demo/demo_database.h"
#include "host/report/report_definition.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Measure {
    double seconds = 0;
    long peakKb = 0;
    bool ok = false;
    QString failure;
};

// The steps that print every entry of the year: all companies and branches (the screen's
// default), every kind of flow (Empenho is on by default), status "Todas", the whole year.
QStringList screenSteps()
{
    return {QStringLiteral("--open"),  QStringLiteral("FXM47500"),
            QStringLiteral("--set"),   QStringLiteral("chbPrevisto=on"),
            QStringLiteral("--set"),   QStringLiteral("chbReal=on"),
            QStringLiteral("--set"),   QStringLiteral("depDataIni=01/01/2026"),
            QStringLiteral("--set"),   QStringLiteral("depDataFin=31/12/2026")};
}

QString binDir() { return QCoreApplication::applicationDirPath(); }

// GNU time, the program (not the shell's keyword), from the package "time".
QString timeProgram()
{
    static const QString found = QStandardPaths::findExecutable(QStringLiteral("time"));
    return found;
}

// Runs program under GNU time: wall time measured here, peak memory from time's report.
Measure timed(const QString& program, const QStringList& args, const QString& stdinFile, const QString& dir)
{
    Measure m;
    const QString report = QDir(dir).filePath(QStringLiteral("time.txt"));
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    if (!stdinFile.isEmpty())
        p.setStandardInputFile(stdinFile);
    QElapsedTimer clock;
    clock.start();
    p.start(timeProgram(), QStringList{QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("-o"), report, program} + args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m.failure = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        if (m.failure.isEmpty())
            m.failure = QStringLiteral("%1 terminou com %2").arg(program).arg(p.exitCode());
        return m;
    }
    m.seconds = double(clock.nsecsElapsed()) / 1e9;
    QFile f(report);
    if (f.open(QIODevice::ReadOnly))
        m.peakKb = QString::fromLatin1(f.readAll()).trimmed().split(u'\n').last().toLong();
    m.ok = true;
    return m;
}

QString run(const QString& program, const QStringList& args, const QString& stdinFile = {})
{
    QProcess p;
    if (!stdinFile.isEmpty())
        p.setStandardInputFile(stdinFile);
    p.start(program, args);
    p.waitForFinished(-1);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The sqlite3 script: the parameters as hostapp binds them (dates as ISO text), then the two queries.
QString sqliteScript(const QString& database, const QString& reports)
{
    const QString dump = run(binDir() + QStringLiteral("/hostapp"),
                             QStringList{QStringLiteral("--batch"), QStringLiteral("--database"), database,
                                         QStringLiteral("--operator"), QStringLiteral("ADMIN"), QStringLiteral("--reports"),
                                         reports} +
                                 screenSteps() + QStringList{QStringLiteral("--dump-params")});
    QString script = QStringLiteral(".parameter init\n");
    for (const QString& line : dump.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(u'\t');
        if (f.size() != 3)
            continue;
        QString value = f[2];
        if (f[1] == u"ftDate")
            value = QDate::fromString(value, QStringLiteral("dd/MM/yyyy")).toString(Qt::ISODate);
        script += QStringLiteral(".parameter set :%1 \"'%2'\"\n").arg(f[0], value.replace(u'\'', QStringLiteral("''")));
    }
    const host::ReportDefinition d =
        host::loadReportDefinition(QDir(reports).filePath(QStringLiteral("FXM475_01_entradas_saidas.json")));
    for (const host::ReportQuery& q : d.queries)
        script += q.sql.join(u'\n') + QStringLiteral(";\n");
    return script;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct SizeResult {
    int entries = 0;
    double pdf = 0, queries = 0, ratio = 0;
    long pdfPeakKb = 0, queriesPeakKb = 0;
    bool ok = false;
};

SizeResult measureSize(int entries, int runs, const QString& dir, bool timeIt)
{
    SizeResult r;
    r.entries = entries;
    const QString database = QDir(dir).filePath(QStringLiteral("demo_%1.db").arg(entries));
    if (!QFileInfo::exists(database)) {
        host::demo::DemoOptions o;
        o.entries = entries;
        std::fprintf(stderr, "criando o banco de demonstração com %d lançamentos...\n", entries);
        host::demo::createDemoDatabaseFile(database, o);
    }
    const QString reports = binDir() + QStringLiteral("/reports");
    const QString script = QDir(dir).filePath(QStringLiteral("consultas.sql"));
    {
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return r;
        f.write(sqliteScript(database, reports).toUtf8());
    }
    const QString pdf = QDir(dir).filePath(QStringLiteral("relatorio_%1.pdf").arg(entries));
    const QStringList hostArgs = QStringList{QStringLiteral("--batch"), QStringLiteral("--database"), database,
                                             QStringLiteral("--operator"), QStringLiteral("ADMIN"), QStringLiteral("--reports"),
                                             reports, QStringLiteral("--out"), pdf} +
                                 screenSteps() + QStringList{QStringLiteral("--click"), QStringLiteral("sbtPrint")};
    const QStringList sqliteArgs{QStringLiteral("-batch"), database};

    // Every entry is in the report: the rows query returns them all.
    const QString all = run(QStringLiteral("sqlite3"), {database, QStringLiteral("SELECT COUNT(*) FROM FLUXOCAIXA")}).trimmed();
    const qsizetype lines = run(QStringLiteral("sqlite3"), sqliteArgs, script).count(u'\n');
    std::printf("%d lançamentos: as consultas dão %lld linhas (1 de saldo + %lld de movimento + 1 do filtro; o banco tem "
                "%s)\n",
                entries, qlonglong(lines), qlonglong(lines - 2), qPrintable(all));

    std::vector<double> pdfTimes, queryTimes, ratios;
    for (int i = 0; i <= (timeIt ? runs : 0); ++i) { // the first of each is a warm-up
        const Measure a = timed(binDir() + QStringLiteral("/hostapp"), hostArgs, {}, dir);
        const Measure b = timed(QStringLiteral("sqlite3"), sqliteArgs, script, dir);
        if (!a.ok || !b.ok) {
            std::fprintf(stderr, "falhou: %s\n", qPrintable(a.ok ? b.failure : a.failure));
            return r;
        }
        r.pdfPeakKb = std::max(r.pdfPeakKb, a.peakKb);
        r.queriesPeakKb = std::max(r.queriesPeakKb, b.peakKb);
        if (i == 0 && timeIt)
            continue;
        pdfTimes.push_back(a.seconds);
        queryTimes.push_back(b.seconds);
        ratios.push_back(a.seconds / b.seconds);
    }
    r.pdf = median(pdfTimes);
    r.queries = median(queryTimes);
    r.ratio = median(ratios);
    r.ok = true;
    const QString pages = run(QStringLiteral("pdfinfo"), {pdf}).section(QStringLiteral("Pages:"), 1).section(u'\n', 0, 0).trimmed();
    if (timeIt)
        std::printf("%d lançamentos: PDF %.3f s (%s páginas, %lld bytes), consultas no sqlite3 %.3f s, razão %.2f "
                    "(meta: até 5); memória de pico %ld KiB (sqlite3: %ld KiB)\n",
                    entries, r.pdf, qPrintable(pages), qlonglong(QFileInfo(pdf).size()), r.queries, r.ratio, r.pdfPeakKb,
                    r.queriesPeakKb);
    else
        std::printf("%d lançamentos: memória de pico do PDF %ld KiB (%s páginas)\n", entries, r.pdfPeakKb, qPrintable(pages));
    std::fflush(stdout);
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool million = false;
    int runs = 5;
    QString keep;
    for (const QString& a : app.arguments().mid(1)) {
        if (a == u"--million")
            million = true;
        else if (a.startsWith(QLatin1String("--runs=")))
            runs = std::max(1, a.mid(7).toInt());
        else if (a.startsWith(QLatin1String("--keep=")))
            keep = a.mid(7);
        // Other arguments belong to the other benchmarks that scripts/bench.sh runs.
    }
    if (timeProgram().isEmpty()) {
        std::fprintf(stderr, "O programa time não está instalado (pacote time).\n");
        return 1;
    }
    QTemporaryDir temp;
    const QString dir = keep.isEmpty() ? temp.path() : keep;
    QDir().mkpath(dir);
    qputenv("QT_QPA_PLATFORM", "offscreen");

    const SizeResult small = measureSize(10000, runs, dir, false);
    const SizeResult hundred = measureSize(100000, runs, dir, true);
    SizeResult large;
    if (million)
        large = measureSize(1000000, runs, dir, true);
    if (!small.ok || !hundred.ok || (million && !large.ok))
        return 1;
    const SizeResult& biggest = million ? large : hundred;
    std::printf("memória de pico: %ld KiB com %d lançamentos, %ld KiB com 10.000; razão %.2f (meta com 1.000.000: até 1,2)\n",
                biggest.pdfPeakKb, biggest.entries, small.pdfPeakKb, double(biggest.pdfPeakKb) / double(small.pdfPeakKb));
    return 0;
}
