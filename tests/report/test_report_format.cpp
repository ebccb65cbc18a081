// Number, date and CSV text of report cells, and the filter in words.

#include "host/data/engine.h"
#include "host/report/layout/report_files.h"
#include "host/report/definition/report_format.h"

#include <gtest/gtest.h>

#include <limits>

using namespace host;

namespace {

// Checks the text that report cells, CSV fields and templates turn into, table by table. A raw
// QVariant goes through ReportCell::fromValue with its column's format and a number of decimals,
// and the cell then goes to displayText for paper or csvText for export. The same cell carries a
// fault when the value does not suit its column. The later tests call the layers beneath directly:
// formatScaled, csvField and parseTemplate. The bound on text length is a setting outside the
// cell, so the test that changes it puts it back.
struct MoneyCase {
    QVariant value;
    const char* display;
    const char* csv;
};

class MoneyCells : public ::testing::TestWithParam<MoneyCase> {};

TEST_P(MoneyCells, ShowBrazilianAmountsOnPaperAndPlainOnesInCsv)
{
    // The decimals argument is 0, yet the expected texts have two places: Money sets its own cents
    // and does not take them from the argument.
    const ReportCell c = ReportCell::fromValue(GetParam().value, ColumnFormat::Money, 0);
    EXPECT_EQ(displayText(c), QString::fromUtf8(GetParam().display));
    EXPECT_EQ(csvText(c), QString::fromUtf8(GetParam().csv));
}

// Decimal text has to be scaled from its digits, not through a double. As a double, 2.675 lies
// just below the half and would give 2,67, while the text gives 2,68; the negative one rounds away
// from zero too, to -2,68. 12345678901234567.89 has 19 digits, more than a double holds, but its
// cents still fit a qint64. The integer 1000000 counts whole units, not cents. A null QVariant
// gives an empty text in both forms, where zero gives "0,00".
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
    // The day and month differ, so swapping them would show: 2 March must come out as 02/03, not
    // 03/02.
    EXPECT_EQ(displayText(ReportCell::fromValue(QStringLiteral("2026-03-02"), ColumnFormat::Date, 0)), "02/03/2026");
    EXPECT_EQ(displayText(ReportCell::fromValue(QDate(2026, 12, 31), ColumnFormat::Date, 0)), "31/12/2026");
    EXPECT_EQ(displayText(ReportCell::fromValue(QVariant(), ColumnFormat::Date, 0)), "");
}

// What a value is, whatever the engine's storage class: an amount or a date is counted as what
// its column says, and anything else is refused with its fault, never shown as it came.
struct RuleCase {
    // Also becomes the name of the test case, so two rows must still differ once their punctuation
    // is replaced.
    const char* what;
    QVariant value;
    ColumnFormat format;
    // None means that the value is counted, and display then holds its text.
    CellFault fault;
    const char* display; // when it is counted
};

class ValueRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ValueRule, CountsWhatItsColumnSaysAndRefusesTheRest)
{
    const RuleCase& c = GetParam();
    const ReportCell cell = ReportCell::fromValue(c.value, c.format, 0);
    EXPECT_EQ(cell.fault, c.fault);
    // A refused value leaves the cell null as well as faulty. The table has no null QVariant, so
    // here a null cell can come from a refusal alone.
    EXPECT_EQ(cell.null, c.fault != CellFault::None);
    if (c.fault == CellFault::None)
        EXPECT_EQ(displayText(cell), QString::fromUtf8(c.display));
    else
        EXPECT_EQ(displayText(cell), QString()); // a refused value is never printed
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Amounts are held in cents in 64 signed bits. 92233720368547758.07 is exactly the largest,
// 9223372036854775807 cents; one cent more is TooLarge, and so is 1e17, which would need 1e19
// cents. With no decimals the whole qlonglong range fits, and 2^63 is the first real past it.
// Julian days begin at noon, so 2461375.5 is the midnight that opens 1 December 2026 and 2461376
// is noon of the same day. A small day number such as 46000 is refused, not read as a date in the
// far past.
INSTANTIATE_TEST_SUITE_P(
    Values, ValueRule,
    ::testing::Values(
        RuleCase{"real 1e15", 1e15, ColumnFormat::Money, CellFault::None, "1.000.000.000.000.000,00"},
        RuleCase{"real -1e15", -1e15, ColumnFormat::Money, CellFault::None, "-1.000.000.000.000.000,00"},
        RuleCase{"integer 1e15", qlonglong(1000000000000000), ColumnFormat::Money, CellFault::None, "1.000.000.000.000.000,00"},
        RuleCase{"exact text at the largest", QStringLiteral("92233720368547758.07"), ColumnFormat::Money, CellFault::None,
                 "92.233.720.368.547.758,07"},
        RuleCase{"exact text one cent past it", QStringLiteral("92233720368547758.08"), ColumnFormat::Money, CellFault::TooLarge, ""},
        RuleCase{"real 1e17", 1e17, ColumnFormat::Money, CellFault::TooLarge, ""},
        RuleCase{"integer 1e17", qlonglong(100000000000000000), ColumnFormat::Money, CellFault::TooLarge, ""},
        RuleCase{"unsigned past the signed", std::numeric_limits<qulonglong>::max(), ColumnFormat::Number, CellFault::TooLarge, ""},
        RuleCase{"the largest integer", std::numeric_limits<qlonglong>::max(), ColumnFormat::Number, CellFault::None,
                 "9.223.372.036.854.775.807"},
        RuleCase{"the smallest integer", std::numeric_limits<qlonglong>::min(), ColumnFormat::Number, CellFault::None,
                 "-9.223.372.036.854.775.808"},
        RuleCase{"real 2^63", 9223372036854775808.0, ColumnFormat::Number, CellFault::TooLarge, ""},
        RuleCase{"NaN", kNaN, ColumnFormat::Money, CellFault::NotNumber, ""},
        RuleCase{"infinity", kInf, ColumnFormat::Money, CellFault::NotNumber, ""},
        RuleCase{"minus infinity", -kInf, ColumnFormat::Money, CellFault::NotNumber, ""},
        RuleCase{"a Brazilian amount", QStringLiteral("1.234,56"), ColumnFormat::Money, CellFault::NotNumber, ""},
        RuleCase{"a text NaN", QStringLiteral("NaN"), ColumnFormat::Money, CellFault::NotNumber, ""},
        RuleCase{"an empty text", QString(QLatin1String("")), ColumnFormat::Money, CellFault::NotNumber, ""},
        RuleCase{"a scientific text", QStringLiteral("-1.5e3"), ColumnFormat::Money, CellFault::None, "-1.500,00"},
        RuleCase{"a padded decimal text", QStringLiteral(" 12.5 "), ColumnFormat::Money, CellFault::None, "12,50"},
        RuleCase{"a blob", QByteArray("12"), ColumnFormat::Money, CellFault::NotNumber, ""},
        RuleCase{"a date", QDate(2026, 12, 1), ColumnFormat::Money, CellFault::NotNumber, ""},
        RuleCase{"a date with a time", QStringLiteral("2026-12-01 10:30:00"), ColumnFormat::Date, CellFault::None, "01/12/2026"},
        RuleCase{"an ISO date and time", QStringLiteral("2026-12-01T23:59:59.999"), ColumnFormat::Date, CellFault::None, "01/12/2026"},
        RuleCase{"a timestamp", QDateTime(QDate(2026, 12, 1), QTime(23, 59)), ColumnFormat::Date, CellFault::None, "01/12/2026"},
        RuleCase{"a Julian day, as julianday() gives it", 2461375.5, ColumnFormat::Date, CellFault::None, "01/12/2026"},
        RuleCase{"its noon", qlonglong(2461376), ColumnFormat::Date, CellFault::None, "01/12/2026"},
        RuleCase{"a day that does not exist", QStringLiteral("2026-02-30"), ColumnFormat::Date, CellFault::NotDate, ""},
        RuleCase{"a Brazilian date", QStringLiteral("01/12/2026"), ColumnFormat::Date, CellFault::NotDate, ""},
        RuleCase{"a date and more", QStringLiteral("2026-12-01x"), ColumnFormat::Date, CellFault::NotDate, ""},
        RuleCase{"an hour that does not exist", QStringLiteral("2026-12-01T25:00"), ColumnFormat::Date, CellFault::NotDate, ""},
        RuleCase{"a spreadsheet's day number", qlonglong(46000), ColumnFormat::Date, CellFault::NotDate, ""},
        RuleCase{"a NaN date", kNaN, ColumnFormat::Date, CellFault::NotDate, ""},
        RuleCase{"a word", QStringLiteral("amanhã"), ColumnFormat::Date, CellFault::NotDate, ""},
        RuleCase{"a text with a NUL", QStringLiteral("A") + QChar(u'\0') + QStringLiteral("B"), ColumnFormat::Text,
                 CellFault::None, "A\uFFFDB"}),
    [](const ::testing::TestParamInfo<RuleCase>& info) {
        // Test names may hold just ASCII letters, digits and underscores. "real 1e15" becomes
        // real_1e15 and "real -1e15" becomes real__1e15, so the two stay apart. The check against
        // 127 is needed because isLetterOrNumber also accepts accented letters.
        QString name = QString::fromUtf8(info.param.what);
        for (QChar& c : name)
            if (!c.isLetterOrNumber() || c.unicode() > 127)
                c = u'_';
        return name.toStdString();
    });

// A text past the bound is cut there, never inside a character, and ends with the mark.
TEST(ReportCells, TextsPastTheBoundAreCutWithAMark)
{
    // The limit outlives this test, so it is kept here and put back at the end. The checks between
    // are EXPECTs, which do not leave the function, so a failure still reaches the restore.
    const int before = valueLengthLimit();
    setValueLengthLimit(5);
    const ReportCell cut = ReportCell::fromValue(QStringLiteral("abcdefgh"), ColumnFormat::Text, 0);
    EXPECT_TRUE(cut.cut);
    EXPECT_EQ(cut.text, QStringLiteral("abcde [\u2026]"));
    // The emoji takes two UTF-16 units, the fifth and sixth of the text. A cut at five would keep
    // its first half, so the cut moves back to four.
    const ReportCell pair = ReportCell::fromValue(QStringLiteral("abcd\U0001F600z"), ColumnFormat::Text, 0);
    EXPECT_EQ(pair.text, QStringLiteral("abcd [\u2026]")); // the emoji's two halves stay together or go
    // A text of exactly the limit is not cut: the bound is inclusive.
    const ReportCell fits = ReportCell::fromValue(QStringLiteral("abcde"), ColumnFormat::Text, 0);
    EXPECT_FALSE(fits.cut);
    EXPECT_EQ(fits.text, QStringLiteral("abcde"));
    setValueLengthLimit(before);
}

TEST(ReportCells, NumbersKeepTheirDecimals)
{
    // The same cell is grouped on paper and plain in CSV. Here the decimals argument does count: 0
    // gives whole numbers, and 3 below pads 2.5 to 2,500.
    EXPECT_EQ(displayText(ReportCell::fromValue(QVariant(12345), ColumnFormat::Number, 0)), "12.345");
    EXPECT_EQ(csvText(ReportCell::fromValue(QVariant(12345), ColumnFormat::Number, 0)), "12345");
    EXPECT_EQ(displayText(ReportCell::fromValue(QVariant(2.5), ColumnFormat::Number, 3)), "2,500");
}

TEST(ScaledNumbers, KeepEveryDigitAtTheEdges)
{
    // The scaled integer is the value times ten to the power of decimals, so -7 with six decimals
    // is -0,000007, and the zeros on both sides of the comma must be filled in. The smallest
    // qint64 has no positive counterpart in its type, so taking its sign off by plain negation
    // would overflow. 999 and 1000 stand on either side of the first grouping point.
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
    // The flag says whether the field is text or a number, and just text gets the apostrophe. It
    // goes on before the quoting is decided: =HYPERLINK("x") becomes '=HYPERLINK("x"), and then
    // its quotes are doubled and the whole is wrapped. Quotes are needed for a semicolon, a quote,
    // a line break, or a blank at either end; an empty text stays empty, without quotes.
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
    // A part holds a literal and a placeholder's name, so this template makes two parts, the
    // second with the text after the placeholder. Doubled braces stand for one brace of plain
    // text.
    EXPECT_TRUE(parseTemplate(QStringLiteral("Saldo {saldo.VL:money} em {{reais}}"), parts, error));
    // Must stop the test here if it fails, since the lines below index both parts.
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].name, "saldo.VL");
    EXPECT_EQ(parts[1].literal, " em {reais}");
    // In turn: a brace left open, a closing brace alone, a format that is not known, a name that
    // starts with a digit, and a name of three levels where two are the most.
    for (const char* broken : {"Saldo {VL", "Saldo VL}", "{VL:moeda}", "{1VL}", "{a.b.c}"})
        EXPECT_FALSE(parseTemplate(QString::fromUtf8(broken), parts, error)) << broken;
}

} // namespace
