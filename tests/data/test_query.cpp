/*
 * Checks how TADOIBQuery runs SQL on SQLite, and how the shared data module opens and closes its
 * connection. A query takes its text from SQL and its values from Params(); Open() binds them by
 * name, runs the statement and reads the rows, which value() gives by index and the fields give
 * for the current row. Declared fields set the columns and their order; without them the result
 * does. Failures arrive as EDatabaseError, and a query that fails to open has to end up closed and
 * empty. The fixture supplies an open database with three companies.
 */
#include "data_fixture.h"

#include "host/core/exceptions.h"
#include "host/data/query.h"

#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QTemporaryDir>
#include <QtGlobal>
#include <memory>

using data_tests::SqliteFile;
using host::EDatabaseError;
using host::TADOIBQuery;
using host::TADOIBStringField;
using host::TFieldType;

namespace {

// The message of the EDatabaseError that f throws, or "" when it throws none.
template <typename F>
QString databaseError(F f)
{
    // Only EDatabaseError is caught. Another type of exception passes through and fails the test
    // instead of looking like "no error".
    try {
        f();
    } catch (const EDatabaseError& e) {
        return e.Message();
    }
    return {};
}

class QueryOnSqlite : public SqliteFile {
protected:
    void SetUp() override
    {
        SqliteFile::SetUp();
        // Company 03 has no name, so the tests can check how NULL is read and how NVL replaces it.
        run({QStringLiteral("CREATE TABLE EMPRESA (CDEMPRESA VARCHAR(2) PRIMARY KEY, NMEMPRESA VARCHAR(40))"),
             QStringLiteral("INSERT INTO EMPRESA VALUES ('01', 'Zelquora Comércio Ltda.')"),
             QStringLiteral("INSERT INTO EMPRESA VALUES ('02', 'Mirvantel Indústria S.A.')"),
             QStringLiteral("INSERT INTO EMPRESA VALUES ('03', NULL)")});
    }

    // A query with the two declared fields of the company lookup.
    std::unique_ptr<TADOIBQuery> companies(const QString& sql)
    {
        // The text may hold several lines, which become the entries of SQL. The fields are owned
        // by the query, so it deletes them, and they are declared in the order code, name.
        auto q = std::make_unique<TADOIBQuery>();
        q->SQL = sql.split(QLatin1Char('\n'));
        for (const char* name : {"CDEMPRESA", "NMEMPRESA"}) {
            auto* f = new TADOIBStringField(q.get());
            f->FieldName = QString::fromLatin1(name);
            f->setDataSet(q.get());
        }
        return q;
    }

    static QStringList column(const TADOIBQuery& q, int c)
    {
        QStringList out;
        for (int r = 0; r < q.RecordCount(); ++r)
            out << q.value(r, c);
        return out;
    }
};

TEST_F(QueryOnSqlite, OpenReadsEveryRowIntoTheDeclaredFieldsAndCloseDropsThem)
{
    // The SELECT list is in the reverse order of the declared fields, and the parameter is created
    // as "desde" though the text says :DESDE, so names must match without regard to case. ORDER BY
    // 2 sorts by CDEMPRESA, the second column of the text.
    auto q = companies(QStringLiteral("SELECT NMEMPRESA, CDEMPRESA FROM EMPRESA WHERE CDEMPRESA >= :DESDE ORDER BY 2"));
    q->Params().CreateParam(TFieldType::ftString, QStringLiteral("desde")).AsString(QStringLiteral("02"));
    EXPECT_FALSE(q->Active());
    EXPECT_TRUE(q->IsEmpty());
    EXPECT_TRUE(q->Eof());

    q->Open();
    ASSERT_TRUE(q->Active());
    EXPECT_EQ(q->RecordCount(), 2);
    // Columns follow the declared fields, not the order of the SELECT list.
    EXPECT_EQ(column(*q, 0), (QStringList{"02", "03"}));
    EXPECT_EQ(column(*q, 1), (QStringList{"Mirvantel Indústria S.A.", ""}));

    // The reference stays the same while its value follows the current row: "02" at row 0, "03"
    // after Next(), and an empty text once the end is passed. First() brings back "02".
    TADOIBStringField& code = q->FieldByName(u"cdempresa");
    EXPECT_EQ(q->RecNo(), 0);
    EXPECT_EQ(code.AsString(), "02");
    EXPECT_TRUE(q->Next());
    EXPECT_EQ(code.AsString(), "03");
    EXPECT_FALSE(q->Next());
    EXPECT_TRUE(q->Eof());
    EXPECT_EQ(code.AsString(), "");
    q->First();
    EXPECT_EQ(code.AsString(), "02");
    // A row or column outside the result reads as an empty text and does not throw.
    EXPECT_EQ(q->value(5, 0), "");
    EXPECT_EQ(q->value(0, 7), "");

    q->Close();
    EXPECT_FALSE(q->Active());
    EXPECT_TRUE(q->IsEmpty());
    EXPECT_TRUE(q->Eof());
    EXPECT_EQ(code.AsString(), "");
    // Closing drops the rows but keeps the declared fields, so the query can be opened again.
    EXPECT_EQ(q->Fields().size(), 2u);
}

TEST_F(QueryOnSqlite, EmptyResultIsOpenEmptyAndAtEof)
{
    auto q = companies(QStringLiteral("SELECT CDEMPRESA, NMEMPRESA FROM EMPRESA WHERE 1 = 0"));
    q->Open();
    EXPECT_TRUE(q->Active());
    EXPECT_TRUE(q->IsEmpty());
    EXPECT_TRUE(q->Eof());
    // -1 means that there is no current row; the first row of a filled result is 0.
    EXPECT_EQ(q->RecNo(), -1);
    EXPECT_FALSE(q->Next());
}

TEST_F(QueryOnSqlite, WithoutDeclaredFieldsEveryColumnBecomesAField)
{
    TADOIBQuery q;
    q.SQL = QStringList{QStringLiteral("SELECT CDEMPRESA AS CODIGO, NMEMPRESA AS NOME, 7 AS N FROM EMPRESA"),
                        QStringLiteral("ORDER BY 1")};
    // The fields take the names of the result's columns. CDEMPRESA is therefore unknown here, as
    // its alias CODIGO took its place. FindField() answers an unknown name with nullptr, whereas
    // FieldByName() throws, as the last check shows.
    q.Open();
    ASSERT_EQ(q.Fields().size(), 3u);
    EXPECT_EQ(q.Fields()[2]->FieldName, "N");
    EXPECT_EQ(q.Fields()[0]->DataSet(), &q);
    EXPECT_EQ(q.FieldByName(u"nome").AsString(), "Zelquora Comércio Ltda.");
    EXPECT_EQ(q.value(2, 2), "7");
    EXPECT_EQ(q.FindField(u"CDEMPRESA"), nullptr);

    // Another text gives its own columns.
    q.Close();
    q.SQL = QStringList{QStringLiteral("SELECT COUNT(*) AS TOTAL FROM EMPRESA")};
    q.Open();
    ASSERT_EQ(q.Fields().size(), 1u);
    EXPECT_EQ(q.FieldByName(u"TOTAL").AsString(), "3");
    EXPECT_NE(databaseError([&] { q.FieldByName(u"NOME"); }), "");
}

TEST_F(QueryOnSqlite, FieldDestroyedOrMovedLeavesItsQuery)
{
    auto q = companies(QStringLiteral("SELECT CDEMPRESA, NMEMPRESA FROM EMPRESA"));
    {
        // The field lives on the stack, so its destructor has to take it off the query's list at
        // the end of the block, or a dangling pointer would stay there.
        TADOIBStringField extra;
        extra.FieldName = QStringLiteral("NMEMPRESA");
        extra.setDataSet(q.get());
        EXPECT_EQ(q->Fields().size(), 3u);
    }
    EXPECT_EQ(q->Fields().size(), 2u);
    q->Open();
    TADOIBStringField* name = q->Fields()[1];
    TADOIBQuery other;
    // The field was created with q as its owner and is only moved to this query's list. This query
    // is destroyed before q, so the field has to forget it then.
    name->setDataSet(&other);
    EXPECT_FALSE(q->Active()) << "rows no longer match the fields";
    EXPECT_EQ(q->Fields().size(), 1u);
    EXPECT_EQ(other.Fields().size(), 1u);

    // A field owned elsewhere outlives its query and forgets it.
    TADOIBStringField own;
    own.FieldName = QStringLiteral("CDEMPRESA");
    own.setDataSet(&other);
    // Both fields now registered with other, the moved one and own, must find their column in this
    // text, or Open() would fail.
    other.SQL = QStringList{QStringLiteral("SELECT CDEMPRESA, NMEMPRESA FROM EMPRESA ORDER BY 1")};
    other.Open();
    EXPECT_EQ(own.AsString(), "01");
    auto third = std::make_unique<TADOIBQuery>();
    own.setDataSet(third.get());
    third.reset();
    EXPECT_EQ(own.DataSet(), nullptr);
    EXPECT_EQ(own.AsString(), "");
}

TEST_F(QueryOnSqlite, DeclaredFieldMissingFromTheResultFailsNamingItAndStaysClosed)
{
    // The result lacks the second declared field. The message has to name that field, and the rows
    // already found must not be kept.
    auto q = companies(QStringLiteral("SELECT CDEMPRESA FROM EMPRESA"));
    const QString message = databaseError([&] { q->Open(); });
    EXPECT_TRUE(message.contains(QStringLiteral("'NMEMPRESA'"))) << message.toStdString();
    EXPECT_FALSE(q->Active());
    EXPECT_TRUE(q->IsEmpty());
}

TEST_F(QueryOnSqlite, HostileTextBoundAsParameterStaysData)
{
    const QString hostile = QStringLiteral("x'); DROP TABLE EMPRESA; --");
    auto byName = companies(QStringLiteral("SELECT CDEMPRESA, NMEMPRESA FROM EMPRESA WHERE NMEMPRESA = :P_NOME"));
    byName->Params().CreateParam(TFieldType::ftString, QStringLiteral("P_NOME")).AsString(hostile);
    byName->Open();
    EXPECT_TRUE(byName->IsEmpty());

    // The first search finds nothing because the text is not stored yet. The UPDATE then stores it
    // as a bound value, and the same search finds one row. The final count of 4, three companies
    // and this one, shows that the table was not dropped.
    run({QStringLiteral("INSERT INTO EMPRESA VALUES ('04', 'placeholder')")});
    QSqlQuery update(host::dtmDBGeral().database());
    host::TParams params;
    params.CreateParam(TFieldType::ftString, QStringLiteral("N")).AsString(hostile);
    host::prepareAndBind(update, QStringLiteral("UPDATE EMPRESA SET NMEMPRESA = :N WHERE CDEMPRESA = '04'"), params);
    ASSERT_TRUE(update.exec()) << update.lastError().text().toStdString();
    update.finish();

    byName->Open();
    ASSERT_EQ(byName->RecordCount(), 1);
    EXPECT_EQ(byName->value(0, 1), hostile);
    auto all = companies(QStringLiteral("SELECT CDEMPRESA, NMEMPRESA FROM EMPRESA"));
    all->Open();
    EXPECT_EQ(all->RecordCount(), 4);
}

TEST_F(QueryOnSqlite, NvlGivesTheFirstValueUnlessItIsNull)
{
    TADOIBQuery q;
    // SQLite has no NVL of its own, so the connection must supply it. The three columns cover a
    // parameter, a literal NULL and a table column. Column T falls back to '-' in the third row,
    // company 03.
    q.SQL = QStringList{QStringLiteral("SELECT NVL(:A, 'outro') AS R, NVL(NULL, 5) AS S, NVL(NMEMPRESA, '-') AS T"),
                        QStringLiteral("FROM EMPRESA ORDER BY CDEMPRESA")};
    host::TParam& a = q.Params().CreateParam(TFieldType::ftString, QStringLiteral("A"));
    a.Clear();
    q.Open();
    EXPECT_EQ(q.value(0, 0), "outro");
    EXPECT_EQ(q.value(0, 1), "5");
    EXPECT_EQ(q.value(0, 2), "Zelquora Comércio Ltda.");
    EXPECT_EQ(q.value(2, 2), "-");
    a.AsString(QStringLiteral("valor"));
    q.Open();
    EXPECT_EQ(q.value(0, 0), "valor");
}

TEST_F(QueryOnSqlite, TheSameNameTwiceBindsOneValueToBoth)
{
    TADOIBQuery q;
    q.SQL = QStringList{QStringLiteral("SELECT CDEMPRESA FROM EMPRESA"),
                        QStringLiteral("WHERE CDEMPRESA = :C OR (:c IS NULL AND CDEMPRESA = '03') OR CDEMPRESA = :D"),
                        QStringLiteral("ORDER BY CDEMPRESA")};
    // With C = '01' and D = '02' the first and last conditions give 01 and 02. With C set to NULL,
    // CDEMPRESA = :C holds for no row, :c IS NULL lets 03 in, and D still gives 02. The reference
    // c must stay usable after D is created.
    host::TParam& c = q.Params().CreateParam(TFieldType::ftString, QStringLiteral("C"));
    q.Params().CreateParam(TFieldType::ftString, QStringLiteral("D")).AsString(QStringLiteral("02"));
    c.AsString(QStringLiteral("01"));
    q.Open();
    EXPECT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.value(0, 0), "01");
    EXPECT_EQ(q.value(1, 0), "02");
    c.Clear();
    q.Open();
    EXPECT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.value(0, 0), "02");
    EXPECT_EQ(q.value(1, 0), "03");
}

TEST_F(QueryOnSqlite, NamesInsideLiteralsAreNoParameters)
{
    TADOIBQuery q;
    // The single quotes make :NAO a text and the double quotes make CDEMPRESA a column name. No
    // parameter NAO is created, so taking it for one would make Open() fail.
    q.SQL = QStringList{QStringLiteral("SELECT ':NAO' AS A, \"CDEMPRESA\" AS B FROM EMPRESA WHERE CDEMPRESA = :SIM")};
    q.Params().CreateParam(TFieldType::ftString, QStringLiteral("SIM")).AsString(QStringLiteral("02"));
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.value(0, 0), ":NAO");
    EXPECT_EQ(q.value(0, 1), "02");
}

TEST_F(QueryOnSqlite, NameInsideACommentNeverBindsWrongly)
{
    // Qt's own placeholder scan does not skip comments; such a text either binds right or fails
    // openly, it never shifts the values.
    for (const char* sql : {"SELECT CDEMPRESA, NMEMPRESA FROM EMPRESA -- :NAO\nWHERE CDEMPRESA = :SIM",
                            "SELECT CDEMPRESA, NMEMPRESA /* :NAO */ FROM EMPRESA -- :NAO\nWHERE CDEMPRESA = :SIM",
                            "SELECT CDEMPRESA, NMEMPRESA FROM EMPRESA WHERE CDEMPRESA = :SIM -- :NAO :NAO"}) {
        auto q = companies(QString::fromUtf8(sql));
        q->Params().CreateParam(TFieldType::ftString, QStringLiteral("SIM")).AsString(QStringLiteral("02"));
        const QString error = databaseError([&] { q->Open(); });
        // Either outcome is accepted. If the name in the comment took the value '02' and :SIM went
        // without, the result would not be the one row 02 and the first branch would fail.
        if (error.isEmpty()) {
            EXPECT_EQ(column(*q, 0), QStringList{"02"}) << sql;
        } else {
            EXPECT_TRUE(error.startsWith(QStringLiteral("Erro no banco de dados (SQLite "))) << error.toStdString();
            EXPECT_FALSE(q->Active());
        }
    }
}

TEST_F(QueryOnSqlite, NullParameterBindsNullAndDatesBindAsIsoText)
{
    run({QStringLiteral("CREATE TABLE D (DIA DATE)"), QStringLiteral("INSERT INTO D VALUES ('2026-03-10')"),
         QStringLiteral("INSERT INTO D VALUES ('2026-03-11')")});
    TADOIBQuery q;
    // typeof() is needed because value() gives an empty text for NULL as well as for ''. The bound
    // date is compared as text, so 2026-03-10 falls below the limit and only 2026-03-11 is
    // returned.
    q.SQL = QStringList{QStringLiteral("SELECT DIA, typeof(:NADA) AS T FROM D WHERE DIA >= :DESDE")};
    q.Params().CreateParam(TFieldType::ftDate, QStringLiteral("NADA")).Clear();
    host::TParam& since = q.Params().CreateParam(TFieldType::ftDate, QStringLiteral("DESDE"));
    since.AsDate(host::fromQDate(QDate(2026, 3, 11)));
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.value(0, 0), "2026-03-11");
    EXPECT_EQ(q.value(0, 1), "null");
}

// The binding's "" for an absent settlement date or an unused branch list is a text, not NULL.
TEST_F(QueryOnSqlite, EmptyTextBindsAsEmptyTextNotNull)
{
    TADOIBQuery q;
    q.SQL = QStringList{QStringLiteral("SELECT typeof(:S), :S = '', typeof(:V), :V = ''")};
    // A default QString is null in Qt and not just empty, and must not reach the engine as NULL.
    // With NULL, typeof would give "null", and the comparison with '' would give NULL instead of
    // 1. Both setters have to keep this rule.
    q.Params().CreateParam(TFieldType::ftUnknown, QStringLiteral("S")).AsString(QString());
    q.Params().CreateParam(TFieldType::ftUnknown, QStringLiteral("V")).AsVariant(QString());
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.value(0, 0), "text");
    EXPECT_EQ(q.value(0, 1), "1");
    EXPECT_EQ(q.value(0, 2), "text");
    EXPECT_EQ(q.value(0, 3), "1");
}

TEST_F(QueryOnSqlite, MissingOrUnbindableParameterFailsNamingIt)
{
    auto q = companies(QStringLiteral("SELECT CDEMPRESA, NMEMPRESA FROM EMPRESA WHERE CDEMPRESA = :P_CDEMPRESA"));
    EXPECT_EQ(databaseError([&] { q->Open(); }), QStringLiteral("Parâmetro 'P_CDEMPRESA' não encontrado."));
    EXPECT_FALSE(q->Active());

    // Qt cannot bind a name with '$'; it must not run with the value missing.
    auto dollar = companies(QStringLiteral("SELECT CDEMPRESA, NMEMPRESA FROM EMPRESA WHERE CDEMPRESA = :P$1"));
    dollar->Params().CreateParam(TFieldType::ftString, QStringLiteral("P$1")).AsString(QStringLiteral("01"));
    // The parameter exists this time, so the cause differs from the one above. Only the start of
    // the message, which names the parameter, is fixed by this check.
    EXPECT_TRUE(databaseError([&] { dollar->Open(); }).startsWith(QStringLiteral("Parâmetro 'P$1'")));
    EXPECT_FALSE(dollar->Active());
}

TEST_F(QueryOnSqlite, EngineErrorCarriesTheEngineWordsAndLeavesTheQueryClosed)
{
    auto q = companies(QStringLiteral("SELECT CDEMPRESA, NMEMPRESA FROM EMPRESA"));
    // The query is opened with three rows first, so the failed Open() below has old rows to drop.
    // Keeping them would show the result of another text.
    q->Open();
    ASSERT_EQ(q->RecordCount(), 3);

    q->SQL = QStringList{QStringLiteral("SELECT CDEMPRESA FROM EMPRESA WHERE WHERE")};
    const QString syntax = databaseError([&] { q->Open(); });
    EXPECT_TRUE(syntax.startsWith(QStringLiteral("Erro no banco de dados (SQLite %1): ").arg(path)))
        << syntax.toStdString();
    EXPECT_TRUE(syntax.contains(QStringLiteral("syntax error"))) << syntax.toStdString();
    EXPECT_FALSE(q->Active());
    EXPECT_TRUE(q->IsEmpty());

    // This text was valid a moment ago. The failure now comes from the table being gone, so an
    // earlier success with the same text must not hide it.
    q->SQL = QStringList{QStringLiteral("SELECT CDEMPRESA, NMEMPRESA FROM EMPRESA")};
    run({QStringLiteral("DROP TABLE EMPRESA")});
    const QString dropped = databaseError([&] { q->Open(); });
    EXPECT_TRUE(dropped.contains(QStringLiteral("no such table: EMPRESA"))) << dropped.toStdString();
    EXPECT_FALSE(q->Active());
}

TEST_F(QueryOnSqlite, NoConnectionIsAnErrorAndClosingTwiceIsHarmless)
{
    auto q = companies(QStringLiteral("SELECT CDEMPRESA, NMEMPRESA FROM EMPRESA"));
    host::dtmDBGeral().close();
    host::dtmDBGeral().close();
    EXPECT_FALSE(host::dtmDBGeral().isOpen());
    EXPECT_EQ(databaseError([&] { q->Open(); }), QStringLiteral("Não há conexão com o banco de dados."));
    // database() throws as well when nothing is open, so its callers do not get an unusable
    // handle.
    EXPECT_EQ(databaseError([] { host::dtmDBGeral().database(); }),
              QStringLiteral("Não há conexão com o banco de dados."));
}

TEST(DataModule, DesignatorsAreNamedAndTheModuleIsOne)
{
    host::TdtmDBGeral& m = host::dtmDBGeral();
    EXPECT_EQ(&m, &host::TdtmDBGeral::instance());
    EXPECT_EQ(m.adcGeral->objectName(), "adcGeral");
    EXPECT_EQ(m.dtbGeral->objectName(), "dtbGeral");
    EXPECT_EQ(m.ibtGeral->objectName(), "ibtGeral");
}

TEST(DataModule, MissingSqliteFileIsNotCreatedUnlessAsked)
{
    QTemporaryDir dir;
    // SQLite creates a file when it opens a path that has none, so the module has to look for the
    // file before connecting. A mistyped path then gives an error and not an empty database.
    host::ConnectionSettings s = host::ConnectionSettings::parse(dir.filePath(QStringLiteral("nao_existe.db")));
    EXPECT_EQ(databaseError([&] { host::dtmDBGeral().open(s); }),
              QStringLiteral("O banco de dados '%1' não foi encontrado.").arg(s.path));
    EXPECT_FALSE(QFile::exists(s.path));
    EXPECT_FALSE(host::dtmDBGeral().isOpen());

    s.createIfMissing = true;
    host::dtmDBGeral().open(s);
    EXPECT_TRUE(host::dtmDBGeral().isOpen());
    EXPECT_EQ(host::dtmDBGeral().engine(), host::Engine::SQLite);
    EXPECT_EQ(host::dtmDBGeral().dialect(), host::Dialect::Default);
    host::dtmDBGeral().close();
    EXPECT_TRUE(QFile::exists(s.path));
    // Closing resets the engine as well, so it reads SQLite only while the connection is open.
    EXPECT_EQ(host::dtmDBGeral().engine(), host::Engine::None);
}

TEST(DataModule, FileThatIsNoDatabaseFailsClearlyAndLeavesNoConnection)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("texto.db"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // SQLite does not read a file's header when it opens it, only when a statement needs it.
        // open() therefore has to touch the contents to report this file at once and not at the
        // first query.
        f.write(QByteArray(4096, 'x'));
    }
    // Counting the registered connections before and after shows that a failed open() also removes
    // the name it added to Qt.
    const int before = QSqlDatabase::connectionNames().size();
    const QString message = databaseError([&] { host::dtmDBGeral().open(host::ConnectionSettings::parse(path)); });
    EXPECT_TRUE(message.contains(path)) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("not a database"))) << message.toStdString();
    EXPECT_FALSE(host::dtmDBGeral().isOpen());
    EXPECT_EQ(QSqlDatabase::connectionNames().size(), before);

    // A folder cannot be opened as a database either; here any message will do.
    EXPECT_NE(databaseError([&] { host::dtmDBGeral().open(host::ConnectionSettings::parse(dir.path())); }), "");
    EXPECT_FALSE(host::dtmDBGeral().isOpen());
}

} // namespace
