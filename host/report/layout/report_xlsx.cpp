// The report as an XLSX workbook through libxlsxwriter: the report's sheet streamed row by row,
// the chart's sheet and its chart after it, the finished file read back before it replaces
// anything.
#include "host/report/layout/report_files.h"

#include "host/core/atomic_output.h"
#include "host/report/layout/report_chart.h"
#include "host/report/layout/report_lines.h"
#include "host/report/layout/report_pages.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <xlsxwriter.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace host {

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

// What one sheet of the workbook is to hold: its part, how many rows, the number of the last.
struct SheetRows {
    QByteArray part;
    qint64 rows = 0, lastRow = 0;
};

// A workbook is whole when its zip directory is readable, every entry inflates to the size and
// CRC the directory records, its XML parts are well formed, every part named is there and each
// sheet holds every row that was written, to the last. A library write that failed unseen shows here.
WorkbookCheck checkWorkbook(const QString& path, const std::vector<SheetRows>& sheets, const QList<QByteArray>& parts)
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
    QList<QByteArray> required{"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                               "xl/styles.xml"};
    for (const SheetRows& sheet : sheets)
        required << sheet.part;
    required << parts;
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

        const auto expected =
            std::find_if(sheets.begin(), sheets.end(), [&](const SheetRows& sheet) { return sheet.part == name; });
        const bool isSheet = expected != sheets.end();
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
        if (isSheet && (scan.rows != expected->rows || scan.lastRow != expected->lastRow)) {
            result.problem = QStringLiteral("a folha tem %1 de %2 linhas").arg(scan.rows).arg(expected->rows);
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
    for (const QByteArray& name : required)
        if (!found.contains(name)) {
            result.problem = QStringLiteral("falta a parte \"%1\"").arg(QString::fromUtf8(name));
            return result;
        }
    return result;
}

// ---------------------------------------------------------------- the workbook

// A workbook that libxlsxwriter writes to the output's temporary, its scratch files in the
// output's own hidden folder beside the target (never the system's temporary area, which may
// be small or full). Every call is checked, and so is the scratch file the library keeps each
// sheet's rows in, whose failed writes the library itself does not notice.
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
        addSheetHeld("Relatório");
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
    lxw_worksheet* sheet() { return sheets_.front().sheet; }

    // A sheet after the others. Each sheet keeps its rows in a scratch file of its own, so that
    // one is written whole after another even with the rows streamed.
    lxw_worksheet* addSheet(const char* name)
    {
        LibraryErrorsHeld held;
        return addSheetHeld(name);
    }

    lxw_format* format()
    {
        lxw_format* f = workbook_add_format(book_);
        if (!f)
            out_.fail(libraryReason(LXW_ERROR_MEMORY_MALLOC_FAILED));
        return f;
    }

    // The outcome of one library call that writes to the report's sheet at row; stored is
    // whether it makes a cell (the library drops an empty text without a format).
    void check(lxw_error error, lxw_row_t row, bool stored = true) { checkCell(sheets_.front(), error, row, stored); }
    // The same on another sheet.
    void check(lxw_worksheet* sheet, lxw_error error, lxw_row_t row, bool stored = true)
    {
        for (Sheet& s : sheets_)
            if (s.sheet == sheet)
                return checkCell(s, error, row, stored);
        check(error);
    }
    void check(lxw_error error)
    {
        if (error != LXW_NO_ERROR)
            out_.fail(libraryReason(error));
    }

    // The plot area the chart is written with, in place of the library's own: this library
    // draws one kind of series over one pair of axes, and a chart of bars with a line on an
    // axis of its own needs two. The rest of the chart (title, legend, its place on the sheet,
    // the package's parts) stays the library's.
    void setPlotArea(lxw_chart* chart, QByteArray xml)
    {
        plots_.emplace_back(chart, std::move(xml));
        chart->write_plot_area = &XlsxBook::writePlotArea;
        parts_ << "xl/charts/chart" + QByteArray::number(qsizetype(plots_.size())) + ".xml";
    }

    // Writes the workbook and puts it in place once it reads back whole.
    void commit()
    {
        for (const Sheet& s : sheets_) {
            FILE* rows = s.sheet->optimize_tmpfile;
            errno = 0;
            if (rows && (std::fflush(rows) != 0 || ferror(rows)))
                failWith(errno, LXW_ERROR_CREATING_TMPFILE);
        }
        lxw_error error;
        int closing;
        {
            LibraryErrorsHeld held;
            closing_ = this;
            errno = 0;
            error = workbook_close(book_);
            closing = errno;
            closing_ = nullptr;
            book_ = nullptr;
        }
        if (error != LXW_NO_ERROR)
            failWith(closing, error);
        std::vector<SheetRows> expected;
        for (std::size_t i = 0; i < sheets_.size(); ++i) {
            const Sheet& s = sheets_[i];
            expected.push_back({"xl/worksheets/sheet" + QByteArray::number(qsizetype(i) + 1) + ".xml", s.rows,
                                s.written ? qint64(s.last) + 1 : 0});
        }
        out_.commit([&](const QString& path) {
            const WorkbookCheck c = checkWorkbook(path, expected, parts_);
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
    struct Sheet {
        lxw_worksheet* sheet = nullptr;
        qint64 rows = 0;
        lxw_row_t last = 0;
        bool written = false;
    };

    lxw_worksheet* addSheetHeld(const char* name)
    {
        errno = 0;
        lxw_worksheet* sheet = workbook_add_worksheet(book_, name);
        if (!sheet)
            failWith(errno, LXW_ERROR_CREATING_TMPFILE);
        sheets_.push_back(Sheet{sheet});
        return sheet;
    }

    void checkCell(Sheet& s, lxw_error error, lxw_row_t row, bool stored)
    {
        const int written = errno;
        if (error != LXW_NO_ERROR)
            out_.fail(libraryReason(error));
        if (stored && (!s.written || row != s.last)) {
            ++s.rows;
            s.last = row;
            s.written = true;
        }
        FILE* rows = s.sheet->optimize_tmpfile;
        if (rows && ferror(rows))
            failWith(written, LXW_ERROR_CREATING_TMPFILE);
    }

    // Called by the library while it closes the workbook, on this thread. Every chart handed to
    // it has its plot area here; the empty one only keeps the part readable were one to lack it.
    static void writePlotArea(lxw_chart* chart)
    {
        static const QByteArray none = "<c:plotArea><c:layout/></c:plotArea>";
        const QByteArray* xml = &none;
        if (closing_)
            for (const auto& [c, x] : closing_->plots_)
                if (c == chart)
                    xml = &x;
        std::fwrite(xml->constData(), 1, std::size_t(xml->size()), chart->file);
    }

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
    std::vector<Sheet> sheets_;
    std::vector<std::pair<lxw_chart*, QByteArray>> plots_;
    QList<QByteArray> parts_; // parts beyond the sheets that the workbook must hold
    static inline thread_local XlsxBook* closing_ = nullptr;
};

// ---------------------------------------------------------------- the chart's sheet

constexpr const char* kChartSheet = "Gráfico";

// "#,##0.00": the sheet's format of an amount or a number with so many decimals.
QByteArray numberPattern(int decimals)
{
    return decimals > 0 ? "#,##0." + QByteArray(decimals, '0') : QByteArray("#,##0");
}


// The chart's cells: the category in column A, each series beside it, a caption row above.
struct ChartCells {
    std::size_t count = 0; // categories, one row each from the second
    bool dates = false;    // the categories are date cells (every one a date), text otherwise

    static QString column(std::size_t col)
    {
        QString name;
        for (std::size_t c = col + 1; c > 0; c = (c - 1) / 26)
            name.prepend(QChar(u'A' + char16_t((c - 1) % 26)));
        return name;
    }
    // "'Gráfico'!$B$2:$B$9", the values of a column; the caption's cell alone with captionOnly.
    QString range(std::size_t col, bool captionOnly = false) const
    {
        const QString c = u'$' + column(col) + u'$';
        const QString sheet = u'\'' + QString::fromUtf8(kChartSheet) + QStringLiteral("'!");
        return captionOnly ? sheet + c + u'1' : sheet + c + u'2' + u':' + c + QString::number(count + 1);
    }
};

// A day as spreadsheets count it: days since 30/12/1899.
qint64 sheetSerial(const QDate& d) { return QDate(1899, 12, 30).daysTo(d); }

// The chart's plot area: a group of bars and a group of lines for the left axis, the same for
// the right one, each series over its cells of the chart's sheet with the values they hold
// (a spreadsheet that does not recalculate still draws them), greys for the bars and black for
// the lines, as on the printed page.
QByteArray plotAreaXml(const ChartData& data, const ChartCells& cells)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    const auto empty = [&](const char* name, const QString& value) {
        w.writeEmptyElement(QLatin1String(name));
        w.writeAttribute(QStringLiteral("val"), value);
    };
    const auto number = [](double v) { return QString::number(v, 'g', 15); };
    const auto rgb = [](double gray) {
        const int g = std::clamp(int(std::lround(gray * 255)), 0, 255);
        return QStringLiteral("%1%1%1").arg(g, 2, 16, QLatin1Char('0')).toUpper();
    };
    const auto solid = [&](const QString& color) {
        w.writeStartElement(QStringLiteral("a:solidFill"));
        empty("a:srgbClr", color);
        w.writeEndElement();
    };
    const auto line = [&](int width, const QString& color, bool dashed) {
        w.writeStartElement(QStringLiteral("a:ln"));
        w.writeAttribute(QStringLiteral("w"), QString::number(width));
        solid(color);
        if (dashed)
            empty("a:prstDash", QStringLiteral("dash"));
        w.writeEndElement();
    };
    const auto lineOnly = [&](int width, const QString& color) {
        w.writeStartElement(QStringLiteral("c:spPr"));
        line(width, color, false);
        w.writeEndElement();
    };
    const QString black = QStringLiteral("000000");

    bool left = false, right = false;
    for (const ChartSeries& s : data.series)
        (s.axis == ChartValue::Axis::Right ? right : left) = true;
    // A second pair of axes only when both sides are used; a chart all on the right keeps one
    // pair, its values standing on the right.
    const bool twoAxes = left && right;
    const bool onRight = right && !left;
    const auto secondary = [&](const ChartSeries& s) { return twoAxes && s.axis == ChartValue::Axis::Right; };
    constexpr int catId = 50010001, valId = 50010002, catId2 = 50010003, valId2 = 50010004;

    // The page's scale: the same steps, the same zero for both axes. A chart all on the right
    // draws its one pair of axes from the right axis's steps.
    const ChartScale scale = chartScale(data);
    const int below = scale.below, above = scale.above;
    const ChartAxis* scales[2] = {&scale.axes[onRight ? 1 : 0], &scale.axes[1]};
    QString formats[2];
    for (int side = 0; side < 2; ++side)
        formats[side] = QString::fromLatin1(numberPattern(scales[side]->labelDecimals)); // as the page's axis reads
    // The dates under the axis as the page writes them: the day and month, and the year when
    // the categories span more than one.
    const QString axisDates = data.spansYears() ? QStringLiteral("dd/mm/yy") : QStringLiteral("dd/mm");

    const auto categories = [&]() {
        w.writeStartElement(QStringLiteral("c:cat"));
        w.writeStartElement(cells.dates ? QStringLiteral("c:numRef") : QStringLiteral("c:strRef"));
        w.writeTextElement(QStringLiteral("c:f"), cells.range(0));
        w.writeStartElement(cells.dates ? QStringLiteral("c:numCache") : QStringLiteral("c:strCache"));
        if (cells.dates)
            w.writeTextElement(QStringLiteral("c:formatCode"), QStringLiteral("dd/mm/yyyy"));
        empty("c:ptCount", QString::number(cells.count));
        for (std::size_t i = 0; i < cells.count; ++i) {
            w.writeStartElement(QStringLiteral("c:pt"));
            w.writeAttribute(QStringLiteral("idx"), QString::number(i));
            w.writeTextElement(QStringLiteral("c:v"), cells.dates ? QString::number(sheetSerial(data.categories[i].date))
                                                                  : data.categoryText(i).left(32767));
            w.writeEndElement();
        }
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
    };
    const auto values = [&](std::size_t j) {
        const ChartSeries& s = data.series[j];
        w.writeStartElement(QStringLiteral("c:val"));
        w.writeStartElement(QStringLiteral("c:numRef"));
        w.writeTextElement(QStringLiteral("c:f"), cells.range(j + 1));
        w.writeStartElement(QStringLiteral("c:numCache"));
        w.writeTextElement(QStringLiteral("c:formatCode"), QString::fromLatin1(numberPattern(s.decimals)));
        empty("c:ptCount", QString::number(cells.count));
        for (std::size_t i = 0; i < cells.count; ++i) {
            w.writeStartElement(QStringLiteral("c:pt"));
            w.writeAttribute(QStringLiteral("idx"), QString::number(i));
            const qint64 v = i < s.values.size() ? s.values[i] : 0;
            w.writeTextElement(QStringLiteral("c:v"), formatScaled(v, s.decimals, false).replace(u',', u'.'));
            w.writeEndElement();
        }
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
    };
    const auto caption = [&](std::size_t j) {
        w.writeStartElement(QStringLiteral("c:tx"));
        w.writeStartElement(QStringLiteral("c:strRef"));
        w.writeTextElement(QStringLiteral("c:f"), cells.range(j + 1, true));
        w.writeStartElement(QStringLiteral("c:strCache"));
        empty("c:ptCount", QStringLiteral("1"));
        w.writeStartElement(QStringLiteral("c:pt"));
        w.writeAttribute(QStringLiteral("idx"), QStringLiteral("0"));
        w.writeTextElement(QStringLiteral("c:v"), data.series[j].label.left(32767));
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
    };

    w.writeStartElement(QStringLiteral("c:plotArea"));
    w.writeEmptyElement(QStringLiteral("c:layout"));
    // The greys and dashes of the printed chart.
    const std::vector<ChartStyle> styles = chartStyles(data);
    const bool markers = cells.count <= 60;
    for (const ChartValue::Shape shape : {ChartValue::Shape::Bars, ChartValue::Shape::Line}) {
        for (const bool onSecond : {false, true}) {
            std::vector<std::size_t> group;
            for (std::size_t j = 0; j < data.series.size(); ++j)
                if (data.series[j].shape == shape && secondary(data.series[j]) == onSecond)
                    group.push_back(j);
            if (group.empty())
                continue;
            const bool isBars = shape == ChartValue::Shape::Bars;
            w.writeStartElement(isBars ? QStringLiteral("c:barChart") : QStringLiteral("c:lineChart"));
            if (isBars)
                empty("c:barDir", QStringLiteral("col"));
            empty("c:grouping", isBars ? QStringLiteral("clustered") : QStringLiteral("standard"));
            empty("c:varyColors", QStringLiteral("0"));
            for (const std::size_t j : group) {
                w.writeStartElement(QStringLiteral("c:ser"));
                empty("c:idx", QString::number(j));
                empty("c:order", QString::number(j));
                caption(j);
                w.writeStartElement(QStringLiteral("c:spPr"));
                if (isBars) {
                    solid(rgb(styles[j].gray));
                    line(3175, black, false);
                } else {
                    line(22225, rgb(styles[j].gray), styles[j].dashed);
                }
                w.writeEndElement();
                if (isBars) {
                    empty("c:invertIfNegative", QStringLiteral("0"));
                } else {
                    w.writeStartElement(QStringLiteral("c:marker"));
                    empty("c:symbol", markers ? QStringLiteral("square") : QStringLiteral("none"));
                    if (markers) {
                        empty("c:size", QStringLiteral("4"));
                        w.writeStartElement(QStringLiteral("c:spPr"));
                        solid(QStringLiteral("FFFFFF"));
                        line(9525, black, false);
                        w.writeEndElement();
                    }
                    w.writeEndElement();
                }
                categories();
                values(j);
                if (!isBars)
                    empty("c:smooth", QStringLiteral("0"));
                w.writeEndElement();
            }
            if (isBars)
                empty("c:gapWidth", QStringLiteral("60"));
            else
                empty("c:marker", QStringLiteral("1"));
            empty("c:axId", QString::number(onSecond ? catId2 : catId));
            empty("c:axId", QString::number(onSecond ? valId2 : valId));
            w.writeEndElement();
        }
    }

    const auto categoryAxis = [&](int id, int cross, bool hidden) {
        w.writeStartElement(QStringLiteral("c:catAx"));
        empty("c:axId", QString::number(id));
        w.writeStartElement(QStringLiteral("c:scaling"));
        empty("c:orientation", QStringLiteral("minMax"));
        w.writeEndElement();
        empty("c:delete", hidden ? QStringLiteral("1") : QStringLiteral("0"));
        empty("c:axPos", QStringLiteral("b"));
        if (cells.dates) {
            w.writeEmptyElement(QStringLiteral("c:numFmt"));
            w.writeAttribute(QStringLiteral("formatCode"), axisDates);
            w.writeAttribute(QStringLiteral("sourceLinked"), QStringLiteral("0"));
        }
        empty("c:majorTickMark", QStringLiteral("out"));
        empty("c:minorTickMark", QStringLiteral("none"));
        // Under the plot even where the values go below zero.
        empty("c:tickLblPos", QStringLiteral("low"));
        lineOnly(9525, black);
        empty("c:crossAx", QString::number(cross));
        empty("c:crosses", QStringLiteral("autoZero"));
        // One place for each category, in the order they came, as the page has them: a time
        // scale would leave the weeks without movement as gaps and make the bars thin.
        empty("c:auto", QStringLiteral("0"));
        empty("c:lblAlgn", QStringLiteral("ctr"));
        empty("c:lblOffset", QStringLiteral("100"));
        empty("c:noMultiLvlLbl", QStringLiteral("0"));
        w.writeEndElement();
    };
    const auto valueAxis = [&](int id, int cross, int side) {
        const ChartAxis& a = *scales[side];
        w.writeStartElement(QStringLiteral("c:valAx"));
        empty("c:axId", QString::number(id));
        w.writeStartElement(QStringLiteral("c:scaling"));
        empty("c:orientation", QStringLiteral("minMax"));
        if (twoAxes) {
            empty("c:max", number(above * a.step));
            empty("c:min", number(-below * a.step));
        }
        w.writeEndElement();
        empty("c:delete", QStringLiteral("0"));
        const bool rightSide = side == 1 || onRight;
        empty("c:axPos", rightSide ? QStringLiteral("r") : QStringLiteral("l"));
        if (side == 0) {
            w.writeStartElement(QStringLiteral("c:majorGridlines"));
            lineOnly(3175, rgb(0.78));
            w.writeEndElement();
        }
        w.writeEmptyElement(QStringLiteral("c:numFmt"));
        w.writeAttribute(QStringLiteral("formatCode"), formats[side]);
        w.writeAttribute(QStringLiteral("sourceLinked"), QStringLiteral("0"));
        empty("c:majorTickMark", QStringLiteral("out"));
        empty("c:minorTickMark", QStringLiteral("none"));
        empty("c:tickLblPos", QStringLiteral("nextTo"));
        lineOnly(9525, black);
        empty("c:crossAx", QString::number(cross));
        empty("c:crosses", rightSide ? QStringLiteral("max") : QStringLiteral("autoZero"));
        empty("c:crossBetween", QStringLiteral("between"));
        if (twoAxes)
            empty("c:majorUnit", number(a.step));
        w.writeEndElement();
    };
    categoryAxis(catId, valId, false);
    valueAxis(valId, catId, 0);
    if (twoAxes) {
        categoryAxis(catId2, valId2, true);
        valueAxis(valId2, catId2, 1);
    }
    w.writeEndElement(); // plotArea
    return out;
}

// How the category's column is headed: the caption of a column of the report that shows the
// field, or the field's name as a word ("SEMANA": "Semana").
QString categoryCaption(const ReportLayout& layout)
{
    const QString field = layout.chart ? layout.chart->category : QString();
    for (const ReportColumn& c : layout.columns)
        if (!c.field.isEmpty() && c.field.compare(field, Qt::CaseInsensitive) == 0 && !c.caption.trimmed().isEmpty())
            return c.caption;
    QString word = field.toLower().replace(u'_', u' ').trimmed();
    if (word.isEmpty())
        return QStringLiteral("Categoria");
    word[0] = word[0].toUpper();
    return word;
}

// The chart's sheet: the chart's cells and, beside them, the chart drawn from them by the
// spreadsheet; "Sem movimento no período" alone when the chart has no category (a chart
// over no cells is one that spreadsheets refuse).
void writeChartSheet(XlsxBook& book, const ChartData& data, const ReportLayout& layout, lxw_format* bold, lxw_format* date)
{
    lxw_worksheet* ws = book.addSheet(kChartSheet);
    worksheet_set_paper(ws, 9); // A4
    worksheet_set_landscape(ws);
    worksheet_fit_to_pages(ws, 1, 0);
    const auto text = [&](lxw_row_t row, lxw_col_t col, const QString& s, lxw_format* f) {
        const QByteArray bytes = xlsxText(s);
        book.check(ws, worksheet_write_string(ws, row, col, bytes.constData(), f), row, !bytes.isEmpty() || f);
    };
    if (data.empty()) {
        text(0, 0, noChartDataText(), nullptr);
        return;
    }

    ChartCells cells;
    cells.count = data.categories.size();
    cells.dates = std::all_of(data.categories.begin(), data.categories.end(), [](const ReportCell& c) {
        return c.format == ColumnFormat::Date && !c.null && c.date.isValid() && c.date >= QDate(1900, 3, 1);
    });
    std::vector<lxw_format*> formats;
    for (const ChartSeries& s : data.series) {
        lxw_format* f = book.format();
        format_set_num_format(f, numberPattern(s.decimals).constData());
        formats.push_back(f);
    }

    qsizetype widest = 10;
    if (!cells.dates)
        for (std::size_t i = 0; i < cells.count; ++i)
            widest = std::max(widest, data.categoryText(i).size());
    book.check(worksheet_set_column(ws, 0, 0, double(std::min<qsizetype>(widest, 40) + 2), nullptr));
    for (std::size_t j = 0; j < data.series.size(); ++j)
        book.check(worksheet_set_column(ws, lxw_col_t(j + 1), lxw_col_t(j + 1),
                                        double(std::clamp<qsizetype>(data.series[j].label.size(), 14, 30) + 2), nullptr));

    text(0, 0, categoryCaption(layout), bold);
    for (std::size_t j = 0; j < data.series.size(); ++j)
        text(0, lxw_col_t(j + 1), data.series[j].label, bold);
    for (std::size_t i = 0; i < cells.count; ++i) {
        const lxw_row_t row = lxw_row_t(i + 1);
        if (cells.dates) {
            const QDate& d = data.categories[i].date;
            lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0};
            book.check(ws, worksheet_write_datetime(ws, row, 0, &dt, date), row);
        } else {
            text(row, 0, data.categoryText(i), nullptr);
        }
        for (std::size_t j = 0; j < data.series.size(); ++j)
            book.check(ws, worksheet_write_number(ws, row, lxw_col_t(j + 1), data.series[j].value(i), formats[j]), row);
    }
    if (data.series.empty())
        return; // the definition's checks ask for one value at least; nothing to draw without

    LibraryErrorsHeld held;
    lxw_chart* chart = workbook_add_chart(book.book(), data.series.front().shape == ChartValue::Shape::Line
                                                           ? LXW_CHART_LINE
                                                           : LXW_CHART_COLUMN);
    if (!chart)
        book.check(LXW_ERROR_MEMORY_MALLOC_FAILED);
    const QByteArray sheetName(kChartSheet);
    for (std::size_t j = 0; j < data.series.size(); ++j) {
        // The library's own series name the cells the chart reads; what it draws is the plot area below.
        lxw_chart_series* series = chart_add_series(chart, nullptr, nullptr);
        if (!series)
            book.check(LXW_ERROR_MEMORY_MALLOC_FAILED);
        chart_series_set_categories(series, sheetName.constData(), 1, 0, lxw_row_t(cells.count), 0);
        chart_series_set_values(series, sheetName.constData(), 1, lxw_col_t(j + 1), lxw_row_t(cells.count), lxw_col_t(j + 1));
        chart_series_set_name_range(series, sheetName.constData(), 0, lxw_col_t(j + 1));
    }
    const QByteArray title = xlsxText(data.title.left(255));
    if (title.isEmpty()) {
        chart_title_off(chart);
    } else {
        chart_title_set_name(chart, title.constData());
        lxw_chart_font font{};
        font.size = 12;
        font.bold = LXW_TRUE;
        chart_title_set_name_font(chart, &font);
    }
    chart_legend_set_position(chart, LXW_CHART_LEGEND_BOTTOM);
    book.setPlotArea(chart, plotAreaXml(data, cells));

    // Beside the cells, one column apart, wide enough for its categories.
    lxw_chart_options options{};
    options.x_scale = std::clamp(double(cells.count) * 28 / 480, 1.5, 3.0);
    options.y_scale = 1.4;
    QByteArray description = xlsxText(data.title.isEmpty() ? QStringLiteral("Gráfico") : data.title.left(255));
    options.description = description.data();
    book.check(worksheet_insert_chart_opt(ws, 0, lxw_col_t(data.series.size() + 2), chart, &options));
}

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
        const QByteArray pattern = numberPattern(cols[i].format == ColumnFormat::Money ? 2 : cols[i].decimals);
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
    // A chart of the rows is whole now, after the one pass; its sheet follows the report's.
    if (lines.hasChart())
        writeChartSheet(book, lines.collectChart(), lines.layout(), bold, date);
    book.commit();
}

} // namespace host
