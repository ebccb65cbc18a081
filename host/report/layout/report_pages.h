#pragma once
#include "host/core/host_global.h"
#include "host/report/layout/page_back_end.h"
#include "host/report/layout/report_fonts.h"
#include "host/report/layout/missing_characters.h"

#include <QDateTime>
#include <QPointF>
#include <QString>
#include <QStringView>

#include <vector>

class QPageLayout;
class QPainter;
class QPagedPaintDevice;

namespace host {

struct ChartData;
class ReportLines;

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

// Lays the report's lines out on pages of area and hands them to out, reading the rows once.
// Only the line being laid out is held. Returns the number of pages.
HOST_EXPORT int layOutReport(ReportLines& lines, const PageContext& context, const ReportFonts& fonts, PageArea area,
                             PageBackEnd& out);

// The pages the report takes, from the kinds of its lines alone (the rows are read again; a
// chart of the rows is collected on the way).
HOST_EXPORT int countReportPages(ReportLines& lines, const PageContext& context, const ReportFonts& fonts, PageArea area);

// The report on the pages of a printer or print preview through QPainter: a counting pass for
// "Página x de y" first, then the painting pass. The painter is active on the device. The pages
// are laid out on the device's printable area (its page layout, in points); only those from
// firstPage to lastPage (1-based; lastPage 0: to the end) are painted, each numbered as in the
// whole report, and the layout stops after the last of them. A first page past the report's end
// is an EReportError. The glyphs are the PDF writer's: the same shaping, the same faces; what no
// installed face has goes into missing. Returns the report's number of pages.
HOST_EXPORT int paintReport(QPainter& painter, QPagedPaintDevice& device, ReportLines& lines, const PageContext& context,
                            int firstPage = 1, int lastPage = 0, MissingCharacters* missing = nullptr);

// The area the layout fills on a page of this paper and margins.
HOST_EXPORT PageArea pageAreaOf(const QPageLayout& paper);

// A chart alone through QPainter on the painter's device (an image the designer shows), filling
// width × height points from the device's top left corner.
HOST_EXPORT void paintChart(QPainter& painter, const ChartData& data, double width, double height);

} // namespace host
