// The full-year cash-flow report written by hostapp in batch mode, as a whole process, for each
// output a user asks for (print to PDF, save as CSV, XLSX and HTML, the headless preview), against
// the sqlite3 command running the report's two queries with the values the screen binds, on the
// demo database grown to 10,000, 100,000 and 1,000,000 entries. Prints medians, ratios, each
// output's peak memory (GNU time) and which goals are met.
//
//   bench_report_process [--sizes=10000,100000,1000000] [--runs=N] [--data=DIR]
#include "bench/support/volume.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

// One way of asking hostapp for the report. CSV, XLSX and HTML press the same button, so only the
// extension of the file name tells their runs apart.
struct Output {
    const char* name;
    const char* button;
    const char* extension;
    double goal; // the most it may take, in times the queries; 0: none (the preview is held to the PDF)
};

// The order matters: kPdf and kPreview are positions in this table, and the PDF must come before
// the preview because each preview is divided by the PDF time of its own round.
const Output kOutputs[] = {
    {"PDF", "sbtPrint", "pdf", 5},
    {"CSV", "sbtSalvarComo", "csv", 2},
    {"XLSX", "sbtSalvarComo", "xlsx", 2},
    {"HTML", "sbtSalvarComo", "html", 2},
    {"Prévia", "sbtPreview", "pdf", 0},
};
// Keep these in step with the table above. A new row also changes kOutputCount, which sizes the
// arrays in SizeResult and bounds each loop over the outputs.
constexpr int kPdf = 0, kPreview = 4, kOutputCount = 5;
constexpr double kPreviewGoal = 1.2; // times the PDF
constexpr double kMemoryGoal = 1.2;  // peak at the largest size, in times the peak at the smallest
constexpr int kTimeGoalsFrom = 100000; // time goals hold from this size on

// Times and ratios hold counted rounds only, while peakKb is the highest of all rounds, the
// warm-up included.
struct Figures {
    std::vector<double> seconds, ratios;
    long peakKb = 0;
};

// The figures of one database size, kept until the end because the memory goal compares two sizes.
// ok stays false until measureSize reaches its last lines, so each early return reads as a
// failure.
struct SizeResult {
    int entries = 0;
    Figures queries;
    Figures outputs[kOutputCount];
    std::vector<double> previewToPdf;
    QString pages;
    bool ok = false;
};

// Runs the queries and the five outputs in turn, round after round, then prints the medians of
// this size. Queries and outputs of one round run close together, so a slow spell of the machine
// touches both sides of a ratio.
SizeResult measureSize(const QString& folder, int entries, int runs)
{
    SizeResult r;
    r.entries = entries;
    const QString database = bench::volumeDatabase(folder, entries);
    const QString script = QDir(folder).filePath(QStringLiteral("consultas_%1.sql").arg(entries));
    {
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return r;
        f.write(bench::sqliteScript(database).toUtf8());
    }
    const QStringList sqliteArgs{QStringLiteral("-batch"), database};
    // An untimed run that only counts lines. The first line is the balance, so 101 lines are
    // printed as 1 + 100.
    const qsizetype lines = bench::output(QStringLiteral("sqlite3"), sqliteArgs, script).count(u'\n');
    std::printf("\n%s lançamentos: as consultas dão %s linhas (1 de saldo + %s de movimento)\n",
                qPrintable(bench::grouped(entries)), qPrintable(bench::grouped(lines)), qPrintable(bench::grouped(lines - 1)));
    std::fflush(stdout);

    QString files[kOutputCount];
    for (int o = 0; o < kOutputCount; ++o)
        files[o] = QDir(folder).filePath(QStringLiteral("%1_%2.%3")
                                             .arg(o == kPreview ? QStringLiteral("previa") : QStringLiteral("relatorio"))
                                             .arg(entries)
                                             .arg(QLatin1String(kOutputs[o].extension)));
    // A round: the queries, then every output; the first round warms the caches and is not counted.
    for (int round = 0; round <= runs; ++round) {
        // The yardstick of the round: the outputs measured below are divided by this time.
        const bench::Measure b = bench::timed(QStringLiteral("sqlite3"), sqliteArgs, script);
        if (!b.ok) {
            std::fprintf(stderr, "sqlite3 falhou: %s\n", qPrintable(b.failure));
            return r;
        }
        // Taken before the warm-up round is set aside, as a peak does not depend on warm caches in
        // the way a time does.
        r.queries.peakKb = std::max(r.queries.peakKb, b.peakKb);
        // Starts afresh each round and is filled when the PDF, the first output, has run.
        double pdfSeconds = 0;
        for (int o = 0; o < kOutputCount; ++o) {
            const bench::Measure a = bench::timed(bench::hostapp(), bench::hostappArguments(database, files[o], QString::fromLatin1(kOutputs[o].button)));
            if (!a.ok) {
                std::fprintf(stderr, "%s falhou: %s\n", kOutputs[o].name, qPrintable(a.failure));
                return r;
            }
            Figures& f = r.outputs[o];
            f.peakKb = std::max(f.peakKb, a.peakKb);
            if (o == kPdf)
                pdfSeconds = a.seconds;
            // Round 0 gets this far only for its peak memory. With 5 runs there are 6 rounds, and
            // 5 of them give times.
            if (round == 0)
                continue;
            f.seconds.push_back(a.seconds);
            // Divided within the round: an output of 3.0 s beside queries of 1.5 s gives 2.0,
            // which just meets a goal of 2.
            f.ratios.push_back(a.seconds / b.seconds);
            if (o == kPreview)
                r.previewToPdf.push_back(a.seconds / pdfSeconds);
        }
        if (round > 0)
            r.queries.seconds.push_back(b.seconds);
    }
    // Takes what follows "Pages:" up to the end of that line, so "Pages:   12" gives "12". Output
    // without that label leaves the text empty, and only the printed page count is affected.
    r.pages = bench::output(QStringLiteral("pdfinfo"), {files[kPdf]}).section(QStringLiteral("Pages:"), 1).section(u'\n', 0, 0).trimmed();

    // Below 100,000 entries the goals against the queries are not shown. The preview's goal
    // against the PDF is printed at every size, but the final verdict leaves the smaller sizes out
    // of both.
    const bool timeGoals = entries >= kTimeGoalsFrom;
    std::printf("  %-20s %9.3f s %27s pico %7ld KiB\n", "consultas (sqlite3)", bench::median(r.queries.seconds), "",
                r.queries.peakKb);
    for (int o = 0; o < kOutputCount; ++o) {
        const Figures& f = r.outputs[o];
        // The median of the ratios of each round, which need not equal the ratio of the two
        // medians.
        const double ratio = bench::median(f.ratios);
        QString goal;
        if (o == kPreview) {
            const double toPdf = bench::median(r.previewToPdf);
            goal = QStringLiteral("%1× o PDF (meta ≤ %2: %3)").arg(toPdf, 0, 'f', 2).arg(kPreviewGoal).arg(QString::fromUtf8(bench::verdict(toPdf <= kPreviewGoal)));
        } else if (timeGoals) {
            goal = QStringLiteral("meta ≤ %1: %2").arg(kOutputs[o].goal).arg(QString::fromUtf8(bench::verdict(ratio <= kOutputs[o].goal)));
        }
        std::printf("  %s %9.3f s %6.2f× as consultas, pico %7ld KiB, %11s bytes  %s\n", bench::padded(kOutputs[o].name, 20).constData(),
                    bench::median(f.seconds), ratio, f.peakKb, qPrintable(bench::grouped(QFileInfo(files[o]).size())),
                    qPrintable(goal));
    }
    std::printf("  (%s páginas; medianas de %d rodadas)\n", qPrintable(r.pages), runs);
    std::fflush(stdout);
    // Set last, once every run of this size has succeeded; main stops at the first result without
    // it.
    r.ok = true;
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // Other arguments belong to the other benchmarks that scripts/bench.sh runs.
    const int runs = std::max(1, bench::option(args, QStringLiteral("runs"), QStringLiteral("5")).toInt());
    // Peak memory comes from GNU time, so without it there is nothing to hold the memory goal
    // against.
    if (!bench::haveGnuTime())
        return 1;
    // This process is a QCoreApplication and draws nothing; the variable is there for the hostapp
    // processes it starts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString folder = bench::dataFolder(args);

    std::vector<SizeResult> results;
    for (int entries : bench::sizes(args)) {
        results.push_back(measureSize(folder, entries, runs));
        // A failed run ends the whole benchmark with status 1, whereas a missed goal still ends
        // with 0.
        if (!results.back().ok)
            return 1;
    }

    bool allMet = true;
    std::printf("\nMetas:\n");
    for (const SizeResult& r : results) {
        if (r.entries < kTimeGoalsFrom)
            continue;
        for (int o = 0; o < kOutputCount; ++o) {
            // The preview has a goal of 0 in the table, which no run could meet, so both its ratio
            // and its limit are swapped for those against the PDF.
            const bool preview = o == kPreview;
            const double ratio = bench::median(preview ? r.previewToPdf : r.outputs[o].ratios);
            const double goal = preview ? kPreviewGoal : kOutputs[o].goal;
            allMet = allMet && ratio <= goal;
            std::printf("  %s lançamentos, %s %5.2f× %s (meta ≤ %.1f×): %s\n", qPrintable(bench::grouped(r.entries)),
                        bench::padded(kOutputs[o].name, 7).constData(), ratio, preview ? "o PDF       " : "as consultas", goal, bench::verdict(ratio <= goal));
        }
    }
    // Growth needs two sizes. The first and last of the list stand for the smallest and the
    // largest, so --sizes has to be given in rising order.
    if (results.size() > 1) {
        const SizeResult& small = results.front();
        const SizeResult& large = results.back();
        for (int o = 0; o < kOutputCount; ++o) {
            // Converted to double first, since dividing the two long values would drop the
            // fraction: 118,000 KiB over 100,000 KiB is 1.18 and meets the limit, where whole
            // numbers would give 1.
            const double growth = double(large.outputs[o].peakKb) / double(small.outputs[o].peakKb);
            allMet = allMet && growth <= kMemoryGoal;
            std::printf("  memória de pico, %s %s KiB com %s lançamentos, %s KiB com %s: %.2f× (meta ≤ %.1f×): %s\n",
                        bench::padded(kOutputs[o].name, 7).constData(), qPrintable(bench::grouped(large.outputs[o].peakKb)),
                        qPrintable(bench::grouped(large.entries)), qPrintable(bench::grouped(small.outputs[o].peakKb)),
                        qPrintable(bench::grouped(small.entries)), growth, kMemoryGoal, bench::verdict(growth <= kMemoryGoal));
        }
    }
    std::printf("%s\n", allMet ? "Todas as metas atingidas." : "Há metas não atingidas.");
    return 0;
}
