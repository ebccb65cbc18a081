/*
 * Paints a report onto a paged Qt device in two passes over the same lines. The first pass only
 * places each line by its kind, to learn the page count; the second places them again, starts a
 * new page where a line no longer fits, and draws. PageLayout fixes columns and header and footer
 * heights when built, place() moves a cursor down the page, and drawLine() paints at the spot
 * place() just recorded. Cell texts gather in a GlyphLine and reach the painter a line at a time.
 */
#include "host/report/report_pages.h"

#include "host/report/report_lines.h"
#include "host/report/report_run.h"

#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>

namespace host {

// The issue time is read once here, so each page prints the same moment. The filter text and its
// code are worked out by ReportRun::start(), so the run has to be started first.
PageContext pageContextOf(const ReportRun& run, const QString& companyName, const QString& branchName,
                          const QString& operatorName)
{
    PageContext c;
    c.title = run.definition().title;
    c.companyName = companyName;
    c.branchName = branchName;
    c.operatorName = operatorName;
    c.summary = run.filterSummary();
    c.fingerprint = run.fingerprint();
    c.issued = QDateTime::currentDateTime();
    return c;
}

namespace {

QFont reportFont(double points, bool bold = false)
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// Cell texts laid out as glyphs of one raw font, a whole line drawn in one call. Cells are plain
// text in one script, and shaping each of them through the text engine would cost most of the
// time of a long report.
class GlyphLine {
public:
    GlyphLine(const QFont& font, const QPaintDevice& device)
    {
        raw_ = QRawFont::fromFont(font);
        // The raw font is sized in device pixels: 8 points at 1200 dpi give 8 * 1200 / 72 = 133.3.
        // Set this before the first glyph() call, because advances are cached at the current size.
        raw_.setPixelSize(font.pointSizeF() * device.logicalDpiY() / 72.0);
        ellipsis_ = glyph(u'\u2026');
    }

    // Sums cached advances per UTF-16 unit, without kerning; add() steps by the same advances, so
    // measured and drawn widths agree.
    qreal width(QStringView text)
    {
        qreal w = 0;
        for (QChar c : text)
            w += glyph(c.unicode()).advance;
        return w;
    }

    // Places text in the cell [x, x + w), aligned, cut with an ellipsis when it does not fit.
    void add(qreal x, qreal w, ColumnAlign align, qreal baseline, QStringView text)
    {
        qreal tw = width(text);
        qsizetype n = text.size();
        bool cut = false;
        if (tw > w) {
            cut = true;
            // The ellipsis is paid for first, then characters drop off the end until the rest
            // fits. With advances of 10 and a cell of 35, five characters measure 50, become 60
            // with the ellipsis and shrink to 30: two characters and the ellipsis.
            tw += ellipsis_.advance;
            while (n > 0 && tw > w)
                tw -= glyph(text[--n].unicode()).advance;
        }
        qreal pos = align == ColumnAlign::Right ? x + w - tw : align == ColumnAlign::Center ? x + (w - tw) / 2 : x;
        for (qsizetype i = 0; i < n; ++i) {
            const Glyph& g = glyph(text[i].unicode());
            indexes_.append(g.index);
            positions_.append(QPointF(pos, baseline));
            pos += g.advance;
        }
        if (cut) {
            indexes_.append(ellipsis_.index);
            positions_.append(QPointF(pos, baseline));
        }
    }

    // Emits what add() gathered and empties the buffers; without that the next line would paint
    // these glyphs again. Positions are already absolute, hence the zero origin.
    void draw(QPainter& p)
    {
        if (indexes_.isEmpty())
            return;
        QGlyphRun run;
        run.setRawFont(raw_);
        run.setGlyphIndexes(indexes_);
        run.setPositions(positions_);
        p.drawGlyphRun(QPointF(0, 0), run);
        indexes_.clear();
        positions_.clear();
    }

private:
    struct Glyph {
        quint32 index = 0;
        qreal advance = 0;
        bool known = false;
    };
    // Looks a character up once and caches the result, even when the font lacks it. The reference
    // may point into the hash, where a later insertion can move entries, so use it before calling
    // glyph() again.
    const Glyph& glyph(char16_t c)
    {
        Glyph& g = c < 256 ? latin_[c] : other_[c];
        if (!g.known) {
            const QList<quint32> indexes = raw_.glyphIndexesForString(QString(QChar(c)));
            g.index = indexes.isEmpty() ? 0 : indexes.first();
            const QList<QPointF> advances = raw_.advancesForGlyphIndexes(QList<quint32>{g.index});
            g.advance = advances.isEmpty() ? 0 : advances.first().x();
            g.known = true;
        }
        return g;
    }

    QRawFont raw_;
    Glyph latin_[256];
    QHash<char16_t, Glyph> other_;
    Glyph ellipsis_;
    QList<quint32> indexes_;
    QList<QPointF> positions_;
};

// Both passes must go through place(), so that they break pages by the same rule. The device,
// lines and context are held by reference and must outlive the layout.
class PageLayout {
public:
    PageLayout(QPagedPaintDevice& device, const ReportLines& lines, const PageContext& context)
        : device_(device), lines_(lines), context_(context), body_(reportFont(8)), bold_(reportFont(8, true)),
          title_(reportFont(12, true)), small_(reportFont(7)), fmBody_(body_, &device), fmBold_(bold_, &device),
          fmTitle_(title_, &device), fmSmall_(small_, &device), bodyGlyphs_(body_, device), boldGlyphs_(bold_, device)
    {
        width_ = device.width();
        height_ = device.height();
        rowH_ = fmBody_.height() * 1.25;
        pad_ = fmBody_.averageCharWidth() * 0.6;
        double total = 0;
        for (const ReportColumn& c : lines.layout().columns)
            total += c.width;
        double x = 0;
        for (const ReportColumn& c : lines.layout().columns) {
            // Column widths are relative: 10, 30 and 60 on a page 2000 units wide become 200, 600
            // and 1200, starting at 0, 200 and 800.
            const double w = width_ * c.width / total;
            xs_.push_back(x);
            ws_.push_back(w);
            aligns_.push_back(c.align);
            x += w;
        }
        const QString summary = QStringLiteral("Filtro: ") + context_.summary;
        // The filter text wraps, so its height is measured in a practically bottomless rectangle;
        // a long filter makes the header taller and the body shorter.
        summaryH_ = fmSmall_.boundingRect(QRectF(0, 0, width_, 1e9), Qt::TextWordWrap, summary).height();
        // Mirrors the vertical steps of drawPageFrame(): title, company line, filter, gap, then
        // 1.2 rows for the captions. A factor changed in only one of the two places shifts the
        // header against the body.
        headerH_ = fmTitle_.height() * 1.3 + fmBody_.height() * 1.3 + summaryH_ + rowH_ * 0.4 + rowH_ * 1.2;
        footerH_ = fmSmall_.height() * 1.8;
        bodyTop_ = headerH_;
        bodyBottom_ = height_ - footerH_;
        if (bodyBottom_ - bodyTop_ < rowH_ * 6)
            throw EReportError(QStringLiteral("A página é pequena demais para o relatório \"%1\".").arg(context.title));
    }

    // The height beyond one row is the room drawLine() uses around the text, so its offsets must
    // stay within these values: Totals takes 1.6 rows and starts its text at 0.4.
    double heightOf(ReportLine::Kind kind) const
    {
        switch (kind) {
        case ReportLine::Kind::GroupHeader: return rowH_ * 1.3;
        case ReportLine::Kind::GroupFooter: return rowH_ * 1.4;
        case ReportLine::Kind::Totals: return rowH_ * 1.6;
        default: return rowH_;
        }
    }

    // Places a line and says whether it opens a new page first; a group header keeps its first row.
    bool place(ReportLine::Kind kind)
    {
        const double h = heightOf(kind);
        // A group header takes 1.3 rows but asks for 2.3. With rows of 10 and a body ending at
        // 500, one at 480 needs 503 and moves to the next page.
        const double need = h + (kind == ReportLine::Kind::GroupHeader ? rowH_ : 0);
        bool broke = false;
        // The second test keeps a line from breaking a page that is still empty, which would only
        // leave a blank page behind.
        if (y_ + need > bodyBottom_ && y_ > bodyTop_) {
            ++page_;
            y_ = bodyTop_;
            broke = true;
        }
        lineTop_ = y_;
        y_ += h;
        return broke;
    }

    // Needed before each pass; otherwise painting would carry on from the last counted page.
    void startCounting()
    {
        page_ = 1;
        y_ = bodyTop_;
    }
    int page() const { return page_; }

    void drawPageFrame(QPainter& p, int page, int pages) const
    {
        const QString pageText = QStringLiteral("Página %1 de %2").arg(page).arg(pages);
        double y = fmTitle_.ascent();
        p.setFont(title_);
        p.setPen(Qt::black);
        const double pageW = fmBody_.horizontalAdvance(pageText);
        p.drawText(QPointF(0, y), fmTitle_.elidedText(context_.title, Qt::ElideRight, width_ - pageW - pad_ * 4));
        p.setFont(body_);
        p.drawText(QPointF(width_ - pageW, y), pageText);

        y = fmTitle_.height() * 1.3 + fmBody_.ascent();
        QString place = context_.companyName;
        if (!context_.branchName.isEmpty())
            place += (place.isEmpty() ? QString() : QStringLiteral(" — ")) + context_.branchName;
        const QString issued = QStringLiteral("Emissão: %1").arg(context_.issued.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
        const double issuedW = fmBody_.horizontalAdvance(issued);
        p.drawText(QPointF(0, y), fmBody_.elidedText(place, Qt::ElideRight, width_ - issuedW - pad_ * 4));
        p.drawText(QPointF(width_ - issuedW, y), issued);

        p.setFont(small_);
        const double summaryTop = fmTitle_.height() * 1.3 + fmBody_.height() * 1.3;
        p.drawText(QRectF(0, summaryTop, width_, summaryH_ + 1), Qt::TextWordWrap, QStringLiteral("Filtro: ") + context_.summary);

        const double captionsTop = summaryTop + summaryH_ + rowH_ * 0.4;
        QPen rule(Qt::black);
        rule.setWidthF(fmBody_.lineWidth());
        p.setPen(rule);
        p.drawLine(QPointF(0, captionsTop), QPointF(width_, captionsTop));
        p.setFont(bold_);
        const QStringList& captions = lines_.captions();
        for (qsizetype i = 0; i < captions.size(); ++i)
            drawCell(boldGlyphs_, fmBold_, std::size_t(i), captionsTop + rowH_ * 0.1, captions[i]);
        boldGlyphs_.draw(p);
        p.drawLine(QPointF(0, headerH_ - rowH_ * 0.05), QPointF(width_, headerH_ - rowH_ * 0.05));

        const double footerTop = height_ - footerH_ + fmSmall_.height() * 0.4;
        p.drawLine(QPointF(0, footerTop), QPointF(width_, footerTop));
        p.setFont(small_);
        const double fy = footerTop + fmSmall_.height() * 0.2 + fmSmall_.ascent();
        p.drawText(QPointF(0, fy), QStringLiteral("Operador: %1").arg(context_.operatorName));
        const QString code = QStringLiteral("Código do filtro: %1").arg(context_.fingerprint);
        p.drawText(QPointF((width_ - fmSmall_.horizontalAdvance(code)) / 2, fy), code);
        p.drawText(QPointF(width_ - fmSmall_.horizontalAdvance(pageText), fy), pageText);
        p.setFont(body_);
    }

    // Paints at lineTop_, so place() must have been called for this very line, and the frame of a
    // newly opened page drawn before it.
    void drawLine(QPainter& p, const ReportLine& line) const
    {
        const double top = lineTop_;
        switch (line.kind) {
        case ReportLine::Kind::Header:
        case ReportLine::Kind::Footer:
        case ReportLine::Kind::Empty:
            p.setFont(body_);
            p.drawText(QPointF(0, top + fmBody_.ascent() + rowH_ * 0.1), fmBody_.elidedText(line.text, Qt::ElideRight, width_));
            return;
        case ReportLine::Kind::GroupHeader:
            p.setFont(bold_);
            p.drawText(QPointF(0, top + rowH_ * 0.3 + fmBold_.ascent() + rowH_ * 0.1),
                       fmBold_.elidedText(line.text, Qt::ElideRight, width_));
            p.setFont(body_);
            return;
        case ReportLine::Kind::Row:
            for (std::size_t i = 0; i < line.cells.size() && i < xs_.size(); ++i)
                drawCell(bodyGlyphs_, fmBody_, i, top, displayText(line.cells[i]));
            bodyGlyphs_.draw(p);
            return;
        case ReportLine::Kind::GroupFooter:
        case ReportLine::Kind::Totals: {
            const bool totals = line.kind == ReportLine::Kind::Totals;
            const double textTop = top + rowH_ * (totals ? 0.4 : 0.2);
            QPen rule(Qt::black);
            rule.setWidthF(fmBody_.lineWidth() * (totals ? 2 : 1));
            p.setPen(rule);
            double ruleStart = width_;
            // The first non-null cell decides where the rule starts and how far the caption may
            // run. With columns at 0, 200 and 800 and the first value in the third, the rule goes
            // from 800 to the right edge and the caption stays left of 800.
            std::size_t first = line.cells.size();
            for (std::size_t i = 0; i < line.cells.size() && i < xs_.size(); ++i)
                if (!line.cells[i].null) {
                    first = std::min(first, i);
                    ruleStart = std::min(ruleStart, xs_[i]);
                }
            if (ruleStart < width_)
                p.drawLine(QPointF(ruleStart, top + rowH_ * 0.1), QPointF(width_, top + rowH_ * 0.1));
            p.setPen(Qt::black);
            p.setFont(bold_);
            const double captionW = first < xs_.size() ? xs_[first] : width_;
            if (!line.text.isEmpty())
                p.drawText(QPointF(pad_, textTop + fmBold_.ascent() + rowH_ * 0.1),
                           fmBold_.elidedText(line.text, Qt::ElideRight, std::max(0.0, captionW - pad_ * 2)));
            for (std::size_t i = 0; i < line.cells.size() && i < xs_.size(); ++i)
                if (!line.cells[i].null)
                    drawCell(boldGlyphs_, fmBold_, i, textTop, displayText(line.cells[i]));
            boldGlyphs_.draw(p);
            p.setFont(body_);
            return;
        }
        }
    }

private:
    void drawCell(GlyphLine& glyphs, const QFontMetricsF& fm, std::size_t i, double top, const QString& text) const
    {
        if (!text.isEmpty())
            glyphs.add(xs_[i] + pad_, ws_[i] - pad_ * 2, aligns_[i], top + fm.ascent() + rowH_ * 0.1, text);
    }

    QPagedPaintDevice& device_;
    const ReportLines& lines_;
    const PageContext& context_;
    // Members are initialised in declaration order, and the metrics and glyph lines below are
    // built from these fonts, so the fonts must stay first.
    QFont body_, bold_, title_, small_;
    QFontMetricsF fmBody_, fmBold_, fmTitle_, fmSmall_;
    // Mutable because the const drawing methods fill and empty the buffers and extend the glyph
    // caches.
    mutable GlyphLine bodyGlyphs_, boldGlyphs_;
    double width_ = 0, height_ = 0, rowH_ = 0, pad_ = 0, summaryH_ = 0, headerH_ = 0, footerH_ = 0;
    double bodyTop_ = 0, bodyBottom_ = 0, y_ = 0, lineTop_ = 0;
    int page_ = 1;
    std::vector<double> xs_, ws_;
    std::vector<ColumnAlign> aligns_;
};

} // namespace

int paintReport(QPainter& painter, QPagedPaintDevice& device, ReportLines& lines, const PageContext& context)
{
    PageLayout layout(device, lines, context);

    layout.startCounting();
    lines.walk([&](const ReportLine& line) { layout.place(line.kind); }, true);
    const int pages = layout.page();

    layout.startCounting();
    // place() never reports a break for the first line, so the first page gets its frame here,
    // even when the walk yields no lines.
    layout.drawPageFrame(painter, 1, pages);
    painter.setFont(reportFont(8));
    lines.walk([&](const ReportLine& line) {
        if (layout.place(line.kind)) {
            // The device page must open before its frame and line are drawn, or both would land on
            // the previous page.
            if (!device.newPage())
                throw EReportError(QStringLiteral("Não foi possível iniciar a página %1 do relatório.").arg(layout.page()));
            layout.drawPageFrame(painter, layout.page(), pages);
        }
        layout.drawLine(painter, line);
    });
    // The rows may have changed between the passes (another desktop writing); the count printed
    // is the one laid out, and the pages painted follow the data as read.
    return layout.page();
}

} // namespace host
