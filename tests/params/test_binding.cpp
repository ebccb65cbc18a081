/*
 * Checks how BindReportParams turns a filter state into values for the parameters that a report's
 * query declares. Each test fills a TParams with a marker text through declare(), changes a
 * FilterState taken from base(), binds, and then reads back values and data types. A parameter
 * that still holds the marker was not touched, which is how the tests tell "set to empty" from
 * "left alone". The tables cover scopes, dates, flow kinds, status and opening balance, including
 * values outside the usual range. Binding changes the collection in place and in a fixed order, so
 * a failure halfway leaves the earlier parameters changed.
 */
#include "host/core/exceptions.h"
#include "params/binding.h"

#include <gtest/gtest.h>

#include <QDate>

using host::fromQDate;
using host::TFieldType;
using host::TParams;
using params::BindReportParams;
using params::FilterState;
using params::SaldoIni;
using params::Scope;

namespace {

host::TDateTime day(int y, int m, int d) { return fromQDate(QDate(y, m, d)); }

// Every parameter starts with the same text, so any assignment shows, even one of an empty text.
// Assigning a string also turns the unknown type into ftString, so that is the type of an
// untouched parameter.
TParams declare(const QStringList& names, const QString& held = QStringLiteral("held"))
{
    TParams p;
    for (const QString& n : names)
        p.CreateParam(TFieldType::ftUnknown, n).AsString(held);
    return p;
}

// 16 December 2026 is a Wednesday. The second argument is the operator's own company list, which
// is what the company parameters receive while the scope is All.
FilterState base()
{
    FilterState s = FilterState::initial(day(2026, 12, 16), QStringLiteral("_01_02_"));
    return s;
}

QString text(const TParams& p, const char* name) { return p.ParamByName(QString::fromLatin1(name)).AsString(); }
TFieldType type(const TParams& p, const char* name) { return p.ParamByName(QString::fromLatin1(name)).DataType(); }

} // namespace

TEST(Binding, CollectionWithoutRecognisedNamesIsUnchanged)
{
    // These names come close to recognised ones: suffixes 9 and 10 lie past the last variant, 8,
    // one name lacks its prefix, and P_DTMOVFLUXO has a prefix that the recognised DTMOVFLUXO does
    // not. Matching by prefix alone would wrongly change some of them.
    TParams p = declare({"P_OUTRO", "P_CDEMPRESA9", "P_TCDFILIAL9", "CDEMPRESA", "P_DTMOVFLUXO", "P_CDEMPRESA10"});
    BindReportParams(base(), p);
    for (int i = 0; i < p.Count(); ++i) {
        EXPECT_EQ(p[i].AsString(), QStringLiteral("held")) << p[i].Name().toStdString();
        EXPECT_EQ(p[i].DataType(), TFieldType::ftString);
    }
    // An empty collection is valid input: binding neither throws nor adds parameters to it.
    TParams empty;
    BindReportParams(base(), empty);
    EXPECT_EQ(empty.Count(), 0);
}

TEST(Binding, EveryScopeOnAllAndEveryScopeOnList)
{
    const QStringList names = {"P_CDEMPRESA", "P_CDEMPRESA8", "P_CDFILIAL", "P_TCDFILIAL", "P_CDFILIAL4", "P_TCDFILIAL4",
                               "P_CDCLASSFINA", "P_CDCLASSFINA2", "P_CDTPBAIXAREC", "P_CDTPBAIXAPAG5"};
    struct Case {
        const char* what;
        Scope scope;
        // A branch choice takes two parameters. For All the list is empty and its P_TCDFILIAL
        // companion holds "T"; for a list the codes go in the first and the companion is empty.
        // Classes and settlement types need one parameter, which holds either "T" or the codes.
        const char *empresa, *filial, *tfilial, *classe, *tipo;
    } cases[] = {
        {"all", Scope::All, "_01_02_", "", "T", "T", "T"},
        {"list", Scope::List, "_01_", "_0101_0102_", "", "_100_200_", "_B01_R01_"},
    };
    for (const Case& c : cases) {
        FilterState s = base();
        s.empresa = s.filial = s.classFinanc = s.tpBaixa = c.scope;
        // The list texts are filled in for both cases. Under All they must be ignored, so the
        // company parameter gets "_01_02_" from the operator's list and not the "_01_" entered
        // here.
        s.textEmpresas = QStringLiteral("_01_");
        s.textFiliais = QStringLiteral("_0101_0102_");
        s.textClassFinanc = QStringLiteral("_100_200_");
        s.textTpBaixa = QStringLiteral("_B01_R01_");
        TParams p = declare(names);
        BindReportParams(s, p);
        for (const char* n : {"P_CDEMPRESA", "P_CDEMPRESA8"})
            EXPECT_EQ(text(p, n), QString::fromUtf8(c.empresa)) << c.what << n;
        for (const char* n : {"P_CDFILIAL", "P_CDFILIAL4"})
            EXPECT_EQ(text(p, n), QString::fromUtf8(c.filial)) << c.what << n;
        for (const char* n : {"P_TCDFILIAL", "P_TCDFILIAL4"})
            EXPECT_EQ(text(p, n), QString::fromUtf8(c.tfilial)) << c.what << n;
        for (const char* n : {"P_CDCLASSFINA", "P_CDCLASSFINA2"})
            EXPECT_EQ(text(p, n), QString::fromUtf8(c.classe)) << c.what << n;
        for (const char* n : {"P_CDTPBAIXAREC", "P_CDTPBAIXAPAG5"})
            EXPECT_EQ(text(p, n), QString::fromUtf8(c.tipo)) << c.what << n;
        // The marker left ftString behind, so the wide type shows that binding set the type as
        // well, for the empty values too.
        for (const QString& n : names)
            EXPECT_EQ(p.ParamByName(n).DataType(), TFieldType::ftWideString) << c.what << n.toStdString();
    }
}

TEST(Binding, PerBranchSelectionTextGoesThroughUnchanged)
{
    FilterState s = base();
    s.filial = Scope::List;
    s.textFiliais = QStringLiteral("_0101_");
    TParams p = declare({"P_CDFILIAL", "P_TCDFILIAL"});
    BindReportParams(s, p);
    // The underscores around a single code stay, as the text is passed on and not taken apart.
    EXPECT_EQ(text(p, "P_CDFILIAL"), QStringLiteral("_0101_"));
    EXPECT_EQ(text(p, "P_TCDFILIAL"), QString());
}

TEST(Binding, FamilyVariantsAreSetOnlyWhereDeclared)
{
    TParams p = declare({"P_CDEMPRESA3", "P_CDEMPRESA7", "P_CDEMPRESA9", "p_cdempresa5"});
    BindReportParams(base(), p);
    EXPECT_EQ(text(p, "P_CDEMPRESA3"), QStringLiteral("_01_02_"));
    EXPECT_EQ(text(p, "P_CDEMPRESA7"), QStringLiteral("_01_02_"));
    EXPECT_EQ(text(p, "P_CDEMPRESA5"), QStringLiteral("_01_02_")); // names match whatever their case
    EXPECT_EQ(text(p, "P_CDEMPRESA9"), QStringLiteral("held"));
    // Binding fills what is declared and must not create the bare name just because its numbered
    // variants are there.
    EXPECT_FALSE(ExistParam(p, u"P_CDEMPRESA"));
}

TEST(Binding, MissingBranchCompanionFailsAndStopsThere)
{
    // P_CDFILIAL2 has no companion: what came before keeps its new value, the rest its old one.
    TParams p = declare({"P_CDEMPRESA", "P_CDFILIAL", "P_TCDFILIAL", "P_CDFILIAL2", "P_CDFILIAL3", "P_TCDFILIAL3",
                         "P_CDCLASSFINA", "P_STATUS"});
    // Companies are bound first, then the branch pairs one after the other, then the rest. The
    // exception comes at the second pair and nothing is rolled back, which the following checks
    // pin down.
    EXPECT_THROW(BindReportParams(base(), p), host::EDatabaseError);
    EXPECT_EQ(text(p, "P_CDEMPRESA"), QStringLiteral("_01_02_"));
    EXPECT_EQ(text(p, "P_CDFILIAL"), QString());
    EXPECT_EQ(text(p, "P_TCDFILIAL"), QStringLiteral("T"));
    EXPECT_EQ(text(p, "P_CDFILIAL2"), QString()); // assigned before its companion was looked up
    for (const char* n : {"P_CDFILIAL3", "P_TCDFILIAL3", "P_CDCLASSFINA", "P_STATUS"})
        EXPECT_EQ(text(p, n), QStringLiteral("held")) << n;
    try {
        // The companion's name keeps the suffix, so P_CDFILIAL5 asks for P_TCDFILIAL5 and the
        // message names that one.
        TParams q = declare({"P_CDFILIAL5"});
        BindReportParams(base(), q);
    } catch (const host::EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Parâmetro 'P_TCDFILIAL5' não encontrado."));
    }
}

TEST(Binding, PeriodDatesAndWeekBounds)
{
    // The start goes back to its Sunday and the end goes forward to its Saturday, each on its own.
    // Thursday 1 October 2026 gives 27 September, and Friday 30 October gives the 31st. A start
    // later than the end is neither swapped nor refused.
    struct Case {
        QDate start, end, weekStart, weekEnd;
    } cases[] = {
        {QDate(2026, 12, 13), QDate(2026, 12, 19), QDate(2026, 12, 13), QDate(2026, 12, 19)}, // Sunday … Saturday
        {QDate(2026, 12, 19), QDate(2026, 12, 13), QDate(2026, 12, 13), QDate(2026, 12, 19)}, // Saturday, Sunday
        {QDate(2026, 12, 16), QDate(2026, 12, 16), QDate(2026, 12, 13), QDate(2026, 12, 19)}, // mid-week
        {QDate(2026, 10, 1), QDate(2026, 10, 30), QDate(2026, 9, 27), QDate(2026, 10, 31)},  // across months
        {QDate(2027, 1, 1), QDate(2026, 12, 31), QDate(2026, 12, 27), QDate(2027, 1, 2)},    // across the year end
        // The editors' first and last days: a week bound never leaves the days they hold.
        {QDate(1899, 12, 31), QDate(9999, 12, 31), QDate(1899, 12, 31), QDate(9999, 12, 31)}, // Sunday, Friday
        {QDate(1900, 1, 1), QDate(9999, 12, 26), QDate(1899, 12, 31), QDate(9999, 12, 31)},   // Monday, Sunday
        {QDate(1900, 1, 6), QDate(9999, 12, 25), QDate(1899, 12, 31), QDate(9999, 12, 25)},   // Saturday, Saturday
    };
    for (const Case& c : cases) {
        FilterState s = base();
        s.dataIni = fromQDate(c.start);
        s.dataFin = fromQDate(c.end);
        TParams p = declare({"P_DTINICIAL", "P_DTINICIAL1", "P_DTFINAL", "P_DTFINAL8", "P_DTPERIODOINI", "P_DTPERIODOFIN"});
        BindReportParams(s, p);
        const QString label = c.start.toString(Qt::ISODate);
        EXPECT_EQ(p.ParamByName(u"P_DTINICIAL").Value().toDate(), c.start) << label.toStdString();
        EXPECT_EQ(p.ParamByName(u"P_DTINICIAL1").Value().toDate(), c.start);
        EXPECT_EQ(p.ParamByName(u"P_DTFINAL8").Value().toDate(), c.end);
        EXPECT_EQ(p.ParamByName(u"P_DTPERIODOINI").Value().toDate(), c.weekStart) << label.toStdString();
        EXPECT_EQ(p.ParamByName(u"P_DTPERIODOFIN").Value().toDate(), c.weekEnd) << label.toStdString();
        // The type is checked for every name, which also covers P_DTFINAL, whose value is not
        // compared above.
        for (int i = 0; i < p.Count(); ++i)
            EXPECT_EQ(p[i].DataType(), TFieldType::ftDate);
    }
}

TEST(Binding, SettlementDatesWhenEnteredAndTheMovementDateAlwaysEmpty)
{
    const host::TDateTime d1 = day(2026, 1, 5), d2 = day(2026, 1, 9);
    // Zero and negative values both count as "not entered", and each end is judged alone: {-1, d2}
    // leaves the start empty and still sets the end.
    struct Case {
        host::TDateTime ini, fin;
    } cases[] = {{0, 0}, {d1, 0}, {0, d2}, {d1, d2}, {-1, d2}};
    for (const Case& c : cases) {
        FilterState s = base();
        s.dataBaixaIni = c.ini;
        s.dataBaixaFin = c.fin;
        TParams p = declare({"P_DTBAIXAINI", "P_DTBAIXAFIN", "DTMOVFLUXO"});
        BindReportParams(s, p);
        for (auto [name, value] : {std::pair{"P_DTBAIXAINI", c.ini}, std::pair{"P_DTBAIXAFIN", c.fin}}) {
            if (value > 0) {
                EXPECT_EQ(type(p, name), TFieldType::ftDate);
                EXPECT_EQ(p.ParamByName(QString::fromLatin1(name)).AsDate(), value);
            } else {
                EXPECT_EQ(type(p, name), TFieldType::ftString);
                EXPECT_EQ(text(p, name), QString());
                // A null also reads as an empty text, so this check is what tells the two apart: a
                // date that was not entered must be bound as an empty string, not as null.
                EXPECT_FALSE(p.ParamByName(QString::fromLatin1(name)).IsNull());
            }
        }
        // This parameter loses its marker and becomes empty in every case, whatever dates were
        // entered.
        EXPECT_EQ(text(p, "DTMOVFLUXO"), QString());
        EXPECT_EQ(type(p, "DTMOVFLUXO"), TFieldType::ftString);
    }
}

TEST(Binding, KindsOfFlowAppendToWhatTheParameterHolds)
{
    // The first kind replaces the held text with "E", while the other two append "_P" and "_R" to
    // it. With "X" held, P and R give "X_P_R"; all three give "E_P_R", as the E drops the X. With
    // no kind chosen the held text stays.
    struct Case {
        bool e, p, r;
        const char* heldOnEntry;
        const char* expected;
    } cases[] = {
        {true, false, false, "", "E"},      {true, true, false, "", "E_P"},   {true, false, true, "", "E_R"},
        {true, true, true, "", "E_P_R"},    {false, true, false, "", "_P"},   {false, false, true, "", "_R"},
        {false, true, true, "", "_P_R"},    {false, false, false, "", ""},    {true, true, true, "X", "E_P_R"},
        {false, true, true, "X", "X_P_R"},  {false, false, false, "X", "X"},  {true, false, false, "X", "E"},
    };
    for (const Case& c : cases) {
        FilterState s = base();
        s.empenho = c.e;
        s.previsto = c.p;
        s.real = c.r;
        TParams p = declare({"P_TIPOFLUXO", "P_TIPOFLUXO2"}, QString::fromUtf8(c.heldOnEntry));
        BindReportParams(s, p);
        EXPECT_EQ(text(p, "P_TIPOFLUXO"), QString::fromUtf8(c.expected)) << c.e << c.p << c.r << c.heldOnEntry;
        // Each variant builds on its own held text. Were the first one's result carried over, "X"
        // with P and R would give "X_P_R_P_R" here.
        EXPECT_EQ(text(p, "P_TIPOFLUXO2"), QString::fromUtf8(c.expected));
    }
    // A parameter that holds null on entry reads as "".
    FilterState s = base();
    s.empenho = false;
    s.previsto = true;
    // Built by hand, because declare() would assign a text and the parameter would no longer be
    // null.
    TParams p;
    p.CreateParam(TFieldType::ftUnknown, QStringLiteral("P_TIPOFLUXO"));
    BindReportParams(s, p);
    EXPECT_EQ(text(p, "P_TIPOFLUXO"), QStringLiteral("_P"));
    EXPECT_EQ(type(p, "P_TIPOFLUXO"), TFieldType::ftString);
}

TEST(Binding, StatusAndOpeningBalance)
{
    // Only 0, 1 and 2 have codes of their own. Any other index tried, including -1 and 7, falls
    // back to "T", so an index outside the list does not fail.
    const std::pair<int, const char*> statuses[] = {{0, "B"}, {1, "A"}, {2, "P"}, {3, "T"}, {-1, "T"}, {7, "T"}};
    for (auto [index, code] : statuses) {
        FilterState s = base();
        s.status = index;
        TParams p = declare({"P_STATUS"});
        BindReportParams(s, p);
        EXPECT_EQ(text(p, "P_STATUS"), QString::fromLatin1(code)) << index;
        EXPECT_EQ(type(p, "P_STATUS"), TFieldType::ftWideString);
    }
    const std::pair<SaldoIni, const char*> saldos[] = {{SaldoIni::Zero, "1"}, {SaldoIni::TotCCor, "2"}, {SaldoIni::TotCCorLimit, "3"}};
    for (auto [saldo, code] : saldos) {
        FilterState s = base();
        s.saldoIni = saldo;
        TParams p = declare({"P_SALDOINI"});
        BindReportParams(s, p);
        EXPECT_EQ(text(p, "P_SALDOINI"), QString::fromLatin1(code));
        // The opening balance is bound as a plain string, unlike the status, which is a wide one.
        EXPECT_EQ(type(p, "P_SALDOINI"), TFieldType::ftString);
    }
}

TEST(Binding, HugeSelectionTextsAndEveryRecognisedName)
{
    // The codes run from "_0000" to "_9999" and a last underscore closes the text: 10000 * 5 + 1 =
    // 50001 characters, which must arrive uncut.
    QString big;
    for (int i = 0; i < 10000; ++i)
        big += QStringLiteral("_%1").arg(i, 4, 10, QLatin1Char('0'));
    big += QLatin1Char('_');
    FilterState s = base();
    s.empresa = s.filial = s.classFinanc = s.tpBaixa = Scope::List;
    s.textEmpresas = s.textFiliais = s.textClassFinanc = s.textTpBaixa = big;
    // The full list of names holds every branch parameter together with its companion, so binding
    // does not throw here.
    TParams p = declare(params::recognisedParamNames());
    EXPECT_EQ(p.Count(), 9 * 9 + 7); // nine families of nine, seven single names
    BindReportParams(s, p);
    EXPECT_EQ(text(p, "P_CDFILIAL8"), big);
    EXPECT_EQ(text(p, "P_CDTPBAIXAPAG8"), big);
    // A name that is listed as recognised but not bound would still show its marker. The flow
    // kinds append to the held text, so this also depends on base() having at least one kind
    // switched on.
    for (int i = 0; i < p.Count(); ++i)
        EXPECT_NE(p[i].AsString(), QStringLiteral("held")) << p[i].Name().toStdString();
}
