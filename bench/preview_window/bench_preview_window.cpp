// The preview IN ITS WINDOW on the full-year report at 10,000, 100,000 and 1,000,000 entries:
// ReportPreviewWindow opened on the PDF the batch writes, every page walked with PgDn as an
// operator would, each page rendered before the next key, and the process's peak memory. Each
// walk is a process of its own (this program again, with --walk), timed by GNU time, so one
// size's peak does not carry into the next.
//
//   bench_preview_window [--sizes=...] [--pages=N] [--data=DIR]
//                                                        measures every size (walking the first
//                                                        N pages of each, or all of them)
//   bench_preview_window --walk=FILE.pdf [--pages=N]     one walk (of the first N pages); prints
//                                                        pages, pages not drawn, seconds, VmHWM
#include "bench/support/volume.h"

#include "host/core/exceptions.h"
#include "host/report/windows/report_preview.h"
#include "host/report/windows/pdf_page_view.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

constexpr double kMemoryGoal = 1.2;

// The process's peak resident set so far, from the kernel.
long vmHwmKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

int walk(const QString& pdf, int limit)
{
    // The window owns and removes the file it shows: give it a copy.
    auto* copy = new QTemporaryFile(QDir::temp().filePath(QStringLiteral("previa-XXXXXX.pdf")));
    QFile source(pdf);
    if (!copy->open() || !source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "não foi possível copiar %s\n", qPrintable(pdf));
        return 1;
    }
    for (QByteArray chunk; !(chunk = source.read(1 << 20)).isEmpty();)
        copy->write(chunk);
    copy->flush();
    const long beforeKb = vmHwmKb();

    QElapsedTimer clock;
    clock.start();
    host::ReportPreviewWindow* window = nullptr;
    try {
        window = new host::ReportPreviewWindow(copy, QStringLiteral("Entradas e Saídas do Caixa"), QStringLiteral("r.pdf"));
    } catch (const host::Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    // Pages are drawn as they come into view; a page counts as shown once the view drew it. (The
    // pages are walked in order: the last one drawn is all there is to keep, and keeping no more
    // leaves the peak to the window.)
    int drawn = -1;
    QObject::connect(window->view(), &host::PdfPageView::pageRendered, window, [&drawn](int page) { drawn = page; });
    window->show();
    if (!QTest::qWaitForWindowExposed(window)) {
        std::fprintf(stderr, "a janela da visualização não apareceu\n");
        return 1;
    }
    window->activateWindow();
    const int pages = limit > 0 ? std::min(limit, window->pageCount()) : window->pageCount();
    int unrendered = 0;
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            QTest::keyClick(window->view(), Qt::Key_PageDown);
        if (window->currentPage() != page) {
            std::fprintf(stderr, "PgDn levou à página %d, não à %d\n", window->currentPage() + 1, page + 1);
            return 1;
        }
        if (!QTest::qWaitFor([&] { return drawn == page; }, 10000))
            ++unrendered;
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const long peakKb = vmHwmKb();
    delete window;
    std::printf("%d %d %.3f %ld %ld\n", pages, unrendered, seconds, beforeKb, peakKb);
    return unrendered == 0 ? 0 : 1;
}

struct WalkResult {
    int pages = 0, unrendered = 0;
    double seconds = 0;
    long beforeKb = 0, vmHwmKb = 0, gnuTimePeakKb = 0;
    bool ok = false;
};

WalkResult measure(const QString& folder, int entries, int pages)
{
    WalkResult r;
    const QString pdf = QDir(folder).filePath(QStringLiteral("relatorio_%1.pdf").arg(entries));
    if (!QFileInfo::exists(pdf)) {
        const QString database = bench::volumeDatabase(folder, entries);
        const bench::Measure written = bench::timed(bench::hostapp(), bench::hostappArguments(database, pdf, QStringLiteral("sbtPrint")));
        if (!written.ok) {
            std::fprintf(stderr, "o PDF de %d lançamentos não foi escrito: %s\n", entries, qPrintable(written.failure));
            return r;
        }
    }
    const QString reportFile = QDir(folder).filePath(QStringLiteral("passeio_%1.txt").arg(entries));
    QFile::remove(reportFile);
    const bench::Measure m = bench::timed(QStringLiteral("sh"),
                                          {QStringLiteral("-c"), QStringLiteral("exec \"$0\" --walk=\"$1\" --pages=$3 > \"$2\""),
                                           QCoreApplication::applicationFilePath(), pdf, reportFile, QString::number(pages)});
    QFile f(reportFile);
    const QStringList fields = f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).split(u' ') : QStringList();
    if (!m.ok || fields.size() != 5) {
        std::fprintf(stderr, "o passeio pelas páginas de %d lançamentos falhou: %s\n", entries, qPrintable(m.failure));
        return r;
    }
    r.pages = fields[0].toInt();
    r.unrendered = fields[1].toInt();
    r.seconds = fields[2].toDouble();
    r.beforeKb = fields[3].toLong();
    r.vmHwmKb = fields[4].toLong();
    r.gnuTimePeakKb = m.peakKb;
    r.ok = true;
    std::printf("%s lançamentos: %s páginas percorridas com PgDn em %.1f s (%.1f ms por página), todas desenhadas; "
                "memória de pico %s KiB (VmHWM; %s KiB antes de abrir a janela)\n",
                qPrintable(bench::grouped(entries)), qPrintable(bench::grouped(r.pages)), r.seconds, 1000 * r.seconds / r.pages,
                qPrintable(bench::grouped(r.gnuTimePeakKb)), qPrintable(bench::grouped(r.beforeKb)));
    std::fflush(stdout);
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (const QString pdf = bench::option(args, QStringLiteral("walk")); !pdf.isEmpty())
        return walk(pdf, bench::option(args, QStringLiteral("pages")).toInt());
    if (!bench::haveGnuTime())
        return 1;
    const QString folder = bench::dataFolder(args);
    const int pages = bench::option(args, QStringLiteral("pages")).toInt();
    std::vector<std::pair<int, WalkResult>> results;
    for (int entries : bench::sizes(args)) {
        results.emplace_back(entries, measure(folder, entries, pages));
        if (!results.back().second.ok)
            return 1;
    }
    if (results.size() > 1) {
        const auto& [smallEntries, small] = results.front();
        const auto& [largeEntries, large] = results.back();
        const double growth = double(large.gnuTimePeakKb) / double(small.gnuTimePeakKb);
        std::printf("memória de pico da visualização na janela: %s KiB com %s lançamentos, %s KiB com %s: %.2f× "
                    "(meta ≤ %.1f×): %s\n",
                    qPrintable(bench::grouped(large.gnuTimePeakKb)), qPrintable(bench::grouped(largeEntries)),
                    qPrintable(bench::grouped(small.gnuTimePeakKb)), qPrintable(bench::grouped(smallEntries)), growth,
                    kMemoryGoal, bench::verdict(growth <= kMemoryGoal));
        std::fflush(stdout);
    }
    return 0;
}
