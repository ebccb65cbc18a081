#include "host/core/exceptions.h"
#include "host/core/params.h"

#include <gtest/gtest.h>

using namespace host;

TEST(TParams, NamesMatchWithoutRegardToCaseAndFirstOfANameWins)
{
    TParams params;
    TParam& first = params.CreateParam(TFieldType::ftUnknown, QStringLiteral("P_CdEmpresa"));
    params.CreateParam(TFieldType::ftUnknown, QStringLiteral("P_CDEMPRESA"));
    EXPECT_EQ(&params.ParamByName(u"p_cdempresa"), &first);
    EXPECT_TRUE(ExistParam(params, u"P_CDEMPRESA"));
    EXPECT_FALSE(ExistParam(params, u"P_CDEMPRESA1"));
    EXPECT_FALSE(ExistParam(TParams(), u""));
}

TEST(TParams, ParamByNameFailsWithDatabaseErrorNamingTheParameter)
{
    TParams params;
    try {
        params.ParamByName(u"P_TCDFILIAL");
        FAIL() << "no failure";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Parâmetro 'P_TCDFILIAL' não encontrado."));
    }
}

TEST(TParams, CopyIsDeepAndKeepsTheIndex)
{
    TParams a;
    a.CreateParam(TFieldType::ftString, QStringLiteral("X")).AsString(QStringLiteral("1"));
    TParams b = a;
    b.ParamByName(u"x").AsString(QStringLiteral("2"));
    EXPECT_EQ(a.ParamByName(u"X").AsString(), QStringLiteral("1"));
    EXPECT_EQ(b.ParamByName(u"X").AsString(), QStringLiteral("2"));
}

struct SetterCase {
    const char* what;
    std::function<void(TParam&)> assign;
    TFieldType type;
    QString text;
    bool null;
};

TEST(TParam, EachSetterSetsValueAndType)
{
    const TDateTime day = fromQDate(QDate(2026, 3, 5));
    const std::vector<SetterCase> cases = {
        {"variant text", [](TParam& p) { p.AsVariant(QStringLiteral("T")); }, TFieldType::ftWideString, "T", false},
        {"variant int", [](TParam& p) { p.AsVariant(7); }, TFieldType::ftInteger, "7", false},
        {"variant null keeps type", [](TParam& p) { p.AsString("x"); p.AsVariant(QVariant()); }, TFieldType::ftString, "", true},
        {"string", [](TParam& p) { p.AsString(QStringLiteral("E_P")); }, TFieldType::ftString, "E_P", false},
        {"empty string is not null", [](TParam& p) { p.AsString(QString()); }, TFieldType::ftString, "", false},
        {"date", [&](TParam& p) { p.AsDate(day); }, TFieldType::ftDate, "05/03/2026", false},
        {"date 0 is no date", [](TParam& p) { p.AsDate(0); }, TFieldType::ftDate, "", true},
        {"negative date is no date", [](TParam& p) { p.AsDate(-1); }, TFieldType::ftDate, "", true},
        {"clear", [](TParam& p) { p.AsString("x"); p.Clear(); }, TFieldType::ftString, "", true},
    };
    for (const auto& c : cases) {
        TParam p(QStringLiteral("P"));
        c.assign(p);
        EXPECT_EQ(p.DataType(), c.type) << c.what;
        EXPECT_EQ(p.AsString(), c.text) << c.what;
        EXPECT_EQ(p.IsNull(), c.null) << c.what;
    }
    TParam p(QStringLiteral("P"));
    p.AsDate(day);
    EXPECT_EQ(p.AsDate(), day);
}
