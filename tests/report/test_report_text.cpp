// The printed report's text as the layout measures it and the back ends draw it: normalised,
// shaped by HarfBuzz, in visual order, from the report's face or a fallback face, and the fast
// path for the report's own Latin text agreeing with HarfBuzz.

#include "host/report/layout/missing_characters.h"
#include "host/report/layout/text_shaper.h"
#include "host/report/layout/report_fonts.h"

#include <gtest/gtest.h>

#include <QString>

using namespace host;

namespace {

const ReportFonts& fonts() { return ReportFonts::standard(); }

// A CFF face as a report's face: the URW clone of Helvetica, whose "fi" is a ligature.
const ReportFonts& cffFonts()
{
    static const ReportFonts f(FontFace::load(QStringLiteral("Nimbus Sans"), false),
                               FontFace::load(QStringLiteral("Nimbus Sans"), true));
    return f;
}

QString decomposed(const QString& s) { return s.normalized(QString::NormalizationForm_D); }

// ---------------------------------------------------------------- the fast path

// Whatever path a text takes, its glyphs and width are HarfBuzz's: the columns a report aligns
// on measured widths stay aligned with what is drawn.
TEST(ReportText, EveryTextIsMeasuredAndDrawnAsHarfBuzzShapesIt)
{
    const QStringList texts = {
        QStringLiteral("AVATAR Ta To Yo We \"Ave\" L'Ar"), QStringLiteral("Vendas a prazo - doc. 100320"),
        QStringLiteral("-1.234.567,89"), QStringLiteral("31/12/2026"), QStringLiteral("Nº 13º — 1ª “ok” …"),
        QStringLiteral("Classificação fiscal: fl, ffi"), QStringLiteral("Manutenção à vista"),
        QStringLiteral("Conta\tcom\x01controle"), QStringLiteral("漢字 e Latim"), QStringLiteral("שלום 123"),
    };
    for (const ReportFonts* set : {&fonts(), &cffFonts()})
        for (const FontFace* face : {&set->regular(), &set->bold()}) {
            const TextShaper shaper(set == &fonts() ? FontFace::load(QStringLiteral("Liberation Sans"), face->isBold())
                                                    : FontFace::load(QStringLiteral("Nimbus Sans"), face->isBold()));
            for (const QString& t : texts) {
                const ShapedText full = shaper.shapeFully(t);
                const ShapedText& drawn = shaper.shape(t);
                ASSERT_EQ(drawn.glyphs.size(), full.glyphs.size()) << t.toStdString();
                for (std::size_t i = 0; i < full.glyphs.size(); ++i) {
                    EXPECT_EQ(drawn.glyphs[i].glyph, full.glyphs[i].glyph) << t.toStdString() << " #" << i;
                    EXPECT_NEAR(drawn.glyphs[i].x, full.glyphs[i].x, 1e-5) << t.toStdString() << " #" << i;
                }
                EXPECT_NEAR(shaper.width(t), full.width, 1e-9) << face->postScriptName().toStdString() << ": " << t.toStdString();
            }
        }
}

TEST(ReportText, TheReportsLatinTakesTheFastPathAndOtherTextIsShaped)
{
    const FastText& fast = fonts().fastText(PageFont::Body);
    ASSERT_TRUE(fast.enabled());
    qint64 units = 0;
    for (const char* t : {"Vendas a prazo - doc. 100320", "-1.234,56", "AVATAR", "Férias e 13º salário", "São João"})
        EXPECT_TRUE(fast.width(QString::fromUtf8(t), units)) << t;
    // Marks to compose, other scripts, faces to fall back on, and a ligature of the CFF face.
    for (const QString& t : {decomposed(QStringLiteral("São João")), QStringLiteral("שלום"), QStringLiteral("漢字"),
                             QStringLiteral("😀")})
        EXPECT_FALSE(fast.width(t, units)) << t.toStdString();
    EXPECT_FALSE(cffFonts().fastText(PageFont::Body).width(QStringLiteral("fiscal"), units));
    // Kerning is the face's: "AV" is narrower than its letters apart.
    EXPECT_LT(fonts().width(PageFont::Body, u"AV"), fonts().width(PageFont::Body, u"A") + fonts().width(PageFont::Body, u"V"));
}

// ---------------------------------------------------------------- normalisation

TEST(ReportText, ComposedAndDecomposedTextAreTheSameGlyphs)
{
    for (const QString& t : {QStringLiteral("Serviços de manutenção à vista"), QStringLiteral("Ângela Lúcia Índio Ñandu")}) {
        const QString nfd = decomposed(t);
        ASSERT_NE(nfd, t);
        for (PageFont f : {PageFont::Body, PageFont::Title}) {
            EXPECT_DOUBLE_EQ(fonts().width(f, nfd), fonts().width(f, t));
            const ShapedText composed = fonts().shaped(f, t);
            const ShapedText& fromParts = fonts().shaped(f, nfd);
            ASSERT_EQ(fromParts.glyphs.size(), composed.glyphs.size()) << t.toStdString();
            for (std::size_t i = 0; i < composed.glyphs.size(); ++i) {
                EXPECT_EQ(fromParts.glyphs[i].glyph, composed.glyphs[i].glyph);
                EXPECT_EQ(fromParts.textOf(fromParts.glyphs[i]), composed.textOf(composed.glyphs[i]));
            }
        }
    }
}

// A cut never leaves a mark without its letter, half a surrogate pair, or a decomposed text.
TEST(ReportText, AnEllipsisCutsBetweenWholeCharacters)
{
    struct Case {
        QString text;
        double width;
    };
    const std::vector<Case> cases = {
        {decomposed(QStringLiteral("Manutenção predial e elétrica")), 40},
        {QStringLiteral("Almoço 😀😀😀😀😀😀😀😀"), 35},
        {QStringLiteral("שלום עולם ומלואו"), 25},
        {QStringLiteral("مرحبا بالعالم كله"), 25},
        {QStringLiteral("漢字漢字漢字漢字漢字"), 30},
    };
    for (const Case& c : cases) {
        const QString cut = fonts().elided(PageFont::Body, c.text, c.width);
        EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
        EXPECT_LE(fonts().width(PageFont::Body, cut), c.width + 1e-9) << cut.toStdString();
        EXPECT_GT(cut.size(), 1) << c.text.toStdString();
        const QString kept = cut.chopped(1);
        EXPECT_EQ(kept, kept.normalized(QString::NormalizationForm_C));
        EXPECT_TRUE(c.text.normalized(QString::NormalizationForm_C).startsWith(kept)) << kept.toStdString();
        EXPECT_FALSE(kept.back().isHighSurrogate()) << kept.toStdString();
    }
    const QString fits = decomposed(QStringLiteral("Pão"));
    EXPECT_EQ(fonts().elided(PageFont::Body, fits, 100), QStringLiteral("Pão"));
}

// ---------------------------------------------------------------- scripts and faces

TEST(ReportText, RightToLeftTextIsLaidOutInVisualOrder)
{
    // Hebrew: its first letter stands rightmost, the number after it at the left.
    const ShapedText hebrew = fonts().shaped(PageFont::Body, u"שלום 123");
    ASSERT_EQ(hebrew.glyphs.size(), 8u);
    const auto charOf = [](const ShapedText& s, const ShapedGlyph& g) { return s.text.mid(g.from, g.length); };
    EXPECT_EQ(charOf(hebrew, hebrew.glyphs.back()), QStringLiteral("ש"));
    EXPECT_EQ(charOf(hebrew, hebrew.glyphs.front()), QStringLiteral("1"));
    for (std::size_t i = 1; i < hebrew.glyphs.size(); ++i)
        EXPECT_GT(hebrew.glyphs[i].x, hebrew.glyphs[i - 1].x);

    // Arabic: joined (no letter of a word in its isolated form) and read from the right.
    const ShapedText arabic = fonts().shaped(PageFont::Body, u"سلم");
    ASSERT_EQ(arabic.glyphs.size(), 3u);
    EXPECT_EQ(charOf(arabic, arabic.glyphs.back()), QStringLiteral("س"));
    for (const ShapedGlyph& g : arabic.glyphs)
        EXPECT_NE(g.glyph, g.face->glyphOf(charOf(arabic, g).at(0).unicode())) << charOf(arabic, g).toStdString();
}

TEST(ReportText, WhatTheReportsFaceLacksComesFromAFaceThatHasIt)
{
    struct Case {
        const char32_t c;
        const char* family; // of the installed set fontconfig picks from
    };
    for (const Case& k : {Case{U'漢', "Noto Sans CJK"}, Case{U'😀', ""}, Case{U'ש', ""}, Case{U'م', ""}}) {
        const QString text = QString::fromUcs4(&k.c, 1);
        const ShapedText& s = fonts().shaped(PageFont::Body, text);
        ASSERT_EQ(s.glyphs.size(), 1u) << text.toStdString();
        const ShapedGlyph& g = s.glyphs[0];
        EXPECT_NE(g.face, &fonts().regular()) << text.toStdString();
        EXPECT_TRUE(g.face->familyName().startsWith(QLatin1String(k.family))) << g.face->familyName().toStdString();
        EXPECT_NE(g.glyph, 0u);
        EXPECT_FALSE(g.replacement);
        EXPECT_TRUE(s.missing.empty());
    }
    // Bold text falls back on a bold face where there is one.
    EXPECT_TRUE(fonts().shaped(PageFont::Bold, u"漢").glyphs[0].face->isBold());
}

// A mark the letter's face lacks brings the letter along to a face that has both, where the
// mark is placed on it.
TEST(ReportText, AMarkAndItsLetterComeFromOneFace)
{
    const QString text = QStringLiteral("x\u0303");
    ASSERT_EQ(fonts().regular().glyphOf(0x0303), 0u) << "the report's face has the combining tilde";
    const ShapedText& s = fonts().shaped(PageFont::Body, text);
    ASSERT_EQ(s.glyphs.size(), 2u);
    const FontFace* face = s.glyphs[0].face;
    EXPECT_NE(face, &fonts().regular());
    EXPECT_EQ(s.glyphs[1].face, face);
    // On its letter: the tilde begins before the letter's advance ends.
    EXPECT_LT(s.glyphs[1].x, double(face->advanceOf(s.glyphs[0].glyph)) / face->unitsPerEm());
}

TEST(ReportText, ACharacterNoFaceHasIsTheReplacementAndListed)
{
    const ShapedText& s = fonts().shaped(PageFont::Body, QStringLiteral("a\U000F0000b\U000F0000\U0010FFFD"));
    ASSERT_EQ(s.glyphs.size(), 5u);
    EXPECT_EQ(s.missing, (std::vector<char32_t>{0xF0000, 0x10FFFD}));
    const ShapedGlyph& r = s.glyphs[1];
    EXPECT_TRUE(r.replacement);
    EXPECT_EQ(r.glyph, r.face->glyphOf(0xFFFD)); // the replacement character, where a face has it
    EXPECT_NE(r.glyph, 0u);
    EXPECT_EQ(s.textOf(r), QStringLiteral("\U000F0000")); // still read as written
    EXPECT_GT(s.width, fonts().shaped(PageFont::Body, u"ab").width);
    // Joiners, variation selectors and direction marks are nobody's to draw.
    EXPECT_TRUE(fonts().shaped(PageFont::Body, u"a\u200Db\uFE0F\u200F").missing.empty());
}

TEST(ReportText, TheNoticeNamesEachCharacterWithWhereItWasFirstMet)
{
    struct Case {
        std::vector<std::tuple<char32_t, int, QString>> met;
        QString notice;
    };
    const QString a = QStringLiteral("Cliente A"), b = QStringLiteral("Cliente B");
    std::vector<std::tuple<char32_t, int, QString>> many;
    for (char32_t c = 0xF0000; c < 0xF000C; ++c)
        many.emplace_back(c, 2, a);
    const std::vector<Case> cases = {
        {{}, QString()},
        {{{0xF0000, 1, a}, {0xF0000, 3, b}}, QStringLiteral("1 caractere sem fonte no relatório: U+F0000 (página 1, em \"Cliente A\").")},
        {{{0x1F600, 1, a}, {0xF0000, 1, a}, {0x10FFFD, 4, b}},
         QStringLiteral("3 caracteres sem fonte no relatório: U+1F600, U+F0000 (página 1, em \"Cliente A\"), U+10FFFD (página 4, em "
                        "\"Cliente B\").")},
        {many, QStringLiteral("12 caracteres sem fonte no relatório: U+F0000, U+F0001, U+F0002, U+F0003, U+F0004, U+F0005, U+F0006, "
                              "U+F0007, U+F0008, U+F0009 (página 2, em \"Cliente A\") e mais 2.")},
    };
    for (const Case& c : cases) {
        MissingCharacters m;
        for (const auto& [ch, page, text] : c.met)
            m.add(ch, page, text);
        EXPECT_EQ(m.notice(), c.notice);
    }
}

} // namespace
