#pragma once
#include "host/core/host_global.h"
#include "host/report/layout/font_files.h"

#include <QByteArray>
#include <QRawFont>
#include <QString>

#include <array>
#include <memory>
#include <vector>

struct hb_face_t;
struct hb_font_t;

namespace host {

// One face as the printed report measures, shapes and embeds it: TrueType or CFF outlines in
// the font file fontconfig resolves, read once through HarfBuzz. The pages are laid out with
// these metrics alone, so every back end places each glyph where the layout put it.
class HOST_EXPORT FontFace {
public:
    // The face fontconfig resolves for family (regular or bold); an EReportError when no face
    // that can be embedded is installed. Loaded once per process and shared.
    static std::shared_ptr<const FontFace> load(const QString& family, bool bold);
    // The face of a file; an EReportError when it holds no TrueType or CFF outlines. Shared.
    static std::shared_ptr<const FontFace> loadFile(const FontFile& file);

    // Glyph of a code point, 0 (the missing glyph) when the face has none.
    quint32 glyphOf(char32_t c) const
    {
        if (c < 0x10000)
            return bmp_[c];
        return supplementaryGlyph(c);
    }
    // Advance of a glyph, in font units.
    int advanceOf(quint32 glyph) const { return advances_[glyph < advances_.size() ? glyph : advances_.size() - 1]; }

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
    // Outlines in CFF (an OpenType "CFF " table) rather than TrueType ("glyf").
    bool isCff() const noexcept { return cff_; }
    const QString& postScriptName() const noexcept { return postScriptName_; }
    const QString& familyName() const noexcept { return file_.family; }
    const FontFile& file() const noexcept { return file_; }

    // A table of the font ("head", "CFF "…), empty when the face has none.
    QByteArray table(const char* tag) const;
    // The face as Qt draws it, at a pixel size: the same file, so the same glyphs.
    QRawFont rawFont(qreal pixelSize) const;
    // HarfBuzz's face and font (scaled in font units), made immutable: shared by threads.
    hb_face_t* hbFace() const noexcept { return face_; }
    hb_font_t* hbFont() const noexcept { return font_; }

    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;
    ~FontFace();

private:
    FontFace() = default;
    quint32 supplementaryGlyph(char32_t c) const;
    FontFile file_;
    hb_face_t* face_ = nullptr;
    hb_font_t* font_ = nullptr;
    std::vector<quint16> bmp_;       // glyph of every code point below U+10000
    std::vector<quint16> advances_;  // per glyph
    int unitsPerEm_ = 1000, ascent_ = 0, descent_ = 0, lineGap_ = 0, averageWidth_ = 0, underlineThickness_ = 0;
    int capHeight_ = 0, italicAngle_ = 0;
    std::array<int, 4> bbox_{};
    bool bold_ = false, fixedPitch_ = false, cff_ = false;
    QString postScriptName_;
    struct Raw;
    std::unique_ptr<Raw> raw_; // Qt's copy, made when first asked for
};

} // namespace host
