#pragma once
#include "host/core/host_global.h"

#include <QByteArray>
#include <QRawFont>
#include <QString>
#include <QStringView>

#include <array>
#include <memory>
#include <vector>

namespace host {

// One TrueType face as the printed report measures and embeds it: its tables, its character
// map and its advances, read once from the font the system resolves for the family. The pages
// are laid out with these metrics alone, so every back end places each glyph where the layout
// put it.
class HOST_EXPORT FontFace {
public:
    // The face the system resolves for family (regular or bold); an EReportError when it is no
    // TrueType font that can be embedded. Loaded once per process and shared.
    static std::shared_ptr<const FontFace> load(const QString& family, bool bold);

    // Glyph of a code point, 0 (the missing glyph) when the face has none.
    quint16 glyphOf(char32_t c) const
    {
        if (c < 0x10000)
            return bmp_[c];
        for (const Range& r : supplementary_)
            if (c >= r.first && c <= r.last)
                return quint16(r.glyph + (c - r.first));
        return 0;
    }
    // Advance of a glyph, in font units.
    int advanceOf(quint16 glyph) const { return advances_[glyph < advances_.size() ? glyph : advances_.size() - 1]; }

    int unitsPerEm() const noexcept { return unitsPerEm_; }
    int ascent() const noexcept { return ascent_; }   // above the baseline, font units
    int descent() const noexcept { return descent_; } // below the baseline, positive
    int lineGap() const noexcept { return lineGap_; }
    int averageWidth() const noexcept { return averageWidth_; }
    int underlineThickness() const noexcept { return underlineThickness_; }
    int capHeight() const noexcept { return capHeight_; }
    int italicAngle() const noexcept { return italicAngle_; }
    std::array<int, 4> boundingBox() const noexcept { return bbox_; }
    int glyphCount() const noexcept { return int(advances_.size()); }
    bool isBold() const noexcept { return bold_; }
    bool isFixedPitch() const noexcept { return fixedPitch_; }
    const QString& postScriptName() const noexcept { return postScriptName_; }

    // A table of the font file ("glyf", "head"…), empty when the face has none.
    QByteArray table(const char* tag) const;
    // The face as Qt draws it, at a pixel size.
    QRawFont rawFont(qreal pixelSize) const;

    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;
    ~FontFace();

private:
    FontFace() = default;
    struct Range {
        char32_t first, last;
        quint32 glyph;
    };
    QRawFont raw_;
    std::vector<quint16> bmp_;       // glyph of every code point below U+10000
    std::vector<Range> supplementary_;
    std::vector<quint16> advances_;  // per glyph
    int unitsPerEm_ = 1000, ascent_ = 0, descent_ = 0, lineGap_ = 0, averageWidth_ = 0, underlineThickness_ = 0;
    int capHeight_ = 0, italicAngle_ = 0;
    std::array<int, 4> bbox_{};
    bool bold_ = false, fixedPitch_ = false;
    QString postScriptName_;
};

// The fonts of a printed report page, each a face at a size in points.
enum class PageFont { Body, Bold, Title, Small };

class HOST_EXPORT ReportFonts {
public:
    // Liberation Sans regular and bold (body 8 pt, bold 8 pt, title 12 pt bold, small print 7 pt).
    static const ReportFonts& standard();

    ReportFonts(std::shared_ptr<const FontFace> regular, std::shared_ptr<const FontFace> bold);

    const FontFace& face(PageFont f) const { return f == PageFont::Bold || f == PageFont::Title ? *bold_ : *regular_; }
    const FontFace& regular() const { return *regular_; }
    const FontFace& bold() const { return *bold_; }
    static double size(PageFont f);

    // In points at the font's size.
    double width(PageFont f, QStringView text) const;
    double advance(PageFont f, char32_t c) const;
    double ascent(PageFont f) const;
    double descent(PageFont f) const;
    double height(PageFont f) const { return ascent(f) + descent(f); }
    double lineSpacing(PageFont f) const;
    double averageCharWidth(PageFont f) const;
    double lineWidth(PageFont f) const;

    // The text cut to fit width with an ellipsis; unchanged when it fits.
    QString elided(PageFont f, const QString& text, double width) const;
    // The text broken at spaces into lines of at most width (a word wider than that is cut).
    QStringList wrapped(PageFont f, const QString& text, double width) const;

private:
    std::shared_ptr<const FontFace> regular_, bold_;
};

// The code points of a text, a surrogate pair read as one and a control character as a space:
// what is measured is what is shown.
template <typename Fn>
inline void forEachCodePoint(QStringView text, Fn&& fn)
{
    const QChar* p = text.data();
    const QChar* end = p + text.size();
    while (p < end) {
        char32_t c = p->unicode();
        ++p;
        if (QChar::isHighSurrogate(c) && p < end && p->isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), p->unicode());
            ++p;
        } else if (QChar::isSurrogate(c)) {
            c = 0xFFFD;
        } else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            c = u' ';
        }
        fn(c);
    }
}

} // namespace host
