/*
 * Writes the report as a PDF 1.7 file to a device while the pages are being laid out. Drawing
 * calls append operators to a text and a rules buffer; endPage() joins them, reserves the page's
 * object numbers and has the content compressed, on a thread pool when there is one, and written
 * in page order. Text is stored as codes handed out when a glyph is first shown, so fonts,
 * resources and page numbers wait for finish(), which ends with the cross-reference table built
 * from the offsets beginObject() recorded. Late drawing must come after its page's endPage() and
 * before finish().
 */
#include "host/report/layout/pdf/pdf_writer.h"

#include "host/report/definition/report_definition.h"
#include "host/report/layout/font_subset.h"
#include "host/report/layout/text_shaper.h"

#include <QCryptographicHash>
#include <QHash>
#include <QIODevice>
#include <QThread>
#include <QThreadPool>

#include <zlib.h>

#include <cmath>
#include <deque>
#include <map>
#include <future>

namespace host {

namespace {

// Fixed objects; pages and fonts take the numbers after these. The resources are written last,
// when every face a page drew from (fallback faces included) is known.
constexpr int kCatalog = 1, kPages = 2, kResources = 3, kInfo = 4, kFirstFont = 5, kFirstFree = 7;

// A number with up to `decimals` decimals, trailing zeros dropped: what PDF readers parse fastest
// and the file holds in the fewest bytes.
void appendScaled(QByteArray& b, qint64 scaled, int decimals)
{
    // Digits are made from the right and fill the buffer from its end. With two decimals, 1250
    // becomes "12.5", 1200 becomes "12", 1205 becomes "12.05" and -5 becomes "-0.05": a zero is
    // dropped only while no significant decimal stands to its right.
    char text[48];
    char* end = text + sizeof text;
    char* p = end;
    const bool negative = scaled < 0;
    quint64 v = negative ? quint64(-scaled) : quint64(scaled);
    bool any = false; // a significant decimal written
    for (int i = 0; i < decimals; ++i, v /= 10) {
        const char digit = char('0' + v % 10);
        if (any || digit != '0') {
            *--p = digit;
            any = true;
        }
    }
    if (any)
        *--p = '.';
    // Runs at least once, so that a value below one still gets its leading 0.
    do {
        *--p = char('0' + v % 10);
        v /= 10;
    } while (v);
    if (negative)
        *--p = '-';
    b.append(p, end - p);
}
void appendReal(QByteArray& b, double v, int decimals = 2)
{
    // Rounds to the last decimal kept before writing: 841.889 with two decimals is 84189
    // hundredths, written "841.89".
    double unit = 1;
    for (int i = 0; i < decimals; ++i)
        unit *= 10;
    appendScaled(b, qint64(std::llround(v * unit)), decimals);
}
void appendInt(QByteArray& b, qint64 v) { appendScaled(b, v, 0); }

void appendHex16(QByteArray& b, quint32 v)
{
    // Writes the low 16 bits, as four digits. Characters beyond U+FFFF reach it as the two
    // surrogates QString holds.
    static const char hex[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4)
        b.append(hex[(v >> shift) & 0xF]);
}

// A text string of the document information: UTF-16 with its byte-order mark, in hex.
QByteArray textString(const QString& s)
{
    QByteArray b("<FEFF");
    for (const QChar c : s)
        appendHex16(b, c.unicode());
    b.append('>');
    return b;
}

QByteArray pdfDate(const QDateTime& t)
{
    // Minutes east of UTC: an offset of -10800 seconds is -180 minutes and ends the date with
    // -03'00'. The inner quotes in the format keep Qt from reading "D:" as a date field.
    const int offset = t.offsetFromUtc() / 60;
    QByteArray b = t.toString(QStringLiteral("'D:'yyyyMMddHHmmss")).toLatin1();
    if (offset == 0) {
        b.append('Z');
    } else {
        b.append(offset > 0 ? '+' : '-');
        b.append(QByteArray::number(std::abs(offset) / 60).rightJustified(2, '0'));
        b.append('\'');
        b.append(QByteArray::number(std::abs(offset) % 60).rightJustified(2, '0'));
        b.append('\'');
    }
    return b;
}

QByteArray deflated(const QByteArray& in, int level)
{
    // compressBound() is the worst case, so the output fits; size goes in as the capacity and
    // comes back as the length used. An empty result can only mean failure, since even empty input
    // deflates to a few bytes.
    uLongf size = compressBound(uLong(in.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.constData()),
                  uLong(in.size()), level) != Z_OK)
        return {};
    out.truncate(qsizetype(size));
    return out;
}

// The glyphs shown in one face, each given a code in the order met; text is written as two-byte
// codes, and the font's maps tell glyph and characters. A glyph shown for different characters
// (a shared outline, a ligature in one text and not another) gets a code for each, so that the
// text layer reads every text as written.
struct FontUse {
    const FontFace* face = nullptr;
    QByteArray resource; // the page resource name
    int object = 0;      // of its Type 0 font
    // Made at full size (65,536 entries) on first use; 0 marks a character that has no code yet.
    std::vector<quint16> single;      // code of a BMP character drawn by its own glyph, by character
    QHash<char32_t, quint16> other;   // the same beyond the BMP
    QHash<QPair<quint32, QString>, quint16> shaped; // glyph and the characters it stands for
    // glyphs and texts grow together and are indexed by code. Both start with the entry for code
    // 0, so the first glyph added gets code 1.
    std::vector<quint32> glyphs{0};   // by code; code 0 is the missing glyph
    std::vector<QString> texts{QString()};

    quint16 add(quint32 glyph, QString text)
    {
        // The last code given is 0xFFFE. After that new glyphs share code 0 and print as the
        // missing glyph.
        if (glyphs.size() >= 0xFFFF)
            return 0; // more distinct glyphs than a two-byte code holds
        glyphs.push_back(glyph);
        texts.push_back(std::move(text));
        return quint16(glyphs.size() - 1);
    }

    quint16 codeOf(const ShapedText& s, const ShapedGlyph& g)
    {
        if (g.single && !g.replacement) {
            if (g.single < 0x10000) {
                if (single.empty())
                    single.assign(0x10000, 0);
                quint16& code = single[g.single];
                // add() touches glyphs and texts but not single, so the reference stays good
                // across the call.
                if (!code)
                    code = add(g.glyph, s.textOf(g));
                return code;
            }
            const auto found = other.constFind(g.single);
            if (found != other.constEnd())
                return *found;
            const quint16 code = add(g.glyph, s.textOf(g));
            other.insert(g.single, code);
            return code;
        }
        const QPair<quint32, QString> key(g.glyph, s.textOf(g));
        const auto found = shaped.constFind(key);
        if (found != shaped.constEnd())
            return *found;
        const quint16 code = add(g.glyph, key.second);
        shaped.insert(key, code);
        return code;
    }
};

} // namespace

// State of the whole file and of the page being drawn. Object numbers are reserved before the
// objects are written, so objects can refer to later ones and be written in any order. The page
// part mirrors what a reader's graphics state will be at that point, which lets repeated settings
// be left out.
struct PdfWriter::Private {
    Private(QIODevice& device, const ReportFonts& fonts, const PdfDocument& document, Options options,
            std::function<void(const QString&)> failed)
        : device(device), fonts(fonts), document(document), options(options), failed(std::move(failed))
    {
    }

    QIODevice& device;
    const ReportFonts& fonts;
    PdfDocument document;
    Options options;
    std::function<void(const QString&)> failed;

    QByteArray out;        // written to the device in large pieces
    qint64 flushed = 0;    // bytes already on the device
    // An entry still 0 is a number that was reserved but not written; finish() lists it as free.
    std::vector<qint64> offsets; // by object number
    int nextObject = kFirstFree;
    std::vector<int> pageObjects; // each page's footer stream is the object after it
    // Where each page's number goes; pages in a row that place it alike share one entry.
    struct Footer {
        PageFont font = PageFont::Small;
        double right = 0, baseline = 0;
        bool set = false;
        bool operator==(const Footer&) const = default;
    };
    Footer footer; // of the page being written
    // Pages 0 to 2 placed one way and the rest another give two entries, starting at 0 and at 3.
    std::vector<std::pair<int, Footer>> footers; // from which page on (index), where
    // Entries 0 and 1 are the regular and the bold face, in that order; show() and useOf() index
    // them directly.
    std::deque<FontUse> fontUse; // the report's regular and bold faces, then the fallbacks met
    MissingCharacters missing;
    int page = 0; // being drawn, for what the run says of missing characters

    // The page being written.
    QByteArray text, rules;
    // Index in fontUse. The -1 here and in lineWidth matches no real value, so the first text or
    // rule states its own setting.
    int font = -1;
    double size = 0, lineWidth = -1, rise = 0;
    qint64 lineX = 0, lineY = 0; // start of the current text line, hundredths of a point
    bool inPage = false;
    // Drawing for pages already ended, by page index: written with the page numbers.
    std::map<int, QByteArray> late;
    int latePage = 0;

    // Called wherever a new stretch of content begins, so that it states its own font and line
    // width instead of counting on what was set before.
    void resetPageState()
    {
        text.clear();
        rules.clear();
        font = -1;
        size = 0;
        lineWidth = -1;
        rise = 0;
        lineX = lineY = 0;
    }
    // Rules and boxes come first, so that text prints over a filled box. One BT…ET holds all the
    // text; BT puts the line start at 0, 0, which is what lineX and lineY are reset to.
    QByteArray pageContent() const
    {
        QByteArray content;
        content.reserve(rules.size() + text.size() + 8);
        content.append(rules);
        if (!text.isEmpty()) {
            content.append("BT\n");
            content.append(text);
            content.append("ET\n");
        }
        return content;
    }

    // A page whose content may still be compressing. rawSize lets writePending() tell a failed
    // compression from an empty page.
    struct Pending {
        std::future<QByteArray> content;
        int contentObject, pageObject, footerObject;
        qsizetype rawSize;
    };
    std::deque<Pending> pending;
    std::unique_ptr<QThreadPool> pool;
    bool finished = false;

    // File offset of the next byte, counting what still waits in out. The cross-reference table
    // depends on it.
    qint64 position() const { return flushed + out.size(); }

    void flush()
    {
        if (out.isEmpty())
            return;
        // A short write counts as failure. If failed returns instead of throwing, the bytes are
        // counted and dropped all the same, and later offsets go on from there.
        if (device.write(out) != out.size())
            failed(device.errorString().isEmpty() ? QStringLiteral("falha de escrita") : device.errorString());
        flushed += out.size();
        out.clear();
    }
    void maybeFlush()
    {
        if (out.size() >= (1 << 20))
            flush();
    }

    int newObject() { return nextObject++; }

    void beginObject(int n)
    {
        // Grows with 1024 entries to spare, so that most objects need no resize. The offset is
        // taken before the header is appended, because the table must point at the object number.
        if (offsets.size() <= std::size_t(n))
            offsets.resize(std::size_t(n) + 1024, 0);
        offsets[std::size_t(n)] = position();
        appendInt(out, n);
        out.append(" 0 obj\n");
    }
    void endObject()
    {
        out.append("\nendobj\n");
        maybeFlush();
    }
    void object(int n, const QByteArray& body)
    {
        beginObject(n);
        out.append(body);
        endObject();
    }
    // A stream object; data already deflated when compressed.
    void stream(int n, const QByteArray& data, bool compressed, const QByteArray& extra = {})
    {
        // Length covers the data alone; the line break before endstream is not counted.
        beginObject(n);
        out.append("<</Length ");
        appendInt(out, data.size());
        if (compressed)
            out.append("/Filter/FlateDecode");
        out.append(extra);
        out.append(">>stream\n");
        out.append(data);
        out.append("\nendstream");
        endObject();
    }
    void compressedStream(int n, const QByteArray& data, const QByteArray& extra = {})
    {
        // Compresses on the calling thread; the pool serves page contents only.
        const QByteArray packed = deflated(data, options.compressionLevel);
        if (packed.isEmpty() && !data.isEmpty())
            failed(QStringLiteral("não houve memória para comprimir o PDF"));
        stream(n, packed, true, extra);
    }

    void writePending(Pending& p)
    {
        // Blocks until the pool has delivered, and can be called once per future.
        const QByteArray content = p.content.get();
        if (content.isEmpty() && p.rawSize > 0)
            failed(QStringLiteral("não houve memória para comprimir o PDF"));
        stream(p.contentObject, content, true);
        // Objects 2 and 3 are kPages and kResources, written by finish(). The footer stream is
        // named second and also comes later; a reader joins the two, so it draws over the page's
        // own content.
        QByteArray page("<</Type/Page/Parent 2 0 R/MediaBox[0 0 ");
        appendReal(page, document.pageWidth);
        page.append(' ');
        appendReal(page, document.pageHeight);
        page.append("]/Resources 3 0 R/Contents[");
        appendInt(page, p.contentObject);
        page.append(" 0 R ");
        appendInt(page, p.footerObject);
        page.append(" 0 R]>>");
        object(p.pageObject, page);
    }
    // Writes what is compressed, in order; waits when too many pages are in the works.
    void drain(bool all)
    {
        // Pages wait in memory while they compress, and this bounds how many: two workers allow 2
        // * 2 + 2 = 6. Only the front is examined, which keeps page order; with a seventh waiting,
        // writePending() blocks on the front until it is done.
        const std::size_t most = pool ? std::size_t(2 * pool->maxThreadCount() + 2) : 0;
        while (!pending.empty()) {
            Pending& front = pending.front();
            const bool ready = front.content.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            if (!ready && !all && pending.size() <= most)
                break;
            writePending(front);
            pending.pop_front();
        }
    }

    qint64 xOf(double x) const { return std::llround((document.marginLeft + x) * 100); }
    // The layout measures down from the top margin, PDF up from the bottom edge. On a page 842
    // high with a top margin of 40, y = 100 becomes 702 points, returned as 70200.
    qint64 yOf(double y) const { return std::llround((document.pageHeight - document.marginTop - y) * 100); }

    // The face's entry; a fallback face gets one the first time a page draws from it.
    int useOf(const FontFace* face, PageFont pf)
    {
        // The report's own faces are told apart by address. The one asked for is tried first, as
        // the likeliest, before the whole list is searched.
        const int main = &fonts.face(pf) == &fonts.bold() ? 1 : 0;
        if (face == fontUse[std::size_t(main)].face)
            return main;
        for (std::size_t i = 0; i < fontUse.size(); ++i)
            if (fontUse[i].face == face)
                return int(i);
        FontUse& use = fontUse.emplace_back();
        use.face = face;
        // The first fallback is the third entry and is named F1. Its object number is reserved now
        // and filled by writeFont() at the end.
        use.resource = "F" + QByteArray::number(qulonglong(fontUse.size() - 2));
        use.object = newObject();
        return int(fontUse.size() - 1);
    }

    // The codes of a show-string: two bytes each, escaped where a literal string needs it: at
    // most four.
    static char* putCode(char* p, quint16 code)
    {
        // Code 0x0128 holds the byte of "(" and goes out as 01 5C 28. A bare carriage return has
        // to be escaped too, because a reader takes it for a line feed and would then see another
        // code.
        for (const char byte : {char(code >> 8), char(code & 0xFF)}) {
            if (byte == '(' || byte == ')' || byte == '\\') {
                *p++ = '\\';
                *p++ = byte;
            } else if (byte == '\r') {
                *p++ = '\\';
                *p++ = 'r';
            } else {
                *p++ = byte;
            }
        }
        return p;
    }

    // Writes nothing when the face and size are already selected. Must not be called inside an
    // open show-string, as it appends an operator.
    void selectFont(int use, double pointSize, QByteArray& to)
    {
        if (font == use && size == pointSize)
            return;
        to.append('/');
        to.append(fontUse[std::size_t(use)].resource);
        to.append(' ');
        appendReal(to, pointSize);
        to.append(" Tf\n");
        font = use;
        size = pointSize;
    }

    // Td counts from the start of the current line, not from where the last glyph ended. The
    // differences are between whole hundredths, so rounding does not build up along the page: from
    // 5000 to 7250 on one baseline is "22.5 0 Td".
    void moveTo(qint64 at, qint64 y, QByteArray& to)
    {
        appendScaled(to, at - lineX, 2);
        to.append(' ');
        appendScaled(to, y - lineY, 2);
        to.append(" Td");
        lineX = at;
        lineY = y;
    }

    // A shaped text at (x, y), hundredths of a point: each run of glyphs from one face one
    // show-string, moved where shaping places a glyph elsewhere than the one before it leaves
    // the pen (kerning, marks, joining), and raised for a mark above its letter.
    void show(PageFont pf, qint64 x, qint64 y, QStringView input, QByteArray& to)
    {
        const double pointSize = ReportFonts::size(pf);
        // One show-string; its moves are in thousandths of the font size, leftwards. The string
        // becomes an array ("[…]TJ") when the first move comes.
        qsizetype open = -1; // where its "(" is
        bool moved = false;
        char* p = nullptr;
        // Makes space for the worst case of four bytes per glyph, so that putCode() needs no
        // checks. p is worked out again because the resize may move the data; with p null, writing
        // starts at the end.
        const auto room = [&](std::size_t glyphs) {
            const qsizetype at = p ? p - to.constData() : to.size();
            to.resize(at + 4 * qsizetype(glyphs));
            p = to.data() + at;
        };
        const auto close = [&]() {
            if (open < 0)
                return;
            // Cuts off the room that was not used. The "[" can only be inserted here, at the start
            // of the string, once it is known that there were moves.
            to.truncate(p - to.constData());
            p = nullptr;
            if (moved) {
                to.insert(open, '[');
                to.append(")]TJ\n");
            } else {
                to.append(")Tj\n");
            }
            open = -1;
            moved = false;
        };
        // ems is rightwards, while a number in the array moves left, hence the sign. A move of
        // -0.05 em is 5000 hundredths of a thousandth and is written "50".
        const auto move = [&](double ems, std::size_t left) {
            to.truncate(p - to.constData());
            to.append(')');
            appendScaled(to, std::llround(-ems * 100000), 2);
            to.append('(');
            p = nullptr;
            // Truncating gave up the spare room, so it is made again for the glyphs still to come.
            room(left);
            moved = true;
        };

        // Most report text: the report's face alone, its characters' own codes, its kerning as
        // moves; written straight from the face's tables. Undone for a text the tables do not
        // cover, which is shaped.
        if (const FastText& fast = fonts.fastText(pf); fast.enabled()) {
            const int use = &fonts.face(pf) == &fonts.bold() ? 1 : 0;
            FontUse& u = fontUse[std::size_t(use)];
            if (u.single.empty())
                u.single.assign(0x10000, 0);
            // Everything selectFont() and moveTo() change is saved before they run, so that giving
            // up halfway leaves both the buffer and the remembered state as they were.
            const qsizetype mark = to.size();
            const int fontBefore = font;
            const double sizeBefore = size;
            const qint64 xBefore = lineX, yBefore = lineY;
            selectFont(use, pointSize, to);
            moveTo(x, y, to);
            open = to.size();
            to.append('(');
            room(std::size_t(input.size()));
            const double em = u.face->unitsPerEm();
            bool covered = true;
            quint32 before = 0;
            for (qsizetype i = 0; i < input.size(); ++i) {
                const char16_t c = input[i].unicode();
                // 0 means the tables do not cover the character. It also serves as "no previous
                // character" in before, so the first one is not kerned.
                const quint32 entry = fast.entry(c);
                if (!entry) {
                    covered = false;
                    break;
                }
                if (before) {
                    const int k = fast.kerning(before, entry);
                    if (k == FastText::kNeedsShaping) {
                        covered = false;
                        break;
                    }
                    // Kerning is in font units: -40 in a face of 1000 units is -0.04 em, written
                    // as 40 between the two halves of the string.
                    if (k)
                        move(k / em, std::size_t(input.size() - i));
                }
                quint16& code = u.single[c];
                // The same table codeOf() uses, so a character has one code whichever path draws
                // it first.
                if (!code)
                    code = u.add(fast.glyph(c), QString(QChar(FastText::drawn(c))));
                p = putCode(p, code);
                before = entry;
            }
            if (covered) {
                close();
                return;
            }
            // The operators written so far go, but codes already given stay: they are valid, and
            // shaping the same text is likely to use them.
            to.truncate(mark);
            font = fontBefore;
            size = sizeBefore;
            lineX = xBefore;
            lineY = yBefore;
            open = -1;
            moved = false;
            p = nullptr;
        }

        // From here the glyphs come placed by shaping, x and y in ems from the start of the text,
        // and may belong to several faces.
        const ShapedText& s = fonts.shaped(pf, input);
        if (s.glyphs.empty())
            return;
        for (const char32_t c : s.missing)
            missing.add(c, page, s.text.isEmpty() ? input : QStringView(s.text));

        // pen is where the reader will be after the glyphs shown so far; comparing it with the
        // place shaping gives tells whether a move is needed.
        double pen = 0; // ems from the show-string's start, where the next glyph would go
        double origin = 0;
        int current = -1;
        const FontFace* face = nullptr;
        for (std::size_t i = 0; i < s.glyphs.size(); ++i) {
            const ShapedGlyph& g = s.glyphs[i];
            if (g.face != face) {
                face = g.face;
                current = useOf(face, pf);
            }
            FontUse& u = fontUse[std::size_t(current)];
            const double gy = g.y * pointSize;
            // A string is drawn in one font at one height, so a change of either starts a new one.
            // The tolerance keeps rounding noise from doing so.
            if (open < 0 || font != current || std::abs(gy - rise) > 1e-4) {
                close();
                selectFont(current, pointSize, to);
                if (std::abs(gy - rise) > 1e-4) {
                    appendReal(to, gy, 3);
                    to.append(" Ts\n");
                    rise = gy;
                }
                // The start is rounded to hundredths. At size 10, x = 0 and g.x = 0.12345, it is
                // 123 hundredths, origin is 0.123 and pen starts at 0.00045; counting that
                // remainder keeps the first glyph from looking displaced.
                const qint64 at = std::llround(double(x) + g.x * pointSize * 100);
                moveTo(at, y, to);
                origin = double(at - x) / 100 / pointSize; // where the string starts, ems
                pen = g.x - origin;
                open = to.size();
                to.append('(');
                room(s.glyphs.size() - i);
            } else if (std::abs(g.x - origin - pen) > 1e-6) {
                move(g.x - origin - pen, s.glyphs.size() - i);
                pen = g.x - origin;
            }
            p = putCode(p, u.codeOf(s, g));
            // The reader advances by the widths writeFont() takes from the same advanceOf(), so
            // whatever difference remains is kerning or mark placement.
            pen += double(face->advanceOf(g.glyph)) / face->unitsPerEm();
        }
        close();
        // The direct path above writes no rise, so it has to be back at 0 when this text ends.
        if (rise != 0) {
            to.append("0 Ts\n");
            rise = 0;
        }
    }

    // Writes one face as a Type 0 font, its CID font, the descriptor, the program, the code map
    // and the map back to text. To be called once no more text will be shown, since it embeds the
    // glyphs known at that moment. use.glyphs, subset.glyphs and subset.cids are all indexed by
    // code.
    void writeFont(FontUse& use, int type0)
    {
        const FontFace& face = *use.face;
        const FontSubset subset = subsetFont(face, use.glyphs);
        // The subset's tag: six capitals from the glyphs it holds.
        QByteArray glyphBytes;
        for (quint32 g : use.glyphs)
            glyphBytes.append(char(g >> 8)).append(char(g & 0xFF));
        // Derived from the glyph list and the face's name, so the same content gives the same tag.
        const QByteArray digest = QCryptographicHash::hash(glyphBytes + face.postScriptName().toLatin1(),
                                                           QCryptographicHash::Sha1);
        QByteArray name;
        for (int i = 0; i < 6; ++i)
            name.append(char('A' + quint8(digest[i]) % 26));
        name.append('+');
        name.append(face.postScriptName().toLatin1());

        // Reserved together because the first objects written refer to those that follow.
        const int cidFont = newObject(), descriptor = newObject(), file = newObject(), map = newObject(),
                  toUnicode = newObject();
        // PDF states widths in thousandths of an em: an advance of 1229 in a face of 2048 units is
        // written 600.098.
        const double scale = 1000.0 / face.unitsPerEm();
        const QByteArray systemInfo("/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>");

        // TrueType: codes are CIDs, the CIDToGIDMap gives each its glyph in the subset. CFF: the
        // program knows its glyphs by CIDs of its own, which an encoding CMap gives each code.
        QByteArray b("<</Type/Font/Subtype/Type0/BaseFont/");
        b.append(name);
        if (subset.cff) {
            b.append("/Encoding ");
            appendInt(b, map);
            b.append(" 0 R");
        } else {
            b.append("/Encoding/Identity-H");
        }
        b.append("/DescendantFonts[");
        appendInt(b, cidFont);
        b.append(" 0 R]/ToUnicode ");
        appendInt(b, toUnicode);
        b.append(" 0 R>>");
        object(type0, b);

        b = subset.cff ? "<</Type/Font/Subtype/CIDFontType0/BaseFont/" : "<</Type/Font/Subtype/CIDFontType2/BaseFont/";
        b.append(name);
        b.append(systemInfo);
        b.append("/FontDescriptor ");
        appendInt(b, descriptor);
        // The " 0 R" after this block ends whichever reference came last: the descriptor for CFF,
        // the glyph map for TrueType.
        if (!subset.cff) {
            b.append(" 0 R/CIDToGIDMap ");
            appendInt(b, map);
        }
        b.append(" 0 R/W[");
        if (subset.cff) {
            // By CID, in the order of the CIDs.
            std::map<quint32, quint32> widths; // CID → glyph of the face
            // Codes that share a glyph share its CID. emplace() keeps the first, so the CID is
            // listed once, and the width is the same for both.
            for (std::size_t code = 0; code < use.glyphs.size(); ++code)
                widths.emplace(subset.cids[code], use.glyphs[code]);
            int n = 0;
            for (const auto& [cid, glyph] : widths) {
                if (n++)
                    b.append(n % 8 ? ' ' : '\n');
                appendInt(b, cid);
                b.append('[');
                appendReal(b, face.advanceOf(glyph) * scale, 3);
                b.append(']');
            }
        } else {
            // Codes are the CIDs here, so one run starting at 0 covers them all in order.
            b.append("0[");
            for (std::size_t code = 0; code < use.glyphs.size(); ++code) {
                if (code)
                    b.append(code % 16 ? ' ' : '\n');
                appendReal(b, face.advanceOf(use.glyphs[code]) * scale, 3);
            }
            b.append(']');
        }
        b.append("]>>");
        object(cidFont, b);

        const auto bbox = face.boundingBox();
        b = "<</Type/FontDescriptor/FontName/";
        b.append(name);
        b.append("/Flags ");
        // 4 is PDF's Symbolic flag: the codes follow no standard Latin set.
        appendInt(b, 4 | (face.isFixedPitch() ? 1 : 0));
        b.append("/FontBBox[");
        for (int i = 0; i < 4; ++i) {
            if (i)
                b.append(' ');
            appendInt(b, std::llround(bbox[std::size_t(i)] * scale));
        }
        b.append("]/ItalicAngle ");
        appendInt(b, face.italicAngle());
        b.append("/Ascent ");
        appendInt(b, std::llround(face.ascent() * scale));
        b.append("/Descent ");
        // The face gives the descent as a positive depth, PDF wants it negative.
        appendInt(b, -std::llround(face.descent() * scale));
        b.append("/CapHeight ");
        appendInt(b, std::llround(face.capHeight() * scale));
        b.append(face.isBold() ? "/StemV 140/FontWeight 700" : "/StemV 80/FontWeight 400");
        b.append(subset.cff ? "/FontFile3 " : "/FontFile2 ");
        appendInt(b, file);
        b.append(" 0 R>>");
        object(descriptor, b);

        if (subset.cff) {
            compressedStream(file, subset.program, QByteArrayLiteral("/Subtype/CIDFontType0C"));
            // Maps each code to the CID the program knows its glyph by. The name takes the six
            // letters of the tag without the "+".
            QByteArray cmap("/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                            "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>def\n"
                            "/CMapName/" + name.left(6) + "-Codes def\n/CMapType 1 def\n"
                            "1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n");
            // A CMap block may hold at most 100 entries, so 250 glyphs make blocks of 100, 100 and
            // 50. The count comes before the entries and has to match them.
            for (std::size_t first = 0; first < use.glyphs.size(); first += 100) {
                const std::size_t last = std::min(use.glyphs.size(), first + 100);
                appendInt(cmap, qint64(last - first));
                cmap.append(" begincidchar\n");
                for (std::size_t code = first; code < last; ++code) {
                    cmap.append('<');
                    appendHex16(cmap, quint32(code));
                    cmap.append("> ");
                    appendInt(cmap, subset.cids[code]);
                    cmap.append('\n');
                }
                cmap.append("endcidchar\n");
            }
            cmap.append("endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n");
            compressedStream(map, cmap, "/Type/CMap/CMapName/" + name.left(6) + "-Codes" + systemInfo);
        } else {
            QByteArray length1("/Length1 ");
            // The size before compression, which PDF asks for with a TrueType program.
            appendInt(length1, subset.program.size());
            compressedStream(file, subset.program, length1);
            QByteArray gids;
            // Two bytes per code, high byte first, so the glyph of code n stands at byte 2n.
            for (quint32 g : subset.glyphs)
                gids.append(char(g >> 8)).append(char(g & 0xFF));
            compressedStream(map, gids);
        }

        QByteArray cmap("/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                        "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
                        "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n"
                        "1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n");
        // Code 0 and glyphs without text are left out. The codes are gathered first so that each
        // block can state its exact count.
        std::vector<std::size_t> mapped;
        for (std::size_t code = 1; code < use.texts.size(); ++code)
            if (!use.texts[code].isEmpty())
                mapped.push_back(code);
        for (std::size_t first = 0; first < mapped.size(); first += 100) {
            const std::size_t last = std::min(mapped.size(), first + 100);
            appendInt(cmap, qint64(last - first));
            cmap.append(" beginbfchar\n");
            for (std::size_t k = first; k < last; ++k) {
                cmap.append('<');
                appendHex16(cmap, quint32(mapped[k]));
                cmap.append("><");
                // One code may stand for several characters: a ligature of "fi" gets 00660069, and
                // copying it gives both letters.
                for (const QChar c : use.texts[mapped[k]])
                    appendHex16(cmap, c.unicode());
                cmap.append(">\n");
            }
            cmap.append("endbfchar\n");
        }
        cmap.append("endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n");
        compressedStream(toUnicode, cmap);
    }
};

PdfWriter::PdfWriter(QIODevice& device, const ReportFonts& fonts, const PdfDocument& document, Options options,
                     std::function<void(const QString&)> failed)
    : d(std::make_unique<Private>(device, fonts, document, options, std::move(failed)))
{
    // Without a handler of the caller's, a failure to write or compress ends the run with an
    // exception.
    if (!d->failed)
        d->failed = [](const QString& reason) {
            throw EReportError(QStringLiteral("Não foi possível gravar o PDF: %1.").arg(reason));
        };
    d->options.compressionLevel = std::clamp(d->options.compressionLevel, 1, 9);
    int workers = d->options.workers;
    if (workers < 0)
        // One thread keeps up with the layout at level 6; a second covers slower cores.
        workers = std::min(QThread::idealThreadCount() - 1, 2);
    // Four cores give min(3, 2) = 2 workers. A single core gives 0: no pool is made, and endPage()
    // compresses the page itself.
    if (workers > 0) {
        d->pool = std::make_unique<QThreadPool>();
        d->pool->setMaxThreadCount(workers);
    }
    // The order fixes the numbers: regular is entry 0, "R", object 5; bold is entry 1, "B", object
    // 6. That is why free numbers start at 7.
    for (const FontFace* face : {&fonts.regular(), &fonts.bold()}) {
        FontUse& use = d->fontUse.emplace_back();
        use.face = face;
        use.resource = d->fontUse.size() == 1 ? "R" : "B";
        use.object = kFirstFont + int(d->fontUse.size()) - 1;
    }

    // A binary comment on the second line tells transfer programs the file is binary.
    d->out.append("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
}

// Does not finish the file: without finish() the device holds at most some objects and no
// cross-reference table.
PdfWriter::~PdfWriter()
{
    if (d->pool)
        d->pool->waitForDone();
}

// The space inside the margins, in points. The coordinates of the drawing calls count from its top
// left corner.
PageArea PdfWriter::area() const
{
    return {d->document.pageWidth - d->document.marginLeft - d->document.marginRight,
            d->document.pageHeight - d->document.marginTop - d->document.marginBottom};
}

void PdfWriter::beginPage(int page)
{
    d->resetPageState();
    d->inPage = true;
    d->page = page;
    // A page that does not call pageNumber() is left without one.
    d->footer = {};
}

void PdfWriter::text(PageFont font, double x, double baseline, QStringView text)
{
    if (text.isEmpty())
        return;
    d->show(font, d->xOf(x), d->yOf(baseline), text, d->text);
}

void PdfWriter::rule(double x1, double x2, double y, double thickness)
{
    QByteArray& r = d->rules;
    // The width stays in force in the rules buffer, so rules of equal thickness in a row state it
    // once.
    if (thickness != d->lineWidth) {
        appendReal(r, thickness, 3);
        r.append(" w\n");
        d->lineWidth = thickness;
    }
    const qint64 py = d->yOf(y);
    appendScaled(r, d->xOf(x1), 2);
    r.append(' ');
    appendScaled(r, py, 2);
    r.append(" m ");
    appendScaled(r, d->xOf(x2), 2);
    r.append(' ');
    appendScaled(r, py, 2);
    r.append(" l S\n");
}

void PdfWriter::box(double x, double y, double w, double h, double gray, double outline, QStringView)
{
    if (w <= 0 || h <= 0)
        return;
    // In a saved state of its own, so that the rules' line width carries on as it was.
    QByteArray& r = d->rules;
    r.append("q ");
    appendReal(r, gray, 3);
    r.append(" g ");
    if (outline > 0) {
        appendReal(r, outline, 3);
        r.append(" w 0 G ");
    }
    appendScaled(r, d->xOf(x), 2);
    r.append(' ');
    // PDF wants the lower left corner. Down the page that is y + h, which yOf() turns into the
    // smaller coordinate.
    appendScaled(r, d->yOf(y + h), 2);
    r.append(' ');
    appendReal(r, w);
    r.append(' ');
    appendReal(r, h);
    // B fills and outlines, f only fills.
    r.append(outline > 0 ? " re B Q\n" : " re f Q\n");
}

void PdfWriter::path(const std::vector<QPointF>& points, double thickness, double gray, bool dashed)
{
    if (points.size() < 2)
        return;
    QByteArray& r = d->rules;
    r.append("q ");
    appendReal(r, gray, 3);
    r.append(" G ");
    appendReal(r, thickness, 3);
    // Round joins and the dash pattern (3 on, 2 off) end with the closing Q, so later rules stay
    // solid.
    r.append(dashed ? " w 1 j [3 2] 0 d\n" : " w 1 j\n");
    for (std::size_t i = 0; i < points.size(); ++i) {
        appendScaled(r, d->xOf(points[i].x()), 2);
        r.append(' ');
        appendScaled(r, d->yOf(points[i].y()), 2);
        r.append(i == 0 ? " m\n" : " l\n");
    }
    r.append("S Q\n");
}

// Possible because each page already names a second stream that is written only in finish().
bool PdfWriter::drawsLate() const { return true; }

void PdfWriter::beginLatePage(int page)
{
    // Clears the page buffers, so the page being drawn must have been ended before this.
    d->resetPageState();
    d->latePage = page;
    d->page = page;
}

void PdfWriter::endLatePage()
{
    // Pages count from 1, late from 0. Appending lets one page be drawn on late more than once.
    if (d->latePage > 0)
        d->late[d->latePage - 1].append(d->pageContent());
    d->latePage = 0;
    d->resetPageState();
}

void PdfWriter::pageNumber(PageFont font, double right, double baseline, int)
{
    // Notes the place alone. finish() counts the pages itself, which is why the page argument is
    // not needed.
    d->footer = {font, right, baseline, true};
}

void PdfWriter::endPage()
{
    // With no page open nothing happens, so finish() can call this without asking.
    if (!d->inPage)
        return;
    d->inPage = false;
    QByteArray content = d->pageContent();
    Private::Pending p;
    p.contentObject = d->newObject();
    p.pageObject = d->newObject();
    p.footerObject = d->newObject(); // always pageObject + 1
    p.rawSize = content.size();
    // The size of pageObjects is this page's index, so this has to come before its number is
    // pushed.
    if (d->footers.empty() || !(d->footers.back().second == d->footer))
        d->footers.emplace_back(int(d->pageObjects.size()), d->footer);
    d->pageObjects.push_back(p.pageObject);
    const int level = d->options.compressionLevel;
    if (d->pool) {
        // A promise cannot be copied, but a task handed to the pool may need to be; sharing it
        // solves that. The task holds its own content and level and touches nothing of the writer.
        auto promise = std::make_shared<std::promise<QByteArray>>();
        p.content = promise->get_future();
        d->pool->start([promise, content = std::move(content), level] { promise->set_value(deflated(content, level)); });
        d->pending.push_back(std::move(p));
        // Writes the pages that are ready, and waits only when too many are queued.
        d->drain(false);
    } else {
        // Without a pool the result is ready at once and takes the same way out through
        // writePending().
        std::promise<QByteArray> done;
        done.set_value(deflated(content, level));
        p.content = done.get_future();
        d->writePending(p);
    }
}

const MissingCharacters& PdfWriter::missingCharacters() const { return d->missing; }

void PdfWriter::finish()
{
    if (d->finished)
        return;
    endPage();
    d->drain(true);
    const int pages = int(d->pageObjects.size());

    // The page numbers, now that the count is known; object numbers as reserved with each page.
    std::size_t run = 0;
    for (int i = 0; i < pages; ++i) {
        // Moves on when the next entry starts at or before this page. With entries at 0 and 3,
        // pages 0 to 2 use the first and page 3 onwards the second. A first page always adds an
        // entry, so run is valid whenever the loop runs.
        while (run + 1 < d->footers.size() && d->footers[run + 1].first <= i)
            ++run;
        const Private::Footer& f = d->footers[run].second;
        QByteArray s;
        if (f.set) {
            const QString t = pageNumberText(i + 1, pages);
            // Each of these streams opens its own BT, so the font has to be named again and the
            // line start is back at 0, 0.
            d->font = -1;
            d->lineX = d->lineY = 0;
            s.append("BT\n");
            // Shifted left by its width to end at right. Digits may get their codes here, so this
            // must come before the fonts are written.
            d->show(f.font, d->xOf(f.right - d->fonts.width(f.font, t)), d->yOf(f.baseline), t, s);
            s.append("ET\n");
        }
        const auto late = d->late.find(i);
        // Late drawing follows the page number and is compressed, as it can be long. The other
        // pages get a short plain stream, empty when there is no number, because the page object
        // already refers to it.
        if (late != d->late.end()) {
            s.append(late->second);
            d->compressedStream(d->pageObjects[std::size_t(i)] + 1, s);
        } else {
            d->stream(d->pageObjects[std::size_t(i)] + 1, s, false);
        }
    }

    QByteArray resources("<</Font<<");
    // Regular and bold are written even when no page used them, holding just the missing glyph.
    // writeFont() reserves more objects, so the object count is taken after this loop.
    for (FontUse& use : d->fontUse) {
        d->writeFont(use, use.object);
        resources.append('/');
        resources.append(use.resource);
        resources.append(' ');
        appendInt(resources, use.object);
        resources.append(" 0 R");
    }
    resources.append(">>/ProcSet[/PDF/Text]>>");
    d->object(kResources, resources);

    d->beginObject(kPages);
    d->out.append("<</Type/Pages/Count ");
    appendInt(d->out, pages);
    d->out.append("/Kids[");
    for (int i = 0; i < pages; ++i) {
        if (i)
            d->out.append(i % 10 ? ' ' : '\n');
        appendInt(d->out, d->pageObjects[std::size_t(i)]);
        d->out.append(" 0 R");
        // Flushing in the middle of an object does no harm: its offset was recorded when it began.
        d->maybeFlush();
    }
    d->out.append("]>>");
    d->endObject();
    d->object(kCatalog, QByteArrayLiteral("<</Type/Catalog/Pages 2 0 R/Lang(pt-BR)>>"));
    QByteArray info("<</Title ");
    info.append(textString(d->document.title));
    info.append("/Creator ");
    info.append(textString(d->document.creator));
    info.append("/Producer ");
    info.append(textString(d->document.creator));
    // Settled once, as both the document information and the file identifier use it.
    const QDateTime created = d->document.created.isValid() ? d->document.created : QDateTime::currentDateTime();
    info.append("/CreationDate(");
    info.append(pdfDate(created));
    info.append(")>>");
    d->object(kInfo, info);

    // Taken before the keyword is appended, because startxref must point at it.
    const qint64 xref = d->position();
    const int objects = d->nextObject;
    d->out.append("xref\n0 ");
    appendInt(d->out, objects);
    d->out.append("\n0000000000 65535 f \n");
    for (int n = 1; n < objects; ++n) {
        // Entries are exactly 20 bytes, since readers find them by multiplication: offset 1234
        // gives "0000001234 00000 n " and a line break. Ten digits are padded with zeros, and a
        // number that was not written is marked free.
        const qint64 at = std::size_t(n) < d->offsets.size() ? d->offsets[std::size_t(n)] : 0;
        d->out.append(QByteArray::number(at).rightJustified(10, '0'));
        d->out.append(at ? " 00000 n \n" : " 00000 f \n");
        d->maybeFlush();
    }
    // Identifies the file by title, date and length. Both halves are equal, as in a file that has
    // not been updated since it was made.
    const QByteArray id = QCryptographicHash::hash(d->document.title.toUtf8() + pdfDate(created) +
                                                       QByteArray::number(xref),
                                                   QCryptographicHash::Md5)
                              .toHex()
                              .toUpper();
    d->out.append("trailer\n<</Size ");
    appendInt(d->out, objects);
    d->out.append("/Root 1 0 R/Info 4 0 R/ID[<" + id + "><" + id + ">]>>\nstartxref\n");
    appendInt(d->out, xref);
    d->out.append("\n%%EOF\n");
    d->flush();
    d->finished = true;
}

} // namespace host
