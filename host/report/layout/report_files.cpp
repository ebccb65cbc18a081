/*
 * Writes a report as PDF, CSV or HTML. Each writer opens an AtomicOutput, walks the lines of a
 * ReportLines and commits at the very end, so an exception on the way never reaches the commit.
 * CSV and HTML pass through Buffered, whose remainder must be flushed before committing; the PDF
 * goes through PdfWriter, driven by the page layout. The rows can be walked only once, so a chart
 * built from them is available only after the walk.
 */
#include "host/report/layout/report_files.h"

#include "host/core/atomic_output.h"
#include "host/report/layout/pdf/pdf_writer.h"
#include "host/report/layout/report_chart.h"
#include "host/report/layout/report_lines.h"
#include "host/report/layout/report_pages.h"

#include <QDir>
#include <QPageLayout>
#include <QFile>

#include <algorithm>
#include <vector>

namespace host {

namespace {

// Buffers small writes and turns text into UTF-8 on the way to the file.
class Buffered {
public:
    // Keeps a reference to the output, which must outlive it. Nothing is flushed on destruction;
    // the writers do it themselves.
    explicit Buffered(AtomicOutput& out) : out_(out) { buffer_.reserve(1 << 16); }
    Buffered& operator<<(const QString& s)
    {
        buffer_ += s.toUtf8();
        if (buffer_.size() >= (1 << 16))
            flush();
        return *this;
    }
    // Bytes are taken as they are, so literals must already be UTF-8. The size is not checked
    // here; a full buffer goes out with the next QString or the final flush.
    Buffered& operator<<(const char* s)
    {
        buffer_ += s;
        return *this;
    }
    void flush()
    {
        out_.write(buffer_);
        buffer_.clear();
    }

private:
    AtomicOutput& out_;
    QByteArray buffer_;
};

// Tells csvField which cells need guarding against formulas. Numbers are left out, as an
// apostrophe before a negative amount would turn it into text.
bool isText(const ReportCell& c) { return c.format == ColumnFormat::Text || c.format == ColumnFormat::Date || c.null; }

// What QString::toHtmlEscaped() gives, appended without a text of its own.
void appendHtmlEscaped(QString& to, QStringView text)
{
    // Copies each stretch between special characters in one piece: a<b goes out as "a", "&lt;" and
    // "b".
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const char16_t* entity = c == u'<' ? u"&lt;" : c == u'>' ? u"&gt;" : c == u'&' ? u"&amp;" : c == u'"' ? u"&quot;" : nullptr;
        if (!entity)
            continue;
        to += text.mid(from, i - from);
        to += QStringView(entity);
        from = i + 1;
    }
    to += text.mid(from);
}

} // namespace

// Guards against formulas first and quotes second, so the apostrophe lands inside the quotes: the
// text =A1;B becomes "'=A1;B". Fields are separated by semicolons, leaving the decimal comma free.
QString csvField(const QString& text, bool textCell)
{
    if (text.isEmpty())
        return text;
    // A cell opening with one of these is a formula to a spreadsheet; an apostrophe keeps it text.
    const QChar first = text.front();
    const bool formula =
        textCell && (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r');
    // One pass decides; most cells go out as they came.
    bool quote = (!formula && first.isSpace()) || text.back().isSpace();
    // Only the separator, quotes and line breaks force quoting here. Outer blanks were judged
    // before, and the loop is skipped when they already decided it.
    for (qsizetype i = 0; i < text.size() && !quote; ++i) {
        const char16_t c = text[i].unicode();
        quote = c == u';' || c == u'"' || c == u'\n' || c == u'\r';
    }
    QString t = formula ? u'\'' + text : text;
    if (!quote)
        return t;
    // A quote inside a quoted field is written twice, so a"b becomes "a""b".
    t.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + t + u'"';
}

namespace {

// Fills in the document's properties and runs the layout straight into the PDF writer. The
// returned text is the notice about characters the fonts could not show.
QString writePdf(ReportLines& lines, const PageContext& context, PdfDocument document, const QString& file)
{
    const ReportFonts& fonts = ReportFonts::standard();
    AtomicOutput out(file);
    document.title = context.title;
    document.creator = QStringLiteral("Entradas e Saídas do Caixa");
    document.created = context.issued;
    // The writer works on the output's device, so out is declared first and destroyed last.
    // Failures of the writer are passed to out.fail.
    PdfWriter pdf(out.device(), fonts, document, PdfWriter::Options{}, [&](const QString& reason) { out.fail(reason); });
    layOutReport(lines, context, fonts, pdf.area(), pdf);
    // The writer has to finish the document before the file is committed; the other way round an
    // unfinished PDF would be put in place.
    pdf.finish();
    out.commit();
    return pdf.missingCharacters().notice();
}

} // namespace

QString writeReportPdf(ReportLines& lines, const PageContext& context, bool landscape, const QString& file)
{
    PdfDocument document;
    if (landscape)
        std::swap(document.pageWidth, document.pageHeight);
    return writePdf(lines, context, document, file);
}

QString writeReportPdf(ReportLines& lines, const PageContext& context, const QPageLayout& paper, const QString& file)
{
    // The margins are the gaps between paper and printable area, in points. On paper 595 wide with
    // a printable area from 28 to 567, left and right are both 28. QRectF gives the true right and
    // bottom edges, so no correction by one is needed.
    const QRectF full = paper.fullRect(QPageLayout::Point), paint = paper.paintRect(QPageLayout::Point);
    PdfDocument document;
    document.pageWidth = full.width();
    document.pageHeight = full.height();
    document.marginLeft = paint.left() - full.left();
    document.marginTop = paint.top() - full.top();
    document.marginRight = full.right() - paint.right();
    document.marginBottom = full.bottom() - paint.bottom();
    return writePdf(lines, context, document, file);
}

// Writes heading lines first, then captions and rows with CRLF ends. Cells come from csvText and
// not from the display text used in HTML.
void writeReportCsv(ReportLines& lines, const PageContext& context, const QString& file)
{
    AtomicOutput out(file);
    Buffered w(out);
    w << "\xEF\xBB\xBF"; // the byte-order mark tells spreadsheets the text is UTF-8
    const QString eol = QStringLiteral("\r\n");
    // A sheet read alone says what it covers: the heading and the filter lines of every page.
    w << csvField(context.title, true) << eol;
    if (!context.heading.isEmpty())
        w << csvField(context.heading, true) << eol;
    for (const QString& line : context.filter)
        w << csvField(line, true) << eol;
    w << csvField(QStringLiteral("Código do filtro: ") + context.fingerprint, true) << eol;
    bool captionsDone = false;
    // Written once, just before the first line of the body, so report header lines stay above the
    // captions. A footer calls it as well, which gives a report without rows its column names.
    const auto captions = [&]() {
        if (captionsDone)
            return;
        captionsDone = true;
        w << eol;
        QStringList c;
        for (const QString& caption : lines.captions())
            c << csvField(caption, true);
        w << c.join(u';') << eol;
    };
    QString row;
    lines.walk([&](const ReportLine& line) {
        switch (line.kind) {
        case ReportLine::Kind::Header:
            w << csvField(line.text, true) << eol;
            return;
        case ReportLine::Kind::Footer:
            captions();
            w << csvField(line.text, true) << eol;
            return;
        case ReportLine::Kind::GroupHeader:
        case ReportLine::Kind::Empty:
            captions();
            w << csvField(line.text, true) << eol;
            return;
        case ReportLine::Kind::Row:
        case ReportLine::Kind::GroupFooter:
        case ReportLine::Kind::Totals:
            captions();
            // The line is made whole and goes out in one piece: this runs for every row.
            row.clear();
            for (std::size_t i = 0; i < line.cells.size(); ++i) {
                const ReportCell& c = line.cells[i];
                if (i > 0)
                    row += u';';
                // Subtotal and total lines carry their label in line.text. It takes the first
                // column when that cell holds nothing; a first column with a value of its own
                // keeps it.
                if (i == 0 && line.kind != ReportLine::Kind::Row && c.null && c.text.isEmpty())
                    row += csvField(line.text, true);
                else
                    row += csvField(csvText(c), isText(c));
            }
            row += eol;
            w << row;
            return;
        }
    });
    // The last part of the text is still in the buffer, and a commit before this would leave it
    // out of the file.
    w.flush();
    out.commit();
}

// Writes one self-contained page with its style and charts inline. Text from the report is escaped
// before it goes in.
void writeReportHtml(ReportLines& lines, const PageContext& context, const QString& file)
{
    AtomicOutput out(file);
    Buffered w(out);
    const auto esc = [](const QString& s) { return s.toHtmlEscaped(); };
    const int columns = int(lines.captions().size());
    // Each column aligned as the definition says, once in the style rather than in every cell;
    // a group's heading, one cell over the whole line, stays at the left.
    QString alignRules;
    // CSS counts children from 1, hence i + 1. Left-aligned columns need no rule, and the group
    // row's own selector is more specific than these, so its single cell stays left even when the
    // first column is right-aligned.
    for (qsizetype i = 0; i < lines.layout().columns.size(); ++i) {
        const ColumnAlign a = lines.layout().columns[i].align;
        if (a != ColumnAlign::Left)
            alignRules += QStringLiteral("td:nth-child(%1),th:nth-child(%1){text-align:%2}\n")
                              .arg(i + 1)
                              .arg(a == ColumnAlign::Right ? QStringLiteral("right") : QStringLiteral("center"));
    }
    w << "<!DOCTYPE html>\n<html lang=\"pt-BR\">\n<head>\n<meta charset=\"utf-8\">\n<title>" << esc(context.title)
      << "</title>\n<style>\n"
         "body{font-family:'Liberation Sans',Arial,sans-serif;font-size:10pt}\n"
         "table{border-collapse:collapse;width:100%}\n"
         "th{border-bottom:1px solid #000;text-align:left}\n"
         "td,th{padding:1px 6px}\n"
      << alignRules
      << "tr.grupo td{font-weight:bold;padding-top:6px;text-align:left}\n"
         "tr.subtotal td,tr.total td{font-weight:bold;border-top:1px solid #000}\n"
         "tr.total td{border-top:3px double #000}\n"
         "p.filtro{font-size:8pt}\n"
         "figure.grafico{margin:8px 0}figure.grafico svg{max-width:100%;height:auto}\n"
         "</style>\n</head>\n<body>\n";
    w << "<h1>" << esc(context.title) << "</h1>\n";
    if (!context.heading.isEmpty())
        w << "<p>" << esc(context.heading) << "</p>\n";
    for (const QString& line : context.filter)
        w << "<p class=\"filtro\">" << esc(line) << "</p>\n";
    w << "<p class=\"filtro\">Emissão: " << esc(context.issued.toString(QStringLiteral("dd/MM/yyyy HH:mm")))
      << " — Operador: " << esc(context.operatorName) << " — Código do filtro: " << esc(context.fingerprint) << "</p>\n";
    // The chart as the page shows it, drawn by the same code as the printed one.
    constexpr int chartWidth = 780, chartHeight = 230;
    const auto writeChart = [&](const ChartData& chart) {
        w << "<figure class=\"grafico\">\n" << chartSvg(chart, ReportFonts::standard(), chartWidth, chartHeight) << "</figure>\n";
    };
    const auto& chart = lines.layout().chart;
    // A chart of the rows is whole only once they have all been read, and the rows are read once:
    // at the heading its place is held by a picture of its size that shows the drawing written
    // after the rows, as the printed page draws it there last.
    bool drawnLater = false;
    if (chart && chart->place == ReportChart::Place::Heading) {
        // Null means the chart is not known yet and must wait for the rows.
        if (const ChartData* known = lines.chart()) {
            writeChart(*known);
        } else {
            drawnLater = true;
            const QString label = esc(chart->title.isEmpty() ? QStringLiteral("Gráfico") : chart->title);
            // The use element refers to the id given to the drawing after the walk. Its width and
            // height replace those of the drawing and are in viewBox units, so the picture fits
            // this frame exactly.
            w << "<figure class=\"grafico\">\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << QString::number(chartWidth)
              << "pt\" height=\"" << QString::number(chartHeight) << "pt\" viewBox=\"0 0 " << QString::number(chartWidth) << " "
              << QString::number(chartHeight) << "\" role=\"img\" aria-label=\"" << label << "\"><use href=\"#grafico\" width=\""
              << QString::number(chartWidth) << "\" height=\"" << QString::number(chartHeight) << "\"/></svg>\n</figure>\n";
        }
    }

    bool tableOpen = false;
    // The table starts only with the first line that belongs in it, because header lines are
    // paragraphs and must come before it.
    const auto openTable = [&]() {
        if (tableOpen)
            return;
        tableOpen = true;
        w << "<table>\n<thead><tr>";
        for (qsizetype i = 0; i < lines.captions().size(); ++i)
            w << "<th>" << esc(lines.captions()[i]) << "</th>";
        w << "</tr></thead>\n<tbody>\n";
    };
    // Kept apart from tableOpen so that several footer lines close the table once. The table is
    // not opened again after that, so rows are expected to precede the footers.
    bool tableClosed = false;
    QString row;
    lines.walk([&](const ReportLine& line) {
        switch (line.kind) {
        case ReportLine::Kind::Header:
            w << "<p>" << esc(line.text) << "</p>\n";
            return;
        case ReportLine::Kind::Footer:
            if (tableOpen && !tableClosed) {
                w << "</tbody>\n</table>\n";
                tableClosed = true;
            }
            w << "<p>" << esc(line.text) << "</p>\n";
            return;
        case ReportLine::Kind::GroupHeader:
        case ReportLine::Kind::Empty:
            openTable();
            // The heading spans all columns, which makes it the first child of its row and subject
            // to the first column's alignment rule.
            w << "<tr class=\"grupo\"><td colspan=\"" << QString::number(columns) << "\">" << esc(line.text)
              << "</td></tr>\n";
            return;
        case ReportLine::Kind::Row:
        case ReportLine::Kind::GroupFooter:
        case ReportLine::Kind::Totals: {
            openTable();
            // As the CSV's: the line is made whole and goes out in one piece; this runs for every row.
            row.clear();
            row += line.kind == ReportLine::Kind::Row           ? QStringView(u"<tr>")
                   : line.kind == ReportLine::Kind::GroupFooter ? QStringView(u"<tr class=\"subtotal\">")
                                                                : QStringView(u"<tr class=\"total\">");
            for (std::size_t i = 0; i < line.cells.size(); ++i) {
                const ReportCell& c = line.cells[i];
                QString text = displayText(c);
                // Same rule as in the CSV: an empty first cell of a subtotal or total shows the
                // line's label.
                if (i == 0 && line.kind != ReportLine::Kind::Row && c.null && text.isEmpty())
                    text = line.text;
                row += u"<td>";
                appendHtmlEscaped(row, text);
                row += u"</td>";
            }
            row += u"</tr>\n";
            w << row;
            return;
        }
        }
    });
    // Without a footer line nothing has closed the table yet; without table lines there is none to
    // close.
    if (tableOpen && !tableClosed)
        w << "</tbody>\n</table>\n";
    // The walk has now read the rows, so the chart is whole. The drawing sits in defs of an svg
    // without size, takes no room here and appears only through the reference at the heading.
    if (drawnLater) {
        QString drawing = chartSvg(lines.collectChart(), ReportFonts::standard(), chartWidth, chartHeight);
        // Position 4 is valid because chartSvg opens its string with "<svg" and a space; the id
        // must match the one the heading refers to.
        drawing.insert(4, QStringLiteral(" id=\"grafico\"")); // after "<svg"
        w << "<svg width=\"0\" height=\"0\" style=\"position:absolute\" aria-hidden=\"true\"><defs>\n" << drawing
          << "</defs></svg>\n";
    }
    // A chart placed at the end needs no reference, as it is written after the rows anyway.
    if (chart && chart->place == ReportChart::Place::End)
        writeChart(lines.collectChart());
    w << "</body>\n</html>\n";
    w.flush();
    out.commit();
}

} // namespace host
