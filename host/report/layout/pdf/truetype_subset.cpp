/*
 * Cuts a face down to the glyphs a document uses. The wanted glyph numbers are first closed over
 * the components of composite glyphs, then the kept outlines are copied into a new glyf table
 * while loca is rebuilt beside it, one entry per glyph of the face. The tables go out behind a
 * fresh directory, and the file checksum is patched into head last because it covers the finished
 * bytes. Numbers are written big-endian, as the format demands.
 */
#include "host/report/layout/pdf/truetype_subset.h"

#include "host/report/layout/font_tables.h"
#include "host/report/definition/report_definition.h"
#include "host/report/layout/report_fonts.h"

#include <algorithm>
#include <map>

namespace host {

namespace {

using font_tables::u16;
using font_tables::u32;

void put16(QByteArray& b, quint16 v)
{
    b.append(char(v >> 8));
    b.append(char(v & 0xFF));
}
void put32(QByteArray& b, quint32 v)
{
    put16(b, quint16(v >> 16));
    put16(b, quint16(v & 0xFFFF));
}
void set32(QByteArray& b, qsizetype at, quint32 v)
{
    b[at] = char(v >> 24);
    b[at + 1] = char((v >> 16) & 0xFF);
    b[at + 2] = char((v >> 8) & 0xFF);
    b[at + 3] = char(v & 0xFF);
}

// Adds the data as big-endian 32-bit words, wrapping on overflow as the format defines. A short
// last word is filled with zeros: bytes 01 02 03 04 05 give 0x01020304 + 0x05000000 = 0x06020304.
quint32 checksum(const QByteArray& b)
{
    quint32 sum = 0;
    for (qsizetype i = 0; i < b.size(); i += 4) {
        quint32 word = 0;
        for (int k = 0; k < 4; ++k)
            word = (word << 8) | (i + k < b.size() ? quint8(b[i + k]) : 0);
        sum += word;
    }
    return sum;
}

[[noreturn]] void broken(const FontFace& face, const char* table)
{
    throw EReportError(QStringLiteral("A fonte \"%1\" não pode ser incorporada ao PDF: a tabela \"%2\" é inválida.")
                           .arg(face.postScriptName(), QLatin1String(table)));
}

} // namespace

QByteArray subsetTrueType(const FontFace& face, const std::vector<quint16>& wanted)
{
    const QByteArray head = face.table("head"), loca = face.table("loca"), glyf = face.table("glyf");
    const int glyphs = face.glyphCount();
    const bool longLoca = qint16(u16(head, 50)) == 1;
    // There is one entry more than there are glyphs, since a glyph ends where the next one starts;
    // offsetOf(g + 1) relies on it for the last glyph.
    if (head.size() < 54 || loca.size() < (glyphs + 1) * (longLoca ? 4 : 2))
        broken(face, "loca");
    const auto offsetOf = [&](int g) -> qsizetype {
        // Short entries hold half the byte offset, so a stored 50 means byte 100.
        return longLoca ? qsizetype(u32(loca, 4 * g)) : qsizetype(u16(loca, 2 * g)) * 2;
    };

    // The glyphs asked for, the missing glyph, and every component of a composite one.
    std::vector<bool> keep(std::size_t(glyphs), false);
    std::vector<int> todo{0};
    for (quint16 g : wanted)
        todo.push_back(g);
    while (!todo.empty()) {
        const int g = todo.back();
        todo.pop_back();
        // The keep flag doubles as the visited mark, so components shared by several glyphs are
        // handled once and a composite that refers back to itself ends. Numbers outside the face
        // are dropped without an error.
        if (g < 0 || g >= glyphs || keep[std::size_t(g)])
            continue;
        keep[std::size_t(g)] = true;
        const qsizetype start = offsetOf(g), end = offsetOf(g + 1);
        if (end < start || end > glyf.size())
            broken(face, "glyf");
        // A glyph opens with a 10-byte header whose first field is the contour count; only a
        // negative count marks a composite with components to follow.
        if (end - start < 10 || qint16(u16(glyf, start)) >= 0)
            continue;
        qsizetype at = start + 10;
        // Flag 0x20 says another component follows, and starting with it set lets the first one be
        // read. Each record has flags and glyph number (4 bytes), two arguments (4 bytes as words,
        // else 2) and an optional scale of 2, 4 or 8 bytes. Flags 0x21 therefore advance by 8 and
        // go on.
        for (int flags = 0x20; (flags & 0x20) && at + 4 <= end;) {
            flags = u16(glyf, at);
            todo.push_back(u16(glyf, at + 2));
            at += 4 + ((flags & 0x1) ? 4 : 2);
            if (flags & 0x8)
                at += 2;
            else if (flags & 0x40)
                at += 4;
            else if (flags & 0x80)
                at += 8;
        }
    }

    QByteArray newGlyf, newLoca;
    for (int g = 0; g < glyphs; ++g) {
        // Dropped glyphs get an entry too. It equals the next one, and a zero length is how the
        // format says a glyph has no outline.
        put32(newLoca, quint32(newGlyf.size()));
        if (keep[std::size_t(g)]) {
            const qsizetype start = offsetOf(g), end = offsetOf(g + 1);
            newGlyf.append(glyf.constData() + start, end - start);
            while (newGlyf.size() % 4)
                newGlyf.append('\0');
        }
    }
    put32(newLoca, quint32(newGlyf.size()));

    QByteArray newHead = head;
    set32(newHead, 8, 0); // checkSumAdjustment, set once the whole file is known
    newHead[50] = 0;
    newHead[51] = 1; // long offsets in loca

    std::map<QByteArray, QByteArray> tables; // sorted by tag, as the directory must be
    tables["head"] = newHead;
    tables["loca"] = newLoca;
    tables["glyf"] = newGlyf;
    for (const char* tag : {"hhea", "maxp", "hmtx", "cvt ", "fpgm", "prep"}) {
        const QByteArray t = face.table(tag);
        if (!t.isEmpty())
            tables[QByteArray(tag)] = t;
    }

    const int n = int(tables.size());
    int entrySelector = 0;
    // Ends with the largest power of two not above n: for 9 tables entrySelector is 3, searchRange
    // 128 and the remaining shift 144 - 128 = 16.
    while ((2 << entrySelector) <= n)
        ++entrySelector;
    const int searchRange = (1 << entrySelector) * 16;
    QByteArray file;
    put32(file, 0x00010000);
    put16(file, quint16(n));
    put16(file, quint16(searchRange));
    put16(file, quint16(entrySelector));
    put16(file, quint16(n * 16 - searchRange));
    quint32 offset = quint32(12 + 16 * n);
    for (const auto& [tag, data] : tables) {
        file.append(tag);
        put32(file, checksum(data));
        put32(file, offset);
        put32(file, quint32(data.size()));
        // The directory records the true length, while the offset moves by the padded one,
        // matching the zeros written after each table below.
        offset += quint32((data.size() + 3) & ~3);
    }
    qsizetype headAt = 0;
    for (const auto& [tag, data] : tables) {
        if (tag == "head")
            headAt = file.size();
        file.append(data);
        while (file.size() % 4)
            file.append('\0');
    }
    // Both this sum and head's own directory entry are taken while the adjustment field is still
    // zero; filling it in earlier would change the bytes being summed.
    set32(file, headAt + 8, 0xB1B0AFBAu - checksum(file));
    return file;
}

} // namespace host
