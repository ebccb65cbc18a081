/*
 * Turns the settings held by a QPrinter into CUPS options and submits a finished PDF with them as
 * one job. Options are gathered as name and value pairs first, then handed to CUPS in that order.
 * Page ranges are worked out separately and are not among the options sent, so the PDF must
 * already hold just the pages wanted.
 */
#include "host/report/run/print_spooler.h"

#include "host/report/definition/report_definition.h"

#include <QPageLayout>
#include <QPrintEngine>
#include <QPrinter>
#include <QStringList>

#include <cups/cups.h>

#include <utility>
#include <vector>

namespace host {

namespace {

// Where the print dialog leaves the spooler's own options on a printer: name, value, name, …
constexpr auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

} // namespace

std::pair<int, int> pagesToPrint(const QPrinter& printer)
{
    // A first page of 0 means no range was set. A last page below the first is raised to it: 5 to
    // 3 becomes 5 to 5.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0)
        return {printer.fromPage(), std::max(printer.fromPage(), printer.toPage())};
    return {1, 0};
}

int sendToSpooler(const QString& pdfFile, const QPrinter& printer, const QString& title)
{
    // A printer instance ("name/instance") is printed on its queue.
    const QByteArray queue = printer.printerName().section(u'/', 0, 0).toLocal8Bit();
    if (queue.isEmpty())
        throw EReportError(QStringLiteral("Nenhuma impressora foi escolhida para o relatório \"%1\".").arg(title));

    // The byte arrays own the text whose pointers are passed to cupsAddOption below.
    std::vector<std::pair<QByteArray, QByteArray>> options;
    const QPageLayout layout = printer.pageLayout();
    options.emplace_back("media", layout.pageSize().key().toLocal8Bit());
    // A single copy sends neither option, which leaves the count to the queue's own default.
    if (printer.copyCount() > 1) {
        options.emplace_back("copies", QByteArray::number(printer.copyCount()));
        if (printer.collateCopies())
            options.emplace_back("Collate", "True");
    }
    switch (printer.duplex()) {
    case QPrinter::DuplexNone: options.emplace_back("sides", "one-sided"); break;
    case QPrinter::DuplexAuto:
        // Automatic duplex turns on the long edge in portrait and on the short edge in landscape.
        options.emplace_back("sides", layout.orientation() == QPageLayout::Portrait ? "two-sided-long-edge" : "two-sided-short-edge");
        break;
    case QPrinter::DuplexLongSide: options.emplace_back("sides", "two-sided-long-edge"); break;
    case QPrinter::DuplexShortSide: options.emplace_back("sides", "two-sided-short-edge"); break;
    }
    if (layout.orientation() == QPageLayout::Landscape)
        options.emplace_back("landscape", "true");
    if (QPrintEngine* engine = printer.printEngine()) {
        // Added last on purpose: cupsAddOption replaces an option of the same name, so the
        // dialog's own value wins over one derived above.
        const QStringList own = engine->property(kCupsOptions).toStringList();
        // Steps over whole pairs; a last name without a value is ignored.
        for (qsizetype i = 0; i + 1 < own.size(); i += 2)
            options.emplace_back(own[i].toLocal8Bit(), own[i + 1].toLocal8Bit());
    }

    cups_option_t* list = nullptr;
    int count = 0;
    for (const auto& [name, value] : options)
        count = cupsAddOption(name.constData(), value.constData(), count, &list);
    const int job = cupsPrintFile(queue.constData(), pdfFile.toLocal8Bit().constData(), title.toUtf8().constData(), count, list);
    // Freed before the result is tested, so that the throw below does not leak the list.
    cupsFreeOptions(count, list);
    // CUPS numbers its jobs from 1 and returns 0 on failure.
    if (job <= 0)
        throw EReportError(QStringLiteral("A impressora \"%1\" não aceitou o relatório \"%2\": %3")
                               .arg(printer.printerName(), title, QString::fromUtf8(cupsLastErrorString())));
    return job;
}

} // namespace host
