// The three demo reports on an embedded Firebird copy of the demo database give the CSV files
// that SQLite gives (the stored references), for the same filters; the designer's check before a
// save executes their InterBase texts.
#include "firebird_support.h"

#include "tests/report/report_fixture.h"

#include "host/data/firebird.h"
#include "host/report/layout/report_chart.h"
#include "host/report/run/report_checks.h"
#include "host/report/layout/report_fonts.h"
#include "host/report/layout/report_lines.h"
#include "host/report/run/report_run.h"

using namespace firebird_tests;
using namespace report_tests;
using host::fromQDate;

namespace {

class FirebirdReports : public FirebirdSuite<FirebirdReports, ReportFixture>,
                        public ::testing::WithParamInterface<const char*> {
protected:
    friend FirebirdSuite;
    static void build() { createEmbeddedDemo(path(), host::demo::DemoOptions{}); }
    void prepareTest() override { host::dtmDBGeral().open(embedded(path())); }
    static QString path() { return suiteFile(QStringLiteral("demo.fdb")); }
};

TEST_P(FirebirdReports, GiveTheCsvThatSqliteGives)
{
    goldenFilter(GetParam(), filter);
    const QString file = outFile(QStringLiteral("r.csv"));
    host::exportReport(entry(GetParam()), rpdd, env, host::ExportFormat::Csv, file);
    const QByteArray expected = goldenCsv(GetParam());
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(readAll(file).toStdString(), expected.toStdString());
}

// The charts too: the main report's made of its rows, the consolidated one's read by its own query.
TEST_P(FirebirdReports, GiveTheChartThatSqliteGives)
{
    const host::ReportDefinition d = host::loadReportDefinition(demoReport(GetParam()));
    if (!d.layout.chart)
        GTEST_SKIP() << "sem gráfico";
    goldenFilter(GetParam(), filter);
    host::ReportRun run(d, rpdd, QStringLiteral("teste"));
    run.start();
    host::ReportLines lines(run);
    const QString svg = host::chartSvg(lines.collectChart(), host::ReportFonts::standard(), 700, 220);
    EXPECT_EQ(svg.toStdString(), readAll(goldenChartFile(GetParam())).toStdString());
}

// Selection texts of 10,000 keys reach the reports whole: padded with keys of letters only, which
// no code of the demo data matches, every list gives the rows of the stored reference.
TEST_P(FirebirdReports, TenThousandKeySelectionsGiveTheSameRows)
{
    goldenFilter(GetParam(), filter);
    QString padding;
    for (int i = 0; i < 10000; ++i)
        padding += QStringLiteral("Q%1%2%3_").arg(QChar(u'A' + i % 26)).arg(QChar(u'A' + i / 26 % 26)).arg(QChar(u'A' + i / 676 % 26));
    filter.empresa = filter.filial = filter.classFinanc = filter.tpBaixa = params::Scope::List;
    const auto padded = [&](const QString& keys, const QString& all) { return (keys.isEmpty() ? all : keys) + padding; };
    filter.textEmpresas = padded(filter.textEmpresas, QStringLiteral("_01_02_03_04_"));
    filter.textFiliais = padded(filter.textFiliais, QString());
    filter.textClassFinanc = padded(filter.textClassFinanc, QString());
    filter.textTpBaixa = padded(filter.textTpBaixa, QString());
    if (GetParam() != kMirvantel)
        filter.filial = params::Scope::All;
    filter.classFinanc = params::Scope::All;
    if (GetParam() != kZelquora)
        filter.tpBaixa = params::Scope::All;
    const QString file = outFile(QStringLiteral("r.csv"));
    host::exportReport(entry(GetParam()), rpdd, env, host::ExportFormat::Csv, file);
    const auto rows = [](const QByteArray& csv) {
        const QList<QByteArray> lines = csv.split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) // after the heading, the filter and its code
            if (lines[i].startsWith("Código do filtro: "))
                return lines.mid(i + 1);
        return lines;
    };
    EXPECT_EQ(rows(readAll(file)), rows(goldenCsv(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(DemoReports, FirebirdReports, ::testing::Values(kMain, kZelquora, kMirvantel),
                         [](const auto& info) { return std::to_string(info.index + 1); });

} // namespace

// The designer's check before a save executes the InterBase texts, with every parameter null.
TEST_F(FirebirdReports, TheDesignersSaveCheckExecutesTheInterBaseTexts)
{
    for (const char* demo : {kMain, kZelquora, kMirvantel})
        EXPECT_EQ(failureOf([&] { host::checkDefinitionRuns(host::loadReportDefinition(demoReport(demo)), rpdd, demo); }), "")
            << demo;

    host::ReportDefinition d = host::loadReportDefinition(demoReport(kMain));
    for (QString& line : d.queries[1].sqlIb)
        line.replace(QStringLiteral("ORDER BY"), QStringLiteral("ORDER DY"));
    const QString shown = failureOf([&] { host::checkDefinitionRuns(d, rpdd, QStringLiteral("x.json")); });
    EXPECT_TRUE(shown.contains(QStringLiteral("\"movimento\""))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Token unknown"))) << shown.toStdString();

    // The default text is not what runs here: a fault there is not Firebird's to find.
    d = host::loadReportDefinition(demoReport(kMain));
    for (QString& line : d.queries[1].sql)
        line.replace(QStringLiteral("ORDER BY"), QStringLiteral("ORDER DY"));
    EXPECT_EQ(failureOf([&] { host::checkDefinitionRuns(d, rpdd, QStringLiteral("x.json")); }), "");
}
