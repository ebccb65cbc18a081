/*
 * Measures report text and cuts it to fit, in points. A PageFont picks the regular or bold face
 * and a size; text widths come shaped from that face's TextShaper, while line metrics are scaled
 * from the face's own units. Cutting and wrapping both rest on the shaped width, and wrapping
 * hands a word too wide for a line to the cutting code.
 */
#include "host/report/layout/report_fonts.h"

#include "host/report/definition/report_definition.h"
#include "host/report/layout/text_shaper.h"

#include <QTextBoundaryFinder>

namespace host {

// ---------------------------------------------------------------- the report's fonts

const ReportFonts& ReportFonts::standard()
{
    static const ReportFonts fonts(FontFace::load(QStringLiteral("Liberation Sans"), false),
                                   FontFace::load(QStringLiteral("Liberation Sans"), true));
    return fonts;
}

// The faces are declared before the shapers, so they are already set when the shapers copy them;
// the other order would pass null pointers.
ReportFonts::ReportFonts(std::shared_ptr<const FontFace> regular, std::shared_ptr<const FontFace> bold)
    : regular_(std::move(regular)), bold_(std::move(bold)), regularShaper_(std::make_unique<TextShaper>(regular_)),
      boldShaper_(std::make_unique<TextShaper>(bold_))
{
}

// Defined here, where TextShaper is complete, as the header only declares it and unique_ptr must
// delete it.
ReportFonts::~ReportFonts() = default;

const TextShaper& ReportFonts::shaper(PageFont f) const
{
    return f == PageFont::Bold || f == PageFont::Title ? *boldShaper_ : *regularShaper_;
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

// The shaper measures in ems: 2.5 ems at 8 pt are 20 pt.
double ReportFonts::width(PageFont f, QStringView text) const { return shaper(f).width(text) * size(f); }

const ShapedText& ReportFonts::shaped(PageFont f, QStringView text) const { return shaper(f).shape(text); }

const FastText& ReportFonts::fastText(PageFont f) const { return shaper(f).fast(); }

// Font units to points: 1500 units of a 2000 unit em at 8 pt give 6 pt.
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
    const QString t = normalizedText(text);
    if (this->width(f, t) <= width)
        return t;
    // Where the text may be cut: between characters as a reader sees them (a letter with its
    // marks, a surrogate pair, an emoji sequence stay whole).
    std::vector<qsizetype> cuts{0};
    // Below U+0300 there are no combining marks or surrogates, so each unit may be cut.
    bool plain = true;
    for (const QChar c : t)
        plain = plain && c.unicode() < 0x300;
    if (plain) {
        for (qsizetype i = 1; i < t.size(); ++i)
            cuts.push_back(i);
    } else {
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, t);
        for (qsizetype at = graphemes.toNextBoundary(); at > 0 && at < t.size(); at = graphemes.toNextBoundary())
            cuts.push_back(at);
    }
    // The longest start that fits with the ellipsis, measured as drawn (shaping joins and
    // kerns across the cut, so each candidate is measured whole).
    const auto fits = [&](std::size_t k) {
        return this->width(f, QString(t.left(cuts[k]) + QChar(0x2026))) <= width;
    };
    // Cut 0, the bare ellipsis, is the untested fallback, even if wider than width. Rounding mid
    // up ends the loop: with lo 3 and hi 4, rounding down would test 3 forever.
    std::size_t lo = 0, hi = cuts.size() - 1;
    while (lo < hi) {
        const std::size_t mid = (lo + hi + 1) / 2;
        if (fits(mid))
            lo = mid;
        else
            hi = mid - 1;
    }
    return t.left(cuts[lo]) + QChar(0x2026);
}

QStringList ReportFonts::wrapped(PageFont f, const QString& text, double width) const
{
    QStringList lines;
    const QStringList words = normalizedText(text).split(u' ', Qt::SkipEmptyParts);
    QString line;
    for (const QString& word : words) {
        if (!line.isEmpty()) {
            // The joined line is measured whole, since shaping can kern across the space.
            const QString longer = line + u' ' + word;
            if (this->width(f, longer) <= width) {
                line = longer;
                continue;
            }
            lines << line;
        }
        line = this->width(f, word) <= width ? word : elided(f, word, width);
    }
    // Empty text still gives one empty line.
    if (!line.isEmpty() || lines.isEmpty())
        lines << line;
    return lines;
}

} // namespace host
