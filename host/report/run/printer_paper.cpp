/*
 * Chooses a printer among those installed, keeps the operator's last choice in the application's
 * settings, and reads the chosen printer's paper for laying out pages. With no printer, or no
 * usable paper, the layout stays unset and the note speaks of A4 instead.
 */
#include "host/report/run/printer_paper.h"

#include <QPrinter>
#include <QPrinterInfo>
#include <QSettings>

namespace host {

namespace {
const QString kLastPrinter = QStringLiteral("print/printer");
}

QString preferredPrinter()
{
    const QStringList installed = QPrinterInfo::availablePrinterNames();
    if (installed.isEmpty())
        return {};
    // Nothing stored gives an empty name, which falls through to the system's default.
    const QString last = QSettings().value(kLastPrinter).toString();
    if (installed.contains(last))
        return last;
    const QString system = QPrinterInfo::defaultPrinterName();
    return installed.contains(system) ? system : installed.first();
}

void rememberPrinter(const QString& name)
{
    // An empty name leaves the earlier choice in place.
    if (!name.isEmpty())
        QSettings().setValue(kLastPrinter, name);
}

PrinterPaper printerPaper(bool landscape)
{
    PrinterPaper paper;
    paper.printer = preferredPrinter();
    if (paper.printer.isEmpty())
        return paper;
    QPrinter printer(QPrinterInfo::printerInfo(paper.printer), QPrinter::HighResolution);
    // Set before the layout is read, so that the size and margins come back in this orientation.
    printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    const QPageLayout layout = printer.pageLayout();
    if (layout.isValid() && layout.paintRect(QPageLayout::Point).height() > 0)
        paper.layout = layout;
    return paper;
}

QString PrinterPaper::note() const
{
    if (!layout)
        return printer.isEmpty() ? QStringLiteral("Páginas em A4: não há impressora instalada")
                                 : QStringLiteral("Páginas em A4: a impressora \"%1\" não informou o papel").arg(printer);
    return QStringLiteral("Páginas do papel %1 da impressora \"%2\"").arg(layout->pageSize().name(), printer);
}

} // namespace host
