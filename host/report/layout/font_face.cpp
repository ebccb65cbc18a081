/*
 * Opens a font file through HarfBuzz and gathers the metrics, advance widths, character map and
 * PostScript name that a PDF needs. load picks the file for a family and weight, and loadFile
 * reads it once and keeps the face in a cache shared by all callers. A font that cannot be used
 * raises EReportError through unusable, with a message in Portuguese. The Qt version of the face
 * is made only when rawFont is first called.
 */
#include "host/report/layout/font_face.h"

#include "host/report/layout/font_tables.h"
#include "host/report/definition/report_definition.h"
#include "host/report/definition/report_format.h"


#include <QFile>
#include <QFont>
#include <QHash>
#include <QTextBoundaryFinder>

#include <hb.h>
#include <hb-ot.h>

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

// Lives as long as the face, so the Qt font is made once and data stays in place behind it.
struct FontFace::Raw {
    std::once_flag made;
    QByteArray data; // the face alone as a font file, for a face of a collection
    QRawFont font;
};

FontFace::~FontFace()
{
    // Releases the references loadFile took. This also runs when loadFile throws halfway, since
    // the shared pointer already owns the face.
    hb_font_destroy(font_);
    hb_face_destroy(face_);
}

// Returns a copy, so the blob can be released at once. A table the face does not have comes back
// empty, which is why the callers test sizes before reading.
QByteArray FontFace::table(const char* tag) const
{
    hb_blob_t* blob = hb_face_reference_table(face_, hb_tag_from_string(tag, -1));
    unsigned int length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    QByteArray t(data, qsizetype(length));
    hb_blob_destroy(blob);
    return t;
}

// Returns 0, the missing glyph, when the font has none for c. It asks HarfBuzz each time, while
// characters below U+10000 have the bmp_ table.
quint32 FontFace::supplementaryGlyph(char32_t c) const
{
    hb_codepoint_t g = 0;
    return hb_font_get_nominal_glyph(font_, c, &g) ? g : 0;
}

QRawFont FontFace::rawFont(qreal pixelSize) const
{
    std::call_once(raw_->made, [this] {
        // The face as Qt's font database knows it, when that is this very face: Qt's own PDF
        // output (printing to a file) then embeds it as text rather than drawing outlines.
        QFont byName(file_.family);
        byName.setBold(bold_);
        byName.setStyleStrategy(QFont::NoFontMerging);
        const QRawFont known = QRawFont::fromFont(byName);
        // The family name alone could lead Qt to another file or face, so two whole tables are
        // compared before Qt's font is taken.
        if (known.isValid() && known.fontTable("head") == table("head") && known.fontTable("maxp") == table("maxp")) {
            raw_->font = known;
            return;
        }
        // The first face needs no copy: Qt can open the file itself.
        if (file_.index == 0) {
            raw_->font.loadFromFile(file_.path, 16, QFont::PreferNoHinting);
            return;
        }
        // Qt opens the first face of a file: the face is copied into a file of its own.
        hb_face_t* builder = hb_face_builder_create();
        hb_tag_t tags[64];
        for (unsigned int start = 0;;) {
            // count goes in as the room in tags and comes back as the number written. A round
            // under 64 is the last: 70 tables take rounds of 64 and 6.
            unsigned int count = 64;
            hb_face_get_table_tags(face_, start, &count, tags);
            for (unsigned int i = 0; i < count; ++i) {
                hb_blob_t* t = hb_face_reference_table(face_, tags[i]);
                hb_face_builder_add_table(builder, tags[i], t);
                // The builder holds its own reference to the table, so this one can go.
                hb_blob_destroy(t);
            }
            if (count < 64)
                break;
            start += count;
        }
        hb_blob_t* whole = hb_face_reference_blob(builder);
        unsigned int length = 0;
        const char* data = hb_blob_get_data(whole, &length);
        // Copied out because the blob is released on the next line, while the font goes on using
        // these bytes.
        raw_->data = QByteArray(data, qsizetype(length));
        hb_blob_destroy(whole);
        hb_face_destroy(builder);
        raw_->font.loadFromData(raw_->data, 16, QFont::PreferNoHinting);
    });
    // The size is set on a copy, so the shared font keeps the 16 pixels it was loaded with and
    // callers may ask for different sizes.
    QRawFont f = raw_->font;
    f.setPixelSize(pixelSize);
    return f;
}

std::shared_ptr<const FontFace> FontFace::load(const QString& family, bool bold)
{
    const FontFile file = FontChoices::of(family, bold)->primary();
    if (!file.valid())
        unusable(family, QStringLiteral("não está instalada"));
    return loadFile(file);
}

std::shared_ptr<const FontFace> FontFace::loadFile(const FontFile& file)
{
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<const FontFace>> loaded;
    // The index is part of the key because the faces of a collection share one path.
    const QString key = file.path + u'#' + QString::number(file.index);
    // Held through the whole load, so two threads asking for the same face get one object and the
    // file is read once.
    const std::lock_guard<std::mutex> lock(mutex);
    if (auto found = loaded.value(key))
        return found;

    const QString resolved = file.family.isEmpty() ? file.path : file.family;
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(QFile::encodeName(file.path).constData());
    if (!blob)
        unusable(resolved, QStringLiteral("o arquivo da fonte não pode ser lido"));
    // From here on the face owns what is made, so unusable may throw at any later point without
    // leaking it.
    std::shared_ptr<FontFace> face(new FontFace);
    face->file_ = file;
    face->raw_ = std::make_unique<Raw>();
    face->face_ = hb_face_create(blob, unsigned(file.index));
    // The HarfBuzz face keeps its own reference to the file's bytes.
    hb_blob_destroy(blob);
    face->font_ = hb_font_create(face->face_);
    // The face is handed out shared, so its font is locked against changes.
    hb_font_make_immutable(face->font_);

    const QByteArray head = face->table("head"), hhea = face->table("hhea"), maxp = face->table("maxp"),
                     hmtx = face->table("hmtx"), os2 = face->table("OS/2"), post = face->table("post"),
                     name = face->table("name");
    const auto has = [&](const char* tag) {
        hb_blob_t* t = hb_face_reference_table(face->face_, hb_tag_from_string(tag, -1));
        const bool any = hb_blob_get_length(t) > 0;
        hb_blob_destroy(t);
        return any;
    };
    // Outlines in "glyf" need "loca" to be found, so both must be there. "CFF " is looked for only
    // without them, and its blank is part of the four-character tag.
    const bool glyf = has("glyf") && has("loca");
    face->cff_ = !glyf && has("CFF ");
    // CFF2 (variable outlines) has no place in a PDF; nor a font without outlines.
    if ((!glyf && !face->cff_) || head.size() < 54 || hhea.size() < 36 || maxp.size() < 6 || !has("cmap"))
        unusable(resolved, QStringLiteral("não é uma fonte TrueType ou OpenType (CFF) que possa ser incorporada ao PDF"));

    face->unitsPerEm_ = u16(head, 18);
    if (face->unitsPerEm_ < 16)
        unusable(resolved, QStringLiteral("a tabela \"head\" é inválida"));
    face->bbox_ = {i16(head, 36), i16(head, 38), i16(head, 40), i16(head, 42)};
    face->ascent_ = i16(hhea, 4);
    // The file stores the descent as a negative number below the baseline; it is kept here as a
    // positive depth, -400 becoming 400.
    face->descent_ = -i16(hhea, 6);
    face->lineGap_ = i16(hhea, 8);
    // With no usable ascent in hhea, all three values are taken from OS/2, so they stay consistent
    // with each other. 74 bytes cover the last one, at offset 72.
    if (face->ascent_ <= 0 && os2.size() >= 74) {
        face->ascent_ = i16(os2, 68);
        face->descent_ = -i16(os2, 70);
        face->lineGap_ = i16(os2, 72);
    }
    face->averageWidth_ = os2.size() >= 4 ? i16(os2, 2) : face->unitsPerEm_ / 2;
    // The capital height exists only from version 2 of the OS/2 table; without it the ascent
    // stands in.
    face->capHeight_ = os2.size() >= 90 && u16(os2, 0) >= 2 ? i16(os2, 88) : face->ascent_;
    if (post.size() >= 16) {
        face->italicAngle_ = qint16(u16(post, 4)); // integer part of the 16.16 angle
        face->underlineThickness_ = i16(post, 10);
        face->fixedPitch_ = u32(post, 12) != 0;
    }
    // A missing or zero thickness becomes a twentieth of the em: 50 units in a font of 1000.
    if (face->underlineThickness_ <= 0)
        face->underlineThickness_ = face->unitsPerEm_ / 20;
    // The weight class decides, from 600 up; without it, the bold bit of head does.
    face->bold_ = os2.size() >= 6 ? u16(os2, 4) >= 600 : (u16(head, 44) & 1) != 0;

    const int glyphs = u16(maxp, 4);
    const int metrics = u16(hhea, 34);
    if (glyphs < 1 || metrics < 1 || hmtx.size() < metrics * 4)
        unusable(resolved, QStringLiteral("a tabela \"hmtx\" é inválida"));
    face->advances_.resize(std::size_t(glyphs));
    // hmtx may hold fewer entries than there are glyphs, and the last width then serves the rest:
    // with 3 entries, glyph 7 reads entry 2, at byte 8.
    for (int g = 0; g < glyphs; ++g)
        face->advances_[std::size_t(g)] = u16(hmtx, 4 * std::min(g, metrics - 1));

    // The character map as HarfBuzz reads it (every subtable format), the BMP in a table.
    face->bmp_.assign(0x10000, 0);
    hb_set_t* unicodes = hb_set_create();
    hb_face_collect_unicodes(face->face_, unicodes);
    // The invalid value makes hb_set_next start at the first member. Members come in ascending
    // order, so the loop can stop at the first one past the BMP.
    for (hb_codepoint_t c = HB_SET_VALUE_INVALID; hb_set_next(unicodes, &c) && c < 0x10000;) {
        hb_codepoint_t g = 0;
        // Glyph numbers beyond the font's count are left at 0, so each entry of bmp_ is a valid
        // index into advances_.
        if (hb_font_get_nominal_glyph(face->font_, c, &g) && g < hb_codepoint_t(glyphs))
            face->bmp_[c] = quint16(g);
    }
    const bool any = hb_set_get_population(unicodes) > 0;
    // Released before the test below, because unusable throws and nothing else would free the set.
    hb_set_destroy(unicodes);
    if (!any)
        unusable(resolved, QStringLiteral("não tem um mapa de caracteres Unicode"));

    // The PostScript name (name 6), which the PDF calls the font by.
    for (int i = 0, n = u16(name, 2); i < n && face->postScriptName_.isEmpty(); ++i) {
        const qsizetype r = 6 + 12 * i;
        const int platform = u16(name, r), nameId = u16(name, r + 6), length = u16(name, r + 8);
        const qsizetype at = u16(name, 4) + u16(name, r + 10);
        // Skips other names, and a record whose text would run past the end of the table.
        if (nameId != 6 || at + length > name.size())
            continue;
        QString text;
        // These platforms store two bytes a character, the next branch one byte. Other platforms
        // leave the text empty and the search goes on.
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
    // With nothing left of the name, the family stands in without its blanks: "Times New Roman" in
    // bold gives "TimesNewRoman-Bold".
    if (clean.isEmpty())
        clean = QString(resolved).remove(u' ') + (face->bold_ ? QStringLiteral("-Bold") : QString());
    face->postScriptName_ = clean;

    // Only a finished face is stored. A load that threw leaves no entry, so the next call reads
    // the file again.
    loaded.insert(key, face);
    return face;
}

} // namespace host
