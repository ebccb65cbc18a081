#include "host/report/layout/report_fonts.h"

#include "host/report/layout/font_tables.h"
#include "host/report/definition/report_definition.h"

#include <QFont>
#include <QHash>

#include <mutex>

namespace host {

namespace {

using font_tables::u16;
using font_tables::u32;
using font_tables::i16;

[[noreturn]] void unusable(const QString& family, const QString& why)
{
    throw EReportError(QStringLiteral("A fonte \"%1\" não pode ser usada no relatório: %2.").arg(family, why));
}

} // namespace

FontFace::~FontFace() = default;

QByteArray FontFace::table(const char* tag) const { return raw_.fontTable(tag); }

QRawFont FontFace::rawFont(qreal pixelSize) const
{
    QRawFont f = raw_;
    f.setPixelSize(pixelSize);
    return f;
}

std::shared_ptr<const FontFace> FontFace::load(const QString& family, bool bold)
{
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<const FontFace>> loaded;
    const QString key = family + (bold ? QStringLiteral("/b") : QStringLiteral("/r"));
    const std::lock_guard<std::mutex> lock(mutex);
    if (auto found = loaded.value(key))
        return found;

    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setBold(bold);
    std::shared_ptr<FontFace> face(new FontFace);
    face->raw_ = QRawFont::fromFont(font);
    if (!face->raw_.isValid())
        unusable(family, QStringLiteral("não está instalada"));
    const QString resolved = face->raw_.familyName();

    const QByteArray head = face->table("head"), hhea = face->table("hhea"), maxp = face->table("maxp"),
                     hmtx = face->table("hmtx"), cmap = face->table("cmap"), os2 = face->table("OS/2"),
                     post = face->table("post"), name = face->table("name");
    if (face->table("glyf").isEmpty() || face->table("loca").isEmpty() || head.size() < 54 || hhea.size() < 36 ||
        maxp.size() < 6 || cmap.isEmpty())
        unusable(resolved, QStringLiteral("não é uma fonte TrueType que possa ser incorporada ao PDF"));

    face->unitsPerEm_ = u16(head, 18);
    if (face->unitsPerEm_ < 16)
        unusable(resolved, QStringLiteral("a tabela \"head\" é inválida"));
    face->bbox_ = {i16(head, 36), i16(head, 38), i16(head, 40), i16(head, 42)};
    face->ascent_ = i16(hhea, 4);
    face->descent_ = -i16(hhea, 6);
    face->lineGap_ = i16(hhea, 8);
    if (face->ascent_ <= 0 && os2.size() >= 74) {
        face->ascent_ = i16(os2, 68);
        face->descent_ = -i16(os2, 70);
        face->lineGap_ = i16(os2, 72);
    }
    face->averageWidth_ = os2.size() >= 4 ? i16(os2, 2) : face->unitsPerEm_ / 2;
    face->capHeight_ = os2.size() >= 90 && u16(os2, 0) >= 2 ? i16(os2, 88) : face->ascent_;
    if (post.size() >= 16) {
        face->italicAngle_ = qint16(u16(post, 4)); // integer part of the 16.16 angle
        face->underlineThickness_ = i16(post, 10);
        face->fixedPitch_ = u32(post, 12) != 0;
    }
    if (face->underlineThickness_ <= 0)
        face->underlineThickness_ = face->unitsPerEm_ / 20;
    face->bold_ = bold;

    const int glyphs = u16(maxp, 4);
    const int metrics = u16(hhea, 34);
    if (glyphs < 1 || metrics < 1 || hmtx.size() < metrics * 4)
        unusable(resolved, QStringLiteral("a tabela \"hmtx\" é inválida"));
    face->advances_.resize(std::size_t(glyphs));
    for (int g = 0; g < glyphs; ++g)
        face->advances_[std::size_t(g)] = u16(hmtx, 4 * std::min(g, metrics - 1));

    // The character map: Windows Unicode, full repertoire (format 12) when there is one, else BMP (format 4).
    face->bmp_.assign(0x10000, 0);
    qsizetype format4 = -1, format12 = -1;
    for (int i = 0, n = u16(cmap, 2); i < n; ++i) {
        const int platform = u16(cmap, 4 + 8 * i), encoding = u16(cmap, 6 + 8 * i);
        const qsizetype at = u32(cmap, 8 + 8 * i);
        const int format = u16(cmap, at);
        const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
        if (unicode && format == 12)
            format12 = at;
        else if (unicode && format == 4 && (format4 < 0 || platform == 3))
            format4 = at;
    }
    if (format12 >= 0) {
        for (quint32 i = 0, n = u32(cmap, format12 + 12); i < n; ++i) {
            const qsizetype g = format12 + 16 + 12 * qsizetype(i);
            const char32_t first = u32(cmap, g), last = u32(cmap, g + 4);
            const quint32 glyph = u32(cmap, g + 8);
            if (last < first || last > 0x10FFFF)
                continue;
            for (char32_t c = first; c <= last && c < 0x10000; ++c)
                face->bmp_[c] = quint16(glyph + (c - first) < quint32(glyphs) ? glyph + (c - first) : 0);
            if (last >= 0x10000)
                face->supplementary_.push_back({std::max<char32_t>(first, 0x10000), last, glyph + (std::max<char32_t>(first, 0x10000) - first)});
        }
    } else if (format4 >= 0) {
        const int segments = u16(cmap, format4 + 6) / 2;
        const qsizetype ends = format4 + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
                        offsets = deltas + 2 * segments;
        for (int s = 0; s < segments; ++s) {
            const int end = u16(cmap, ends + 2 * s), start = u16(cmap, starts + 2 * s);
            const int delta = u16(cmap, deltas + 2 * s), offset = u16(cmap, offsets + 2 * s);
            for (int c = start; c <= end && c < 0xFFFF; ++c) {
                int g = 0;
                if (offset == 0) {
                    g = (c + delta) & 0xFFFF;
                } else {
                    const int raw = u16(cmap, offsets + 2 * s + offset + 2 * (c - start));
                    g = raw ? (raw + delta) & 0xFFFF : 0;
                }
                face->bmp_[std::size_t(c)] = quint16(g < glyphs ? g : 0);
            }
        }
    } else {
        unusable(resolved, QStringLiteral("não tem um mapa de caracteres Unicode"));
    }

    // The PostScript name (name 6), which the PDF calls the font by.
    for (int i = 0, n = u16(name, 2); i < n && face->postScriptName_.isEmpty(); ++i) {
        const qsizetype r = 6 + 12 * i;
        const int platform = u16(name, r), nameId = u16(name, r + 6), length = u16(name, r + 8);
        const qsizetype at = u16(name, 4) + u16(name, r + 10);
        if (nameId != 6 || at + length > name.size())
            continue;
        QString text;
        if (platform == 3 || platform == 0) {
            for (int k = 0; k + 1 < length; k += 2)
                text += QChar(u16(name, at + k));
        } else if (platform == 1) {
            text = QString::fromLatin1(name.constData() + at, length);
        }
        face->postScriptName_ = text;
    }
    // A PDF name of printable ASCII without delimiters.
    QString clean;
    for (const QChar c : std::as_const(face->postScriptName_))
        if (c.unicode() > 32 && c.unicode() < 127 && !QStringLiteral("()<>[]{}/%#").contains(c))
            clean += c;
    if (clean.isEmpty())
        clean = QString(resolved).remove(u' ') + (bold ? QStringLiteral("-Bold") : QString());
    face->postScriptName_ = clean;

    loaded.insert(key, face);
    return face;
}

// ---------------------------------------------------------------- the report's fonts

const ReportFonts& ReportFonts::standard()
{
    static const ReportFonts fonts(FontFace::load(QStringLiteral("Liberation Sans"), false),
                                   FontFace::load(QStringLiteral("Liberation Sans"), true));
    return fonts;
}

ReportFonts::ReportFonts(std::shared_ptr<const FontFace> regular, std::shared_ptr<const FontFace> bold)
    : regular_(std::move(regular)), bold_(std::move(bold))
{
}

double ReportFonts::size(PageFont f)
{
    switch (f) {
    case PageFont::Body:
    case PageFont::Bold: return 8;
    case PageFont::Title: return 12;
    case PageFont::Small: return 7;
    }
    return 8;
}

double ReportFonts::advance(PageFont f, char32_t c) const
{
    const FontFace& face = this->face(f);
    return face.advanceOf(face.glyphOf(c)) * size(f) / face.unitsPerEm();
}

double ReportFonts::width(PageFont f, QStringView text) const
{
    const FontFace& face = this->face(f);
    qint64 units = 0;
    forEachCodePoint(text, [&](char32_t c) { units += face.advanceOf(face.glyphOf(c)); });
    return double(units) * size(f) / face.unitsPerEm();
}

double ReportFonts::ascent(PageFont f) const { return face(f).ascent() * size(f) / face(f).unitsPerEm(); }
double ReportFonts::descent(PageFont f) const { return face(f).descent() * size(f) / face(f).unitsPerEm(); }
double ReportFonts::lineSpacing(PageFont f) const
{
    return (face(f).ascent() + face(f).descent() + face(f).lineGap()) * size(f) / face(f).unitsPerEm();
}
double ReportFonts::averageCharWidth(PageFont f) const { return face(f).averageWidth() * size(f) / face(f).unitsPerEm(); }
double ReportFonts::lineWidth(PageFont f) const { return face(f).underlineThickness() * size(f) / face(f).unitsPerEm(); }

QString ReportFonts::elided(PageFont f, const QString& text, double width) const
{
    if (this->width(f, text) <= width)
        return text;
    const double ellipsis = advance(f, U'\u2026');
    double w = 0;
    qsizetype keep = 0;
    // Whole code points only: a surrogate pair is never split.
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const double a = this->width(f, QStringView(text).mid(i, n));
        if (w + a + ellipsis > width)
            break;
        w += a;
        i += n;
        keep = i;
    }
    return text.left(keep) + QChar(0x2026);
}

QStringList ReportFonts::wrapped(PageFont f, const QString& text, double width) const
{
    QStringList lines;
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    const double space = advance(f, U' ');
    QString line;
    double lineW = 0;
    for (const QString& word : words) {
        const double w = this->width(f, word);
        if (!line.isEmpty() && lineW + space + w <= width) {
            line += u' ' + word;
            lineW += space + w;
            continue;
        }
        if (!line.isEmpty())
            lines << line;
        line = w <= width ? word : elided(f, word, width);
        lineW = w <= width ? w : this->width(f, line);
    }
    if (!line.isEmpty() || lines.isEmpty())
        lines << line;
    return lines;
}

} // namespace host
