/*
 * Turns a report's cells into worksheet XML, appending to the text buffer of one package part as
 * the calls come. Writing starts on row 0, so nextRow comes between rows, not before the first,
 * and end comes last. Each cell goes through cellStart, which opens its row on demand and tracks
 * the last row and column used; the cell writers then pass the displayed length to noteWidth.
 * Those extents and widths are complete just before end, which puts the head they shape into space
 * reserved by the constructor.
 */
#include "host/report/layout/sheet_xml.h"

#include "host/report/definition/report_definition.h"
#include "host/report/layout/zip_package.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {

void appendInt(QByteArray& to, qint64 v)
{
    char buffer[24];
    char* const end = buffer + sizeof buffer;
    char* p = end;
    // Negating as unsigned keeps the lowest qint64 in range, where -v would overflow. Digits are
    // then laid down backwards from the end of the buffer, and do/while gives zero its one digit.
    quint64 m = v < 0 ? quint64(0) - quint64(v) : quint64(v);
    do {
        *--p = char('0' + m % 10);
        m /= 10;
    } while (m != 0);
    if (v < 0)
        *--p = '-';
    to.append(p, end - p);
}

bool isHex(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'); }

// "_x0041_" in a cell is the character it names to a spreadsheet: a literal one keeps its "_".
bool escapeLike(const char16_t* p, qsizetype i, qsizetype n)
{
    // The whole sequence must lie inside the n units kept, so one broken by the cut at kMaxText is
    // left as plain text.
    return i + 6 < n && p[i + 1] == u'x' && isHex(p[i + 2]) && isHex(p[i + 3]) && isHex(p[i + 4]) && isHex(p[i + 5]) &&
           p[i + 6] == u'_';
}

// Writes exactly seven bytes at o and returns the position after them; the caller provides the
// space. 0x000B becomes "_x000B_".
char* hexEscape(char* o, char16_t c)
{
    static const char digits[] = "0123456789ABCDEF";
    *o++ = '_';
    *o++ = 'x';
    for (int shift = 12; shift >= 0; shift -= 4)
        *o++ = digits[(c >> shift) & 0xF];
    *o++ = '_';
    return o;
}

bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

} // namespace

SheetXml::SheetXml(ZipPackage& zip, const QByteArray& part, int columns, qsizetype head) : zip_(zip), room_(head)
{
    // Checked before begin, so a report that is too wide starts no part.
    if (columns > kMaxColumns)
        throw EReportError(QStringLiteral("O relatório tem mais colunas do que uma planilha comporta (%1).").arg(kMaxColumns));
    names_.reserve(std::size_t(columns));
    for (int c = 0; c < columns; ++c)
        names_.push_back(columnName(c));
    widest_.assign(std::size_t(columns), 0);
    zip_.begin(part);
    // The space for the head must be set aside before the first byte of the rows is appended.
    zip_.reserve(room_);
    zip_.text().append("<sheetData>");
    row_ = 0;
    rowNumber_ = "1";
}

QByteArray SheetXml::columnName(int col)
{
    QByteArray name;
    // Letters count from 1 with no zero digit, hence the c - 1 at each step. Column 27: c = 28
    // gives 'B', then c = 1 gives 'A', so "AB".
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        name.prepend(char('A' + (c - 1) % 26));
    return name;
}

QByteArray SheetXml::range(int firstRow, int firstCol, int lastRow, int lastCol)
{
    QByteArray r = columnName(firstCol);
    appendInt(r, firstRow + 1);
    r += ':' + columnName(lastCol);
    appendInt(r, lastRow + 1);
    return r;
}

void SheetXml::nextRow()
{
    closeRow();
    // row_ counts from 0, so the last row allowed is kMaxRows - 1. The current row is already
    // closed when this throws.
    if (row_ + 1 >= kMaxRows)
        throw EReportError(QStringLiteral("O relatório tem mais linhas do que uma planilha comporta (%1); "
                                          "exporte-o em CSV ou restrinja o filtro.")
                               .arg(kMaxRows));
    ++row_;
    rowNumber_.clear();
    appendInt(rowNumber_, row_ + 1);
    // Called between rows, when no cell is half written: text() and number() hold offsets into the
    // buffer while they work.
    zip_.spill();
}

void SheetXml::closeRow()
{
    if (!rowOpen_)
        return;
    zip_.text().append("</row>");
    rowOpen_ = false;
}

void SheetXml::cellStart(int col, int style, const char* type)
{
    QByteArray& t = zip_.text();
    // A row without cells leaves no element at all; the r attribute of the next one still places
    // it correctly.
    if (!rowOpen_) {
        t.append("<row r=\"");
        t.append(rowNumber_);
        t.append("\">");
        rowOpen_ = true;
        lastRow_ = row_;
    }
    t.append("<c r=\"");
    t.append(names_[std::size_t(col)]);
    t.append(rowNumber_);
    // Each optional piece begins with the quote that closes the attribute before it, and the final
    // "\">" closes whichever came last. Style 0 or below is left out.
    if (style > 0) {
        t.append("\" s=\"");
        appendInt(t, style);
    }
    if (type) {
        t.append("\" t=\"");
        t.append(type);
    }
    t.append("\">");
    lastColumn_ = std::max(lastColumn_, col);
}

void SheetXml::noteWidth(int col, qsizetype characters)
{
    if (!measuring_)
        return;
    qsizetype& w = widest_[std::size_t(col)];
    w = std::max(w, characters);
}

void SheetXml::text(int col, QStringView text, int style)
{
    if (text.isEmpty())
        return; // a blank cell shows nothing
    cellStart(col, style, "inlineStr");
    QByteArray& t = zip_.text();
    const qsizetype open = t.size();
    t.append("<is><t>");
    // Whether blanks must be preserved is known after escaping, so the attribute is inserted
    // afterwards: "<is><t" is 6 bytes, which puts it just before the '>'.
    if (appendEscaped(t, text))
        t.insert(open + 6, " xml:space=\"preserve\"");
    t.append("</t></is></c>");
    noteWidth(col, std::min(text.size(), kMaxText));
}

void SheetXml::appendNumber(QByteArray& to, qint64 scaled, int decimals)
{
    char buffer[48];
    char* const end = buffer + sizeof buffer;
    char* p = end;
    const bool negative = scaled < 0;
    quint64 m = negative ? quint64(0) - quint64(scaled) : quint64(scaled);
    decimals = std::clamp(decimals, 0, 18);
    // The fraction takes exactly this many digits, zeros included, and the loop below adds at
    // least one whole digit: 5 with 2 decimals gives "0.05".
    if (decimals > 0) {
        for (int i = 0; i < decimals; ++i) {
            *--p = char('0' + m % 10);
            m /= 10;
        }
        *--p = '.';
    }
    do {
        *--p = char('0' + m % 10);
        m /= 10;
    } while (m != 0);
    if (negative)
        *--p = '-';
    to.append(p, end - p);
}

void SheetXml::number(int col, qint64 scaled, int decimals, int style)
{
    cellStart(col, style, nullptr);
    QByteArray& t = zip_.text();
    t.append("<v>");
    const qsizetype at = t.size();
    appendNumber(t, scaled, decimals);
    const qsizetype length = t.size() - at;
    t.append("</v></c>");
    // As it is displayed: a mark every three whole digits, a comma for the point.
    const qsizetype whole = length - (decimals > 0 ? decimals + 1 : 0) - (scaled < 0 ? 1 : 0);
    // -123456 with 2 decimals is "-1234.56", 8 characters with 4 whole digits; (4 - 1) / 3 adds
    // one mark, so 9 as in "-1.234,56".
    noteWidth(col, length + (whole - 1) / 3);
}

qint64 SheetXml::serial(const QDate& day)
{
    // 1900 is a leap year to spreadsheets, so their count agrees with the calendar from March on.
    static const QDate first(1900, 3, 1), last(9999, 12, 31), epoch(1899, 12, 30);
    if (!day.isValid() || day < first || day > last)
        return -1;
    // 1 March 1900 gives 61, the first serial returned.
    return epoch.daysTo(day);
}

void SheetXml::date(int col, const QDate& day, int style)
{
    const qint64 s = serial(day);
    if (s < 0) {
        // An invalid date formats to an empty string, for which text() writes no cell.
        text(col, day.toString(QStringLiteral("dd/MM/yyyy")), style);
        return;
    }
    cellStart(col, style, nullptr);
    QByteArray& t = zip_.text();
    t.append("<v>");
    appendInt(t, s);
    t.append("</v></c>");
    noteWidth(col, 10);
}

bool SheetXml::appendEscaped(QByteArray& to, QStringView text)
{
    qsizetype n = std::min(text.size(), kMaxText);
    // A cut between the halves of a surrogate pair drops the first half too, rather than leave it
    // alone at the end.
    if (n < text.size() && n > 0 && QChar::isHighSurrogate(text[n - 1].unicode()))
        --n;
    // The blank test at the end reads p[0] and p[n - 1], so nothing may pass here with n at 0.
    if (n == 0)
        return false;
    const char16_t* p = text.utf16();
    const qsizetype at = to.size();
    to.resize(at + 7 * n); // the most one unit becomes: "_xHHHH_"
    char* const start = to.data() + at;
    char* o = start;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 0x80) {
            if (c >= 0x20 && c != u'&' && c != u'<' && c != u'>' && c != u'_') {
                *o++ = char(c);
                continue;
            }
            switch (c) {
            case u'&': std::memcpy(o, "&amp;", 5); o += 5; break;
            case u'<': std::memcpy(o, "&lt;", 4); o += 4; break;
            case u'>': std::memcpy(o, "&gt;", 4); o += 4; break;
            case u'_':
                // Escaping the first "_" is enough: "_x0041_" is written "_x005F_x0041_", which
                // reads back as the original text.
                if (escapeLike(p, i, n)) {
                    std::memcpy(o, "_x005F_", 7);
                    o += 7;
                } else {
                    *o++ = '_';
                }
                break;
            case u'\t':
            case u'\n': *o++ = char(c); break;
            // A carriage return comes here as well, since an XML parser would turn a raw one into
            // a line feed.
            default: o = hexEscape(o, c); // other control characters, which XML cannot hold
            }
        } else if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3F));
        } else if (QChar::isSurrogate(c)) {
            char32_t code = 0xFFFD; // a lone half of a pair
            // The low half is consumed with the high one by ++i, so the loop does not meet it
            // again as a lone half.
            if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1]))
                code = QChar::surrogateToUcs4(c, p[++i]);
            if (code > 0xFFFF) {
                *o++ = char(0xF0 | (code >> 18));
                *o++ = char(0x80 | ((code >> 12) & 0x3F));
                *o++ = char(0x80 | ((code >> 6) & 0x3F));
                *o++ = char(0x80 | (code & 0x3F));
            } else {
                *o++ = char(0xEF);
                *o++ = char(0xBF);
                *o++ = char(0xBD);
            }
        } else if (c >= 0xFFFE) {
            // U+FFFE and U+FFFF are not XML characters either.
            o = hexEscape(o, c);
        } else {
            *o++ = char(0xE0 | (c >> 12));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
        }
    }
    // Drops the unused part of the worst-case space; o and start point into the buffer, so it must
    // not be resized before this.
    to.truncate(at + (o - start));
    return isBlank(p[0]) || isBlank(p[n - 1]);
}

void SheetXml::end(const QByteArray& head, const QByteArray& tail)
{
    closeRow();
    QByteArray& t = zip_.text();
    t.append("</sheetData>");
    t.append(tail);
    t.append("</worksheet>");
    // A longer head would not fit the reserved space, and the padding count below would be
    // negative.
    if (head.size() > room_)
        throw EReportError(QStringLiteral("O cabeçalho da planilha passou do espaço previsto."));
    // Blanks between elements are nothing to XML: the room is filled up with them.
    zip_.fill(head + QByteArray(room_ - head.size(), ' '));
    zip_.end();
}

} // namespace host
