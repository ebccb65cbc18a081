// The chart band: what a definition may say of it, that it shows the query's own values, and
// that it stays legible for an empty period, negative balances, one day and ten years.

#include "report_fixture.h"

#include "host/data/engine.h"
#include "host/report/layout/report_chart.h"
#include "host/report/layout/report_fonts.h"
#include "host/report/layout/report_lines.h"
#include "host/report/layout/report_pages.h"
#include "host/report/run/report_run.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPdfDocument>
#include <QRegularExpression>

using namespace host;
using namespace report_tests;

namespace {

// ---------------------------------------------------------------- the definition

QJsonObject mainDefinition()
{
    return QJsonDocument::fromJson(readAll(demoReport(kMain))).object();
}

// QJsonObject is a value type, so layout and chart here are copies. The edited chart has to go
// back into layout, and layout into root, in that order, or the change is lost. A change made to
// root survives unless it touches "layout", which is overwritten by the copy taken before the
// change ran.
QByteArray withChart(const std::function<void(QJsonObject& root, QJsonObject& chart)>& change)
{
    QJsonObject root = mainDefinition();
    QJsonObject layout = root.value(u"layout").toObject();
    QJsonObject chart = layout.value(u"chart").toObject();
    change(root, chart);
    layout.insert(u"chart", chart);
    root.insert(u"layout", layout);
    return QJsonDocument(root).toJson();
}

// An index past the end gives an empty object and no error, since QJsonArray::at returns an
// undefined value there.
QJsonObject value(const QJsonObject& chart, int i) { return chart.value(u"values").toArray().at(i).toObject(); }

// The index must exist already: values[i] assigns in place and does not grow the array. The array
// is a copy too, so it is inserted back under its key.
void setValue(QJsonObject& chart, int i, const QJsonObject& v)
{
    QJsonArray values = chart.value(u"values").toArray();
    values[i] = v;
    chart.insert(u"values", values);
}

// One fault: the change spoils a definition that was valid before it, and the name becomes part of
// the test's name, so it may hold only letters, digits and underscores and must be unique.
struct BadChart {
    const char* name;
    std::function<void(QJsonObject&, QJsonObject&)> change;
    const char* fault; // part of the message
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failing case would be shown as a dump of the struct's bytes.
void PrintTo(const BadChart& c, std::ostream* os) { *os << c.name; }

class ChartDefinitions : public ::testing::TestWithParam<BadChart> {};

TEST_P(ChartDefinitions, ABadSettingIsRefusedWithItsFaultNamed)
{
    // The message must name both the source passed to the parser and the fault itself, so a
    // refusal for some other reason does not pass. The faults are UTF-8 literals with accents,
    // hence fromUtf8.
    const QString message = failureOf([&] { parseReportDefinition(withChart(GetParam().change), QStringLiteral("r.json")); });
    EXPECT_TRUE(message.contains(QStringLiteral("\"r.json\" inválida")) && message.contains(QString::fromUtf8(GetParam().fault)))
        << message.toStdString();
}

// Each row starts from the main demo chart and breaks one thing, so the rows depend on that chart:
// value 2 is its running balance and its only line. Indexes here count from 0 but the messages
// count from 1, so index 0 is reported as "valor 1".
const BadChart badCharts[] = {
    {"unknown_kind", [](QJsonObject&, QJsonObject& c) { c.insert(u"kind", QStringLiteral("pizza")); }, "tipo \"pizza\" desconhecido"},
    {"missing_query", [](QJsonObject&, QJsonObject& c) { c.insert(u"query", QStringLiteral("nenhuma")); },
     "consulta \"nenhuma\" não existe"},
    {"values_query", [](QJsonObject&, QJsonObject& c) { c.insert(u"query", QStringLiteral("saldo")); }, "é de papel \"values\""},
    {"empty_category", [](QJsonObject&, QJsonObject& c) { c.insert(u"category", QJsonObject{{"field", ""}}); },
     "campo \"field\" vazio"},
    {"category_format", [](QJsonObject&, QJsonObject& c) { c.insert(u"category", QJsonObject{{"field", "SEMANA"}, {"format", "money"}}); },
     "não serve às categorias"},
    {"no_values", [](QJsonObject&, QJsonObject& c) { c.insert(u"values", QJsonArray()); }, "nenhum valor"},
    {"bars_with_a_line", [](QJsonObject&, QJsonObject& c) { c.insert(u"kind", QStringLiteral("bars")); }, "tipo bars não tem valores de forma line"},
    {"bars_and_line_without_line",
     [](QJsonObject&, QJsonObject& c) {
         // The chart's kind stays as it was. With its one line turned into bars, a kind that needs
         // both shapes is left with bars alone.
         QJsonObject v = value(c, 2);
         v.insert(u"as", QStringLiteral("bars"));
         setValue(c, 2, v);
     },
     "ao menos um valor de cada forma"},
    {"unknown_axis",
     [](QJsonObject&, QJsonObject& c) {
         QJsonObject v = value(c, 0);
         v.insert(u"axis", QStringLiteral("top"));
         setValue(c, 0, v);
     },
     "valor 1: eixo \"top\" desconhecido"},
    {"value_without_label",
     [](QJsonObject&, QJsonObject& c) {
         QJsonObject v = value(c, 1);
         // An absent key and an empty one are different faults: this one is reported as "ausente",
         // the empty category field above as "vazio".
         v.remove(u"label");
         setValue(c, 1, v);
     },
     "valor 2: campo \"label\" ausente"},
    {"balance_start_of_rows",
     [](QJsonObject&, QJsonObject& c) {
         // The start names a field of "movimento", the query that gives the rows, and such a field
         // has no single value for the whole report. The unchanged chart takes its start from
         // "saldo", a query of role "values".
         QJsonObject v = value(c, 2);
         v.insert(u"balance", QJsonObject{{"of", "VLLIQUIDO"}, {"start", "movimento.VLLIQUIDO"}});
         setValue(c, 2, v);
     },
     "início do saldo \"movimento.VLLIQUIDO\""},
    {"unknown_place", [](QJsonObject&, QJsonObject& c) { c.insert(u"place", QStringLiteral("rodape")); }, "lugar \"rodape\" desconhecido"},
    {"unknown_key", [](QJsonObject&, QJsonObject& c) { c.insert(u"cor", QStringLiteral("azul")); }, "gráfico: campo \"cor\" desconhecido"},
    {"chart_query_unread",
     [](QJsonObject& root, QJsonObject&) {
         // This case edits the root and leaves the chart alone. A copy of the first query, renamed
         // and given the role "chart", is appended, while the chart still reads its former query.
         // That is refused, because the query of that role must be the one the chart reads.
         QJsonArray queries = root.value(u"queries").toArray();
         QJsonObject q = queries.at(0).toObject();
         q.insert(u"name", QStringLiteral("outra"));
         q.insert(u"role", QStringLiteral("chart"));
         queries.append(q);
         root.insert(u"queries", queries);
     },
     "a de papel \"chart\" deve ser a sua"},
};

INSTANTIATE_TEST_SUITE_P(Chart, ChartDefinitions, ::testing::ValuesIn(badCharts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChartDefinition, IsWrittenAndReadBackUnchanged)
{
    const ReportDefinition d = loadReportDefinition(demoReport(kMain));
    // The chart is optional, so its presence is asserted before it is dereferenced below.
    ASSERT_TRUE(d.layout.chart);
    const ReportDefinition again = parseReportDefinition(serializeReportDefinition(d), QStringLiteral("r.json"));
    ASSERT_TRUE(again.layout.chart);
    const ReportChart& a = *d.layout.chart;
    const ReportChart& b = *again.layout.chart;
    EXPECT_EQ(b.kind, a.kind);
    EXPECT_EQ(b.query, a.query);
    EXPECT_EQ(b.category, a.category);
    EXPECT_EQ(b.categoryFormat, ColumnFormat::Date);
    ASSERT_EQ(b.values.size(), 3);
    EXPECT_EQ(b.values[2].balanceStart, QStringLiteral("saldo.VLSALDOINI"));
    EXPECT_EQ(b.values[2].axis, ChartValue::Axis::Right);
    EXPECT_EQ(b.values[2].shape, ChartValue::Shape::Line);
    // Comparing the two written texts also covers the settings that have no assertion of their own
    // above.
    EXPECT_EQ(serializeReportDefinition(again), serializeReportDefinition(d));
}

// ---------------------------------------------------------------- the values

// The values of a chart as the SVG titles them: "label, category: value".
QMap<QString, QString> svgValues(const QString& svg)
{
    // A title "A, B: C" becomes the key "A, B" with the value "C". Two titles with the same label
    // and category would share a key, and the later one would replace the earlier.
    QMap<QString, QString> out;
    static const QRegularExpression title(QStringLiteral("<title>([^<]*)</title>"));
    for (auto it = title.globalMatch(svg); it.hasNext();) {
        const QString t = it.next().captured(1);
        // Splitting at the last ": " keeps a label whole when it contains that pair of characters
        // itself.
        const qsizetype colon = t.lastIndexOf(QStringLiteral(": "));
        out.insert(t.left(colon), t.mid(colon + 2));
    }
    return out;
}

// Adds a way to compute expected values in the engine. Query text and parameters come from the run
// under test, but grouping and summing are done in SQL, independently of the code that fills the
// chart.
class ChartValues : public ReportFixture {
protected:
    // Rows of an SQL text run with the bound parameters of the run's query of that name.
    std::vector<QVariantList> select(const ReportRun& run, const QString& queryName, const QString& sql)
    {
        // The bound text replaces %1 in the given SQL, normally as a subquery, and the same
        // parameters go with it, so both sides see the rows of one filter. An unknown name records
        // a failure and gives no rows, which the callers' size assertions then stop on.
        for (const ReportRun::BoundQuery& b : run.boundQueries())
            if (b.name == queryName) {
                // The session is declared before the cursor, so the cursor is destroyed first and
                // never outlives the session it reads from.
                std::unique_ptr<ReadSession> session = dtmDBGeral().beginRead();
                std::unique_ptr<ReadCursor> c = session->execute(sql.arg(b.text), b.params, QStringLiteral("teste"));
                std::vector<QVariantList> rows;
                while (c->next()) {
                    QVariantList row;
                    for (int i = 0; i < c->columnNames().size(); ++i)
                        row << c->value(i);
                    rows.push_back(row);
                }
                return rows;
            }
        ADD_FAILURE() << "no query " << queryName.toStdString();
        return {};
    }
    static QString money(const QVariant& v)
    {
        // Amounts are compared as whole hundredths, so 12.5 becomes 1250 and no floating-point
        // rounding enters. EXPECT is used because the ASSERT macros need a function that returns
        // void.
        qint64 cents = 0;
        EXPECT_TRUE(toScaled(v, 2, cents)) << v.toString().toStdString();
        return formatMoney(cents);
    }
};

TEST_F(ChartValues, TheWeeksOfTheMainReportAreItsRowsSummedAndTheBalanceRuns)
{
    goldenFilter(kMain, filter);
    const ReportDefinition d = loadReportDefinition(demoReport(kMain));
    ReportRun run(d, rpdd, QStringLiteral("teste"));
    run.start();
    ReportLines lines(run);
    const ChartData& chart = lines.collectChart();

    // The same rows, summed by the engine; the balance from the values query's start.
    const auto weeks = select(run, QStringLiteral("movimento"),
                              QStringLiteral("SELECT SEMANA, SUM(VLENTRADA), SUM(VLSAIDA), SUM(SUM(VLLIQUIDO)) OVER (ORDER BY "
                                             "SEMANA) FROM (%1) GROUP BY SEMANA ORDER BY SEMANA"));
    // The fourth column of the SQL is a window sum over the weekly sums, running from zero. The
    // start is therefore added to every week below: a start of 100.00 and a running net of 50.00
    // give 10000 + 5000 = 15000 hundredths.
    const QVariant start = run.value(QStringLiteral("saldo.VLSALDOINI"));
    // One week alone could not tell a running balance from a plain weekly sum.
    ASSERT_GE(weeks.size(), 2u);
    ASSERT_EQ(chart.categories.size(), weeks.size());
    ASSERT_EQ(chart.series.size(), 3u);
    const QString svg = chartSvg(chart, ReportFonts::standard(), 700, 220);
    // The values are checked twice, in the collected data and in the drawn SVG, so an error in the
    // drawing's titles is told apart from one in the sums.
    const QMap<QString, QString> shown = svgValues(svg);
    qint64 base = 0;
    ASSERT_TRUE(toScaled(start, 2, base));
    for (std::size_t i = 0; i < weeks.size(); ++i) {
        const QString day = toReportDate(weeks[i][0]).toString(QStringLiteral("dd/MM/yyyy"));
        EXPECT_EQ(chart.categoryText(i), day);
        qint64 running = 0;
        ASSERT_TRUE(toScaled(weeks[i][3], 2, running));
        // The order follows the chart's series: entries, exits, then the balance. The first two
        // are sums of the week alone, the third carries all the weeks up to it.
        const QString expected[3] = {money(weeks[i][1]), money(weeks[i][2]), formatMoney(base + running)};
        for (std::size_t s = 0; s < 3; ++s) {
            EXPECT_EQ(formatScaled(chart.series[s].values[i], 2, true), expected[s]) << s << " " << day.toStdString();
            // The key is built the way the SVG titles are. A title that is missing gives an empty
            // string, which differs from the expected amount and is reported with its series and
            // day.
            EXPECT_EQ(shown.value(chart.series[s].label + QStringLiteral(", ") + day), expected[s]) << s << " " << day.toStdString();
        }
    }
    EXPECT_TRUE(svg.contains(QStringLiteral("Entradas e saídas por semana")));
}

// The charts of the demo reports, kept as the SVG they give: the Firebird texts are held to them.
class GoldenChart : public ChartValues, public ::testing::WithParamInterface<const char*> {};

TEST_P(GoldenChart, EqualsTheStoredReference)
{
    goldenFilter(GetParam(), filter);
    const ReportDefinition d = loadReportDefinition(demoReport(GetParam()));
    ReportRun run(d, rpdd, QStringLiteral("teste"));
    run.start();
    ReportLines lines(run);
    const QByteArray svg = chartSvg(lines.collectChart(), ReportFonts::standard(), 700, 220).toUtf8();
    // With UPDATE_GOLDEN set the new drawing is stored first and then compared with itself. Such a
    // run renews the reference and proves nothing about the drawing, so the changed file has to be
    // looked at.
    if (qEnvironmentVariableIsSet("UPDATE_GOLDEN"))
        writeFile(goldenChartFile(GetParam()), svg);
    EXPECT_EQ(svg.toStdString(), readAll(goldenChartFile(GetParam())).toStdString());
}

// The cases are numbered from 1, because the parameters are file names and a test name may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(DemoReports, GoldenChart, ::testing::Values(kMain, kMirvantel),
                         [](const auto& info) { return std::to_string(info.index + 1); });

TEST_F(ChartValues, AChartQueryOfItsOwnGivesOneCategoryARow)
{
    goldenFilter(kMirvantel, filter);
    const ReportDefinition d = loadReportDefinition(demoReport(kMirvantel));
    ReportRun run(d, rpdd, QStringLiteral("teste"));
    run.start();
    ReportLines lines(run);
    ASSERT_NE(lines.chart(), nullptr); // known before any pass over the rows
    const ChartData& chart = *lines.chart();
    // Rows and categories are matched by position, so the wrapped query must return its rows in
    // the order the run read them.
    const auto rows = select(run, QStringLiteral("grafico"), QStringLiteral("SELECT * FROM (%1)"));
    ASSERT_FALSE(rows.empty());
    ASSERT_EQ(chart.categories.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Column 0 of a row is not a value, so series 0 is compared with column 1 and series 1
        // with column 2.
        EXPECT_EQ(formatScaled(chart.series[0].values[i], 2, true), money(rows[i][1])) << i;
        EXPECT_EQ(formatScaled(chart.series[1].values[i], 2, true), money(rows[i][2])) << i;
    }
}

TEST_F(ChartValues, ACategoryThatComesBackAddsToItsFirstPlace)
{
    ReportDefinition d = oneQuery(QStringLiteral("SELECT 'A' AS CDEMPRESA, 10 AS V UNION ALL SELECT 'B', 5 UNION ALL "
                                                 "SELECT 'A', 2.5"));
    // Kind, shape and axis keep their defaults; only the fields that tie the chart to the query
    // are set.
    ReportChart c;
    c.query = QStringLiteral("dados");
    c.category = QStringLiteral("CDEMPRESA");
    ChartValue v;
    v.field = QStringLiteral("V");
    v.label = QStringLiteral("Valor");
    c.values << v;
    d.layout.chart = c;
    validateReportDefinition(d, QStringLiteral("teste"));
    ReportRun run(d, rpdd, QStringLiteral("teste"));
    run.start();
    ReportLines lines(run);
    EXPECT_EQ(lines.chart(), nullptr); // made of the rows: known after a pass
    // The visitor does nothing. The pass itself fills the chart, since this chart has no query of
    // its own and reads the rows of the report.
    lines.walk([](const ReportLine&) {});
    ASSERT_NE(lines.chart(), nullptr);
    ASSERT_EQ(lines.chart()->categories.size(), 2u);
    // The rows come as A 10, B 5, A 2.5. The second A adds to the first place, 1000 + 250 = 1250,
    // B keeps 500, and no third category appears.
    EXPECT_EQ(lines.chart()->series[0].values, (std::vector<qint64>{1250, 500}));
}

TEST_F(ChartValues, AFieldTheQueryLacksIsNamed)
{
    ReportDefinition d = oneQuery(QStringLiteral("SELECT '01' AS CDEMPRESA"));
    ReportChart c;
    c.query = QStringLiteral("dados");
    c.category = QStringLiteral("SEMANA");
    ChartValue v;
    v.field = QStringLiteral("CDEMPRESA");
    v.label = QStringLiteral("x");
    c.values << v;
    d.layout.chart = c;
    ReportRun run(d, rpdd, QStringLiteral("teste"));
    run.start();
    // The fault appears when ReportLines is built on the started run, before any row is walked.
    // The value's field does exist in the query, so the message can only be about the category.
    EXPECT_EQ(failureOf([&] { ReportLines lines(run); }),
              QStringLiteral("O gráfico do relatório \"Teste\" (teste) usa o campo \"SEMANA\", que a consulta \"dados\" não retorna."));
}

// The preview shows the PDF through Qt's own PDF engine: the chart drawn after the last line
// must be on its first page there too, its light bars a large patch of one grey.
TEST_F(ChartValues, ThePreviewsEngineShowsTheChartOnTheFirstPage)
{
    goldenFilter(kMain, filter);
    const QString file = outFile(QStringLiteral("r.pdf"));
    exportReport(entry(kMain), rpdd, env, ExportFormat::Pdf, file);
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(file), QPdfDocument::Error::None);
    // Pages count from 0. A second page is needed as the counterpart that must not show the chart.
    ASSERT_GE(pdf.pageCount(), 2);
    // Counts the pixels whose grey lies between 201 and 207, a small tolerance around the bars'
    // 204. Every page is rendered at the same size, so the counts can be held against fixed
    // limits.
    const auto barPixels = [&](int page) {
        const QImage image = pdf.render(page, QSize(842, 595)).convertToFormat(QImage::Format_Grayscale8);
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += std::abs(qGray(image.pixel(x, y)) - 204) <= 3;
        return n;
    };
    // The two limits lie far apart: a page with bars gives thousands of such pixels, while other
    // content may still give a few near that grey.
    EXPECT_GT(barPixels(0), 2000);
    EXPECT_LT(barPixels(1), 200);
}

// ---------------------------------------------------------------- the drawing

// What drawChart hands a back end, kept for the assertions.
class Recorder final : public PageBackEnd {
public:
    struct Text {
        PageFont font;
        double x, baseline;
        QString text;
    };
    // The note is what tells a value's bar from other boxes: the tests below take a box with a
    // note as a bar.
    struct Box {
        double x, y, w, h;
        QString note;
    };
    std::vector<Text> texts;
    std::vector<Box> boxes;
    // Rules and paths share this list, a rule being a path of two points, so a search for a line
    // finds it whichever call drew it.
    std::vector<std::vector<QPointF>> paths;

    // The chart is drawn into a rectangle given by the caller, so page starts, page ends and page
    // numbers have nothing to record.
    void beginPage(int) override {}
    void endPage() override {}
    void pageNumber(PageFont, double, double, int) override {}
    // The view is turned into a string of its own, because the characters it points to need not
    // live longer than the call.
    void text(PageFont font, double x, double baseline, QStringView t) override { texts.push_back({font, x, baseline, t.toString()}); }
    void rule(double x1, double x2, double y, double) override { paths.push_back({{x1, y}, {x2, y}}); }
    void box(double x, double y, double w, double h, double, double, QStringView note) override
    {
        boxes.push_back({x, y, w, h, note.toString()});
    }
    void path(const std::vector<QPointF>& points, double, double, bool) override { paths.push_back(points); }
};

// Builds the chart's data without a query or a run. Category i and value i belong together and are
// added in one step, values being hundredths, so 50000 stands for 500. With 0 days there is still
// one series, but it is empty.
ChartData dailyChart(QDate first, int days, const std::function<qint64(int)>& value, ChartValue::Shape shape)
{
    ChartData data;
    data.title = QStringLiteral("Saldo diário");
    ChartSeries s;
    s.label = QStringLiteral("Saldo");
    s.shape = shape;
    for (int i = 0; i < days; ++i) {
        data.categories.push_back(ReportCell::fromValue(first.addDays(i), ColumnFormat::Date, 0));
        s.values.push_back(value(i));
    }
    data.series.push_back(s);
    return data;
}

// The band starts away from the origin on both axes, so a drawing that forgets the offset leaves
// the bounds checked below: 10 to 710 across and 20 to 220 down.
constexpr double kX = 10, kY = 20, kW = 700, kH = 200;

// The labels under the plot, left to right: none overlaps the next, all within the band.
void expectLegibleAxis(const Recorder& r, const ReportFonts& fonts)
{
    // The axis labels are found by position: y grows downwards, so the texts with the greatest
    // baseline are the lowest ones. Their x is the left edge, and the right edge comes from the
    // font's own width for the text.
    std::vector<std::pair<double, double>> spans;
    double lowest = 0;
    for (const auto& t : r.texts)
        lowest = std::max(lowest, t.baseline);
    // The exact comparison is deliberate. It holds as long as all labels of the axis are drawn
    // with the same baseline value; one that differed slightly would silently drop out of the
    // check.
    for (const auto& t : r.texts)
        if (t.baseline == lowest)
            spans.emplace_back(t.x, t.x + fonts.width(t.font, t.text));
    ASSERT_FALSE(spans.empty());
    // Sorted by left edge, each label needs comparing only with its neighbour. Labels that merely
    // touch count as overlapping.
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 0; i < spans.size(); ++i) {
        EXPECT_GE(spans[i].first, kX - 0.01);
        EXPECT_LE(spans[i].second, kX + kW + 0.01);
        if (i > 0) {
            EXPECT_LT(spans[i - 1].second, spans[i].first) << i;
        }
    }
    EXPECT_LE(lowest, kY + kH);
}

TEST(ChartDrawing, NoCategoryShowsTheBandSayingSo)
{
    ChartData data = dailyChart(QDate(2026, 1, 1), 0, [](int) { return 0; }, ChartValue::Shape::Bars);
    Recorder r;
    drawChart(data, ReportFonts::standard(), kX, kY, kW, kH, r);
    const bool said = std::any_of(r.texts.begin(), r.texts.end(), [](const auto& t) { return t.text == noChartDataText(); });
    EXPECT_TRUE(said);
    // In a band 700 wide only the frame is wider than 100, so exactly one such box means that
    // nothing else of that width was drawn.
    ASSERT_EQ(std::count_if(r.boxes.begin(), r.boxes.end(), [](const auto& b) { return b.w > 100; }), 1); // the frame
    EXPECT_TRUE(chartSvg(data, ReportFonts::standard(), kW, kH).contains(noChartDataText()));
}

TEST(ChartDrawing, NegativeValuesStandBelowAVisibleZeroLine)
{
    // A balance that dips from +500 to -700 and back: the zero line lies inside the plot, bars
    // of negative values hang from it.
    const qint64 values[] = {50000, -70000, -20000, 30000};
    ChartData data = dailyChart(QDate(2026, 3, 1), 4, [&](int i) { return values[i]; }, ChartValue::Shape::Bars);
    Recorder r;
    drawChart(data, ReportFonts::standard(), kX, kY, kW, kH, r);
    // Boxes without a note, such as the frame, are skipped, and the bars stay in the order of
    // their values.
    std::vector<const Recorder::Box*> bars;
    for (const auto& b : r.boxes)
        if (!b.note.isEmpty())
            bars.push_back(&b);
    ASSERT_EQ(bars.size(), 4u);
    // A box is kept by its top edge and height with y growing downwards, so y + h is the bottom of
    // the bar.
    const double zero = bars[0]->y + bars[0]->h; // a positive bar stands on zero
    EXPECT_NEAR(bars[1]->y, zero, 0.01);          // a negative one hangs from it
    EXPECT_NEAR(bars[3]->y + bars[3]->h, zero, 0.01);
    EXPECT_GT(bars[1]->h, bars[0]->h); // -700 is longer than 500
    // The zero line must be level and longer than half the band, 350 here, so that a short mark at
    // the same height is not taken for it.
    const bool zeroLine = std::any_of(r.paths.begin(), r.paths.end(), [&](const auto& p) {
        return p.size() == 2 && std::abs(p[0].y() - zero) < 0.01 && std::abs(p[1].y() - zero) < 0.01 && p[1].x() - p[0].x() > kW / 2;
    });
    EXPECT_TRUE(zeroLine);
    EXPECT_GT(zero, kY);
    EXPECT_LT(zero, kY + kH);
    // The scale has to show that it goes below zero, so some text must begin with a plain hyphen.
    const bool negativeLabel = std::any_of(r.texts.begin(), r.texts.end(), [](const auto& t) { return t.text.startsWith(u'-'); });
    EXPECT_TRUE(negativeLabel);
}

struct Span {
    const char* name;
    int days;
};

class ChartSpans : public ::testing::TestWithParam<Span> {};

TEST_P(ChartSpans, StayLegible)
{
    const ReportFonts& fonts = ReportFonts::standard();
    for (ChartValue::Shape shape : {ChartValue::Shape::Bars, ChartValue::Shape::Line}) {
        // The values are scattered but the same in each run, between -30000 and 69999: day 0 gives
        // -30000 and day 1 gives -22081. Even the one-day chart thus has a negative value. The
        // 3653 days of the longest span end on 1 January 2027, and its largest product, 3652 *
        // 7919, still fits an int.
        ChartData data = dailyChart(QDate(2017, 1, 1), GetParam().days, [](int i) { return qint64((i * 7919) % 100000 - 30000); },
                                    shape);
        Recorder r;
        drawChart(data, fonts, kX, kY, kW, kH, r);
        expectLegibleAxis(r, fonts);
        // Holds for every box, the frame and the bars alike: none may stick out at either side,
        // however narrow the bars become.
        for (const auto& b : r.boxes) {
            EXPECT_GE(b.x, kX - 0.01);
            EXPECT_LE(b.x + b.w, kX + kW + 0.01);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Chart, ChartSpans,
                         ::testing::Values(Span{"one_day", 1}, Span{"a_month", 31}, Span{"ten_years", 3653}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
