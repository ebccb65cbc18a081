// The printed report's text: what measuring and shaping a cell costs, per text, for the texts a
// report's rows hold (dates, amounts, Portuguese descriptions), against the floor of summing
// the report face's advances character by character (how the report measured before it shaped
// text). Also: the same texts through HarfBuzz every time, and texts in other scripts, shaped
// once and kept.
#include "host/report/layout/text_shaper.h"
#include "host/report/layout/report_fonts.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QStringList>

namespace {

using host::PageFont;
using host::ReportFonts;

// What a row of the main report shows: distinct amounts and balances, a few hundred
// descriptions, dates.
QStringList rowTexts()
{
    static const QStringList descriptions = {
        QStringLiteral("Vendas a prazo - doc. 100320"), QStringLiteral("Manutenção predial - doc. 103425"),
        QStringLiteral("Férias e 13º salário - doc. 102075"), QStringLiteral("Aluguéis recebidos - doc. 102763"),
        QStringLiteral("Rendimento de aplicações"), QStringLiteral("Empréstimos recebidos"), QStringLiteral("Previsto"),
        QStringLiteral("Em aberto"), QStringLiteral("Baixada"), QStringLiteral("Amortização de empréstimos")};
    QStringList texts;
    for (int i = 0; i < 1000; ++i) {
        texts << QStringLiteral("%1/01/2026").arg(1 + i % 28, 2, 10, QLatin1Char('0'))
              << QString::number(100 + i * 37 % 6000) << QStringLiteral("0%1").arg(1 + i % 4)
              << descriptions[i % descriptions.size()]
              << QStringLiteral("%1.%2,%3").arg(i % 90 + 1).arg(i * 7 % 1000, 3, 10, QLatin1Char('0')).arg(i % 100, 2, 10, QLatin1Char('0'))
              << QStringLiteral("-%1.%2,%3").arg(i % 70 + 1).arg(i * 13 % 1000, 3, 10, QLatin1Char('0')).arg(i % 97, 2, 10, QLatin1Char('0'));
    }
    return texts;
}

void BM_WidthByAdvances(benchmark::State& state)
{
    const host::FontFace& face = ReportFonts::standard().regular();
    const QStringList texts = rowTexts();
    for (auto _ : state)
        for (const QString& t : texts) {
            qint64 units = 0;
            for (const QChar c : t)
                units += face.advanceOf(face.glyphOf(c.unicode()));
            benchmark::DoNotOptimize(units);
        }
    state.SetItemsProcessed(state.iterations() * texts.size());
}

// What the layout does for a cell: its width (the PDF writer then writes it from the same tables).
void BM_Measure(benchmark::State& state)
{
    const ReportFonts& fonts = ReportFonts::standard();
    const QStringList texts = rowTexts();
    for (auto _ : state)
        for (const QString& t : texts)
            benchmark::DoNotOptimize(fonts.width(PageFont::Body, t));
    state.SetItemsProcessed(state.iterations() * texts.size());
}

// What the layout and the printer's back end do for a cell: its width, then its glyphs.
void BM_MeasureAndShape(benchmark::State& state)
{
    const ReportFonts& fonts = ReportFonts::standard();
    const QStringList texts = rowTexts();
    for (auto _ : state)
        for (const QString& t : texts) {
            benchmark::DoNotOptimize(fonts.width(PageFont::Body, t));
            benchmark::DoNotOptimize(fonts.shaped(PageFont::Body, t).glyphs.data());
        }
    state.SetItemsProcessed(state.iterations() * texts.size());
}

void BM_HarfBuzzEveryTime(benchmark::State& state)
{
    const host::TextShaper shaper(host::FontFace::load(QStringLiteral("Liberation Sans"), false));
    const QStringList texts = rowTexts();
    for (auto _ : state)
        for (const QString& t : texts)
            benchmark::DoNotOptimize(shaper.shapeFully(t).width);
    state.SetItemsProcessed(state.iterations() * texts.size());
}

// A text outside the report's face (another script): shaped once, then read from the cache.
void BM_MeasureAndShapeKept(benchmark::State& state)
{
    const ReportFonts& fonts = ReportFonts::standard();
    QStringList texts;
    for (int i = 0; i < 100; ++i)
        texts << QStringLiteral("Cliente 漢字 %1").arg(i) << QStringLiteral("שלום %1").arg(i);
    for (auto _ : state)
        for (const QString& t : texts) {
            benchmark::DoNotOptimize(fonts.width(PageFont::Body, t));
            benchmark::DoNotOptimize(fonts.shaped(PageFont::Body, t).glyphs.data());
        }
    state.SetItemsProcessed(state.iterations() * texts.size());
}

BENCHMARK(BM_WidthByAdvances);
BENCHMARK(BM_Measure);
BENCHMARK(BM_MeasureAndShape);
BENCHMARK(BM_HarfBuzzEveryTime);
BENCHMARK(BM_MeasureAndShapeKept);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
