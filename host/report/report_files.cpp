#include "host/report/report_files.h"

#include "host/report/pdf/pdf_writer.h"
#include "host/report/report_lines.h"
#include "host/report/report_pages.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <cstdio>

namespace host {

namespace {

[[noreturn]] void failWrite(const QString& file, const QString& reason)
{
    throw EReportError(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2.")
                           .arg(QDir::toNativeSeparators(file), reason));
}

// A QSaveFile that is cancelled unless committed, so an exception leaves nothing behind.
class AtomicFile {
public:
    explicit AtomicFile(const QString& file) : file_(file), out_(file)
    {
        if (QFileInfo(file).isDir())
            failWrite(file, QStringLiteral("é uma pasta"));
        if (!out_.open(QIODevice::WriteOnly))
            failWrite(file, out_.errorString());
    }
    ~AtomicFile()
    {
        if (!committed_)
            out_.cancelWriting();
    }
    QSaveFile& device() { return out_; }
    void write(const QByteArray& bytes)
    {
        if (out_.write(bytes) != bytes.size())
            failWrite(file_, out_.errorString());
    }
    void commit()
    {
        if (!out_.commit())
            failWrite(file_, out_.errorString());
        committed_ = true;
    }

private:
    QString file_;
    QSaveFile out_;
    bool committed_ = false;
};

// Buffers small writes; QSaveFile is unbuffered underneath a plain write per cell.
class Buffered {
public:
    explicit Buffered(AtomicFile& out) : out_(out) { buffer_.reserve(1 << 16); }
    Buffered& operator<<(const QString& s)
    {
        buffer_ += s.toUtf8();
        if (buffer_.size() >= (1 << 16))
            flush();
        return *this;
    }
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
    AtomicFile& out_;
    QByteArray buffer_;
};

QString placeOf(const PageContext& c)
{
    if (c.branchName.isEmpty())
        return c.companyName;
    if (c.companyName.isEmpty())
        return c.branchName;
    return c.companyName + QStringLiteral(" — ") + c.branchName;
}

bool isText(const ReportCell& c) { return c.format == ColumnFormat::Text || c.format == ColumnFormat::Date || c.null; }

} // namespace

QString csvField(const QString& text, bool textCell)
{
    QString t = text;
    // A cell opening with one of these is a formula to a spreadsheet; an apostrophe keeps it text.
    if (textCell && !t.isEmpty()) {
        const QChar c = t.front();
        if (c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r')
            t.prepend(u'\'');
    }
    const bool quote = t.contains(u';') || t.contains(u'"') || t.contains(u'\n') || t.contains(u'\r') ||
                       (!t.isEmpty() && (t.front().isSpace() || t.back().isSpace()));
    if (!quote)
        return t;
    t.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + t + u'"';
}

void writeReportPdf(ReportLines& lines, const PageContext& context, bool landscape, const QString& file)
{
    const ReportFonts& fonts = ReportFonts::standard();
    AtomicFile out(file);
    PdfDocument document;
    document.title = context.title;
    document.creator = QStringLiteral("Entradas e Saídas do Caixa");
    document.created = context.issued;
    if (landscape)
        std::swap(document.pageWidth, document.pageHeight);
    PdfWriter pdf(out.device(), fonts, document, PdfWriter::Options{},
                  [&](const QString& reason) { failWrite(file, reason); });
    layOutReport(lines, context, fonts, pdf.area(), pdf);
    pdf.finish();
    out.commit();
}

void writeReportCsv(ReportLines& lines, const PageContext& context, const QString& file)
{
    AtomicFile out(file);
    Buffered w(out);
    w << "\xEF\xBB\xBF"; // the byte-order mark tells spreadsheets the text is UTF-8
    const QString eol = QStringLiteral("\r\n");
    w << csvField(context.title, true) << eol;
    w << csvField(QStringLiteral("Filtro: ") + context.summary, true) << eol;
    w << csvField(QStringLiteral("Código do filtro: ") + context.fingerprint, true) << eol;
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
    lines.walk([&](const ReportLine& line) {
        QStringList cells;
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
            for (std::size_t i = 0; i < line.cells.size(); ++i) {
                const ReportCell& c = line.cells[i];
                if (i == 0 && line.kind != ReportLine::Kind::Row && c.null && c.text.isEmpty())
                    cells << csvField(line.text, true);
                else
                    cells << csvField(csvText(c), isText(c));
            }
            w << cells.join(u';') << eol;
            return;
        }
    });
    w.flush();
    out.commit();
}

void writeReportHtml(ReportLines& lines, const PageContext& context, const QString& file)
{
    AtomicFile out(file);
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
         "</style>\n</head>\n<body>\n";
    w << "<h1>" << esc(context.title) << "</h1>\n";
    w << "<p>" << esc(placeOf(context)) << "</p>\n";
    w << "<p class=\"filtro\">Filtro: " << esc(context.summary) << "</p>\n";
    w << "<p class=\"filtro\">Emissão: " << esc(context.issued.toString(QStringLiteral("dd/MM/yyyy HH:mm")))
      << " — Operador: " << esc(context.operatorName) << " — Código do filtro: " << esc(context.fingerprint) << "</p>\n";

    QStringList alignClass;
    for (const ReportColumn& c : lines.layout().columns)
        alignClass << (c.align == ColumnAlign::Right ? QStringLiteral(" class=\"r\"")
                       : c.align == ColumnAlign::Center ? QStringLiteral(" class=\"c\"")
                                                        : QString());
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
    w << "</body>\n</html>\n";
    w.flush();
    out.commit();
}

namespace {

QByteArray xlsxText(const QString& text)
{
    // A sheet cell holds at most 32767 characters.
    return text.left(32767).toUtf8();
}

// The workbook is written by libxlsxwriter under a temporary name beside the target, then renamed.
class XlsxBook {
public:
    explicit XlsxBook(const QString& file) : file_(file)
    {
        if (QFileInfo(file).isDir())
            failWrite(file, QStringLiteral("é uma pasta"));
        const QString pattern = u'.' + QFileInfo(file).fileName() + QStringLiteral(".XXXXXX.tmp");
        QTemporaryFile reserve(QFileInfo(file).absoluteDir().filePath(pattern));
        if (!reserve.open())
            failWrite(file, reserve.errorString());
        reserve.setAutoRemove(false);
        temp_ = reserve.fileName();
        reserve.close();
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        book_ = workbook_new_opt(QFile::encodeName(temp_).constData(), &options);
        if (!book_) {
            QFile::remove(temp_);
            failWrite(file, QStringLiteral("a planilha não pôde ser criada"));
        }
    }
    ~XlsxBook()
    {
        if (book_) {
            // Closing is the only way to release the book; the half-written file goes right after.
            workbook_close(book_);
        }
        if (!temp_.isEmpty())
            QFile::remove(temp_);
    }
    lxw_workbook* book() { return book_; }
    void commit()
    {
        const lxw_error error = workbook_close(book_);
        book_ = nullptr;
        if (error != LXW_NO_ERROR)
            failWrite(file_, QString::fromUtf8(lxw_strerror(error)));
        if (std::rename(QFile::encodeName(temp_).constData(), QFile::encodeName(file_).constData()) != 0)
            failWrite(file_, QString::fromLocal8Bit(std::strerror(errno)));
        temp_.clear();
    }

private:
    QString file_, temp_;
    lxw_workbook* book_ = nullptr;
};

} // namespace

void writeReportXlsx(ReportLines& lines, const PageContext& context, const QString& file)
{
    XlsxBook book(file);
    lxw_workbook* wb = book.book();
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Relatório");
    if (!ws)
        failWrite(file, QStringLiteral("a folha da planilha não pôde ser criada"));

    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format* title = workbook_add_format(wb);
    format_set_bold(title);
    format_set_font_size(title, 14);
    lxw_format* small = workbook_add_format(wb);
    format_set_font_size(small, 8);
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "dd/mm/yyyy");
    std::vector<lxw_format*> numberFormats, boldNumberFormats;
    const auto& cols = lines.layout().columns;
    for (qsizetype i = 0; i < cols.size(); ++i) {
        const int decimals = cols[i].format == ColumnFormat::Money ? 2 : cols[i].decimals;
        const QByteArray pattern = decimals > 0 ? "#,##0." + QByteArray(decimals, '0') : QByteArray("#,##0");
        lxw_format* f = workbook_add_format(wb);
        format_set_num_format(f, pattern.constData());
        lxw_format* fb = workbook_add_format(wb);
        format_set_num_format(fb, pattern.constData());
        format_set_bold(fb);
        numberFormats.push_back(f);
        boldNumberFormats.push_back(fb);
        worksheet_set_column(ws, lxw_col_t(i), lxw_col_t(i), std::max(4.0, cols[i].width + 2), nullptr);
    }

    lxw_row_t row = 0;
    lxw_error status = LXW_NO_ERROR;
    const auto check = [&](lxw_error e) {
        if (e != LXW_NO_ERROR && status == LXW_NO_ERROR)
            status = e;
    };
    const auto nextRow = [&]() {
        if (row >= LXW_ROW_MAX - 1)
            throw EReportError(QStringLiteral("O relatório tem mais linhas do que uma planilha comporta (%1); "
                                              "exporte-o em CSV ou restrinja o filtro.")
                                   .arg(LXW_ROW_MAX));
        ++row;
    };
    check(worksheet_write_string(ws, row, 0, xlsxText(context.title).constData(), title));
    nextRow();
    check(worksheet_write_string(ws, row, 0, xlsxText(placeOf(context)).constData(), nullptr));
    nextRow();
    check(worksheet_write_string(ws, row, 0, xlsxText(QStringLiteral("Filtro: ") + context.summary).constData(), small));
    nextRow();
    check(worksheet_write_string(ws, row, 0,
                                 xlsxText(QStringLiteral("Emissão: %1 — Operador: %2 — Código do filtro: %3")
                                              .arg(context.issued.toString(QStringLiteral("dd/MM/yyyy HH:mm")),
                                                   context.operatorName, context.fingerprint))
                                     .constData(),
                                 small));
    nextRow();

    bool captionsDone = false;
    const auto captions = [&]() {
        if (captionsDone)
            return;
        captionsDone = true;
        nextRow();
        for (qsizetype i = 0; i < lines.captions().size(); ++i)
            check(worksheet_write_string(ws, row, lxw_col_t(i), xlsxText(lines.captions()[i]).constData(), bold));
        nextRow();
    };
    lines.walk([&](const ReportLine& line) {
        if (line.kind != ReportLine::Kind::Header)
            captions();
        const bool strong = line.kind != ReportLine::Kind::Row;
        switch (line.kind) {
        case ReportLine::Kind::Header:
        case ReportLine::Kind::Footer:
        case ReportLine::Kind::Empty:
        case ReportLine::Kind::GroupHeader:
            check(worksheet_write_string(ws, row, 0, xlsxText(line.text).constData(),
                                         line.kind == ReportLine::Kind::GroupHeader ? bold : nullptr));
            nextRow();
            return;
        case ReportLine::Kind::Row:
        case ReportLine::Kind::GroupFooter:
        case ReportLine::Kind::Totals:
            for (std::size_t i = 0; i < line.cells.size(); ++i) {
                const ReportCell& c = line.cells[i];
                const lxw_col_t col = lxw_col_t(i);
                if (c.null) {
                    const QString text = (i == 0 && strong && c.text.isEmpty()) ? line.text : c.text;
                    if (!text.isEmpty())
                        check(worksheet_write_string(ws, row, col, xlsxText(text).constData(), strong ? bold : nullptr));
                    continue;
                }
                switch (c.format) {
                case ColumnFormat::Text:
                    check(worksheet_write_string(ws, row, col, xlsxText(c.text).constData(), strong ? bold : nullptr));
                    break;
                case ColumnFormat::Date: {
                    lxw_datetime dt{c.date.year(), c.date.month(), c.date.day(), 0, 0, 0};
                    check(worksheet_write_datetime(ws, row, col, &dt, date));
                    break;
                }
                case ColumnFormat::Money:
                case ColumnFormat::Number:
                    check(worksheet_write_number(ws, row, col, c.toDouble(),
                                                 strong ? boldNumberFormats[i] : numberFormats[i]));
                    break;
                }
            }
            nextRow();
            return;
        }
    });
    if (status != LXW_NO_ERROR)
        failWrite(file, QString::fromUtf8(lxw_strerror(status)));
    book.commit();
}

} // namespace host
