// Saving a definition over the text of its file, against writing it fresh (the baseline): the
// demo report with one caption changed, and a large hand-written file (defaults left out, short
// objects on one line) with a few captions changed, which makes the save read the text back
// for the places where the file and the definition differ only in how they are written.
#include "host/report/definition/report_definition.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

namespace {

QByteArray demoText()
{
    QFile f(QDir(QStringLiteral(HOST_REPORTS_DIR)).filePath(QStringLiteral("FXM475_01_entradas_saidas.json")));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// A definition of many columns written by hand: four blanks, each column on one line, width,
// align and format left to their defaults.
QByteArray handWritten(int columns)
{
    QByteArray text = "{\n    \"version\": 1,\n    \"code\": \"FXM475\",\n    \"title\": \"Largo\",\n"
                      "    \"queries\": [{ \"name\": \"q\", \"sql\": \"SELECT * FROM FLUXOCAIXA\" }],\n"
                      "    \"layout\": {\n        \"columns\": [\n";
    for (int i = 0; i < columns; ++i)
        text += "            { \"field\": \"F" + QByteArray::number(i) + "\", \"caption\": \"Coluna " +
                QByteArray::number(i) + "\" }" + (i + 1 < columns ? ",\n" : "\n");
    return text + "        ]\n    }\n}\n";
}

struct Case {
    QByteArray original;
    host::ReportDefinition edited;
};

Case demoCase()
{
    Case c{demoText(), {}};
    c.edited = host::parseReportDefinition(c.original, QStringLiteral("demo.json"));
    c.edited.layout.columns[1].caption = QStringLiteral("Número");
    return c;
}

Case largeCase()
{
    Case c{handWritten(400), {}};
    c.edited = host::parseReportDefinition(c.original, QStringLiteral("largo.json"));
    for (int i : {3, 150, 399})
        c.edited.layout.columns[i].caption = QStringLiteral("Título novo");
    return c;
}

void BM_Fresh(benchmark::State& state, Case (*make)())
{
    const Case c = make();
    for (auto _ : state)
        benchmark::DoNotOptimize(host::serializeReportDefinition(c.edited));
}

void BM_KeptInPlace(benchmark::State& state, Case (*make)())
{
    const Case c = make();
    for (auto _ : state)
        benchmark::DoNotOptimize(host::serializeReportDefinition(c.edited, c.original));
}

BENCHMARK_CAPTURE(BM_Fresh, demo, demoCase)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_KeptInPlace, demo, demoCase)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Fresh, large, largeCase)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeptInPlace, large, largeCase)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
