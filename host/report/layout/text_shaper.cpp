#include "host/report/layout/text_shaper.h"

#include "host/report/definition/report_definition.h"
#include "host/report/layout/font_face.h"
#include "host/report/definition/report_format.h"

#include <QHash>

#include <hb-ot.h>
#include <hb.h>
#include <unicode/ubidi.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>

namespace host {

namespace {

// The fast path covers the report's face below this code point (Latin, punctuation, currency).
constexpr char32_t kFastEnd = 0x2200;
// A pair's kerning, as FastText keeps it: 0 not asked yet, 1 the pair needs shaping, else
// kerning + kBias.
constexpr quint16 kUnknown = 0, kComplex = 1;
constexpr int kBias = 0x8000;
// Distinct shaped texts kept (a report's rows repeat a few hundred descriptions, not thousands);
// beyond it the cache starts again, so that a long report holds no more than a short one.
constexpr qsizetype kCacheLimit = 2048;

bool fastCandidate(char32_t c)
{
    return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c < 0x180) || (c >= 0x2010 && c < 0x2028) ||
           (c >= 0x2030 && c < 0x205F) || (c >= 0x20A0 && c < 0x20C1) || c == 0x2116 || c == 0x2122;
}

// Characters that show nothing and must not be looked for in a font (Unicode's
// Default_Ignorable_Code_Point): joiners, variation selectors, direction marks, soft hyphen.
bool ignorable(char32_t c)
{
    return c == 0x00AD || c == 0x034F || c == 0x061C || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 ||
           (c >= 0x180B && c <= 0x180F) || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x206F) || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF ||
           c == 0xFFA0 || (c >= 0xFFF0 && c <= 0xFFF8) || (c >= 0x1BCA0 && c <= 0x1BCA3) ||
           (c >= 0x1D173 && c <= 0x1D17A) || (c >= 0xE0000 && c <= 0xE0FFF);
}

bool isMark(char32_t c)
{
    const QChar::Category k = QChar::category(c);
    return k == QChar::Mark_NonSpacing || k == QChar::Mark_SpacingCombining || k == QChar::Mark_Enclosing;
}

// A character that takes the order and script of its neighbours.
bool isCommon(hb_script_t s) { return s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN; }

// Whether the text can be reordered by the bidirectional algorithm: a right-to-left letter or
// digit, or an explicit embedding.
bool mayReorder(char32_t c)
{
    switch (QChar::direction(c)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirLRI: return true;
    default: return false;
    }
}

hb_language_t portuguese()
{
    static const hb_language_t language = hb_language_from_string("pt", -1);
    return language;
}

// One buffer a thread, kept between texts.
hb_buffer_t* threadBuffer()
{
    struct Buffer {
        hb_buffer_t* buffer = hb_buffer_create();
        ~Buffer() { hb_buffer_destroy(buffer); }
    };
    thread_local Buffer b;
    hb_buffer_clear_contents(b.buffer);
    return b.buffer;
}

// Shapes text[from, from + length) in its context; the thread's buffer holds the glyphs.
hb_buffer_t* shapeRun(hb_font_t* font, QStringView text, qsizetype from, qsizetype length, bool rtl, hb_script_t script)
{
    hb_buffer_t* b = threadBuffer();
    hb_buffer_add_utf16(b, reinterpret_cast<const uint16_t*>(text.utf16()), int(text.size()), unsigned(from), int(length));
    hb_buffer_set_direction(b, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(b, script);
    hb_buffer_set_language(b, portuguese());
    hb_buffer_set_cluster_level(b, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
    unsigned flags = HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES;
    if (from == 0)
        flags |= HB_BUFFER_FLAG_BOT;
    if (from + length == text.size())
        flags |= HB_BUFFER_FLAG_EOT;
    hb_buffer_set_flags(b, hb_buffer_flags_t(flags));
    hb_shape(font, b, nullptr, 0);
    return b;
}

// The text as it is drawn: composed, controls as spaces, a lone surrogate as the replacement
// character.
QString prepared(QStringView text)
{
    QString t = normalizedText(text.toString());
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            t[i] = u' ';
        } else if (QChar::isHighSurrogate(c) && i + 1 < t.size() && t[i + 1].isLowSurrogate()) {
            ++i;
        } else if (QChar::isSurrogate(c)) {
            t[i] = QChar(0xFFFD);
        }
    }
    return t;
}

} // namespace


int FastText::pair(int a, int b) const
{
    std::atomic<quint16>& kept = pairs_[std::size_t(a) * kerning_ + std::size_t(b)];
    quint16 v = kept.load(std::memory_order_relaxed);
    if (v == kUnknown) {
        // Kerning alone: the same two glyphs, the first one's advance changed, nothing moved.
        const char16_t s[2] = {kerners_[std::size_t(a)], kerners_[std::size_t(b)]};
        hb_buffer_t* buf = shapeRun(face_->hbFont(), QStringView(s, 2), 0, 2, false, HB_SCRIPT_LATIN);
        unsigned int n = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
        int k = kNeedsShaping;
        if (n == 2 && info[0].codepoint == glyph(s[0]) && info[1].codepoint == glyph(s[1]) && !pos[0].x_offset &&
            !pos[0].y_offset && !pos[1].x_offset && !pos[1].y_offset && pos[1].x_advance == advanceOf(entry(s[1])))
            k = pos[0].x_advance - advanceOf(entry(s[0]));
        v = k == kNeedsShaping || k <= 1 - kBias || k > 0xFFFF - kBias ? kComplex : quint16(k + kBias);
        kept.store(v, std::memory_order_relaxed); // threads that race for a pair store the same
    }
    return v == kComplex ? kNeedsShaping : int(v) - kBias;
}

struct TextShaper::Private {
    std::shared_ptr<const FontFace> face;
    FastText fast;

    std::mutex facesMutex;
    std::shared_ptr<const FontChoices> choices;
    QHash<char32_t, const FontFace*> faceOfChar; // the fallback chosen for a character; null: none
    std::vector<std::shared_ptr<const FontFace>> held;
    bool replacementKnown = false;
    const FontFace* replacementFace = nullptr;
    quint32 replacementGlyph = 0;

    std::mutex cacheMutex;
    QHash<QString, std::shared_ptr<const ShapedText>> cache;

    explicit Private(std::shared_ptr<const FontFace> f) : face(std::move(f)) { buildFastPath(); }

    void buildFastPath();
    bool fastShape(QStringView text, ShapedText& out) const;
    const FontFace* faceFor(char32_t c);
    void replacement(const FontFace*& f, quint32& g);
    ShapedText shapeFully(QStringView text);
    std::shared_ptr<const ShapedText> cached(QStringView text);
};

void TextShaper::Private::buildFastPath()
{
    FastText& t = fast;
    t.face_ = face.get();
    t.entries_.assign(kFastEnd, 0);
    t.glyphs_.assign(kFastEnd, 0);
    std::vector<char16_t> covered;
    for (char32_t c = 0x20; c < kFastEnd; ++c) {
        if (!fastCandidate(c) || ignorable(c) || isMark(c))
            continue;
        const quint32 g = face->glyphOf(c);
        if (!g)
            continue;
        const char16_t alone = char16_t(c);
        if (QString(QChar(alone)).normalized(QString::NormalizationForm_C) != QString(QChar(alone)))
            continue; // drawn as another character
        // Alone it is its own glyph at its own advance (no substitution for the language).
        hb_buffer_t* buf = shapeRun(face->hbFont(), QStringView(&alone, 1), 0, 1, false, HB_SCRIPT_LATIN);
        unsigned int n = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
        if (n != 1 || info[0].codepoint != g || pos[0].x_advance != face->advanceOf(g) || pos[0].x_offset ||
            pos[0].y_offset || pos[0].x_advance < 0 || pos[0].x_advance > 0xFFFF)
            continue;
        t.entries_[c] = (1u << 31) | quint32(pos[0].x_advance);
        t.glyphs_[c] = g;
        covered.push_back(alone);
    }
    if (covered.empty() || !t.entries_[u' '])
        return;
    // Only a glyph the kerning lookups name can kern: the pairs of the others are not looked up
    // (most of a report's characters, its digits among them). A face that kerns by its old
    // "kern" table alone is asked for every pair.
    hb_set_t* kerning = hb_set_create();
    hb_set_t* lookups = hb_set_create();
    const hb_tag_t features[] = {HB_TAG('k', 'e', 'r', 'n'), HB_TAG('d', 'i', 's', 't'), HB_TAG_NONE};
    hb_ot_layout_collect_lookups(face->hbFace(), HB_OT_TAG_GPOS, nullptr, nullptr, features, lookups);
    for (hb_codepoint_t l = HB_SET_VALUE_INVALID; hb_set_next(lookups, &l);)
        hb_ot_layout_lookup_collect_glyphs(face->hbFace(), HB_OT_TAG_GPOS, l, nullptr, kerning, nullptr, nullptr);
    const bool legacy = hb_set_is_empty(lookups) && !face->table("kern").isEmpty();
    for (const char16_t c : covered)
        if ((legacy || hb_set_has(kerning, t.glyphs_[c])) && t.kerners_.size() < 0x7FFE) {
            t.kerners_.push_back(c);
            t.entries_[c] |= quint32(t.kerners_.size()) << 16;
        }
    hb_set_destroy(lookups);
    hb_set_destroy(kerning);
    t.kerning_ = t.kerners_.size();
    t.pairs_.reset(new std::atomic<quint16>[std::max<std::size_t>(1, t.kerning_ * t.kerning_)]);
    for (std::size_t i = 0; i < t.kerning_ * t.kerning_; ++i)
        t.pairs_[i].store(kUnknown, std::memory_order_relaxed);
    // A control character is drawn as a space.
    for (char16_t c = 0; c < 0xA0; ++c)
        if (FastText::drawn(c) != c)
            t.entries_[c] = t.entries_[u' '];
    t.enabled_ = true;

    // What the tables give must be what HarfBuzz gives: a face whose features reach past a pair
    // of characters (contextual alternates, long ligatures) is shaped every time instead.
    quint32 seed = 12345;
    for (int sample = 0; sample < 200 && t.enabled_; ++sample) {
        QString s;
        const int length = 2 + sample % 9;
        for (int k = 0; k < length; ++k) {
            seed = seed * 1103515245u + 12345u;
            s += QChar(covered[(seed >> 8) % covered.size()]);
        }
        ShapedText quick;
        if (!fastShape(s, quick))
            continue; // a pair that needs shaping: that text takes the long way anyway
        const ShapedText full = shapeFully(s);
        bool same = full.glyphs.size() == quick.glyphs.size() && std::abs(full.width - quick.width) < 1e-6;
        for (std::size_t k = 0; same && k < quick.glyphs.size(); ++k)
            same = full.glyphs[k].glyph == quick.glyphs[k].glyph && full.glyphs[k].face == quick.glyphs[k].face &&
                   std::abs(full.glyphs[k].x - quick.glyphs[k].x) < 1e-5f && full.glyphs[k].y == 0;
        t.enabled_ = same;
    }
}

bool TextShaper::Private::fastShape(QStringView text, ShapedText& out) const
{
    out.text.clear();
    out.missing.clear();
    out.fast = true;
    out.glyphs.resize(std::size_t(text.size()));
    const double perUnit = 1.0 / face->unitsPerEm();
    qint64 pen = 0;
    quint32 before = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const quint32 e = fast.entry(c);
        if (!e) {
            out.glyphs.clear();
            return false;
        }
        if (before) {
            const int k = fast.kerning(before, e);
            if (k == FastText::kNeedsShaping) {
                out.glyphs.clear();
                return false;
            }
            pen += k; // on the advance of the glyph before
        }
        ShapedGlyph& g = out.glyphs[std::size_t(i)];
        g.face = face.get();
        g.glyph = fast.glyph(c);
        g.x = float(double(pen) * perUnit);
        g.y = 0;
        g.from = qint32(i);
        g.length = 1;
        g.replacement = false;
        g.single = FastText::drawn(c);
        pen += FastText::advanceOf(e);
        before = e;
    }
    out.width = double(pen) * perUnit;
    return true;
}

const FontFace* TextShaper::Private::faceFor(char32_t c)
{
    if (face->glyphOf(c))
        return face.get();
    const std::lock_guard<std::mutex> lock(facesMutex);
    const auto known = faceOfChar.constFind(c);
    if (known != faceOfChar.constEnd())
        return *known;
    if (!choices)
        choices = FontChoices::of(face->familyName(), face->isBold());
    const FontFace* chosen = nullptr;
    for (const FontFile& file : choices->covering(c)) {
        if (file.path == face->file().path && file.index == face->file().index)
            continue;
        try {
            std::shared_ptr<const FontFace> f = FontFace::loadFile(file);
            if (!f->glyphOf(c))
                continue;
            if (std::find(held.begin(), held.end(), f) == held.end())
                held.push_back(f);
            chosen = f.get();
            break;
        } catch (const EReportError&) {
            // a damaged or unusable file: the next face that has the character
        }
    }
    faceOfChar.insert(c, chosen);
    return chosen;
}

void TextShaper::Private::replacement(const FontFace*& f, quint32& g)
{
    {
        const std::lock_guard<std::mutex> lock(facesMutex);
        if (replacementKnown) {
            f = replacementFace;
            g = replacementGlyph;
            return;
        }
    }
    // U+FFFD where a face has it, else the report's face's own missing glyph (its box).
    const FontFace* found = faceFor(0xFFFD);
    const std::lock_guard<std::mutex> lock(facesMutex);
    replacementFace = found ? found : face.get();
    replacementGlyph = found ? found->glyphOf(0xFFFD) : 0;
    replacementKnown = true;
    f = replacementFace;
    g = replacementGlyph;
}

ShapedText TextShaper::Private::shapeFully(QStringView input)
{
    ShapedText out;
    out.text = prepared(input);
    const QString& t = out.text;

    // The code points, with the face each is drawn from (null: no installed face has it).
    struct Point {
        char32_t c;
        qsizetype at, size;
        const FontFace* face;
        hb_script_t script;
    };
    std::vector<Point> points;
    bool reorder = false;
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    const FontFace* before = nullptr;
    std::size_t base = 0; // the letter the marks that follow sit on
    for (qsizetype i = 0; i < t.size();) {
        const bool pair = t[i].isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(t[i], t[i + 1]) : t[i].unicode();
        const qsizetype n = pair ? 2 : 1;
        const hb_script_t script = hb_unicode_script(unicode, c);
        const bool mark = isMark(c);
        const FontFace* f = nullptr;
        if (ignorable(c)) {
            f = before ? before : face.get(); // dropped by the shaper, never missing
        } else if ((mark || isCommon(script)) && before && before->glyphOf(c)) {
            f = before; // marks, spaces, digits and punctuation stay in the face of the text around them
        } else {
            f = faceFor(c);
            // A mark its letter's face lacks: the letter and its marks go to the mark's face when
            // it has them all, so that the mark is placed on its letter.
            bool all = f && mark && base < points.size();
            for (std::size_t k = base; all && k < points.size(); ++k)
                all = f->glyphOf(points[k].c) != 0;
            if (all)
                for (std::size_t k = base; k < points.size(); ++k)
                    points[k].face = f;
        }
        if (!mark)
            base = points.size();
        if (f)
            before = f;
        reorder = reorder || mayReorder(c);
        points.push_back({c, i, n, f, script});
        i += n;
    }

    // The runs in visual order, each of one direction.
    struct Run {
        qsizetype from, length;
        bool rtl;
    };
    std::vector<Run> runs;
    if (reorder && !t.isEmpty()) {
        UErrorCode error = U_ZERO_ERROR;
        UBiDi* bidi = ubidi_openSized(int32_t(t.size()), 0, &error);
        ubidi_setPara(bidi, reinterpret_cast<const UChar*>(t.utf16()), int32_t(t.size()), UBIDI_DEFAULT_LTR, nullptr,
                      &error);
        const int32_t count = U_SUCCESS(error) ? ubidi_countRuns(bidi, &error) : 0;
        for (int32_t r = 0; U_SUCCESS(error) && r < count; ++r) {
            int32_t start = 0, length = 0;
            const UBiDiDirection direction = ubidi_getVisualRun(bidi, r, &start, &length);
            runs.push_back({start, length, direction == UBIDI_RTL});
        }
        ubidi_close(bidi);
        if (U_FAILURE(error))
            runs.clear();
    }
    if (runs.empty())
        runs.push_back({0, t.size(), false});

    double pen = 0;
    std::size_t p = 0; // points are in logical order; a run's first point is found from its start
    for (const Run& run : runs) {
        // The run's points, split where the face or the script changes; a common character
        // takes the script of the text it stands in.
        struct Item {
            std::size_t first, last; // points
            const FontFace* face;
            hb_script_t script;
        };
        std::vector<Item> items;
        p = std::size_t(std::lower_bound(points.begin(), points.end(), run.from,
                                         [](const Point& a, qsizetype at) { return a.at < at; }) -
                        points.begin());
        for (; p < points.size() && points[p].at < run.from + run.length; ++p) {
            const Point& pt = points[p];
            const bool common = isCommon(pt.script);
            if (!items.empty() && items.back().face == pt.face && pt.face &&
                (common || isCommon(items.back().script) || items.back().script == pt.script)) {
                items.back().last = p;
                if (isCommon(items.back().script) && !common)
                    items.back().script = pt.script;
                continue;
            }
            items.push_back({p, p, pt.face, pt.script});
        }
        if (run.rtl)
            std::reverse(items.begin(), items.end());

        for (const Item& item : items) {
            const qsizetype from = points[item.first].at;
            const qsizetype end = points[item.last].at + points[item.last].size;
            if (!item.face) {
                // No face has it: the replacement, which the text layer still reads as written.
                const FontFace* rf = nullptr;
                quint32 rg = 0;
                replacement(rf, rg);
                std::vector<std::size_t> order;
                for (std::size_t k = item.first; k <= item.last; ++k)
                    order.push_back(k);
                if (run.rtl)
                    std::reverse(order.begin(), order.end());
                for (const std::size_t k : order) {
                    ShapedGlyph g;
                    g.face = rf;
                    g.glyph = rg;
                    g.x = float(pen);
                    g.from = qint32(points[k].at);
                    g.length = qint16(points[k].size);
                    g.replacement = true;
                    out.glyphs.push_back(g);
                    pen += double(rf->advanceOf(rg)) / rf->unitsPerEm();
                    if (std::find(out.missing.begin(), out.missing.end(), points[k].c) == out.missing.end())
                        out.missing.push_back(points[k].c);
                }
                continue;
            }
            const hb_script_t script = isCommon(item.script) ? HB_SCRIPT_LATIN : item.script;
            hb_buffer_t* buf = shapeRun(item.face->hbFont(), t, from, end - from, run.rtl, script);
            unsigned int n = 0;
            const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
            const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
            // Which characters each glyph shows: a cluster's characters reach to the next cluster.
            std::vector<qsizetype> starts;
            starts.reserve(n + 1);
            for (unsigned int k = 0; k < n; ++k)
                starts.push_back(qsizetype(info[k].cluster));
            starts.push_back(end);
            std::sort(starts.begin(), starts.end());
            starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
            const double em = item.face->unitsPerEm();
            std::vector<qsizetype> shown; // clusters already given to a glyph
            for (unsigned int k = 0; k < n; ++k) {
                const qsizetype cluster = qsizetype(info[k].cluster);
                const qsizetype next = *std::upper_bound(starts.begin(), starts.end(), cluster);
                ShapedGlyph g;
                g.face = item.face;
                g.glyph = info[k].codepoint;
                g.x = float(pen + pos[k].x_offset / em);
                g.y = float(pos[k].y_offset / em);
                g.from = qint32(cluster);
                const bool first = std::find(shown.begin(), shown.end(), cluster) == shown.end();
                if (first) {
                    shown.push_back(cluster);
                    g.length = qint16(std::min<qsizetype>(next - cluster, SHRT_MAX));
                }
                const bool onePoint = next - cluster == 1 || (next - cluster == 2 && t[cluster].isHighSurrogate());
                if (first && onePoint) {
                    const char32_t c = next - cluster == 2 ? QChar::surrogateToUcs4(t[cluster], t[cluster + 1])
                                                           : t[cluster].unicode();
                    if (item.face->glyphOf(c) == g.glyph)
                        g.single = c;
                }
                if (g.glyph == 0) {
                    // A face that claimed the character yet has no glyph for it in this context.
                    const FontFace* rf = nullptr;
                    quint32 rg = 0;
                    replacement(rf, rg);
                    g.face = rf;
                    g.glyph = rg;
                    g.single = 0;
                    g.replacement = true;
                    const char32_t c = t[cluster].isHighSurrogate() && cluster + 1 < t.size()
                                           ? QChar::surrogateToUcs4(t[cluster], t[cluster + 1])
                                           : t[cluster].unicode();
                    if (std::find(out.missing.begin(), out.missing.end(), c) == out.missing.end())
                        out.missing.push_back(c);
                    out.glyphs.push_back(g);
                    pen += double(rf->advanceOf(rg)) / rf->unitsPerEm();
                    continue;
                }
                out.glyphs.push_back(g);
                pen += pos[k].x_advance / em;
            }
        }
    }
    out.width = pen;
    return out;
}

std::shared_ptr<const ShapedText> TextShaper::Private::cached(QStringView text)
{
    const QString key = text.toString();
    {
        const std::lock_guard<std::mutex> lock(cacheMutex);
        const auto found = cache.constFind(key);
        if (found != cache.constEnd())
            return *found;
    }
    auto shaped = std::make_shared<const ShapedText>(shapeFully(text));
    const std::lock_guard<std::mutex> lock(cacheMutex);
    if (cache.size() >= kCacheLimit)
        cache.clear();
    cache.insert(key, shaped);
    return shaped;
}

TextShaper::TextShaper(std::shared_ptr<const FontFace> face) : d(std::make_unique<Private>(std::move(face))) {}

TextShaper::~TextShaper() = default;

const FontFace& TextShaper::face() const { return *d->face; }

const FastText& TextShaper::fast() const { return d->fast; }

double TextShaper::width(QStringView text) const
{
    qint64 units = 0;
    if (d->fast.width(text, units))
        return double(units) / d->face->unitsPerEm();
    return d->cached(text)->width;
}

const ShapedText& TextShaper::shape(QStringView text) const
{
    struct Scratch {
        ShapedText fast;
        std::shared_ptr<const ShapedText> held;
    };
    thread_local Scratch scratch;
    if (d->fast.enabled() && d->fastShape(text, scratch.fast)) {
        scratch.held.reset();
        return scratch.fast;
    }
    scratch.held = d->cached(text);
    return *scratch.held;
}

ShapedText TextShaper::shapeFully(QStringView text) const { return d->shapeFully(text); }

} // namespace host
