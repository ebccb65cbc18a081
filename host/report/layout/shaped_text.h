#pragma once
#include <QString>

#include <vector>

namespace host {

class FontFace;

// One glyph of a shaped text: from which face, where, and which characters it shows (what a
// PDF's text layer maps it back to).
struct ShapedGlyph {
    const FontFace* face = nullptr;
    quint32 glyph = 0;
    float x = 0, y = 0;      // ems of the font from the start of the text on its baseline; y upwards
    qint32 from = 0;         // its characters in ShapedText::text (UTF-16 index and length)
    qint16 length = 0;       // 0: a further glyph of characters another glyph shows
    bool replacement = false; // drawn for characters no installed face has
    char32_t single = 0;     // the one character it shows when it is that character's own glyph
};

// A text as drawn: normalised, in visual order (left to right on the page), shaped.
struct ShapedText {
    QString text;                    // normalised, controls as spaces; empty when every glyph is single
    std::vector<ShapedGlyph> glyphs; // left to right
    double width = 0;                // ems
    std::vector<char32_t> missing;   // characters no installed face has, as met
    bool fast = false;               // the report's face alone, drawn glyph by glyph with its kerning

    QString textOf(const ShapedGlyph& g) const
    {
        if (g.single)
            return g.single < 0x10000 ? QString(QChar(char16_t(g.single))) : QString::fromUcs4(&g.single, 1);
        return text.mid(g.from, g.length);
    }
};

} // namespace host
