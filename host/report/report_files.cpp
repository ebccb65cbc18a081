/*
 * Writes one report as PDF, CSV or HTML. Each writer opens an AtomicOutput on the target, produces
 * its content from the ReportLines it is given and commits when the content is complete. The PDF
 * goes through layOutReport and PdfWriter; the CSV and the HTML hand a sink to ReportLines::walk
 * and switch on the kind of each line. Those two write through Buffered, which must be flushed
 * before the commit, and start their table only once the header lines have passed.
 */
#include "host/report/report_files.h"

#include "host/core/atomic_output.h"
#include "host/report/pdf/pdf_writer.h"
#include "host/report/report_chart.h"
#include "host/report/report_lines.h"
#include "host/report/report_pages.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <vector>

namespace host {

namespace {

// Buffers small writes and turns text into UTF-8 on the way to the file.
class Buffered {
public:
    explicit Buffered(AtomicOutput& out) : out_(out) { buffer_.reserve(1 << 16); }
    // The size is checked here alone, after the append: one long text can take the buffer past
    // 65536 bytes, and literals wait for the next QString or for flush().
    Buffered& operator<<(const QString& s)
    {
        buffer_ += s.toUtf8();
        if (buffer_.size() >= (1 << 16))
            flush();
        return *this;
    }
    // The bytes are appended as they are, so a literal must already be UTF-8; the byte-order mark
    // passes through here unchanged.
    Buffered& operator<<(const char* s)
    {
        buffer_ += s;
        return *this;
    }
    // No destructor calls this: a writer that committed without it would lose the last part of its
    // text.
    void flush()
    {
        out_.write(buffer_);
        buffer_.clear();
    }

private:
    AtomicOutput& out_;
    QByteArray buffer_;
};

// Tells csvField which cells need the formula check. A null cell counts as text whatever its
// format, because it may carry a value that could not be read as a number or date; a real amount
// such as "-12,50" must keep its minus without an apostrophe.
bool isText(const ReportCell& c) { return c.format == ColumnFormat::Text || c.format == ColumnFormat::Date || c.null; }

} // namespace

// The tests run on the original text and the changes follow in a fixed order: apostrophe, doubled
// quotes, outer quotes. "=A1;B" is taken for a formula and holds a semicolon, so it gets the
// apostrophe in front and then double quotes around the whole; an empty text stays empty.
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
    for (qsizetype i = 0; i < text.size() && !quote; ++i) {
        const char16_t c = text[i].unicode();
        quote = c == u';' || c == u'"' || c == u'\n' || c == u'\r';
    }
    QString t = formula ? u'\'' + text : text;
    if (!quote)
        return t;
    // Inner quotes are doubled before the outer pair is added, or that pair would be doubled as
    // well.
    t.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + t + u'"';
}

QString writeReportPdf(ReportLines& lines, const PageContext& context, bool landscape, const QString& file)
{
    const ReportFonts& fonts = ReportFonts::standard();
    AtomicOutput out(file);
    PdfDocument document;
    document.title = context.title;
    document.creator = QStringLiteral("Entradas e Saídas do Caixa");
    document.created = context.issued;
    // Swapped before the writer is built, because the writer receives this document and the layout
    // then works within the writer's area.
    if (landscape)
        std::swap(document.pageWidth, document.pageHeight);
    PdfWriter pdf(out.device(), fonts, document, PdfWriter::Options{}, [&](const QString& reason) { out.fail(reason); });
    layOutReport(lines, context, fonts, pdf.area(), pdf);
    pdf.finish();
    out.commit();
    return pdf.missingCharacters().notice();
}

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
    // The caption row waits for the first line that is no header line, so header texts stay above
    // the table. A walk without rows sends an Empty line, which brings the captions out too.
    bool captionsDone = false;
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
                // A subtotal or total line carries its caption in line.text, which takes the place
                // of a blank first cell. When the first column has an amount of its own, the
                // amount is written and the caption is not. Data rows are left out of this, so a
                // null there stays an empty field.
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
    w.flush();
    out.commit();
}

void writeReportHtml(ReportLines& lines, const PageContext& context, const QString& file)
{
    AtomicOutput out(file);
    Buffered w(out);
    const auto esc = [](const QString& s) { return s.toHtmlEscaped(); };
    const int columns = int(lines.captions().size());
    w << "<!DOCTYPE html>\n<html lang=\"pt-BR\">\n<head>\n<meta charset=\"utf-8\">\n<title>" << esc(context.title)
      << "</title>\n<style>\n"
         "body{font-family:'Liberation Sans',Arial,sans-serif;font-size:10pt}\n"
         "table{border-collapse:collapse;width:100%}\n"
         "th{border-bottom:1px solid #000;text-align:left}\n"
         "td,th{padding:1px 6px}\n"
         ".r{text-align:right}.c{text-align:center}\n"
         "tr.grupo td{font-weight:bold;padding-top:6px}\n"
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
    // The chart as the page shows it, drawn by the same code as the printed one; before the rows
    // it costs a pass over them when it is made of them.
    const auto writeChart = [&](const ChartData& chart) {
        // The SVG is markup, so unlike the texts it is not escaped.
        w << "<figure class=\"grafico\">\n" << chartSvg(chart, ReportFonts::standard(), 780, 230) << "</figure>\n";
    };
    const auto& chart = lines.layout().chart;
    // A chart in the heading needs its data before the table is written. collectChart runs through
    // the rows for it when needed, and the walk below then rewinds and reads them again.
    if (chart && chart->place == ReportChart::Place::Heading)
        writeChart(lines.collectChart());

    QStringList alignClass;
    // One entry per layout column, in the order ReportLines uses for captions and cells, so one
    // index serves all three.
    for (const ReportColumn& c : lines.layout().columns)
        alignClass << (c.align == ColumnAlign::Right ? QStringLiteral(" class=\"r\"")
                       : c.align == ColumnAlign::Center ? QStringLiteral(" class=\"c\"")
                                                        : QString());
    // The table opens at the first line that is neither header nor footer, which keeps the header
    // paragraphs outside it.
    bool tableOpen = false;
    const auto openTable = [&]() {
        if (tableOpen)
            return;
        tableOpen = true;
        w << "<table>\n<thead><tr>";
        for (qsizetype i = 0; i < lines.captions().size(); ++i)
            w << "<th" << alignClass[i] << ">" << esc(lines.captions()[i]) << "</th>";
        w << "</tr></thead>\n<tbody>\n";
    };
    bool tableClosed = false;
    lines.walk([&](const ReportLine& line) {
        switch (line.kind) {
        case ReportLine::Kind::Header:
            w << "<p>" << esc(line.text) << "</p>\n";
            return;
        case ReportLine::Kind::Footer:
            // The first footer line closes the table and later ones find it closed; without footer
            // lines it is closed after the walk.
            if (tableOpen && !tableClosed) {
                w << "</tbody>\n</table>\n";
                tableClosed = true;
            }
            w << "<p>" << esc(line.text) << "</p>\n";
            return;
        case ReportLine::Kind::GroupHeader:
        case ReportLine::Kind::Empty:
            openTable();
            w << "<tr class=\"grupo\"><td colspan=\"" << QString::number(columns) << "\">" << esc(line.text)
              << "</td></tr>\n";
            return;
        case ReportLine::Kind::Row:
        case ReportLine::Kind::GroupFooter:
        case ReportLine::Kind::Totals: {
            openTable();
            w << (line.kind == ReportLine::Kind::Row           ? "<tr>"
                  : line.kind == ReportLine::Kind::GroupFooter ? "<tr class=\"subtotal\">"
                                                               : "<tr class=\"total\">");
            for (std::size_t i = 0; i < line.cells.size(); ++i) {
                const ReportCell& c = line.cells[i];
                QString text = displayText(c);
                if (i == 0 && line.kind != ReportLine::Kind::Row && c.null && text.isEmpty())
                    text = line.text;
                w << "<td" << alignClass[qsizetype(i)] << ">" << esc(text) << "</td>";
            }
            w << "</tr>\n";
            return;
        }
        }
    });
    if (tableOpen && !tableClosed)
        w << "</tbody>\n</table>\n";
    // The walk has filled a chart made of the rows by now, so no further pass over them is needed.
    if (chart && chart->place == ReportChart::Place::End)
        writeChart(lines.collectChart());
    w << "</body>\n</html>\n";
    w.flush();
    out.commit();
}

} // namespace host
