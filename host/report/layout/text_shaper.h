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
    // The character's slot, -1 when the fast path does not cover it; a control reads as a space.
    int slotOf(char16_t c) const noexcept
    {
        if (c < 0x20 || (c >= 0x7F && c < 0xA0))
            c = u' ';
        return c < slots_.size() ? int(slots_[c]) - 1 : -1;
    }
    char16_t character(int slot) const noexcept { return chars_[std::size_t(slot)]; }
    quint32 glyph(int slot) const noexcept { return glyphs_[std::size_t(slot)]; }
    qint32 advance(int slot) const noexcept { return advances_[std::size_t(slot)]; }
    // The kerning between two slots in font units (0 for most pairs), or kNeedsShaping.
    int kerning(int before, int slot) const
    {
        const int a = kerns_[std::size_t(before)], b = kerns_[std::size_t(slot)];
        if (!a || !b)
            return 0;
        const quint16 kept = pairs_[std::size_t(a - 1) * kerning_ + std::size_t(b - 1)].load(std::memory_order_relaxed);
        if (kept > 1)
            return int(kept) - 0x8000;
        return kept ? kNeedsShaping : pair(before, slot, a - 1, b - 1);
    }
    // The width of the text in font units, when the fast path covers it.
    bool width(QStringView text, qint64& units) const
    {
        if (!enabled_)
            return false;
        qint64 w = 0;
        int before = -1;
        for (const QChar c : text) {
            const int s = slotOf(c.unicode());
            if (s < 0)
                return false;
            if (before >= 0) {
                const int k = kerning(before, s);
                if (k == kNeedsShaping)
                    return false;
                w += k;
            }
            w += advances_[std::size_t(s)];
            before = s;
        }
        units = w;
        return true;
    }

private:
    friend class TextShaper;
    int pair(int before, int slot, int a, int b) const; // asks HarfBuzz, keeps the answer
    std::vector<quint16> slots_;   // by character: 1 + slot, 0 when not covered
    std::vector<char16_t> chars_;  // by slot
    std::vector<quint32> glyphs_;
    std::vector<qint32> advances_;
    std::vector<quint16> kerns_;   // 1 + the slot's place among the glyphs the face kerns; 0: it kerns none
    // Kerning glyph × kerning glyph, filled as met: 0 not asked yet, 1 the pair needs shaping,
    // else the kerning + 0x8000.
    std::unique_ptr<std::atomic<quint16>[]> pairs_;
    std::size_t count_ = 0, kerning_ = 0;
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
