#pragma once
#include "host/core/host_global.h"
#include "host/report/layout/missing_characters.h"
#include "host/report/report_fonts.h"

#include <QDateTime>
#include <QPointF>
#include <QString>
#include <QStringView>

#include <vector>

class QPainter;
class QPagedPaintDevice;

namespace host {

struct ChartData;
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
    // A rectangle (top left x, y) filled with a grey (0 black, 1 white) and outlined in black
    // when outline > 0; note says what it shows, for a back end that can show it (a tooltip).
    virtual void box(double x, double y, double w, double h, double gray, double outline, QStringView note) = 0;
    // A line through the points, of the given thickness and grey, solid or dashed.
    virtual void path(const std::vector<QPointF>& points, double thickness, double gray, bool dashed) = 0;
    virtual void endPage() = 0;
    // Drawing on a page already ended, for what is known only after the last line (a chart of
    // the rows on the first page), up to endLatePage(); only when drawsLate() (otherwise the
    // layout learns it before).
    virtual bool drawsLate() const;
    virtual void beginLatePage(int page);
    virtual void endLatePage();
};

HOST_EXPORT QString pageNumberText(int page, int pages);

// Lays the report's lines out on pages of area and hands them to out, reading the rows once.
// Only the line being laid out is held. Returns the number of pages.
HOST_EXPORT int layOutReport(ReportLines& lines, const PageContext& context, const ReportFonts& fonts, PageArea area,
                             PageBackEnd& out);

// The pages the report takes, from the kinds of its lines alone (the rows are read again; a
// chart of the rows is collected on the way).
HOST_EXPORT int countReportPages(ReportLines& lines, const PageContext& context, const ReportFonts& fonts, PageArea area);

// The report on the pages of a printer or print preview through QPainter: a counting pass for
// "Página x de y" first, then the painting pass. The painter is active on the device. The
// glyphs are the PDF writer's: the same shaping, the same faces. What no installed face has
// goes into missing.
HOST_EXPORT int paintReport(QPainter& painter, QPagedPaintDevice& device, ReportLines& lines, const PageContext& context,
                            MissingCharacters* missing = nullptr);

// A chart alone through QPainter on the painter's device (an image the designer shows), filling
// width × height points from the device's top left corner.
HOST_EXPORT void paintChart(QPainter& painter, const ChartData& data, double width, double height);

} // namespace host
