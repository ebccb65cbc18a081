// The printed report as PDF, read back by poppler's tools (pdfinfo, pdffonts, pdftotext,
// pdftoppm) as any reader would: pages, embedded fonts, text, and the same layout through
// QPainter for printers.

#include "report_fixture.h"

#include "host/report/layout/pdf/pdf_writer.h"
#include "host/report/layout/pdf/truetype_subset.h"
#include "host/report/layout/report_chart.h"
#include "host/report/layout/report_lines.h"
#include "host/report/layout/report_pages.h"
#include "host/report/run/report_run.h"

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

TEST(FontSubset, KeepsTheOutlinesOfTheGlyphsAskedForAndOfTheirParts)
{
    for (const FontFace* face : {&ReportFonts::standard().regular(), &ReportFonts::standard().bold()}) {
        // Accented letters are built from their letter and their accent.
        const QString asked = QStringLiteral("Aãçé ÉÕº—…");
        std::vector<quint16> glyphs;
        forEachCodePoint(asked, [&](char32_t c) { glyphs.push_back(face->glyphOf(c)); });
        const QRawFont subset(subsetTrueType(*face, glyphs), 64);
        ASSERT_TRUE(subset.isValid()) << face->postScriptName().toStdString();
        const QRawFont original = face->rawFont(64);
        for (const quint16 g : glyphs) {
            const QPainterPath kept = subset.pathForGlyph(g), whole = original.pathForGlyph(g);
            EXPECT_EQ(kept.elementCount(), whole.elementCount()) << g;
            EXPECT_EQ(kept.boundingRect(), whole.boundingRect()) << g;
            EXPECT_EQ(subset.advancesForGlyphIndexes(QList<quint32>{g}), original.advancesForGlyphIndexes(QList<quint32>{g}));
        }
        EXPECT_TRUE(subset.pathForGlyph(face->glyphOf(U'Z')).isEmpty());
        EXPECT_FALSE(original.pathForGlyph(face->glyphOf(U'Z')).isEmpty());
    }
}

// ---------------------------------------------------------------- QPainter for printers

TEST_F(PdfOutput, APrinterGetsTheSamePagesThroughQPainter)
{
    REQUIRE_POPPLER();
    goldenFilter(kMain, filter);
    const ReportDefinition d = loadReportDefinition(demoReport(kMain));
    const QStringList written = rawPages(exportPdf(d, QStringLiteral("escrito.pdf")));

    // A printer of the same paper and margins, printing to a file.
    const QString printed = outFile(QStringLiteral("impresso.pdf"));
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                                          QPageLayout::Millimeter));
        ReportRun run(d, rpdd, QStringLiteral("teste"));
        run.start();
        ReportLines lines(run);
        QPainter painter(&printer);
        EXPECT_EQ(paintReport(painter, printer, lines, pageContextOf(lines, env.operatorName)),
                  written.size());
    }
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
