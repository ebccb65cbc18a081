#include "host/report/layout/report_pages.h"

#include "host/report/layout/report_chart.h"
#include "host/report/layout/report_lines.h"
#include "host/report/layout/report_source.h"

#include <QGlyphRun>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>

#include <deque>

namespace host {

PageContext pageContextOf(const ReportLines& lines, const QString& operatorName)
{
    PageContext c;
    c.title = normalizedText(lines.run().definition().title);
    c.heading = lines.heading();
    c.filter = lines.filterLines();
    c.operatorName = boundedText(operatorName); // from the host's database, like any value
    c.fingerprint = lines.run().fingerprint();
    c.issued = QDateTime::currentDateTime();
    return c;
}

namespace {

// Places lines on pages; with a back end it also writes them there.
class PageLayout {
public:
    PageLayout(const ReportLines& lines, const PageContext& context, const ReportFonts& fonts, PageArea area)
        : lines_(lines), context_(context), fonts_(fonts), width_(area.width), height_(area.height)
    {
        rowH_ = fonts.height(PageFont::Body) * 1.25;
        pad_ = fonts.averageCharWidth(PageFont::Body) * 0.6;
        rule_ = fonts.lineWidth(PageFont::Body);
        double total = 0;
        for (const ReportColumn& c : lines.layout().columns)
            total += c.width;
        double x = 0;
        for (const ReportColumn& c : lines.layout().columns) {
            const double w = total > 0 ? width_ * c.width / total : 0;
            xs_.push_back(x);
            ws_.push_back(w);
            aligns_.push_back(c.align);
            x += w;
        }
        for (const QString& line : context_.filter)
            summary_ << fonts.wrapped(PageFont::Small, line, width_);
        const double summaryH = summary_.size() * fonts.lineSpacing(PageFont::Small);
        // The heading names what the report covers: wrapped beside the date of issue, never cut.
        issued_ = QStringLiteral("Emissão: %1").arg(context_.issued.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
        const double issuedW = fonts.width(PageFont::Body, issued_);
        if (!context_.heading.isEmpty())
            heading_ = fonts.wrapped(PageFont::Body, context_.heading, std::max(width_ / 3, width_ - issuedW - pad_ * 4));
        const double headingH = std::max<qsizetype>(1, heading_.size()) * fonts.lineSpacing(PageFont::Body);
        titleTop_ = 0;
        placeTop_ = fonts.height(PageFont::Title) * 1.3;
        summaryTop_ = placeTop_ + headingH + fonts.height(PageFont::Body) * 0.3;
        captionsTop_ = summaryTop_ + summaryH + rowH_ * 0.4;
        headerH_ = captionsTop_ + rowH_ * 1.2;
        footerH_ = fonts.height(PageFont::Small) * 1.8;
        bodyTop_ = headerH_;
        bodyBottom_ = height_ - footerH_;
        if (bodyBottom_ - bodyTop_ < rowH_ * 6)
            throw EReportError(QStringLiteral("A página é pequena demais para o relatório \"%1\".").arg(context.title));
        if (const auto& chart = lines.layout().chart) {
            chartH_ = std::min(chartBandHeight(height_), bodyBottom_ - bodyTop_ - rowH_ * 4);
            if (chartH_ < rowH_ * 8)
                throw EReportError(QStringLiteral("A página é pequena demais para o gráfico do relatório \"%1\".").arg(context.title));
            chartFirst_ = chart->place == ReportChart::Place::Heading;
        }
    }

    void start()
    {
        page_ = 1;
        y_ = bodyTop_ + shift();
    }
    int page() const { return page_; }

    bool hasChart() const { return chartH_ > 0; }
    // Where the chart stands: on the first page between the filter and the captions, or after
    // the last line (on a page of its own when it does not fit there).
    double chartTop() const { return chartFirst_ ? captionsTop_ : chartTop_; }
    int chartPage() const { return chartFirst_ ? 1 : chartPage_; }
    // When it is drawn: before the lines when it stands after the heading and its values are
    // known by then (its own query's, or a pass over the rows made for it); after the last line
    // when it stands at the end; or, standing after the heading, onto the first page once the
    // walk has collected it, where the back end can draw late.
    enum class ChartMoment { None, BeforeLines, AfterLines, Late };
    ChartMoment chartMoment(bool known, bool backEndDrawsLate) const
    {
        if (!hasChart())
            return ChartMoment::None;
        if (!chartFirst_)
            return ChartMoment::AfterLines;
        return known || !backEndDrawsLate ? ChartMoment::BeforeLines : ChartMoment::Late;
    }
    // The band at the end of the lines; says whether it opens a new page first.
    bool placeChartAtEnd()
    {
        bool broke = false;
        if (y_ + rowH_ * 0.5 + chartH_ > bodyBottom_ && y_ > bodyTop_) {
            ++page_;
            y_ = bodyTop_;
            broke = true;
        }
        chartTop_ = y_ + rowH_ * 0.5;
        chartPage_ = page_;
        y_ = chartTop_ + chartH_;
        return broke;
    }
    void drawChartBand(const ChartData& data, PageBackEnd& out) const
    {
        drawChart(data, fonts_, 0, chartTop(), width_, chartH_, out);
    }

    // Places a line and says whether it opens a new page first; a group header keeps its first row.
    bool place(ReportLine::Kind kind)
    {
        const double h = heightOf(kind);
        const double need = h + (kind == ReportLine::Kind::GroupHeader ? rowH_ : 0);
        bool broke = false;
        if (y_ + need > bodyBottom_ && y_ > bodyTop_) {
            ++page_;
            y_ = bodyTop_;
            broke = true;
        }
        lineTop_ = y_;
        y_ += h;
        return broke;
    }

    void writePageFrame(PageBackEnd& out) const
    {
        out.text(PageFont::Title, 0, titleTop_ + fonts_.ascent(PageFont::Title),
                 fonts_.elided(PageFont::Title, context_.title, width_));

        const double y = placeTop_ + fonts_.ascent(PageFont::Body);
        for (qsizetype i = 0; i < heading_.size(); ++i)
            out.text(PageFont::Body, 0, y + fonts_.lineSpacing(PageFont::Body) * double(i), heading_[i]);
        out.text(PageFont::Body, width_ - fonts_.width(PageFont::Body, issued_), y, issued_);

        const double spacing = fonts_.lineSpacing(PageFont::Small);
        for (qsizetype i = 0; i < summary_.size(); ++i)
            out.text(PageFont::Small, 0, summaryTop_ + spacing * double(i) + fonts_.ascent(PageFont::Small), summary_[i]);

        const double captionsTop = captionsTop_ + shift();
        out.rule(0, width_, captionsTop, rule_);
        const QStringList& captions = lines_.captions();
        for (qsizetype i = 0; i < captions.size() && std::size_t(i) < xs_.size(); ++i)
            writeCell(out, PageFont::Bold, std::size_t(i), captionsTop + rowH_ * 0.1, captions[i]);
        out.rule(0, width_, headerH_ + shift() - rowH_ * 0.05, rule_);

        const double footerTop = height_ - footerH_ + fonts_.height(PageFont::Small) * 0.4;
        out.rule(0, width_, footerTop, rule_);
        const double fy = footerTop + fonts_.height(PageFont::Small) * 0.2 + fonts_.ascent(PageFont::Small);
        out.text(PageFont::Small, 0, fy, QStringLiteral("Operador: %1").arg(context_.operatorName));
        const QString code = QStringLiteral("Código do filtro: %1").arg(context_.fingerprint);
        out.text(PageFont::Small, (width_ - fonts_.width(PageFont::Small, code)) / 2, fy, code);
        out.pageNumber(PageFont::Small, width_, fy, page_);
    }

    void writeLine(PageBackEnd& out, const ReportLine& line) const
    {
        const double top = lineTop_;
        switch (line.kind) {
        case ReportLine::Kind::Header:
        case ReportLine::Kind::Footer:
        case ReportLine::Kind::Empty:
            if (!line.text.isEmpty())
                out.text(PageFont::Body, 0, top + fonts_.ascent(PageFont::Body) + rowH_ * 0.1,
                         fonts_.elided(PageFont::Body, line.text, width_));
            return;
        case ReportLine::Kind::GroupHeader:
            if (!line.text.isEmpty())
                out.text(PageFont::Bold, 0, top + rowH_ * 0.3 + fonts_.ascent(PageFont::Bold) + rowH_ * 0.1,
                         fonts_.elided(PageFont::Bold, line.text, width_));
            return;
        case ReportLine::Kind::Row:
            for (std::size_t i = 0; i < line.cells.size() && i < xs_.size(); ++i)
                writeCell(out, PageFont::Body, i, top, displayText(line.cells[i]));
            return;
        case ReportLine::Kind::GroupFooter:
        case ReportLine::Kind::Totals: {
            const bool totals = line.kind == ReportLine::Kind::Totals;
            const double textTop = top + rowH_ * (totals ? 0.4 : 0.2);
            double ruleStart = width_;
            std::size_t first = line.cells.size();
            for (std::size_t i = 0; i < line.cells.size() && i < xs_.size(); ++i)
                if (!line.cells[i].null) {
                    first = std::min(first, i);
                    ruleStart = std::min(ruleStart, xs_[i]);
                }
            if (ruleStart < width_)
                out.rule(ruleStart, width_, top + rowH_ * 0.1, rule_ * (totals ? 2 : 1));
            const double captionW = first < xs_.size() ? xs_[first] : width_;
            if (!line.text.isEmpty())
                out.text(PageFont::Bold, pad_, textTop + fonts_.ascent(PageFont::Bold) + rowH_ * 0.1,
                         fonts_.elided(PageFont::Bold, line.text, std::max(0.0, captionW - pad_ * 2)));
            for (std::size_t i = 0; i < line.cells.size() && i < xs_.size(); ++i)
                if (!line.cells[i].null)
                    writeCell(out, PageFont::Bold, i, textTop, displayText(line.cells[i]));
            return;
        }
        }
    }

private:
    // How far the first page's captions and lines stand lower to leave the chart its band.
    double shift() const { return page_ == 1 && chartFirst_ ? chartH_ + rowH_ * 0.5 : 0; }

    double heightOf(ReportLine::Kind kind) const
    {
        switch (kind) {
        case ReportLine::Kind::GroupHeader: return rowH_ * 1.3;
        case ReportLine::Kind::GroupFooter: return rowH_ * 1.4;
        case ReportLine::Kind::Totals: return rowH_ * 1.6;
        default: return rowH_;
        }
    }

    // A cell's text in the cell [x + pad, x + w - pad), aligned, cut with an ellipsis when it does not fit.
    void writeCell(PageBackEnd& out, PageFont font, std::size_t i, double top, const QString& text) const
    {
        if (text.isEmpty())
            return;
        const double x = xs_[i] + pad_, w = ws_[i] - pad_ * 2;
        double tw = fonts_.width(font, text);
        const QString* shown = &text;
        QString cut;
        if (tw > w) {
            cut = fonts_.elided(font, text, w);
            shown = &cut;
            tw = fonts_.width(font, cut);
        }
        const double pos = aligns_[i] == ColumnAlign::Right    ? x + w - tw
                           : aligns_[i] == ColumnAlign::Center ? x + (w - tw) / 2
                                                               : x;
        out.text(font, pos, top + fonts_.ascent(font) + rowH_ * 0.1, *shown);
    }

    const ReportLines& lines_;
    const PageContext& context_;
    const ReportFonts& fonts_;
    double width_ = 0, height_ = 0, rowH_ = 0, pad_ = 0, rule_ = 0;
    double titleTop_ = 0, placeTop_ = 0, summaryTop_ = 0, captionsTop_ = 0, headerH_ = 0, footerH_ = 0;
    double bodyTop_ = 0, bodyBottom_ = 0, y_ = 0, lineTop_ = 0;
    double chartH_ = 0, chartTop_ = 0;
    bool chartFirst_ = false;
    int chartPage_ = 1;
    int page_ = 1;
    QStringList summary_, heading_;
    QString issued_;
    std::vector<double> xs_, ws_;
    std::vector<ColumnAlign> aligns_;
};

// Draws the laid-out pages through QPainter, each text shaped as the PDF writer shapes it and
// its glyphs drawn from the same faces where the layout placed them, in device pixels of the
// printer; without a paged device, one page (an image on the screen).
class PainterBackEnd final : public PageBackEnd {
public:
    PainterBackEnd(QPainter& painter, QPaintDevice& device, QPagedPaintDevice* paged, const ReportFonts& fonts, int pages,
                   MissingCharacters* missing)
        : painter_(painter), paged_(paged), fonts_(fonts), pages_(pages), missing_(missing)
    {
        kx_ = device.logicalDpiX() / 72.0;
        ky_ = device.logicalDpiY() / 72.0;
    }

    void beginPage(int page) override
    {
        if (page > 1 && (!paged_ || !paged_->newPage()))
            throw EReportError(QStringLiteral("Não foi possível iniciar a página %1 do relatório.").arg(page));
        page_ = page;
    }

    void text(PageFont font, double x, double baseline, QStringView text) override
    {
        const ShapedText& s = fonts_.shaped(font, text);
        const double size = ReportFonts::size(font);
        if (missing_)
            for (const char32_t c : s.missing)
                missing_->add(c, page_, s.text.isEmpty() ? text : QStringView(s.text));
        Run* run = nullptr;
        for (const ShapedGlyph& g : s.glyphs) {
            if (!run || run->face != g.face || run->size != size)
                run = &runOf(g.face, size);
            run->glyphs.append(g.glyph);
            run->positions.append(QPointF((x + g.x * size) * kx_, (baseline - g.y * size) * ky_));
        }
    }

    void rule(double x1, double x2, double y, double thickness) override
    {
        QPen pen(Qt::black);
        pen.setWidthF(thickness * ky_);
        painter_.setPen(pen);
        painter_.drawLine(QPointF(x1 * kx_, y * ky_), QPointF(x2 * kx_, y * ky_));
    }

    void pageNumber(PageFont font, double right, double baseline, int page) override
    {
        const QString t = pageNumberText(page, pages_);
        text(font, right - fonts_.width(font, t), baseline, t);
    }

    void box(double x, double y, double w, double h, double gray, double outline, QStringView) override
    {
        if (w <= 0 || h <= 0)
            return;
        const QRectF r(x * kx_, y * ky_, w * kx_, h * ky_);
        painter_.fillRect(r, QColor::fromRgbF(float(gray), float(gray), float(gray)));
        if (outline > 0) {
            QPen pen(Qt::black);
            pen.setWidthF(outline * ky_);
            painter_.setPen(pen);
            painter_.setBrush(Qt::NoBrush);
            painter_.drawRect(r);
        }
    }

    void path(const std::vector<QPointF>& points, double thickness, double gray, bool dashed) override
    {
        if (points.size() < 2)
            return;
        QPen pen(QColor::fromRgbF(float(gray), float(gray), float(gray)));
        pen.setWidthF(thickness * ky_);
        pen.setJoinStyle(Qt::RoundJoin);
        if (dashed)
            pen.setDashPattern({3 / thickness, 2 / thickness});
        painter_.setPen(pen);
        QPolygonF polygon;
        polygon.reserve(qsizetype(points.size()));
        for (const QPointF& p : points)
            polygon << QPointF(p.x() * kx_, p.y() * ky_);
        painter_.drawPolyline(polygon);
    }

    void endPage() override
    {
        painter_.setPen(Qt::black);
        for (Run& run : runs_) {
            if (run.glyphs.isEmpty())
                continue;
            QGlyphRun glyphs;
            glyphs.setRawFont(run.font);
            glyphs.setGlyphIndexes(run.glyphs);
            glyphs.setPositions(run.positions);
            painter_.drawGlyphRun(QPointF(0, 0), glyphs);
            run.glyphs.clear();
            run.positions.clear();
        }
    }

private:
    struct Run {
        const FontFace* face;
        double size;
        QRawFont font;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    // The glyphs of a page drawn in one face at one size go out together at its end.
    Run& runOf(const FontFace* face, double size)
    {
        for (Run& r : runs_)
            if (r.face == face && r.size == size)
                return r;
        runs_.push_back({face, size, face->rawFont(size * ky_), {}, {}});
        return runs_.back();
    }

    QPainter& painter_;
    QPagedPaintDevice* paged_;
    const ReportFonts& fonts_;
    int pages_;
    MissingCharacters* missing_;
    int page_ = 1;
    double kx_ = 1, ky_ = 1;
    std::deque<Run> runs_;
};

} // namespace

int layOutReport(ReportLines& lines, const PageContext& context, const ReportFonts& fonts, PageArea area, PageBackEnd& out)
{
    using Moment = PageLayout::ChartMoment;
    PageLayout layout(lines, context, fonts, area);
    layout.start();
    std::atomic<int>& pagesDone = lines.run().progress().pages;
    const auto nextPage = [&] {
        out.endPage();
        pagesDone.fetch_add(1, std::memory_order_relaxed);
        out.beginPage(layout.page());
        layout.writePageFrame(out);
    };
    // The chart band's one path: at its moment it takes its place and is drawn there, on the page
    // being written or late onto its own.
    const Moment moment = layout.chartMoment(lines.chart() != nullptr, out.drawsLate());
    const auto chartBand = [&](Moment now) {
        if (now != moment)
            return;
        if (now == Moment::AfterLines && layout.placeChartAtEnd())
            nextPage();
        const ChartData& data = lines.collectChart();
        if (now == Moment::Late)
            out.beginLatePage(layout.chartPage());
        layout.drawChartBand(data, out);
        if (now == Moment::Late)
            out.endLatePage();
    };

    out.beginPage(1);
    layout.writePageFrame(out);
    chartBand(Moment::BeforeLines);
    lines.walk([&](const ReportLine& line) {
        if (layout.place(line.kind))
            nextPage();
        layout.writeLine(out, line);
    });
    chartBand(Moment::AfterLines);
    out.endPage();
    chartBand(Moment::Late);
    pagesDone.fetch_add(1, std::memory_order_relaxed);
    return layout.page();
}

int countReportPages(ReportLines& lines, const PageContext& context, const ReportFonts& fonts, PageArea area)
{
    PageLayout layout(lines, context, fonts, area);
    layout.start();
    lines.walk([&](const ReportLine& line) { layout.place(line.kind); }, true);
    if (layout.chartMoment(true, false) == PageLayout::ChartMoment::AfterLines)
        layout.placeChartAtEnd();
    return layout.page();
}

namespace {

// Hands on the pages of a range only, renumbered for the device (its first page is the range's
// first), while each keeps the number it has in the whole report; stops the layout once the
// range is done.
class PageRangeFilter final : public PageBackEnd {
public:
    struct Done {};
    PageRangeFilter(PageBackEnd& out, int first, int last) : out_(out), first_(first), last_(last) {}

    void beginPage(int page) override
    {
        if (last_ > 0 && page > last_)
            throw Done{};
        on_ = page >= first_;
        if (on_)
            out_.beginPage(page - first_ + 1);
    }
    void text(PageFont font, double x, double baseline, QStringView text) override
    {
        if (on_)
            out_.text(font, x, baseline, text);
    }
    void rule(double x1, double x2, double y, double thickness) override
    {
        if (on_)
            out_.rule(x1, x2, y, thickness);
    }
    void pageNumber(PageFont font, double right, double baseline, int page) override
    {
        if (on_)
            out_.pageNumber(font, right, baseline, page);
    }
    void box(double x, double y, double w, double h, double gray, double outline, QStringView note) override
    {
        if (on_)
            out_.box(x, y, w, h, gray, outline, note);
    }
    void path(const std::vector<QPointF>& points, double thickness, double gray, bool dashed) override
    {
        if (on_)
            out_.path(points, thickness, gray, dashed);
    }
    void endPage() override
    {
        if (on_)
            out_.endPage();
    }

private:
    PageBackEnd& out_;
    int first_, last_;
    bool on_ = false;
};

} // namespace

PageArea pageAreaOf(const QPageLayout& paper)
{
    const QRectF r = paper.paintRect(QPageLayout::Point);
    return {r.width(), r.height()};
}

int paintReport(QPainter& painter, QPagedPaintDevice& device, ReportLines& lines, const PageContext& context, int firstPage,
                int lastPage, MissingCharacters* missing)
{
    const ReportFonts& fonts = ReportFonts::standard();
    // The page layout's area, not the device's whole pixels: the preview lays its pages out on
    // the same area, so both break the lines alike.
    const PageArea area = pageAreaOf(device.pageLayout());
    // The rows may change between the passes (another desktop writing); the count printed is
    // the one laid out, and the pages painted follow the data as read.
    const int pages = countReportPages(lines, context, fonts, area);
    firstPage = std::max(1, firstPage);
    if (firstPage > pages)
        throw EReportError(QStringLiteral("O relatório \"%1\" tem %2 página(s): não há a página %3 para imprimir.")
                               .arg(context.title)
                               .arg(pages)
                               .arg(firstPage));
    PainterBackEnd out(painter, device, &device, fonts, pages, missing);
    if (firstPage == 1 && (lastPage <= 0 || lastPage >= pages)) {
        layOutReport(lines, context, fonts, area, out);
        return pages;
    }
    PageRangeFilter range(out, firstPage, lastPage);
    try {
        layOutReport(lines, context, fonts, area, range);
    } catch (const PageRangeFilter::Done&) {
    }
    return pages;
}

void paintChart(QPainter& painter, const ChartData& data, double width, double height)
{
    QPaintDevice* device = painter.device();
    if (!device)
        return;
    const ReportFonts& fonts = ReportFonts::standard();
    PainterBackEnd out(painter, *device, nullptr, fonts, 1, nullptr);
    out.beginPage(1);
    drawChart(data, fonts, 0, 0, width, height, out);
    out.endPage();
}

} // namespace host
