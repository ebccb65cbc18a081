#include "host/core/datetime.h"
#include "host/core/messages.h"
#include "host/core/services.h"

#include <gtest/gtest.h>

using namespace host;

TEST(Dates, DayNumbersCountFromTheThirtiethOfDecember1899)
{
    EXPECT_EQ(toQDate(0), QDate(1899, 12, 30));
    EXPECT_EQ(toQDate(2), QDate(1900, 1, 1));
    EXPECT_EQ(fromQDate(QDate(2026, 12, 18)), 46374);
    EXPECT_EQ(toQDate(46374.75), QDate(2026, 12, 18)); // the time of day is dropped
    EXPECT_EQ(fromQDate(QDate()), 0);
    EXPECT_FALSE(toQDate(std::numeric_limits<double>::quiet_NaN()).isValid());
    EXPECT_FALSE(toQDate(1e300).isValid());
}

TEST(Dates, WeekdaysRunFromSundayOneToSaturdaySeven)
{
    EXPECT_EQ(DayOfWeek(fromQDate(QDate(2026, 12, 13))), 1); // Sunday
    EXPECT_EQ(DayOfWeek(fromQDate(QDate(2026, 12, 14))), 2);
    EXPECT_EQ(DayOfWeek(fromQDate(QDate(2026, 12, 19))), 7); // Saturday
    EXPECT_EQ(DayOfWeek(0), 7);                              // 30/12/1899 was a Saturday
}

TEST(Dates, ParsingIsStrict)
{
    struct Case {
        const char* text;
        QDate expected; // invalid: not a date
    };
    const Case cases[] = {
        {"05/03/2026", QDate(2026, 3, 5)}, {"29/02/2024", QDate(2024, 2, 29)}, {"31/12/9999", QDate(9999, 12, 31)},
        {"31/02/2026", {}}, {"00/01/2026", {}}, {"01/13/2026", {}}, {"29/02/2025", {}}, {"01/01/0000", {}},
        {"12/03/20", {}}, {"12/03/20  ", {}}, {"  /  /    ", {}}, {"", {}}, {"1/3/2026", {}}, {"05-03-2026", {}},
        {"05/03/2026 ", {}}, {"a5/03/2026", {}}, {"０5/03/2026", {}},
    };
    for (const Case& c : cases) {
        const auto parsed = parseDate(QString::fromUtf8(c.text));
        EXPECT_EQ(parsed.has_value(), c.expected.isValid()) << c.text;
        if (parsed) {
            EXPECT_EQ(*parsed, c.expected) << c.text;
        }
    }
    EXPECT_EQ(formatDate(QDate(2026, 3, 5)), QStringLiteral("05/03/2026"));
    EXPECT_EQ(formatDate(fromQDate(QDate(31, 1, 2))), QStringLiteral("02/01/0031"));
    EXPECT_EQ(formatDate(QDate()), QString());
}

TEST(Services, WeekdayNamesAndNoNameForNoDate)
{
    EXPECT_EQ(NomeSemana(fromQDate(QDate(2026, 12, 13))), QStringLiteral("Domingo"));
    EXPECT_EQ(NomeSemana(fromQDate(QDate(2026, 12, 15))), QStringLiteral("Terça"));
    EXPECT_EQ(NomeSemana(fromQDate(QDate(2026, 12, 19))), QStringLiteral("Sábado"));
    EXPECT_EQ(NomeSemana(0), QString());
    EXPECT_EQ(NomeSemana(-3), QString());
    EXPECT_EQ(NomeSemana(std::numeric_limits<double>::infinity()), QString());
}

TEST(Services, EmptyStringCountsAnUntypedMaskAsEmpty)
{
    EXPECT_TRUE(EmptyString(QString()));
    EXPECT_TRUE(EmptyString(QStringLiteral("  /  /    ")));
    EXPECT_TRUE(EmptyString(QStringLiteral("__/__/____")));
    EXPECT_FALSE(EmptyString(QStringLiteral(" 1/  /    ")));
    EXPECT_FALSE(EmptyString(QStringLiteral("x")));
}

TEST(TMessages, KeyEndsAtTheFirstBar)
{
    TMessages m;
    m.setStrings({QStringLiteral("Filial|Filial | Não há filial cadastrada para a empresa informada."),
                  QStringLiteral("Class|Classificação Financeira."), QStringLiteral("Vazio|"),
                  QStringLiteral("SemBarra"), QStringLiteral("Class|segunda"), QStringLiteral("|sem chave")});
    EXPECT_EQ(m.Msg(QStringLiteral("Filial")), QStringLiteral("Filial | Não há filial cadastrada para a empresa informada."));
    EXPECT_EQ(m.Msg(QStringLiteral("Class")), QStringLiteral("Classificação Financeira."));
    EXPECT_EQ(m.Msg(QStringLiteral("Vazio")), QString());
    EXPECT_EQ(m.Msg(QStringLiteral("SemBarra")), QString());
    EXPECT_EQ(m.Msg(QStringLiteral("class")), QString()); // keys are exact
    EXPECT_EQ(m.Msg(QStringLiteral("TpBaixa_nCad")), QString());
    EXPECT_EQ(m.Msg(QString()), QStringLiteral("sem chave"));
}
