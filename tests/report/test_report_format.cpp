// Number, date and CSV text of report cells, and the filter in words.

#include "host/report/report_files.h"
#include "host/report/report_format.h"

#include <gtest/gtest.h>

#include <limits>

using namespace host;

namespace {

struct MoneyCase {
    QVariant value;
    const char* display;
    const char* csv;
};

class MoneyCells : public ::testing::TestWithParam<MoneyCase> {};

TEST_P(MoneyCells, ShowBrazilianAmountsOnPaperAndPlainOnesInCsv)
{
    const ReportCell c = ReportCell::fromValue(GetParam().value, ColumnFormat::Money, 0);
    EXPECT_EQ(displayText(c), QString::fromUtf8(GetParam().display));
    EXPECT_EQ(csvText(c), QString::fromUtf8(GetParam().csv));
}

INSTANTIATE_TEST_SUITE_P(Values, MoneyCells,
                         ::testing::Values(MoneyCase{QVariant(1234.56), "1.234,56", "1234,56"},
                                           MoneyCase{QVariant(-1234.56), "-1.234,56", "-1234,56"},
                                           MoneyCase{QVariant(0.0), "0,00", "0,00"},
                                           MoneyCase{QVariant(-0.05), "-0,05", "-0,05"},
                                           MoneyCase{QVariant(1234567.891), "1.234.567,89", "1234567,89"},
                                           MoneyCase{QVariant(qlonglong(1000000)), "1.000.000,00", "1000000,00"},
                                           // Firebird's NUMERIC arrives as its exact decimal text
                                           MoneyCase{QVariant(QStringLiteral("987.6")), "987,60", "987,60"},
                                           MoneyCase{QVariant(QStringLiteral("-0.05")), "-0,05", "-0,05"},
                                           MoneyCase{QVariant(QStringLiteral("2.675")), "2,68", "2,68"},
                                           MoneyCase{QVariant(QStringLiteral("-2.675")), "-2,68", "-2,68"},
                                           MoneyCase{QVariant(QStringLiteral("12345678901234567.89")),
                                                     "12.345.678.901.234.567,89", "12345678901234567,89"},
                                           MoneyCase{QVariant(), "", ""}));

TEST(ReportCells, DatesShowDayMonthYearFromIsoTextOrDate)
{
    EXPECT_EQ(displayText(ReportCell::fromValue(QStringLiteral("2026-03-02"), ColumnFormat::Date, 0)), "02/03/2026");
    EXPECT_EQ(displayText(ReportCell::fromValue(QDate(2026, 12, 31), ColumnFormat::Date, 0)), "31/12/2026");
    EXPECT_EQ(displayText(ReportCell::fromValue(QVariant(), ColumnFormat::Date, 0)), "");
}

TEST(ReportCells, NumbersKeepTheirDecimals)
{
    EXPECT_EQ(displayText(ReportCell::fromValue(QVariant(12345), ColumnFormat::Number, 0)), "12.345");
    EXPECT_EQ(csvText(ReportCell::fromValue(QVariant(12345), ColumnFormat::Number, 0)), "12345");
    EXPECT_EQ(displayText(ReportCell::fromValue(QVariant(2.5), ColumnFormat::Number, 3)), "2,500");
}

TEST(ScaledNumbers, KeepEveryDigitAtTheEdges)
{
    const struct {
        qint64 scaled;
        int decimals;
        bool grouping;
        const char* out;
    } cases[] = {
        {std::numeric_limits<qint64>::min(), 2, true, "-92.233.720.368.547.758,08"},
        {std::numeric_limits<qint64>::max(), 0, false, "9223372036854775807"},
        {-7, 6, true, "-0,000007"},
        {999, 0, true, "999"},
        {1000, 0, true, "1.000"},
        {-100000, 2, true, "-1.000,00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatScaled(c.scaled, c.decimals, c.grouping), QString::fromUtf8(c.out)) << c.out;
}

TEST(CsvFields, QuoteWhereNeededAndKeepFormulasAsText)
{
    const struct {
        const char* in;
        bool text;
        const char* out;
    } cases[] = {
        {"simples", true, "simples"},
        {"a;b", true, "\"a;b\""},
        {"diz \"oi\"", true, "\"diz \"\"oi\"\"\""},
        {"duas\nlinhas", true, "\"duas\nlinhas\""},
        {" espaço", true, "\" espaço\""},
        {"=HYPERLINK(\"x\")", true, "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+5", true, "'+5"},
        {"@SOMA", true, "'@SOMA"},
        {"-1234,56", false, "-1234,56"}, // a number is no formula
        {"\tx", true, "'\tx"},            // the apostrophe, not the tab, opens the cell
        {"\tx", false, "\"\tx\""},
        {"fim ", true, "\"fim \""},
        {"", true, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(csvField(QString::fromUtf8(c.in), c.text), QString::fromUtf8(c.out)) << c.in;
}

TEST(ReportTemplates, RejectBrokenPlaceholders)
{
    QList<TemplatePart> parts;
    QString error;
    EXPECT_TRUE(parseTemplate(QStringLiteral("Saldo {saldo.VL:money} em {{reais}}"), parts, error));
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].name, "saldo.VL");
    EXPECT_EQ(parts[1].literal, " em {reais}");
    for (const char* broken : {"Saldo {VL", "Saldo VL}", "{VL:moeda}", "{1VL}", "{a.b.c}"})
        EXPECT_FALSE(parseTemplate(QString::fromUtf8(broken), parts, error)) << broken;
}

} // namespace
