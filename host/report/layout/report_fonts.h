#pragma once
#include "host/core/host_global.h"
#include "host/report/layout/font_face.h"
#include "host/report/layout/shaped_text.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <memory>

namespace host {

class FastText;
class TextShaper;

// The fonts of a printed report page, each a face at a size in points.
enum class PageFont { Body, Bold, Title, Small };

class HOST_EXPORT ReportFonts {
public:
    // Liberation Sans regular and bold (body 8 pt, bold 8 pt, title 12 pt bold, small print 7 pt).
    static const ReportFonts& standard();

    // The faces of the report; what they lack is drawn from the faces fontconfig falls back on
    // for their family.
    ReportFonts(std::shared_ptr<const FontFace> regular, std::shared_ptr<const FontFace> bold);
    ~ReportFonts();
    ReportFonts(const ReportFonts&) = delete;
    ReportFonts& operator=(const ReportFonts&) = delete;

    const FontFace& face(PageFont f) const { return f == PageFont::Bold || f == PageFont::Title ? *bold_ : *regular_; }
    const FontFace& regular() const { return *regular_; }
    const FontFace& bold() const { return *bold_; }
    static double size(PageFont f);

    // In points at the font's size; a text's width is the width of the text as drawn (shaped).
    double width(PageFont f, QStringView text) const;
    double ascent(PageFont f) const;
    double descent(PageFont f) const;
    double height(PageFont f) const { return ascent(f) + descent(f); }
    double lineSpacing(PageFont f) const;
    double averageCharWidth(PageFont f) const;
    double lineWidth(PageFont f) const;

    // The text cut to fit width with an ellipsis, between characters as read (never inside a
    // letter and its marks); unchanged when it fits.
    QString elided(PageFont f, const QString& text, double width) const;
    // The text broken at spaces into lines of at most width (a word wider than that is cut).
    QStringList wrapped(PageFont f, const QString& text, double width) const;

    // The text as every back end draws it: normalised (NFC), in visual order, shaped, from the
    // font's face or the faces it falls back on; positions in ems of the font. Valid until the
    // next call on the same thread. Thread-safe.
    const ShapedText& shaped(PageFont f, QStringView text) const;
    // The fast path of the font's face, for a back end that writes such text glyph by glyph.
    const FastText& fastText(PageFont f) const;

private:
    const TextShaper& shaper(PageFont f) const;
    std::shared_ptr<const FontFace> regular_, bold_;
    std::unique_ptr<TextShaper> regularShaper_, boldShaper_;
};

} // namespace host
