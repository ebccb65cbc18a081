#pragma once
#include "host/core/host_global.h"
#include "host/report/report_fonts.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

class QPainter;
class QPagedPaintDevice;

namespace host {

class ReportLines;
class ReportRun;

// What every page shows besides the lines: what the report covers, with which filter, who issued
// it and when. The heading and the filter lines are the definition's own (ReportLines).
struct PageContext {
    QString title;
    QString heading;     // what the report covers, e.g. its companies
    QStringList filter;  // the filter in words, one entry a line
    QString operatorName;
    QString fingerprint; // short hash of the bound parameters
    QDateTime issued;
};

HOST_EXPORT PageContext pageContextOf(const ReportLines& lines, const QString& operatorName);

// The printable area of a page in points (1/72 inch), origin at its top left corner, y downwards.
struct PageArea {
    double width = 0, height = 0;
};

// What the layout hands a back end: every text already cut, aligned and placed, every rule, and
// the page number. The back end only writes them down.
class HOST_EXPORT PageBackEnd {
public:
    virtual ~PageBackEnd();
    virtual void beginPage(int page) = 0;
    // A text run starting at x on the baseline, in one font.
    virtual void text(PageFont font, double x, double baseline, QStringView text) = 0;
    // A horizontal rule from x1 to x2 at y, of the given thickness.
    virtual void rule(double x1, double x2, double y, double thickness) = 0;
    // "Página x de y" ending at right: y is known only once every page is laid out, so the
    // back end writes it when it can (at the end, or at once when it was told the count).
    virtual void pageNumber(PageFont font, double right, double baseline, int page) = 0;
    virtual void endPage() = 0;
};

HOST_EXPORT QString pageNumberText(int page, int pages);

// Lays the report's lines out on pages of area and hands them to out, reading the rows once.
// Only the line being laid out is held. Returns the number of pages.
HOST_EXPORT int layOutReport(ReportLines& lines, const PageContext& context, const ReportFonts& fonts, PageArea area,
                             PageBackEnd& out);

// The pages the report takes, from the kinds of its lines alone (the rows are read again).
HOST_EXPORT int countReportPages(ReportLines& lines, const PageContext& context, const ReportFonts& fonts, PageArea area);

// The report on the pages of a printer or print preview through QPainter: a counting pass for
// "Página x de y" first, then the painting pass. The painter is active on the device.
HOST_EXPORT int paintReport(QPainter& painter, QPagedPaintDevice& device, ReportLines& lines, const PageContext& context);

} // namespace host
