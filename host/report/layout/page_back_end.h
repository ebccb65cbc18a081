#pragma once
// What a page back end is handed: the page's texts, rules, boxes and paths, already placed.
#include "host/core/host_global.h"
#include "host/report/layout/report_fonts.h"

#include <QPointF>
#include <QString>
#include <QStringView>

#include <vector>

namespace host {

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

} // namespace host
