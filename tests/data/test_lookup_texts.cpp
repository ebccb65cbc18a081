// The screen's four lookup queries, default texts as the screen carries them, on a tiny database.
#include "data_fixture.h"

#include "host/data/query.h"
#include "tests/support/lookup_texts.h"

#include <memory>

using host::TADOIBQuery;
using host::TADOIBStringField;
using host::TFieldType;

namespace {

class LookupTexts : public data_tests::SqliteFile {
protected:
    void SetUp() override
    {
        // The base class opens the database, which run() needs, so it comes first.
        SqliteFile::SetUp();
        // Rows go in out of key order, so the sorted results expected below cannot come from the
        // order of insertion. Company 10 tests the separators of the operator list: "0103" without
        // them would contain "10", while "_01_03_" does not.
        run({
            "CREATE TABLE EMPRESA (CDEMPRESA VARCHAR(2) PRIMARY KEY, NMEMPRESA VARCHAR(40))",
            "CREATE TABLE FILIAL (CDFILIAL VARCHAR(4) PRIMARY KEY, NMFILIAL VARCHAR(30), CDEMPRESA VARCHAR(2))",
            "CREATE TABLE CLASSFINANC (CDCLASSFINA VARCHAR(6) PRIMARY KEY, DSCLASSFINA VARCHAR(30))",
            "CREATE TABLE TIPOBAIXAREC (CDTPBAIXAREC VARCHAR(2) PRIMARY KEY, NMTPBAIXAREC VARCHAR(50))",
            "CREATE TABLE TIPOBAIXAPAG (CDTPBAIXAPAG VARCHAR(2) PRIMARY KEY, NMTPBAIXAPAG VARCHAR(50))",
            "INSERT INTO EMPRESA VALUES ('03', 'Terceira'), ('01', 'Primeira'), ('02', 'Segunda'), ('10', 'Décima')",
            // 0901 belongs to a company that EMPRESA lacks.
            "INSERT INTO FILIAL VALUES ('0201', 'Filial Campinas', '02'), ('0101', 'Matriz São Paulo', '01'), "
            "('0102', 'Filial Santos', '01'), ('0301', 'Matriz Curitiba', '03'), ('0901', 'Órfã', '09'), "
            "('1001', 'Matriz Natal', '10')",
            "INSERT INTO CLASSFINANC VALUES ('201001', 'Aluguel'), ('101001', 'Vendas à vista'), "
            "('202001', 'Folha de pagamento')",
            "INSERT INTO TIPOBAIXAREC VALUES ('04', 'PIX'), ('01', 'Dinheiro')",
            "INSERT INTO TIPOBAIXAPAG VALUES ('09', 'Débito automático'), ('01', 'Dinheiro')",
        });
    }

    // A lookup query as the screen builds it: text parameters without values, declared fields.
    std::unique_ptr<TADOIBQuery> query(const QStringList& sql, const QStringList& params, const QStringList& fields)
    {
        // The query is passed to each field as its owner, so the plain new needs no delete here.
        // setDataSet() then registers the field with the query, and the order of these calls
        // becomes the column order that rows() reads.
        auto q = std::make_unique<TADOIBQuery>();
        q->SQL = sql;
        for (const QString& p : params)
            q->Params().CreateParam(TFieldType::ftString, p);
        for (const QString& name : fields) {
            auto* f = new TADOIBStringField(q.get());
            f->FieldName = name;
            f->setDataSet(q.get());
        }
        return q;
    }

    static QStringList rows(const TADOIBQuery& q)
    {
        QStringList out;
        for (int r = 0; r < q.RecordCount(); ++r) {
            QStringList cells;
            for (std::size_t c = 0; c < q.Fields().size(); ++c)
                cells << q.value(r, static_cast<int>(c));
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
};

TEST_F(LookupTexts, CompaniesAreThoseWhoseCodeOccursInTheOperatorList)
{
    auto q = query(lookup_texts::kEmpresa.sql, {"P_CDEMPRESA"}, {"CDEMPRESA", "NMEMPRESA"});
    // The order inside the list has no effect, as "_03_01_" still gives 01 first. A code without a
    // company gives nothing, and an empty list means no company, not all of them.
    const std::pair<QString, QStringList> cases[] = {
        {"_03_01_", {"01|Primeira", "03|Terceira"}},
        {"_01_02_03_10_", {"01|Primeira", "02|Segunda", "03|Terceira", "10|Décima"}},
        {"_09_", {}},
        {"", {}},
    };
    for (const auto& [list, expected] : cases) {
        // The same query object serves all cases. Closing it drops the rows of the case before,
        // and Open() runs the text again with the new value.
        q->Close();
        q->ParamByName(u"P_CDEMPRESA").AsString(list);
        q->Open();
        EXPECT_EQ(rows(*q), expected) << list.toStdString();
        EXPECT_EQ(q->IsEmpty(), expected.isEmpty());
    }
}

TEST_F(LookupTexts, BranchesAreThoseOfListedCompaniesThatExist)
{
    auto q = query(lookup_texts::kFilial.sql, {"P_CDEMPRESA"}, {"CDFILIAL", "NMFILIAL"});
    // In "_09_10_" both codes are listed, yet branch 0901 is left out because its company 09 is
    // not in EMPRESA, so only 1001 remains.
    const std::pair<QString, QStringList> cases[] = {
        {"_01_02_", {"0101|Matriz São Paulo", "0102|Filial Santos", "0201|Filial Campinas"}},
        {"_03_", {"0301|Matriz Curitiba"}},
        {"_09_10_", {"1001|Matriz Natal"}},
        {"", {}},
    };
    for (const auto& [list, expected] : cases) {
        q->Close();
        q->ParamByName(u"P_CDEMPRESA").AsVariant(list);
        q->Open();
        EXPECT_EQ(rows(*q), expected) << list.toStdString();
    }
}

TEST_F(LookupTexts, ClassificationsAreAllWhenTheParameterIsNull)
{
    auto q = query(lookup_texts::kClassFinanc.sql, {"P_CDCLASSFINA"}, {"CDCLASSFINA", "DSCLASSFINA"});
    // NULL switches the filter off and gives all rows, unlike the empty text in the two lookups
    // above, which gives none. A value set later narrows the result to that one code.
    q->ParamByName(u"P_CDCLASSFINA").Clear();
    q->Open();
    EXPECT_EQ(rows(*q), (QStringList{"101001|Vendas à vista", "201001|Aluguel", "202001|Folha de pagamento"}));

    q->Close();
    q->ParamByName(u"P_CDCLASSFINA").AsString("201001");
    q->Open();
    EXPECT_EQ(rows(*q), (QStringList{"201001|Aluguel"}));
}

TEST_F(LookupTexts, SettlementTypesListPayablesBeforeReceivablesWithPrefixedKeys)
{
    // Declared but named by no text: the lookup leaves them unset.
    auto q = query(lookup_texts::kTpBaixa.sql, {"P_CDTPBAIXAREC", "P_CDTPBAIXAPAG"}, {"CHAVE", "CODIGO", "NOME", "IDTIPO"});
    q->Open();
    // Code 01 exists in both tables, so CODIGO alone is ambiguous. The prefix B for "Pagar" and R
    // for "Receber" makes CHAVE unique: B01 and R01.
    EXPECT_EQ(rows(*q), (QStringList{"B01|01|Dinheiro|Pagar", "B09|09|Débito automático|Pagar",
                                     "R01|01|Dinheiro|Receber", "R04|04|PIX|Receber"}));
}

TEST_F(LookupTexts, ACompanyAddedBetweenTwoOpensIsOfferedByTheSecond)
{
    auto q = query(lookup_texts::kEmpresa.sql, {"P_CDEMPRESA"}, {"CDEMPRESA", "NMEMPRESA"});
    // The list already names 04 while the table does not have it yet, so the first Open() finds
    // one row. The second must read the table again, and keeping the earlier rows would miss the
    // new company.
    q->ParamByName(u"P_CDEMPRESA").AsString("_01_04_");
    q->Open();
    EXPECT_EQ(q->RecordCount(), 1);
    run({"INSERT INTO EMPRESA VALUES ('04', 'Quarta')"});
    q->Close();
    q->Open();
    EXPECT_EQ(rows(*q), (QStringList{"01|Primeira", "04|Quarta"}));
}

} // namespace
