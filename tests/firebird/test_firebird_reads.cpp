// Reading on embedded Firebird through the host's own cursor: report queries and lookups never
// change the database, stop at the time limit, read one snapshot per run, and hand every type
// of value and parameter through whole.
#include "firebird_support.h"
#include "tests/support/lookup_texts.h"

#include "tests/report/report_fixture.h"

#include "host/data/engine.h"
#include "host/data/firebird.h"
#include "host/data/query.h"
#include "host/report/run/report_run.h"

#include <QSqlError>
#include <QSqlQuery>

#include <future>

using namespace firebird_tests;
using namespace report_tests;
using namespace host;

namespace {

// The demo data, and what a writing query could change: a generator, a table that only a
// selectable procedure writes, and a table with a column of every type the host reads.
const char* const kObjects[] = {
    "CREATE SEQUENCE G",
    "CREATE TABLE T_ESCRITA (N INTEGER)",
    "CREATE PROCEDURE P_INSERE RETURNS (CDEMPRESA VARCHAR(2)) AS BEGIN INSERT INTO T_ESCRITA VALUES (1); "
    "CDEMPRESA = '01'; SUSPEND; END",
    "CREATE TABLE TIPOS (ID INTEGER, V VARCHAR(10), C CHAR(5), S SMALLINT, I INTEGER, B BIGINT, N NUMERIC(15,2), "
    "N4 NUMERIC(9,4), D DOUBLE PRECISION, DT DATE, TS TIMESTAMP, TM TIME, BL BLOB SUB_TYPE TEXT, BO BOOLEAN, "
    "BI BLOB SUB_TYPE BINARY)",
    "INSERT INTO TIPOS VALUES (1, 'ação', 'ç', -7, 123456, 9007199254740993, -1234567890123.45, 0.0005, 0.1, "
    "'2026-03-04', '2026-03-04 13:45:10.250', '08:30:00', 'blob com ção', TRUE, x'00FF')",
    "INSERT INTO TIPOS (ID) VALUES (2)",
};

// build() makes the database file once, and prepareTest() opens the same path through
// dtmDBGeral(), the connection the host's reports and lookups use. Since the tests read one file,
// a test that writes must undo its change: the snapshot test deletes the company it adds, and the
// refusal test compares state() before and after each statement.
class FirebirdReads : public FirebirdSuite<FirebirdReads, ReportFixture> {
protected:
    friend FirebirdSuite;
    static void build()
    {
        const QString connection = QStringLiteral("reads.setup");
        // Failures are gathered rather than thrown at the first one, so a broken setup shows them
        // together. A later entry may only follow from an earlier one: if CREATE TABLE TIPOS
        // fails, both inserts into TIPOS fail too.
        QString failures;
        {
            // The inner scope ends db and its queries before removeDatabase(): Qt needs no handle
            // left on a connection whose name is removed.
            QSqlDatabase db = firebird::open(embedded(path(), true), connection);
            demo::createDemoDatabase(db, demo::DemoOptions{.entries = 20});
            for (const char* sql : kObjects) {
                QSqlQuery q(db);
                if (!q.exec(QString::fromUtf8(sql)))
                    failures += QString::fromUtf8(sql) + QStringLiteral(": ") + q.lastError().text() + u'\n';
            }
        }
        QSqlDatabase::removeDatabase(connection);
        // Thrown only after the setup connection is gone, so a failed statement does not leave its
        // name registered.
        if (!failures.isEmpty())
            throw Exception(failures);
    }
    void prepareTest() override { dtmDBGeral().open(embedded(path())); }
    void TearDown() override
    {
        // The time limit is set through a free function and would outlast the test that lowers it.
        // Restoring it here covers a test that leaves early on a failed ASSERT as well.
        setQueryTimeLimit(kDefaultQueryTimeLimit);
        FirebirdSuite::TearDown();
    }
    static QString path() { return suiteFile(QStringLiteral("leituras.fdb")); }

    // Gives the first column of the first row as text. A failed statement or an empty result gives
    // "? " and the driver's error text, so a comparison shows the fault instead of an empty
    // string.
    static QString one(const QString& sql)
    {
        QSqlQuery q(dtmDBGeral().database());
        return q.exec(sql) && q.next() ? q.value(0).toString() : QStringLiteral("? ") + q.lastError().text();
    }
    // Everything the writing queries could change.
    static QString state()
    {
        // GEN_ID with a step of 0 reads the generator without advancing it, so taking the state
        // does not change it. The parts are joined by '/': generator, rows of T_ESCRITA, then
        // codes and names of the companies, where an UPDATE of NMEMPRESA would show.
        return one(QStringLiteral("SELECT GEN_ID(G, 0) FROM RDB$DATABASE")) + u'/'
               + one(QStringLiteral("SELECT COUNT(*) FROM T_ESCRITA")) + u'/'
               + one(QStringLiteral("SELECT LIST(CDEMPRESA || NMEMPRESA) FROM EMPRESA"));
    }
    // Exports a one-query report to r.csv and returns the message of the failure; an empty result
    // means that the export went through.
    QString reportFailure(const QString& sql)
    {
        ReportDefinition d = oneQuery(sql);
        // On Firebird the InterBase text is the one executed, so the statement under test has to
        // stand there too.
        d.queries[0].sqlIb = d.queries[0].sql;
        return failureOf([&] {
            exportDefinition(d, QStringLiteral("teste.json"), rpdd, env, ExportFormat::Csv, outFile(QStringLiteral("r.csv")));
        });
    }
    // The lookup counterpart of reportFailure(): the same statement goes through a query
    // component's Open(). The object name is what the message quotes, "qryEmpresa" here.
    static QString lookupFailure(const QString& sql)
    {
        TADOIBQuery q;
        q.setObjectName(QStringLiteral("qryEmpresa"));
        q.SQL_IB = QStringList{sql};
        q.SQL = q.SQL_IB;
        return failureOf([&] { q.Open(); });
    }
};

TEST_F(FirebirdReads, WritingQueriesAreRefusedWithOneMessageAndChangeNothing)
{
    const QString before = state();
    // With the generator at 0 and T_ESCRITA empty, the later comparisons start from a known point;
    // section 0 to 1 cuts the company list off the state.
    ASSERT_EQ(before.section(u'/', 0, 1), QStringLiteral("0/0"));
    const char* const generator = "o comando avança um gerador (GEN_ID ou NEXT VALUE FOR)";
    const char* const writes = "o comando altera o banco de dados";
    const char* const notSelect = "o comando não é um SELECT";
    // The spellings matter. A comment or line break inside GEN_ID (...) or NEXT VALUE FOR defeats
    // a plain text search. P_INSERE and WITH LOCK hide behind a SELECT, so the first word does not
    // settle it, while EXECUTE BLOCK and UPDATE ... RETURNING deliver rows without being a SELECT.
    const struct {
        const char* sql;
        const char* why;
    } cases[] = {
        {"SELECT GEN_ID(G, 1000) AS CDEMPRESA FROM RDB$DATABASE", generator},
        {"SELECT NEXT VALUE FOR G AS CDEMPRESA FROM RDB$DATABASE", generator},
        {"select gen_id /* um */ (G, 1) as CDEMPRESA from RDB$DATABASE", generator},
        {"SELECT NEXT\n  VALUE -- dois\n  FOR G AS CDEMPRESA FROM RDB$DATABASE", generator},
        {"SELECT CDEMPRESA FROM P_INSERE", writes},
        {"EXECUTE BLOCK RETURNS (CDEMPRESA VARCHAR(2)) AS BEGIN INSERT INTO T_ESCRITA VALUES (1); CDEMPRESA = '01'; "
         "SUSPEND; END",
         notSelect},
        {"UPDATE EMPRESA SET NMEMPRESA = 'x' RETURNING CDEMPRESA", notSelect},
        {"SELECT CDEMPRESA FROM EMPRESA WITH LOCK", writes},
    };
    for (const auto& c : cases) {
        const QString why = QString::fromUtf8(c.why);
        EXPECT_EQ(reportFailure(QString::fromUtf8(c.sql)),
                  QStringLiteral("A consulta \"dados\" do relatório \"Teste\" não foi executada: %1; uma consulta de "
                                 "relatório ou de pesquisa só pode ler dados.")
                      .arg(why))
            << c.sql;
        EXPECT_EQ(lookupFailure(QString::fromUtf8(c.sql)),
                  QStringLiteral("A consulta \"qryEmpresa\" não foi executada: %1; uma consulta de relatório ou de "
                                 "pesquisa só pode ler dados.")
                      .arg(why))
            << c.sql;
        // Checked after both routes have tried the statement. A generator is outside transaction
        // control in Firebird, so a rollback would not hide that it had advanced.
        EXPECT_EQ(state(), before) << c.sql;
        EXPECT_FALSE(QFileInfo::exists(outFile(QStringLiteral("r.csv")))) << c.sql;
    }
    // The words inside literals and comments are no calls.
    EXPECT_EQ(reportFailure(QStringLiteral("SELECT CDEMPRESA FROM EMPRESA WHERE NMEMPRESA <> 'GEN_ID(G, 1)' "
                                           "/* NEXT VALUE FOR G */ AND NMEMPRESA <> q'{it's GEN_ID(G, 1)}'")),
              "");
    EXPECT_EQ(state(), before);
}

TEST_F(FirebirdReads, ARunawayQueryStopsAtTheTimeLimitWithOneMessageAndNoFile)
{
    setQueryTimeLimit(1);
    // The cross join grows with the fourth power of the table: 200 rows would already give 1.6
    // billion combinations. COUNT(*) yields its single row only at the end, so the limit has to
    // interrupt the engine at work; checking the clock between rows would come too late.
    const QString runaway = QStringLiteral("SELECT COUNT(*) AS CDEMPRESA FROM RDB$TYPES A, RDB$TYPES B, RDB$TYPES C, "
                                           "RDB$TYPES D");
    EXPECT_EQ(reportFailure(runaway), QStringLiteral("A consulta \"dados\" do relatório \"Teste\" foi interrompida ao "
                                                     "atingir o tempo limite de 1 s (configuração queryTimeLimit)."));
    // The whole folder is listed, hidden files included, so a partial file under another name than
    // r.csv would be noticed too.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    EXPECT_EQ(lookupFailure(runaway), QStringLiteral("A consulta \"qryEmpresa\" foi interrompida ao atingir o tempo "
                                                     "limite de 1 s (configuração queryTimeLimit)."));
    // The attachment reads on afterwards.
    EXPECT_EQ(reportFailure(QStringLiteral("SELECT CDEMPRESA FROM EMPRESA")), "");
}

TEST_F(FirebirdReads, AllQueriesOfARunReadOneSnapshot)
{
    ReportDefinition d = oneQuery(QStringLiteral("SELECT CDEMPRESA FROM EMPRESA ORDER BY 1"));
    ReportQuery count;
    count.name = QStringLiteral("contagem");
    count.role = ReportQuery::Role::Values;
    count.sql = QStringList{QStringLiteral("SELECT COUNT(*) AS N FROM EMPRESA")};
    // Placed first, the count runs before the row query, which leaves a gap between the two for
    // the other connection to write in.
    d.queries.prepend(count);
    // Between the two queries another desktop adds a company, and takes it away at the end.
    std::unique_ptr<Connection> other;
    // The event comes once for each query, before it runs, so the second call falls after the
    // count and before the rows are read.
    rpdd.BeforeGetQueryParams = [&](TParams&, bool&) {
        if (++raised != 2)
            return;
        // Kept outside the handler because the same connection removes the row at the end of the
        // test.
        other = dtmDBGeral().openAnother();
        QSqlQuery insert(other->database());
        EXPECT_TRUE(insert.exec(QStringLiteral("INSERT INTO EMPRESA VALUES ('99', 'Nova')")))
            << insert.lastError().text().toStdString();
    };
    int rows = 0;
    int counted = 0;
    {
        ReportRun run(d, rpdd, QStringLiteral("teste"));
        run.start();
        // Also guards the code below: with fewer than two calls, other would still be null when
        // the DELETE uses it.
        ASSERT_EQ(raised, 2);
        while (run.next())
            ++rows;
        counted = run.value(QStringLiteral("contagem.N")).toInt();
    }
    // With 4 companies, say, both numbers must be 4. Were each query to see the latest committed
    // data, the count would be 4 and the rows 5.
    EXPECT_EQ(rows, counted);
    // Proves that the insert was really committed: a read outside the run finds one company more,
    // so the equality above does not come from a row that never arrived.
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM EMPRESA")).toInt(), counted + 1);
    // The file serves the other tests as well, so company 99 must not stay in it.
    QSqlQuery remove(other->database());
    EXPECT_TRUE(remove.exec(QStringLiteral("DELETE FROM EMPRESA WHERE CDEMPRESA = '99'")));
}

TEST_F(FirebirdReads, EveryTypeOfValueComesWhole)
{
    auto session = dtmDBGeral().beginRead();
    // N + N is a computed column with no table column behind it; its scale of 2 must still reach
    // the text, which is why -2469135780246.90 keeps its last zero.
    auto cursor = session->execute(QStringLiteral("SELECT V, C, S, I, B, N, N4, D, DT, TS, TM, BL, BO, BI, N + N AS NN "
                                                  "FROM TIPOS ORDER BY ID"),
                                   TParams(), QStringLiteral("\"tipos\""));
    EXPECT_EQ(cursor->columnNames(), (QStringList{"V", "C", "S", "I", "B", "N", "N4", "D", "DT", "TS", "TM", "BL", "BO",
                                                  "BI", "NN"}));
    ASSERT_TRUE(cursor->next());
    // The values stand in the order of the select list, as the loops compare by position. The
    // binary one gives its length because its first byte is NUL, where a plain C string would end.
    const QVariant expected[] = {
        QStringLiteral("ação"),
        QStringLiteral("ç"), // CHAR without its padding
        int(-7),
        int(123456),
        qlonglong(9007199254740993LL), // beyond a double's precision
        QStringLiteral("-1234567890123.45"), // exact decimals as text
        QStringLiteral("0.0005"),
        0.1,
        QDate(2026, 3, 4),
        QDateTime(QDate(2026, 3, 4), QTime(13, 45, 10, 250)),
        QTime(8, 30),
        QStringLiteral("blob com ção"),
        true,
        QByteArray("\x00\xff", 2),
        QStringLiteral("-2469135780246.90"),
    };
    for (int c = 0; c < int(std::size(expected)); ++c) {
        SCOPED_TRACE(cursor->columnNames().value(c).toStdString());
        // The type is compared separately because QVariant equality converts between numeric
        // types: an int -7 equals a qlonglong -7.
        EXPECT_EQ(cursor->value(c).metaType(), expected[c].metaType());
        EXPECT_EQ(cursor->value(c), expected[c]);
    }
    ASSERT_TRUE(cursor->next());
    // Row 2 was inserted with its ID alone, so each selected column is null, the sum of two nulls
    // included.
    for (int c = 0; c < int(std::size(expected)); ++c)
        EXPECT_TRUE(cursor->value(c).isNull()) << c;
    EXPECT_FALSE(cursor->next());
    // Past the last row a value reads as null, not as what the previous row held.
    EXPECT_TRUE(cursor->value(0).isNull());

    // Through Qt's driver CHAR comes padded, and the engine says so.
    QSqlQuery q(dtmDBGeral().database());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT C, V FROM TIPOS WHERE ID = 1")) && q.next());
    // Column 0 is C, a CHAR(5), and column 1 is V, a VARCHAR(10): the answer follows the declared
    // type, not the text.
    EXPECT_TRUE(dtmDBGeral().databaseEngine().padsChar(q, 0));
    EXPECT_FALSE(dtmDBGeral().databaseEngine().padsChar(q, 1));
}

TEST_F(FirebirdReads, ParametersOfEveryTypeReachTheEngine)
{
    // Builds long selection texts of known length. "ação_" has 5 characters, so 10,000 of them
    // fill 50,000 and 'fim' starts at 50001. "ç_" 20,000 times is 40,000 characters but 60,000
    // bytes in UTF-8, more than a VARCHAR can hold.
    const auto text = [](const QString& pattern, int times) {
        QString t;
        for (int i = 0; i < times; ++i)
            t += pattern;
        return t;
    };
    // Row 2 of TIPOS is null in the compared columns and matches no condition, so a count of 1
    // means that row 1 was found. The date for a timestamp stands for midnight, before
    // 13:45:10.250; the integer for a decimal lies 0.45 above N.
    const struct {
        const char* what;
        const char* sql;
        QVariant value; // of :X; a null QVariant clears it
        QString expected;
    } cases[] = {
        {"text", "SELECT COUNT(*) FROM TIPOS WHERE V = :X", QStringLiteral("ação"), "1"},
        {"date", "SELECT COUNT(*) FROM TIPOS WHERE DT = :X", QDate(2026, 3, 4), "1"},
        {"timestamp", "SELECT COUNT(*) FROM TIPOS WHERE TS = :X", QDateTime(QDate(2026, 3, 4), QTime(13, 45, 10, 250)), "1"},
        {"date for a timestamp", "SELECT COUNT(*) FROM TIPOS WHERE TS > :X", QDate(2026, 3, 4), "1"},
        {"integer", "SELECT COUNT(*) FROM TIPOS WHERE I = :X", 123456, "1"},
        {"integer for a decimal", "SELECT COUNT(*) FROM TIPOS WHERE N < :X", -1234567890123LL, "1"},
        {"double for a decimal", "SELECT COUNT(*) FROM TIPOS WHERE N = :X", -1234567890123.45, "1"},
        {"text for a decimal", "SELECT COUNT(*) FROM TIPOS WHERE N = :X", QStringLiteral("-1234567890123.45"), "1"},
        {"double", "SELECT COUNT(*) FROM TIPOS WHERE D = :X", 0.1, "1"},
        {"boolean", "SELECT COUNT(*) FROM TIPOS WHERE BO = :X", true, "1"},
        {"null", "SELECT COALESCE(CAST(:X AS VARCHAR(5)), 'nulo') FROM RDB$DATABASE", QVariant(), "nulo"},
        {"empty text", "SELECT '[' || CAST(:X AS VARCHAR(5)) || ']' FROM RDB$DATABASE", QStringLiteral(""), "[]"},
        {"integer as text", "SELECT CAST(:X AS VARCHAR(10)) FROM RDB$DATABASE", 42, "42"},
        {"date as text", "SELECT CAST(:X AS VARCHAR(10)) FROM RDB$DATABASE", QDate(2026, 3, 4), "2026-03-04"},
        // Selection texts of any length reach a text blob whole, accents included.
        {"blob, short", "SELECT CHAR_LENGTH(CAST(P.PARAM AS BLOB SUB_TYPE TEXT CHARACTER SET UTF8)) FROM PARAM(:X) P", text(QStringLiteral("ç"), 10000), "10000"},
        {"blob, over a VARCHAR", "SELECT CHAR_LENGTH(CAST(P.PARAM AS BLOB SUB_TYPE TEXT CHARACTER SET UTF8)) FROM PARAM(:X) P", text(QStringLiteral("ç_"), 20000), "40000"},
        {"blob, its end", "SELECT POSITION('fim' IN CAST(P.PARAM AS BLOB SUB_TYPE TEXT CHARACTER SET UTF8)) FROM PARAM(:X) P", text(QStringLiteral("ação_"), 10000) + "fim",
         "50001"},
    };
    auto session = dtmDBGeral().beginRead();
    for (const auto& c : cases) {
        TParams params;
        TParam& p = params.CreateParam(TFieldType::ftUnknown, QStringLiteral("X"));
        // An empty text is not null: it goes through AsVariant and must come back as "[]", while
        // the null QVariant must reach COALESCE and give "nulo".
        if (c.value.isNull())
            p.Clear();
        else
            p.AsVariant(c.value);
        QString got;
        // An engine error becomes the text compared, so it appears beside the name of its case and
        // the remaining cases still run.
        try {
            auto cursor = session->execute(QString::fromUtf8(c.sql), params, QStringLiteral("\"x\""));
            got = cursor->next() ? cursor->value(0).toString() : QStringLiteral("(nenhuma linha)");
        } catch (const Exception& e) {
            got = e.Message();
        }
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST_F(FirebirdReads, AReportRunsOnAWorkerThreadWithAConnectionOfItsOwn)
{
    filter.dataIni = fromQDate(QDate(2025, 1, 1)); // every entry of the small demo data
    filter.dataFin = fromQDate(QDate(2027, 12, 31));
    filter.empenho = filter.previsto = filter.real = true;
    const ReportDefinition d = loadReportDefinition(demoReport(kMirvantel));
    // Reads the run to its end, one line of joined cells per row, then appends the summary value.
    // The result therefore has at least one entry even for a report without rows.
    const auto rows = [&](ReportRun& run) {
        QStringList out;
        while (run.next()) {
            QStringList cells;
            for (int c = 0; c < run.fieldNames().size(); ++c)
                cells << run.field(c).toString();
            out << cells.join(u'|');
        }
        return out + QStringList{run.value(QStringLiteral("resumo.VLDIFERENCA")).toString()};
    };
    ReportRun here(d, rpdd, QStringLiteral("aqui"));
    here.start();
    const QStringList expected = rows(here);
    // launch::async forces a real thread; a deferred call would run inside get() on this one and
    // prove nothing.
    auto there = std::async(std::launch::async, [&] {
        // Opened inside the worker because Qt allows a connection to be used only from the thread
        // that created it. The run then reads through the session handed to start().
        auto connection = dtmDBGeral().openAnother();
        ReportRun run(d, rpdd, QStringLiteral("lá"));
        run.start(connection->beginRead());
        return rows(run);
    });
    // One entry is the summary alone, so more than one means that rows were compared.
    EXPECT_GT(expected.size(), 1);
    // get() waits for the worker and rethrows what it threw, so a failure over there fails this
    // test.
    EXPECT_EQ(there.get(), expected);
}

TEST_F(FirebirdReads, AWorkerThreadReadsWithAConnectionOfItsOwn)
{
    const QString text = lookup_texts::kFilial.sqlIb.join(u'\n');
    TParams params;
    // The key list carries '_' around every code, so this selects companies 01 and 02.
    params.CreateParam(TFieldType::ftString, QStringLiteral("P_CDEMPRESA")).AsString(QStringLiteral("_01_02_"));
    const auto read = [&](ReadSession& session) {
        auto cursor = session.execute(text, params, QStringLiteral("\"qryFilial\""));
        QStringList rows;
        while (cursor->next())
            rows << cursor->value(0).toString() + u'|' + cursor->value(1).toString();
        return rows;
    };
    // The temporary session lives until the statement ends, and the cursor inside read() is gone
    // before that.
    const QStringList here = read(*dtmDBGeral().beginRead());
    auto there = std::async(std::launch::async, [&] {
        auto connection = dtmDBGeral().openAnother();
        return read(*connection->beginRead());
    });
    // Without this check, two empty lists would pass as equal.
    EXPECT_FALSE(here.isEmpty());
    EXPECT_EQ(there.get(), here);
}

} // namespace
