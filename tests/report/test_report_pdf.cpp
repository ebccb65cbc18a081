// The printed report as PDF, read back by poppler's tools (pdfinfo, pdffonts, pdftotext,
// pdftoppm) as any reader would: pages, embedded fonts, text, and the same layout through
// QPainter for printers.

#include "report_fixture.h"

#include "host/report/layout/pdf/pdf_writer.h"
#include "host/report/layout/font_subset.h"
#include "host/report/layout/report_chart.h"
#include "host/report/layout/report_lines.h"
#include "host/report/layout/report_pages.h"
#include "host/report/run/report_run.h"

#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>

using namespace host;
using namespace report_tests;

namespace {

struct ToolOutput {
    bool ran = false;
    QString out, err;
};

ToolOutput tool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    ToolOutput r;
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return r;
    r.ran = true;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

bool haveTools()
{
    static const bool have = tool(QStringLiteral("pdfinfo"), {QStringLiteral("-v")}).ran;
    return have;
}

#define REQUIRE_POPPLER()                                                                                             \
    do {                                                                                                              \
        if (!haveTools()) {                                                                                           \
            if (qEnvironmentVariable("CI") == u"true")                                                                \
                FAIL() << "poppler-utils não instalado";                                                              \
            GTEST_SKIP() << "poppler-utils não instalado";                                                            \
        }                                                                                                             \
    } while (false)

int pagesOf(const QString& pdf)
{
    const ToolOutput info = tool(QStringLiteral("pdfinfo"), {pdf});
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info.out);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The text in content order, one line per baseline, pages split by form feeds; stderr must be
// quiet, as poppler complains there of anything malformed.
QStringList rawPages(const QString& pdf)
{
    const ToolOutput t = tool(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(t.ran);
    EXPECT_EQ(t.err, "");
    QStringList pages = t.out.split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

QStringList linesOf(const QStringList& pages)
{
    QStringList lines;
    for (const QString& p : pages)
        lines << p.split(u'\n', Qt::SkipEmptyParts);
    return lines;
}

class PdfOutput : public ReportFixture {
protected:
    // What the report's lines say: each row's non-empty cells, and each group's and header's text.
    QStringList linesOfReport(const ReportDefinition& d)
    {
        ReportRun run(d, rpdd, QStringLiteral("teste"));
        run.start();
        ReportLines lines(run);
        QStringList texts;
        lines.walk([&](const ReportLine& line) {
            if (line.kind != ReportLine::Kind::Row) {
                if (line.kind != ReportLine::Kind::GroupFooter && line.kind != ReportLine::Kind::Totals)
                    texts << line.text;
                return;
            }
            QStringList cells;
            for (const ReportCell& c : line.cells)
                if (!displayText(c).isEmpty())
                    cells << displayText(c);
            texts << cells.join(u' ');
        });
        return texts;
    }

    // The report written by the PDF writer in fonts, issued at a fixed time, so that two
    // files of the same lines are the same; missing gets what it says of characters no face has.
    QString writePdf(const ReportDefinition& d, const QString& name, const ReportFonts& fonts = ReportFonts::standard(),
                     QString* missing = nullptr)
    {
        ReportRun run(d, rpdd, QStringLiteral("teste"));
        run.start();
        ReportLines lines(run);
        const QString file = outFile(name);
        QFile device(file);
        EXPECT_TRUE(device.open(QIODevice::WriteOnly | QIODevice::Truncate));
        PdfDocument document;
        document.created = issued();
        if (d.layout.landscape)
            std::swap(document.pageWidth, document.pageHeight);
        PdfWriter pdf(device, fonts, document, PdfWriter::Options{});
        layOutReport(lines, contextOf(lines), fonts, pdf.area(), pdf);
        pdf.finish();
        if (missing)
            *missing = pdf.missingCharacters().notice();
        return file;
    }
    static QDateTime issued() { return QDateTime(QDate(2026, 3, 2), QTime(9, 30)); }
    PageContext contextOf(const ReportLines& lines) const
    {
        PageContext c = pageContextOf(lines, env.operatorName);
        c.issued = issued();
        return c;
    }

    // One text in the first column of a one-row report.
    static ReportDefinition oneCell(const QString& text)
    {
        return oneQuery(QStringLiteral("SELECT '%1' AS CDEMPRESA").arg(QString(text).replace(u'\'', QStringLiteral("''"))));
    }

    // The first page as poppler draws it, in grey; its top alone when a height (points) is given.
    QImage pageImage(const QString& pdf, int dpi = 72, int top = 0)
    {
        const QString base = pdf + QStringLiteral("-pagina");
        QStringList args{QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                         QStringLiteral("1"), QStringLiteral("-gray"), QStringLiteral("-singlefile"), QStringLiteral("-png")};
        if (top > 0)
            args << QStringLiteral("-H") << QString::number(top * dpi / 72);
        const ToolOutput t = tool(QStringLiteral("pdftoppm"), args << pdf << base);
        EXPECT_TRUE(t.ran);
        EXPECT_EQ(t.err, "") << pdf.toStdString();
        return QImage(base + QStringLiteral(".png")).convertToFormat(QImage::Format_Grayscale8);
    }

    // The report through QPainter on a printer of the same paper and margins, printing to a
    // file; the pages it printed.
    int printToFile(const ReportDefinition& d, const QString& file, MissingCharacters* missing = nullptr)
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                          d.layout.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                          QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
        ReportRun run(d, rpdd, QStringLiteral("teste"));
        run.start();
        ReportLines lines(run);
        QPainter painter(&printer);
        return paintReport(painter, printer, lines, contextOf(lines), 1, 0, missing);
    }

    QString exportPdf(const ReportDefinition& d, const QString& name)
    {
        const QString file = outFile(name);
        exportDefinition(d, QStringLiteral("teste.json"), rpdd, env, ExportFormat::Pdf, file);
        return file;
    }

    // Every page says "Página i de n" once, at its foot.
    static void expectPageNumbers(const QStringList& pages)
    {
        const int n = int(pages.size());
        static const QRegularExpression any(QStringLiteral("Página \\d+ de \\d+"));
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(pages[i].count(any), 1) << "página " << i + 1;
            EXPECT_TRUE(pages[i].contains(QStringLiteral("Página %1 de %2").arg(i + 1).arg(n))) << "página " << i + 1;
        }
    }
};

// ---------------------------------------------------------------- the demo reports

class DemoPdf : public PdfOutput, public ::testing::WithParamInterface<const char*> {};

TEST_P(DemoPdf, ShowsEveryLineInSubsetFontsWithOnePageNumberAPage)
{
    REQUIRE_POPPLER();
    goldenFilter(GetParam(), filter);
    const ReportDefinition d = loadReportDefinition(demoReport(GetParam()));
    const QString file = exportPdf(d, QStringLiteral("r.pdf"));

    const QStringList pages = rawPages(file);
    ASSERT_GT(pages.size(), 0);
    EXPECT_EQ(pagesOf(file), pages.size());
    expectPageNumbers(pages);
    const QStringList shown = linesOf(pages);
    for (const QString& line : linesOfReport(d))
        EXPECT_TRUE(shown.contains(line)) << line.toStdString();
    EXPECT_TRUE(shown.contains(d.title));

    // Both faces embedded as subsets, with a ToUnicode map.
    const QStringList fonts = tool(QStringLiteral("pdffonts"), {file}).out.split(u'\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_EQ(fonts.size(), 2) << fonts.join(u'\n').toStdString();
    for (const QString& f : fonts)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+LiberationSans(-Bold)?\\s+CID TrueType\\s+Identity-H\\s+"
                                                      "yes\\s+yes\\s+yes\\s"))
                        .match(f)
                        .hasMatch())
            << f.toStdString();

    // The embedded programs draw: poppler renders the first page without a complaint.
    const ToolOutput render = tool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-f"),
                                                                QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                                                QStringLiteral("-png"), file, outFile(QStringLiteral("p"))});
    EXPECT_TRUE(render.ran);
    EXPECT_EQ(render.err, "");
}

INSTANTIATE_TEST_SUITE_P(DemoReports, DemoPdf, ::testing::Values(kMain, kZelquora, kMirvantel),
                         [](const auto& info) { return std::to_string(info.index + 1); });

// ---------------------------------------------------------------- texts

TEST_F(PdfOutput, ExtractsAccentedAndRareCharactersAsWritten)
{
    REQUIRE_POPPLER();
    // More than a hundred distinct characters, so that the codes of "(", ")", "\" and carriage
    // return come up inside show-strings, and the ToUnicode map takes several blocks.
    const QStringList texts = {
        QStringLiteral("Conciliação de débitos — 1º trimestre…"),
        QStringLiteral("Ação, pão, órgão, índice, Ângela, ÉRICA, útil, à vista, ª"),
        QStringLiteral("Parênteses (abertos) e \\ barra invertida"),
        QStringLiteral("ÀÁÂÃÄÅÆ ÇÈÉÊË ÌÍÎÏ ÑÒÓÔÕÖØ ÙÚÛÜÝ àáâãäåæ çèéêë ìíîï ñòóôõöø ùúûüýÿ"),
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789 !?%&*+=<>[]{}#@$€£§°"),
        QStringLiteral("Fora da fonte: ☃ 漢字 😀"),
    };
    QStringList selects;
    for (const QString& t : texts)
        selects << QStringLiteral("SELECT '%1' AS CDEMPRESA").arg(QString(t).replace(u'\'', QStringLiteral("''")));
    const QString file = exportPdf(oneQuery(selects.join(QStringLiteral(" UNION ALL "))), QStringLiteral("acentos.pdf"));
    const QStringList shown = linesOf(rawPages(file));
    for (const QString& t : texts)
        EXPECT_TRUE(shown.contains(t)) << t.toStdString() << "\n" << shown.join(u'\n').toStdString();
}

TEST_F(PdfOutput, AReportWithoutRowsIsOnePageSayingSo)
{
    REQUIRE_POPPLER();
    filter.dataIni = filter.dataFin = fromQDate(QDate(2030, 1, 1));
    const QString file = exportPdf(loadReportDefinition(demoReport(kMain)), QStringLiteral("vazio.pdf"));
    const QStringList pages = rawPages(file);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pagesOf(file), 1);
    expectPageNumbers(pages);
    EXPECT_TRUE(pages[0].contains(noRowsText()));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Vencimento Nº Emp. Filial Classificação")));
    EXPECT_TRUE(pages[0].contains(noChartDataText())); // the chart's band, not an empty frame
}

TEST_F(PdfOutput, ALongCellIsCutWithAnEllipsisWithinItsColumn)
{
    REQUIRE_POPPLER();
    const QString longText = QStringLiteral("Descrição muito longa ").repeated(20).trimmed();
    ReportDefinition d = oneQuery(QStringLiteral("SELECT '%1' AS CDEMPRESA, 'Vizinha' AS NMEMPRESA").arg(longText));
    d.layout.columns[0].width = 20;
    ReportColumn next;
    next.field = QStringLiteral("NMEMPRESA");
    next.caption = QStringLiteral("Nome");
    next.width = 20;
    d.layout.columns << next;
    const QString file = exportPdf(d, QStringLiteral("longa.pdf"));

    QString row;
    for (const QString& line : linesOf(rawPages(file)))
        if (line.startsWith(QStringLiteral("Descrição")))
            row = line;
    ASSERT_TRUE(row.endsWith(QStringLiteral("… Vizinha"))) << row.toStdString();
    const QString cut = row.chopped(QStringLiteral("… Vizinha").size());
    EXPECT_TRUE(longText.startsWith(cut)) << cut.toStdString();
    EXPECT_GT(cut.size(), 20);

    // The cut text ends before the next column begins, half the page further.
    const QString boxes = tool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")}).out;
    double ellipsisEnd = -1, neighbourStart = -1;
    static const QRegularExpression word(QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"[\\d.]+\" xMax=\"([\\d.]+)\"[^>]*>([^<]*)</word>"));
    for (auto m = word.globalMatch(boxes); m.hasNext();) {
        const auto w = m.next();
        if (w.captured(3).endsWith(u'…'))
            ellipsisEnd = w.captured(2).toDouble();
        if (w.captured(3) == u"Vizinha")
            neighbourStart = w.captured(1).toDouble();
    }
    ASSERT_GT(ellipsisEnd, 0) << boxes.toStdString();
    EXPECT_LT(ellipsisEnd, neighbourStart);
}

// ---------------------------------------------------------------- the embedded fonts

TEST(FontSubset, KeepsTheOutlinesAndAdvancesOfTheGlyphsAskedFor)
{
    for (const FontFace* face : {&ReportFonts::standard().regular(), &ReportFonts::standard().bold()}) {
        // Accented letters are built from their letter and their accent: the parts come along.
        std::vector<quint32> glyphs;
        for (const QChar c : QStringLiteral("Aãçé ÉÕº—…"))
            glyphs.push_back(face->glyphOf(c.unicode()));
        const FontSubset subset = subsetFont(*face, glyphs);
        ASSERT_FALSE(subset.cff);
        ASSERT_EQ(subset.glyphs.size(), glyphs.size());
        EXPECT_LT(subset.program.size(), QFile(face->file().path).size() / 4);
        const QRawFont kept(subset.program, 64), whole = face->rawFont(64);
        ASSERT_TRUE(kept.isValid()) << face->postScriptName().toStdString();
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            const quint32 g = glyphs[i], n = subset.glyphs[i];
            EXPECT_EQ(kept.pathForGlyph(n).elementCount(), whole.pathForGlyph(g).elementCount()) << g;
            EXPECT_EQ(kept.pathForGlyph(n).boundingRect(), whole.pathForGlyph(g).boundingRect()) << g;
            EXPECT_EQ(kept.advancesForGlyphIndexes(QList<quint32>{n}), whole.advancesForGlyphIndexes(QList<quint32>{g}));
        }
    }
    // A CFF face: its bare program, and the character identifiers its glyphs go by.
    const auto cff = FontFace::load(QStringLiteral("Nimbus Sans"), false);
    ASSERT_TRUE(cff->isCff());
    const FontSubset subset = subsetFont(*cff, {cff->glyphOf(U'A'), cff->glyphOf(U'ç')});
    EXPECT_TRUE(subset.cff);
    EXPECT_EQ(subset.program.left(1), QByteArray(1, '\x01')); // CFF, major version 1
    EXPECT_EQ(subset.cids.size(), 2u);
    EXPECT_NE(subset.cids[0], subset.cids[1]);
}

// ---------------------------------------------------------------- QPainter for printers

TEST_F(PdfOutput, APrinterGetsTheSamePagesThroughQPainter)
{
    REQUIRE_POPPLER();
    goldenFilter(kMain, filter);
    const ReportDefinition d = loadReportDefinition(demoReport(kMain));
    const QStringList written = rawPages(exportPdf(d, QStringLiteral("escrito.pdf")));

    const QString printed = outFile(QStringLiteral("impresso.pdf"));
    EXPECT_EQ(printToFile(d, printed), written.size());
    const QStringList pages = rawPages(printed);
    ASSERT_EQ(pages.size(), written.size());
    expectPageNumbers(pages);
    // The chart on the first page of both, drawn before the lines on paper and after them in the file.
    for (const QStringList* p : {&written, &pages}) {
        EXPECT_TRUE(p->first().contains(d.layout.chart->title));
        EXPECT_FALSE(p->at(1).contains(d.layout.chart->title));
    }
    const QStringList shown = linesOf(pages);
    for (const QString& line : linesOfReport(d))
        EXPECT_TRUE(shown.contains(line)) << line.toStdString();
}

// ---------------------------------------------------------------- every character

// Words and their boxes on the first page, as pdftotext reads them (points).
struct Word {
    QString text;
    QRectF box;
};
std::vector<Word> wordsOf(const QString& pdf)
{
    const QString boxes = tool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                                             QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")})
                              .out;
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    std::vector<Word> words;
    for (auto m = word.globalMatch(boxes); m.hasNext();) {
        const auto w = m.next();
        words.push_back({w.captured(5), QRectF(QPointF(w.captured(1).toDouble(), w.captured(2).toDouble()),
                                               QPointF(w.captured(3).toDouble(), w.captured(4).toDouble()))});
    }
    return words;
}

// The share of the inked pixels in the box (points at dpi) that two drawings of a page tell
// apart clearly, the second drawing moved by up to three pixels where it matches best (devices
// round the page's origin to their own pixels). A glyph changed in a word, even an accent, tells
// apart a few hundredths; the same glyphs a few thousandths.
double differing(const QImage& a, const QImage& b, const QRectF& box, int dpi)
{
    const QRect r = QRectF(box.topLeft() * dpi / 72, box.bottomRight() * dpi / 72).toAlignedRect().adjusted(-1, -1, 1, 1);
    double best = 1;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            int differ = 0, all = 0;
            for (int y = std::max(3, r.top()); y <= r.bottom() && y + 3 < a.height() && y + 3 < b.height(); ++y) {
                const uchar* pa = a.constScanLine(y);
                const uchar* pb = b.constScanLine(y + dy);
                for (int x = std::max(3, r.left()); x <= r.right() && x + 3 < a.width() && x + 3 < b.width(); ++x) {
                    const int p = pa[x], q = pb[x + dx];
                    all += p < 128 || q < 128;
                    differ += std::abs(p - q) > 128;
                }
            }
            if (all)
                best = std::min(best, double(differ) / all);
        }
    return best;
}

// The pdftotext words of a text in another script come with the marks of their direction.
QString withoutDirectionMarks(QString s)
{
    static const QRegularExpression marks(QStringLiteral("[\u202A-\u202E\u2066-\u2069]"));
    return s.remove(marks);
}

TEST_F(PdfOutput, TheSameTextStoredComposedOrDecomposedPrintsTheSameGlyphs)
{
    REQUIRE_POPPLER();
    const QString composed = QStringLiteral("Serviços de manutenção à vista");
    const QString decomposed = composed.normalized(QString::NormalizationForm_D);
    ASSERT_NE(decomposed, composed);
    const QString nfc = writePdf(oneCell(composed), QStringLiteral("nfc.pdf"));
    const QString nfd = writePdf(oneCell(decomposed), QStringLiteral("nfd.pdf"));
    const QImage a = pageImage(nfc, 150, 200), b = pageImage(nfd, 150, 200);
    ASSERT_FALSE(a.isNull());
    EXPECT_EQ(a, b);
    EXPECT_TRUE(linesOf(rawPages(nfd)).contains(composed));
}

// Each character of other scripts is drawn by a glyph of its own: not the replacement that a
// character no face has gets, and not nothing; the text reads back as typed.
TEST_F(PdfOutput, OtherScriptsAreDrawnWithTheirGlyphsAndReadAsTyped)
{
    REQUIRE_POPPLER();
    const QImage none = pageImage(writePdf(oneCell(QStringLiteral("\U000F0000")), QStringLiteral("sem.pdf")), 72, 200);
    const QImage blank = pageImage(writePdf(oneCell(QStringLiteral("-")), QStringLiteral("vazio.pdf")), 72, 200);
    ASSERT_NE(none, blank);
    int n = 0;
    for (const QString& c : {QStringLiteral("漢"), QStringLiteral("字"), QStringLiteral("語"), QStringLiteral("😀"),
                             QStringLiteral("🚀"), QStringLiteral("ש"), QStringLiteral("ל"), QStringLiteral("م"),
                             QStringLiteral("ح")}) {
        const QImage drawn = pageImage(writePdf(oneCell(c), QStringLiteral("c%1.pdf").arg(++n)), 72, 200);
        EXPECT_NE(drawn, none) << c.toStdString();
        EXPECT_NE(drawn, blank) << c.toStdString();
    }

    const QStringList samples = {QStringLiteral("漢字と日本語のテスト"), QStringLiteral("Almoço 😀 festa 🚀"),
                                 QStringLiteral("שלום עולם"), QStringLiteral("مرحبا بالعالم")};
    QStringList selects;
    for (const QString& t : samples)
        selects << QStringLiteral("SELECT '%1' AS CDEMPRESA").arg(t);
    const QString file = writePdf(oneQuery(selects.join(QStringLiteral(" UNION ALL "))), QStringLiteral("escritas.pdf"));
    // pdftotext's reading order (its default) puts right-to-left words back in the order typed.
    const ToolOutput text = tool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    EXPECT_EQ(text.err, "");
    const QStringList lines = withoutDirectionMarks(text.out).split(u'\n');
    for (const QString& t : samples)
        EXPECT_TRUE(lines.contains(t)) << t.toStdString() << "\n" << text.out.toStdString();

    // The faces they came from, embedded as subsets with their ToUnicode maps: TrueType and CFF.
    const QString fonts = tool(QStringLiteral("pdffonts"), {file}).out;
    for (const char* face : {"NotoSansCJK\\w*-Regular\\s+CID Type 0C\\s+Custom", "DejaVuSans\\s+CID TrueType\\s+Identity-H"})
        EXPECT_TRUE(QRegularExpression(QStringLiteral("[A-Z]{6}\\+%1\\s+yes\\s+yes\\s+yes").arg(QLatin1String(face)))
                        .match(fonts)
                        .hasMatch())
            << face << "\n" << fonts.toStdString();
    pageImage(file); // drawn without a complaint
}

// The report's face may be CFF (an OpenType file with PostScript outlines) as well as TrueType.
TEST_F(PdfOutput, ACffFaceServesAsTheReportsFace)
{
    REQUIRE_POPPLER();
    static const ReportFonts nimbus(FontFace::load(QStringLiteral("Nimbus Sans"), false),
                                    FontFace::load(QStringLiteral("Nimbus Sans"), true));
    ASSERT_TRUE(nimbus.regular().isCff());
    goldenFilter(kMain, filter);
    const ReportDefinition d = loadReportDefinition(demoReport(kMain));
    const QString file = writePdf(d, QStringLiteral("cff.pdf"), nimbus);

    const QStringList fonts = tool(QStringLiteral("pdffonts"), {file}).out.split(u'\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_EQ(fonts.size(), 2) << fonts.join(u'\n').toStdString();
    for (const QString& f : fonts)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+NimbusSans-(Regular|Bold)\\s+CID Type 0C\\s+Custom\\s+"
                                                      "yes\\s+yes\\s+yes\\s"))
                        .match(f)
                        .hasMatch())
            << f.toStdString();
    const QStringList pages = rawPages(file);
    expectPageNumbers(pages);
    // "fi" is one glyph in this face, and still reads as the two letters.
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Vencimento Nº Emp. Filial Classificação Descrição"))) << pages[0].toStdString();
    EXPECT_TRUE(pages[0].contains(d.title));

    // Its glyphs are drawn: the ligature, an accented letter.
    const QImage none = pageImage(writePdf(oneCell(QStringLiteral("\U000F0000")), QStringLiteral("cff-sem.pdf"), nimbus), 72, 200);
    const QImage blank = pageImage(writePdf(oneCell(QStringLiteral("-")), QStringLiteral("cff-vazio.pdf"), nimbus), 72, 200);
    for (const QString& t : {QStringLiteral("fi"), QStringLiteral("ç")}) {
        const QImage drawn = pageImage(writePdf(oneCell(t), QStringLiteral("cff-%1.pdf").arg(t.size()), nimbus), 72, 200);
        EXPECT_NE(drawn, none) << t.toStdString();
        EXPECT_NE(drawn, blank) << t.toStdString();
    }
}

TEST_F(PdfOutput, ACharacterNoFaceHasIsDrawnAsTheReplacementAndSaidOnce)
{
    REQUIRE_POPPLER();
    const ReportDefinition d = oneQuery(QStringLiteral("SELECT 'Cliente \U000F0000' AS CDEMPRESA UNION ALL "
                                                       "SELECT 'Outro \U000F0000 e \U0010FFFD' UNION ALL SELECT 'Sem falta'"));
    const QString file = exportPdf(d, QStringLiteral("sem-fonte.pdf"));
    QStringList warnings;
    for (const auto& m : fake.messages)
        if (m.kind == MessageKind::Warning)
            warnings << m.text;
    EXPECT_EQ(warnings, QStringList{QStringLiteral("2 caracteres sem fonte no relatório: U+F0000 (página 1, em \"Cliente "
                                                   "\U000F0000\"), U+10FFFD (página 1, em \"Outro \U000F0000 e \U0010FFFD\").")});
    // The text layer keeps what was written.
    EXPECT_TRUE(linesOf(rawPages(file)).contains(QStringLiteral("Outro \U000F0000 e \U0010FFFD")));
    // What is drawn is the replacement character.
    EXPECT_EQ(pageImage(writePdf(oneCell(QStringLiteral("\U000F0000")), QStringLiteral("a.pdf")), 72, 200),
              pageImage(writePdf(oneCell(QStringLiteral("\uFFFD")), QStringLiteral("b.pdf")), 72, 200));

    // A report without such characters says nothing.
    fake.messages.clear();
    exportPdf(oneCell(QStringLiteral("漢字 😀")), QStringLiteral("completo.pdf"));
    EXPECT_TRUE(fake.messages.empty());
}

// The sheet, the CSV and the HTML show the composed text too.
TEST_F(PdfOutput, EveryFileShowsComposedText)
{
    const QString composed = QStringLiteral("Conciliação à vista");
    ReportDefinition d = oneCell(composed.normalized(QString::NormalizationForm_D));
    d.title = QStringLiteral("Relatório de conciliação").normalized(QString::NormalizationForm_D);
    for (const ExportFormat format : {ExportFormat::Csv, ExportFormat::Html, ExportFormat::Xlsx}) {
        const QString file = outFile(QStringLiteral("nfc.") + exportExtension(format));
        exportDefinition(d, QStringLiteral("teste.json"), rpdd, env, format, file);
        QString shown;
        if (format == ExportFormat::Xlsx) {
            for (const auto& [ref, text] : sheetCells(readAll(file), "xl/worksheets/sheet1.xml"))
                shown += text + u'\n';
        } else {
            shown = QString::fromUtf8(readAll(file));
        }
        EXPECT_TRUE(shown.contains(composed)) << exportExtension(format).toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("Relatório de conciliação"))) << exportExtension(format).toStdString();
        EXPECT_FALSE(shown.contains(QChar(0x0327))) << exportExtension(format).toStdString(); // no combining cedilla
    }
}

// The printer (QPainter over the same faces) and the PDF the preview shows draw the same glyphs
// in the same places.
TEST_F(PdfOutput, APrinterDrawsTheSameGlyphsAsThePdf)
{
    REQUIRE_POPPLER();
    const QStringList samples = {QStringLiteral("AVATAR Tá Você"), QStringLiteral("漢字と日本語"), QStringLiteral("Almoço 😀"),
                                 QStringLiteral("שלום עולם"), QStringLiteral("مرحبا بالعالم"), QStringLiteral("sem \U000F0000")};
    QStringList selects;
    for (const QString& t : samples)
        selects << QStringLiteral("SELECT '%1' AS CDEMPRESA").arg(t);
    const ReportDefinition d = oneQuery(selects.join(QStringLiteral(" UNION ALL ")));
    const QString written = writePdf(d, QStringLiteral("escrito.pdf"));

    const QString printed = outFile(QStringLiteral("impresso.pdf"));
    MissingCharacters missing;
    printToFile(d, printed, &missing);
    EXPECT_EQ(missing.count(), 1);

    const int dpi = 300;
    const QImage a = pageImage(written, dpi, 200), b = pageImage(printed, dpi, 200);
    // Qt rounds the paper to its device's pixels: the same page within a pixel.
    ASSERT_LE(std::abs(a.width() - b.width()) + std::abs(a.height() - b.height()), 2);
    int compared = 0;
    for (const Word& w : wordsOf(written)) {
        // A right-to-left word comes in the order of its glyphs.
        const QString word = withoutDirectionMarks(w.text);
        QString reversed = word;
        std::reverse(reversed.begin(), reversed.end());
        bool sample = false;
        for (const QString& t : samples)
            sample = sample || t.split(u' ').contains(word) || t.split(u' ').contains(reversed);
        if (!sample)
            continue;
        ++compared;
        EXPECT_LT(differing(a, b, w.box, dpi), 0.015) << word.toStdString();
    }
    EXPECT_EQ(compared, 12);
}

// ---------------------------------------------------------------- failures

// A device that takes the first bytes and then refuses, as a full disk does.
class FullDevice : public QIODevice {
public:
    explicit FullDevice(qint64 room) : room_(room) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 n) override
    {
        if (n > room_) {
            setErrorString(QStringLiteral("Não há espaço no dispositivo"));
            return -1;
        }
        room_ -= n;
        return n;
    }

private:
    qint64 room_;
};

TEST_F(PdfOutput, AFailedWriteStopsTheReportWithTheDevicesReason)
{
    goldenFilter(kMain, filter);
    const ReportDefinition d = loadReportDefinition(demoReport(kMain));
    for (const qint64 room : {qint64(0), qint64(20000)}) {
        ReportRun run(d, rpdd, QStringLiteral("teste"));
        run.start();
        ReportLines lines(run);
        FullDevice device(room);
        const QString message = failureOf([&] {
            PdfWriter pdf(device, ReportFonts::standard(), PdfDocument{}, PdfWriter::Options{});
            layOutReport(lines, pageContextOf(lines, {}), ReportFonts::standard(), pdf.area(), pdf);
            pdf.finish();
        });
        EXPECT_TRUE(message.contains(QStringLiteral("Não há espaço no dispositivo"))) << room << ": " << message.toStdString();
    }
}

// The definitions are checked against the line the page really holds: the body font's average
// character over an A4 line less its margins, upright and lying.
TEST(PageLines, HoldTheCharactersTheDefinitionsAreCheckedFor)
{
    const double character = ReportFonts::standard().averageCharWidth(PageFont::Body);
    const PdfDocument a4;
    EXPECT_EQ(lineCharacters(false), int((a4.pageWidth - a4.marginLeft - a4.marginRight) / character));
    EXPECT_EQ(lineCharacters(true), int((a4.pageHeight - a4.marginTop - a4.marginBottom) / character));
}

} // namespace
