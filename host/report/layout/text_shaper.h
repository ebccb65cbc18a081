#pragma once
#include "host/core/host_global.h"
#include "host/report/layout/shaped_text.h"

#include <QStringView>

#include <atomic>
#include <climits>
#include <memory>
#include <vector>

namespace host {

class FontFace;

// The fast path of a report face: the characters it covers (Latin, punctuation and currency
// that the face draws each by its own glyph), their glyphs and advances, and the kerning of each
// pair of them, asked of HarfBuzz the first time the pair is met. Inline, so that measuring and
// writing a cell cost about what reading the advances did. Thread-safe.
class HOST_EXPORT FastText {
public:
    static constexpr int kNeedsShaping = INT_MIN;

    // False for a face that must be shaped every time.
    bool enabled() const noexcept { return enabled_; }
    // What the fast path knows of a character, in one word (0: it does not cover it): its
    // advance in font units and its place among the glyphs the face kerns. A control character
    // is drawn as a space.
    quint32 entry(char16_t c) const noexcept { return c < entries_.size() ? entries_[c] : 0; }
    static int advanceOf(quint32 entry) noexcept { return int(entry & 0xFFFF); }
    quint32 glyph(char16_t c) const noexcept { return glyphs_[drawn(c)]; }
    // The character drawn for c: c, or a space for a control character.
    static char16_t drawn(char16_t c) noexcept { return c < 0x20 || (c >= 0x7F && c < 0xA0) ? u' ' : c; }
    // The kerning between two covered characters (their entries) in font units (0 for most
    // pairs), or kNeedsShaping.
    int kerning(quint32 before, quint32 entry) const
    {
        const quint32 a = (before >> 16) & 0x7FFF, b = (entry >> 16) & 0x7FFF;
        if (!a || !b)
            return 0;
        const quint16 kept = pairs_[std::size_t(a - 1) * kerning_ + std::size_t(b - 1)].load(std::memory_order_relaxed);
        if (kept > 1)
            return int(kept) - 0x8000;
        return kept ? kNeedsShaping : pair(int(a - 1), int(b - 1));
    }
    // The width of the text in font units, when the fast path covers it.
    bool width(QStringView text, qint64& units) const
    {
        if (!enabled_)
            return false;
        qint64 w = 0;
        quint32 before = 0;
        for (const QChar c : text) {
            const quint32 e = entry(c.unicode());
            if (!e)
                return false;
            if (before) {
                const int k = kerning(before, e);
                if (k == kNeedsShaping)
                    return false;
                w += k;
            }
            w += advanceOf(e);
            before = e;
        }
        units = w;
        return true;
    }

private:
    friend class TextShaper;
    int pair(int a, int b) const; // asks HarfBuzz, keeps the answer
    // By character: 1 << 31 when covered, 1 + its place among the kerning glyphs << 16, advance.
    std::vector<quint32> entries_;
    std::vector<quint32> glyphs_;     // by character
    std::vector<char16_t> kerners_;   // the character of each kerning glyph
    // Kerning glyph × kerning glyph, filled as met: 0 not asked yet, 1 the pair needs shaping,
    // else the kerning + 0x8000.
    std::unique_ptr<std::atomic<quint16>[]> pairs_;
    std::size_t kerning_ = 0;
    const FontFace* face_ = nullptr;
    bool enabled_ = false;
};

// Turns the texts of one report face into glyphs as a reader of each script expects them:
// normalised to NFC, laid out in visual order (ICU's bidirectional algorithm), split by face
// (the report's face, else the face fontconfig falls back on for the character) and shaped by
// HarfBuzz (kerning, marks, joining, ligatures). A character no installed face has is drawn as
// the replacement character and listed.
//
// Most report text is Latin that the report's face covers and that needs no more than its
// kerning: such a text takes a fast path that reads the glyphs and advances from tables and
// the kerning of each pair of characters (asked of HarfBuzz once per pair), and gives what
// HarfBuzz gives (checked on a sample when the face is loaded; a face whose features reach
// further goes through HarfBuzz every time). Other texts are shaped once and kept.
//
// Thread-safe: one shaper serves every report job of the process.
class HOST_EXPORT TextShaper {
public:
    explicit TextShaper(std::shared_ptr<const FontFace> face);
    ~TextShaper();
    TextShaper(const TextShaper&) = delete;
    TextShaper& operator=(const TextShaper&) = delete;

    const FontFace& face() const;
    const FastText& fast() const;
    // Width of the text as drawn, in ems.
    double width(QStringView text) const;
    // The text as drawn; valid until the next call on the same thread.
    const ShapedText& shape(QStringView text) const;
    // The text shaped by HarfBuzz whatever it is (what the fast path must agree with).
    ShapedText shapeFully(QStringView text) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace host
