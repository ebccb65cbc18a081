// What the chart band adds to the full-year report printed to PDF, as a whole process: hostapp
// in batch mode with the main demo definition as it is (its chart made of the rows as they are
// laid out, drawn on the first page after the last line) and with the same definition less its
// chart, in alternating runs on the demo database grown to 100,000 entries (by default).
// Prints the medians, the difference, and whether it is under 5% of the time without.
//
//   bench_report_chart [--sizes=100000] [--runs=N] [--data=DIR]
#include "bench/support/volume.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

constexpr double kGoal = 0.05; // of the time without the chart

// A reports folder holding the demo definitions, the main one without its chart.
QString reportsWithoutChart(const QString& folder)
{
    const QString dir = QDir(folder).filePath(QStringLiteral("relatorios_sem_grafico"));
    QDir().mkpath(dir);
    const QDir source(bench::reportsFolder());
    for (const QString& name : source.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile in(source.filePath(name));
        if (!in.open(QIODevice::ReadOnly))
            return {};
        QJsonObject root = QJsonDocument::fromJson(in.readAll()).object();
        QJsonObject layout = root.value(QLatin1String("layout")).toObject();
        if (name.startsWith(QLatin1String("FXM475_01")))
            layout.remove(QLatin1String("chart"));
        root.insert(QLatin1String("layout"), layout);
        QFile out(QDir(dir).filePath(name));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        out.write(QJsonDocument(root).toJson());
    }
    return dir;
}

QStringList withReports(QStringList arguments, const QString& reports)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--reports"));
    if (at >= 0 && at + 1 < arguments.size())
        arguments[at + 1] = reports;
    return arguments;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (!bench::haveGnuTime())
        return 1;
    const QString folder = bench::dataFolder(args);
    const int runs = bench::option(args, QStringLiteral("runs"), QStringLiteral("5")).toInt();
    const QString plain = reportsWithoutChart(folder);
    if (plain.isEmpty()) {
        std::fprintf(stderr, "não foi possível preparar as definições sem gráfico em %s\n", qPrintable(folder));
        return 1;
    }
    std::vector<int> sizes = bench::sizes(args);
    if (bench::option(args, QStringLiteral("sizes")).isEmpty())
        sizes = {100000};
    for (int entries : sizes) {
        const QString database = bench::volumeDatabase(folder, entries);
        const QString file = QDir(folder).filePath(QStringLiteral("grafico_%1.pdf").arg(entries));
        const QStringList base = bench::hostappArguments(database, file, QStringLiteral("sbtPrint"));
        std::vector<double> with, without;
        // Alternating, the first pair a warm-up.
        for (int round = 0; round <= runs; ++round) {
            const bench::Measure a = bench::timed(bench::hostapp(), base);
            const bench::Measure b = bench::timed(bench::hostapp(), withReports(base, plain));
            if (!a.ok || !b.ok) {
                std::fprintf(stderr, "hostapp falhou: %s\n", qPrintable(a.ok ? b.failure : a.failure));
                return 1;
            }
            if (round == 0)
                continue;
            with.push_back(a.seconds);
            without.push_back(b.seconds);
        }
        const double w = bench::median(with), wo = bench::median(without);
        const double added = (w - wo) / wo;
        const bool met = added < kGoal;
        std::printf("%s lançamentos, PDF do ano inteiro (mediana de %d): com gráfico %.3f s, sem gráfico %.3f s, "
                    "acréscimo %+.1f%% (meta < %.0f%%: %s)\n",
                    qPrintable(bench::grouped(entries)), runs, w, wo, added * 100, kGoal * 100, bench::verdict(met));
    }
    // A figure, not a test: the line above says whether the goal is met.
    return 0;
}
