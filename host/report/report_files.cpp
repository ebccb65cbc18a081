#include "host/report/report_files.h"

#include "host/core/atomic_output.h"
#include "host/report/pdf/pdf_writer.h"
#include "host/report/report_chart.h"
#include "host/report/report_lines.h"
#include "host/report/report_pages.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QXmlStreamReader>

#include <xlsxwriter.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace host {

namespace {

// Buffers small writes and turns text into UTF-8 on the way to the file.
class Buffered {
public:
    explicit Buffered(AtomicOutput& out) : out_(out) { buffer_.reserve(1 << 16); }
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
    AtomicOutput& out_;
    QByteArray buffer_;
};

bool isText(const ReportCell& c) { return c.format == ColumnFormat::Text || c.format == ColumnFormat::Date || c.null; }

} // namespace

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
    t.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + t + u'"';
}

void writeReportPdf(ReportLines& lines, const PageContext& context, bool landscape, const QString& file)
{
    const ReportFonts& fonts = ReportFonts::standard();
    AtomicOutput out(file);
    PdfDocument document;
    document.title = context.title;
    document.creator = QStringLiteral("Entradas e Saídas do Caixa");
    document.created = context.issued;
    if (landscape)
        std::swap(document.pageWidth, document.pageHeight);
    PdfWriter pdf(out.device(), fonts, document, PdfWriter::Options{}, [&](const QString& reason) { out.fail(reason); });
    layOutReport(lines, context, fonts, pdf.area(), pdf);
    pdf.finish();
    out.commit();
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
        w << "<figure class=\"grafico\">\n" << chartSvg(chart, ReportFonts::standard(), 780, 230) << "</figure>\n";
    };
    const auto& chart = lines.layout().chart;
    if (chart && chart->place == ReportChart::Place::Heading)
        writeChart(lines.collectChart());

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
    if (chart && chart->place == ReportChart::Place::End)
        writeChart(lines.collectChart());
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

// libxlsxwriter prints its own "[ERROR]" lines on standard error; the user is to see one
// message, ours. While a library call runs, standard error goes to a memory file; lines that
// are not the library's are passed on afterwards.
class LibraryErrorsHeld {
public:
    LibraryErrorsHeld() : lock_(mutex())
    {
        std::fflush(stderr);
        capture_ = ::memfd_create("xlsxwriter", MFD_CLOEXEC);
        if (capture_ < 0)
            return;
        saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (saved_ < 0 || ::dup2(capture_, STDERR_FILENO) < 0) {
            if (saved_ >= 0)
                ::close(saved_);
            saved_ = -1;
        }
    }
    ~LibraryErrorsHeld()
    {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            QByteArray held;
            char buffer[4096];
            for (off_t at = 0;;) {
                const ssize_t n = ::pread(capture_, buffer, sizeof buffer, at);
                if (n <= 0)
                    break;
                held.append(buffer, qsizetype(n));
                at += n;
            }
            for (const QByteArray& line : held.split('\n')) {
                if (line.isEmpty() || line.startsWith("[ERROR]") || line.startsWith("[WARNING]") || line.startsWith("[DEBUG]"))
                    continue;
                const QByteArray out = line + '\n';
                [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, out.constData(), std::size_t(out.size()));
            }
        }
        if (capture_ >= 0)
            ::close(capture_);
    }
    LibraryErrorsHeld(const LibraryErrorsHeld&) = delete;
    LibraryErrorsHeld& operator=(const LibraryErrorsHeld&) = delete;

private:
    // Standard error belongs to the whole process: one holder at a time.
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    std::lock_guard<std::mutex> lock_;
    int capture_ = -1;
    int saved_ = -1;
};

QString libraryReason(lxw_error error)
{
    switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED: return QStringLiteral("memória insuficiente para montar a planilha");
    case LXW_ERROR_CREATING_XLSX_FILE: return QStringLiteral("a planilha não pôde ser criada");
    case LXW_ERROR_CREATING_TMPFILE: return QStringLiteral("os arquivos de trabalho da planilha não puderam ser criados");
    case LXW_ERROR_READING_TMPFILE: return QStringLiteral("os arquivos de trabalho da planilha não puderam ser lidos");
    default:
        if (error >= LXW_ERROR_ZIP_FILE_OPERATION && error <= LXW_ERROR_ZIP_CLOSE)
            return QStringLiteral("a planilha não pôde ser compactada");
        return QStringLiteral("a biblioteca de planilhas recusou os dados (código %1)").arg(int(error));
    }
}

// ---------------------------------------------------------------- reading the finished workbook back

quint16 le16(const uchar* p) { return quint16(p[0] | p[1] << 8); }
quint32 le32(const uchar* p) { return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24; }

// Follows the inflated sheet: how many rows it holds, the number of the last, how it ends.
class SheetScan {
public:
    void feed(const char* p, std::size_t n)
    {
        static constexpr char pattern[] = "<row r=\"";
        constexpr int length = int(sizeof pattern) - 1;
        for (std::size_t i = 0; i < n; ++i) {
            if (!number_ && matched_ == 0) { // skip to the next tag
                const void* lt = std::memchr(p + i, '<', n - i);
                if (!lt)
                    break;
                i = std::size_t(static_cast<const char*>(lt) - p);
            }
            const char c = p[i];
            if (number_) {
                if (c >= '0' && c <= '9') {
                    value_ = value_ * 10 + (c - '0');
                    continue;
                }
                number_ = false;
                ++rows;
                lastRow = value_;
            }
            if (c == pattern[matched_]) {
                if (++matched_ == length) {
                    matched_ = 0;
                    number_ = true;
                    value_ = 0;
                }
            } else {
                matched_ = c == '<' ? 1 : 0;
            }
        }
        tail_.append(p + (n > 64 ? n - 64 : 0), qsizetype(std::min<std::size_t>(n, 64)));
        if (tail_.size() > 64)
            tail_ = tail_.right(64);
    }
    bool closed() const { return tail_.trimmed().endsWith("</worksheet>"); }
    qint64 rows = 0, lastRow = 0;

private:
    int matched_ = 0;
    bool number_ = false;
    qint64 value_ = 0;
    QByteArray tail_;
};

struct WorkbookCheck {
    QString problem;     // empty when the workbook is whole
    qint64 biggest = 0;  // the largest entry, as written
};

// A workbook is whole when its zip directory is readable, every entry inflates to the size and
// CRC the directory records, its XML parts are well formed and its sheet holds every row that
// was written, to the last. A library write that failed unseen shows here.
WorkbookCheck checkWorkbook(const QString& path, qint64 rows, qint64 lastRow)
{
    // Read in pieces, never mapped or held whole: the check costs the same little memory
    // whatever the size of the report.
    WorkbookCheck result;
    QFile f(path);
    const qint64 size = f.open(QIODevice::ReadOnly) ? f.size() : -1;
    const auto readAt = [&](qint64 at, qint64 n) -> QByteArray {
        if (at < 0 || n < 0 || at + n > size || !f.seek(at))
            return {};
        QByteArray b = f.read(n);
        return b.size() == n ? b : QByteArray();
    };
    const auto u8 = [](const QByteArray& b, qsizetype at) { return reinterpret_cast<const uchar*>(b.constData()) + at; };
    if (size < 22) {
        result.problem = QStringLiteral("o arquivo gravado está vazio ou cortado");
        return result;
    }
    const qint64 tailAt = std::max<qint64>(0, size - 22 - 65535);
    const QByteArray tail = readAt(tailAt, size - tailAt);
    qsizetype eocd = -1;
    for (qsizetype at = tail.size() - 22; at >= 0; --at)
        if (le32(u8(tail, at)) == 0x06054b50u) {
            eocd = at;
            break;
        }
    if (eocd < 0) {
        result.problem = QStringLiteral("o índice do arquivo compactado não foi encontrado");
        return result;
    }
    const uchar* e = u8(tail, eocd);
    const quint16 entries = le16(e + 10);
    const qint64 directorySize = le32(e + 12), directoryAt = le32(e + 16);
    const QByteArray directory = readAt(directoryAt, directorySize);
    if (le16(e + 4) != 0 || le16(e + 6) != 0 || le16(e + 8) != entries || directoryAt + directorySize > tailAt + eocd ||
        directory.size() != directorySize) {
        result.problem = QStringLiteral("o índice do arquivo compactado está danificado");
        return result;
    }
    static const char* const required[] = {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                                           "xl/_rels/workbook.xml.rels", "xl/styles.xml", "xl/worksheets/sheet1.xml"};
    QSet<QByteArray> found;
    std::vector<char> out(1 << 18);
    constexpr qint64 kPiece = 1 << 18;
    qsizetype at = 0;
    for (int i = 0; i < entries; ++i) {
        if (at + 46 > directory.size() || le32(u8(directory, at)) != 0x02014b50u) {
            result.problem = QStringLiteral("o índice do arquivo compactado está danificado");
            return result;
        }
        const uchar* c = u8(directory, at);
        const quint16 method = le16(c + 10);
        const quint32 crc = le32(c + 16);
        const qint64 packed = le32(c + 20), unpacked = le32(c + 24);
        const quint16 nameLength = le16(c + 28);
        const qint64 local = le32(c + 42);
        const QByteArray name = directory.mid(at + 46, nameLength);
        at += 46 + nameLength + le16(c + 30) + le16(c + 32);
        result.biggest = std::max(result.biggest, unpacked);
        const auto damaged = [&] {
            result.problem = QStringLiteral("a parte \"%1\" está incompleta").arg(QString::fromUtf8(name));
            return result;
        };
        const QByteArray header = readAt(local, 30);
        if (header.isEmpty() || local + 30 > directoryAt || le32(u8(header, 0)) != 0x04034b50u)
            return damaged();
        const qint64 start = local + 30 + le16(u8(header, 26)) + le16(u8(header, 28));
        if (start + packed > directoryAt || (method != 0 && method != 8))
            return damaged();

        const bool isSheet = name == "xl/worksheets/sheet1.xml";
        const bool isXml = name.endsWith(".xml") || name.endsWith(".rels");
        SheetScan scan;
        QByteArray xml;
        quint32 sum = crc32(0L, Z_NULL, 0);
        qint64 total = 0;
        const auto take = [&](const char* p, std::size_t n) {
            sum = crc32(sum, reinterpret_cast<const Bytef*>(p), uInt(n));
            total += qint64(n);
            if (isSheet)
                scan.feed(p, n);
            else if (isXml && xml.size() < (8 << 20))
                xml.append(p, qsizetype(n));
        };
        if (method == 0) {
            if (packed != unpacked)
                return damaged();
            for (qint64 done = 0; done < packed;) {
                const QByteArray piece = readAt(start + done, std::min(packed - done, kPiece));
                if (piece.isEmpty())
                    return damaged();
                take(piece.constData(), std::size_t(piece.size()));
                done += piece.size();
            }
        } else {
            z_stream z{};
            if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
                result.problem = QStringLiteral("memória insuficiente para conferir a planilha");
                return result;
            }
            int status = Z_OK;
            qint64 fed = 0;
            QByteArray piece;
            while (status == Z_OK) {
                if (z.avail_in == 0 && fed < packed) {
                    piece = readAt(start + fed, std::min(packed - fed, kPiece));
                    if (piece.isEmpty())
                        break;
                    z.next_in = reinterpret_cast<Bytef*>(piece.data());
                    z.avail_in = uInt(piece.size());
                    fed += piece.size();
                }
                z.next_out = reinterpret_cast<Bytef*>(out.data());
                z.avail_out = uInt(out.size());
                status = inflate(&z, Z_NO_FLUSH);
                take(out.data(), out.size() - z.avail_out);
                if (status == Z_BUF_ERROR && z.avail_in == 0 && fed >= packed)
                    break; // the data ends before the stream does
            }
            const bool whole = status == Z_STREAM_END && z.avail_in == 0 && fed == packed;
            inflateEnd(&z);
            if (!whole)
                return damaged();
        }
        if (total != unpacked || sum != crc)
            return damaged();
        if (isSheet && (scan.rows != rows || scan.lastRow != lastRow)) {
            result.problem = QStringLiteral("a folha tem %1 de %2 linhas").arg(scan.rows).arg(rows);
            return result;
        }
        if (isSheet && !scan.closed()) {
            result.problem = QStringLiteral("a folha termina antes do fim");
            return result;
        }
        if (!isSheet && isXml && xml.size() < (8 << 20)) {
            QXmlStreamReader reader(xml);
            while (!reader.atEnd())
                reader.readNext();
            if (reader.hasError())
                return damaged();
        }
        found.insert(name);
    }
    for (const char* name : required)
        if (!found.contains(name)) {
            result.problem = QStringLiteral("falta a parte \"%1\"").arg(QLatin1String(name));
            return result;
        }
    return result;
}

// ---------------------------------------------------------------- the workbook

// A workbook that libxlsxwriter writes to the output's temporary, its scratch files in the
// output's own hidden folder beside the target (never the system's temporary area, which may
// be small or full). Every call is checked, and so is the scratch file the library keeps the
// rows in, whose failed writes the library itself does not notice.
class XlsxBook {
public:
    explicit XlsxBook(AtomicOutput& out) : out_(out)
    {
        scratch_ = QFile::encodeName(out.scratchDirectory());
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = scratch_.data();
        LibraryErrorsHeld held;
        errno = 0;
        book_ = workbook_new_opt(QFile::encodeName(out.temporaryPath()).constData(), &options);
        if (!book_)
            failWith(errno, LXW_ERROR_MEMORY_MALLOC_FAILED);
        errno = 0;
        sheet_ = workbook_add_worksheet(book_, "Relatório");
        if (!sheet_)
            failWith(errno, LXW_ERROR_CREATING_TMPFILE);
    }
    ~XlsxBook()
    {
        if (book_) {
            LibraryErrorsHeld held;
            lxw_workbook_free(book_); // without writing: the output is discarded
        }
    }
    XlsxBook(const XlsxBook&) = delete;
    XlsxBook& operator=(const XlsxBook&) = delete;

    lxw_workbook* book() { return book_; }
    lxw_worksheet* sheet() { return sheet_; }

    lxw_format* format()
    {
        lxw_format* f = workbook_add_format(book_);
        if (!f)
            out_.fail(libraryReason(LXW_ERROR_MEMORY_MALLOC_FAILED));
        return f;
    }

    // The outcome of one library call that writes to the sheet at row; stored is whether it
    // makes a cell (the library drops an empty text without a format).
    void check(lxw_error error, lxw_row_t row, bool stored = true)
    {
        const int written = errno;
        if (error != LXW_NO_ERROR)
            out_.fail(libraryReason(error));
        if (stored && (!written_ || row != last_)) {
            ++rows_;
            last_ = row;
            written_ = true;
        }
        FILE* rows = sheet_->optimize_tmpfile;
        if (rows && ferror(rows))
            failWith(written, LXW_ERROR_CREATING_TMPFILE);
    }
    void check(lxw_error error)
    {
        if (error != LXW_NO_ERROR)
            out_.fail(libraryReason(error));
    }

    // Writes the workbook and puts it in place once it reads back whole.
    void commit()
    {
        FILE* rows = sheet_->optimize_tmpfile;
        errno = 0;
        if (rows && (std::fflush(rows) != 0 || ferror(rows)))
            failWith(errno, LXW_ERROR_CREATING_TMPFILE);
        lxw_error error;
        int closing;
        {
            LibraryErrorsHeld held;
            errno = 0;
            error = workbook_close(book_);
            closing = errno;
            book_ = nullptr;
        }
        if (error != LXW_NO_ERROR)
            failWith(closing, error);
        out_.commit([&](const QString& path) {
            const WorkbookCheck c = checkWorkbook(path, rows_, written_ ? qint64(last_) + 1 : 0);
            if (c.problem.isEmpty())
                return;
            if (isWriteError(closing))
                out_.fail(closing);
            if (const int cause = out_.likelyCause(c.biggest))
                out_.fail(cause);
            out_.fail(QStringLiteral("a planilha gravada ficou incompleta (%1)").arg(c.problem));
        });
    }

private:
    // A library failure named by the system's cause when there is one to see.
    [[noreturn]] void failWith(int error, lxw_error library)
    {
        if (isWriteError(error))
            out_.fail(error);
        if (const int cause = out_.likelyCause())
            out_.fail(cause);
        out_.fail(libraryReason(library));
    }

    AtomicOutput& out_;
    QByteArray scratch_;
    lxw_workbook* book_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    qint64 rows_ = 0;
    lxw_row_t last_ = 0;
    bool written_ = false;
};

} // namespace

void writeReportXlsx(ReportLines& lines, const PageContext& context, const QString& file)
{
    AtomicOutput out(file);
    XlsxBook book(out);
    lxw_workbook* wb = book.book();
    lxw_worksheet* ws = book.sheet();

    lxw_format* bold = book.format();
    format_set_bold(bold);
    lxw_format* title = book.format();
    format_set_bold(title);
    format_set_font_size(title, 14);
    lxw_format* small = book.format();
    format_set_font_size(small, 8);
    lxw_format* date = book.format();
    format_set_num_format(date, "dd/mm/yyyy");
    std::vector<lxw_format*> numberFormats, boldNumberFormats;
    const auto& cols = lines.layout().columns;
    for (qsizetype i = 0; i < cols.size(); ++i) {
        const int decimals = cols[i].format == ColumnFormat::Money ? 2 : cols[i].decimals;
        const QByteArray pattern = decimals > 0 ? "#,##0." + QByteArray(decimals, '0') : QByteArray("#,##0");
        lxw_format* f = book.format();
        format_set_num_format(f, pattern.constData());
        lxw_format* fb = book.format();
        format_set_num_format(fb, pattern.constData());
        format_set_bold(fb);
        numberFormats.push_back(f);
        boldNumberFormats.push_back(fb);
        book.check(worksheet_set_column(ws, lxw_col_t(i), lxw_col_t(i), std::max(4.0, cols[i].width + 2), nullptr));
    }
    Q_UNUSED(wb);

    // Printed as the PDF is: A4 in the definition's orientation, 10 mm margins, the columns
    // fitted to the width of the page, the heading repeated on every page (set once the
    // captions are placed) and the operator, the filter code and "Página x de y" at the foot.
    worksheet_set_paper(ws, 9); // A4
    if (lines.layout().landscape)
        worksheet_set_landscape(ws);
    else
        worksheet_set_portrait(ws);
    constexpr double margin = 10 / 25.4; // inches
    worksheet_set_margins(ws, margin, margin, margin, margin * 1.5);
    worksheet_fit_to_pages(ws, 1, 0);
    {
        // "&" opens a code in a footer; the section's text is at most 255 bytes.
        const auto footerText = [](const QString& s) { return QString(s).replace(u'&', QStringLiteral("&&")); };
        QByteArray footer = (QStringLiteral("&L&8Operador: ") + footerText(context.operatorName.left(60)) +
                             QStringLiteral("&C&8Código do filtro: ") + footerText(context.fingerprint) +
                             QStringLiteral("&R&8Página &P de &N"))
                                .toUtf8();
        lxw_header_footer_options options{};
        options.margin = margin / 2;
        book.check(worksheet_set_footer_opt(ws, footer.constData(), &options));
    }

    lxw_row_t row = 0;
    const auto text = [&](lxw_col_t col, const QString& s, lxw_format* f) {
        const QByteArray bytes = xlsxText(s);
        book.check(worksheet_write_string(ws, row, col, bytes.constData(), f), row, !bytes.isEmpty() || f);
    };
    const auto nextRow = [&]() {
        if (row >= LXW_ROW_MAX - 1)
            throw EReportError(QStringLiteral("O relatório tem mais linhas do que uma planilha comporta (%1); "
                                              "exporte-o em CSV ou restrinja o filtro.")
                                   .arg(LXW_ROW_MAX));
        ++row;
    };
    text(0, context.title, title);
    nextRow();
    if (!context.heading.isEmpty()) {
        text(0, context.heading, nullptr);
        nextRow();
    }
    for (const QString& line : context.filter) {
        text(0, line, small);
        nextRow();
    }
    text(0,
         QStringLiteral("Emissão: %1 — Operador: %2 — Código do filtro: %3")
             .arg(context.issued.toString(QStringLiteral("dd/MM/yyyy HH:mm")), context.operatorName, context.fingerprint),
         small);
    nextRow();

    bool captionsDone = false;
    const auto captions = [&]() {
        if (captionsDone)
            return;
        captionsDone = true;
        nextRow();
        for (qsizetype i = 0; i < lines.captions().size(); ++i)
            text(lxw_col_t(i), lines.captions()[i], bold);
        // What lies above the rows stays in sight while they scroll, and heads every printed page.
        worksheet_freeze_panes(ws, row + 1, 0);
        book.check(worksheet_repeat_rows(ws, 0, row));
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
            text(0, line.text, line.kind == ReportLine::Kind::GroupHeader ? bold : nullptr);
            nextRow();
            return;
        case ReportLine::Kind::Row:
        case ReportLine::Kind::GroupFooter:
        case ReportLine::Kind::Totals:
            for (std::size_t i = 0; i < line.cells.size(); ++i) {
                const ReportCell& c = line.cells[i];
                const lxw_col_t col = lxw_col_t(i);
                if (c.null) {
                    const QString s = (i == 0 && strong && c.text.isEmpty()) ? line.text : c.text;
                    if (!s.isEmpty())
                        text(col, s, strong ? bold : nullptr);
                    continue;
                }
                switch (c.format) {
                case ColumnFormat::Text:
                    text(col, c.text, strong ? bold : nullptr);
                    break;
                case ColumnFormat::Date: {
                    lxw_datetime dt{c.date.year(), c.date.month(), c.date.day(), 0, 0, 0};
                    book.check(worksheet_write_datetime(ws, row, col, &dt, date), row);
                    break;
                }
                case ColumnFormat::Money:
                case ColumnFormat::Number:
                    book.check(worksheet_write_number(ws, row, col, c.toDouble(),
                                                      strong ? boldNumberFormats[i] : numberFormats[i]),
                               row);
                    break;
                }
            }
            nextRow();
            return;
        }
    });
    book.commit();
}

} // namespace host
