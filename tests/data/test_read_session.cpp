// Reading through the engine interface on SQLite: one snapshot per session, interrupt from
// another thread, the time limit, lookups that only read, a worker with a connection of its own.
#include "data_fixture.h"

#include "host/core/exceptions.h"
#include "host/data/engine.h"
#include "host/data/query.h"

#include <QSqlDriver>
#include <QSqlError>

#include <sqlite3.h>

#include <future>
#include <semaphore>
#include <thread>

using data_tests::SqliteFile;
using host::EDatabaseError;
using host::EQueryInterrupted;
using host::EQueryRefused;

namespace {

// The recursion has no end condition, so COUNT(*) never gets to give its row: the statement ends
// only when something stops it.
const QString kRunaway = QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
                                        "SELECT COUNT(*) AS N FROM r");

// Returns the message of the E that f throws, or an empty string when f throws nothing. An
// exception of another type is not caught here and fails the test, so comparing the result with a
// text checks both type and wording.
template <typename E, typename F>
QString failure(F f)
{
    try {
        f();
    } catch (const E& e) {
        return e.Message();
    }
    return {};
}

// Reads from the cursor's present position to its end, so reading the same cursor again needs
// rewind() first. Cells are joined by '|', as in "01|Zelquora"; a single column has no separator.
QStringList rowsOf(host::ReadCursor& cursor)
{
    QStringList rows;
    while (cursor.next()) {
        QStringList cells;
        for (int c = 0; c < cursor.columnNames().size(); ++c)
            cells << cursor.value(c).toString();
        rows << cells.join(u'|');
    }
    return rows;
}

class ReadSessionOnSqlite : public SqliteFile {
protected:
    void SetUp() override
    {
        SqliteFile::SetUp();
        // The counts of 2 expected in the tests start from these two rows.
        run({QStringLiteral("CREATE TABLE EMPRESA (CDEMPRESA VARCHAR(2) PRIMARY KEY, NMEMPRESA VARCHAR(40))"),
             QStringLiteral("INSERT INTO EMPRESA VALUES ('01', 'Zelquora'), ('02', 'Mirvantel')")});
    }
    void TearDown() override
    {
        // The limit is not held by the fixture, and tests set it to 0 or 1; without this the next
        // test would run under the last value.
        host::setQueryTimeLimit(host::kDefaultQueryTimeLimit);
        SqliteFile::TearDown();
    }
    // Counts with a plain query on the main connection, outside any read session. A failed query
    // gives an empty string, which cannot pass for a count.
    QString count()
    {
        QSqlQuery q(host::dtmDBGeral().database());
        return q.exec(QStringLiteral("SELECT COUNT(*) FROM EMPRESA")) && q.next() ? q.value(0).toString() : QString();
    }
    const host::TParams none;
};

TEST_F(ReadSessionOnSqlite, AllStatementsOfASessionReadOneSnapshot)
{
    run({QStringLiteral("PRAGMA journal_mode = WAL")}); // so that another connection can write meanwhile
    const QString countSql = QStringLiteral("SELECT COUNT(*) FROM EMPRESA");
    auto session = host::dtmDBGeral().beginRead();
    auto first = session->execute(countSql, none, QStringLiteral("\"primeira\""));
    // In WAL mode SQLite fixes a transaction's snapshot at its first read, so this one has to come
    // before the other connection's insert.
    EXPECT_EQ(rowsOf(*first), QStringList{"2"});
    {
        auto other = host::dtmDBGeral().openAnother();
        QSqlQuery insert(other->database());
        ASSERT_TRUE(insert.exec(QStringLiteral("INSERT INTO EMPRESA VALUES ('03', 'Nova')")))
            << insert.lastError().text().toStdString();
    }
    auto second = session->execute(countSql, none, QStringLiteral("\"segunda\""));
    EXPECT_EQ(rowsOf(*second), QStringList{"2"});
    first->rewind();
    EXPECT_EQ(rowsOf(*first), QStringList{"2"});
    first.reset();
    second.reset();
    session->end();

    // A new session takes a new snapshot and sees the inserted row: 2 + 1 = 3.
    auto later = host::dtmDBGeral().beginRead();
    EXPECT_EQ(rowsOf(*later->execute(countSql, none, QStringLiteral("\"depois\""))), QStringList{"3"});
}

TEST_F(ReadSessionOnSqlite, TheConnectionWritesAgainOnceTheSessionEnds)
{
    {
        auto session = host::dtmDBGeral().beginRead();
        auto cursor = session->execute(QStringLiteral("SELECT * FROM EMPRESA"), none, QStringLiteral("\"x\""));
        QSqlQuery insert(host::dtmDBGeral().database());
        // The insert goes through the session's own connection while the session is open, and must
        // fail. Row '09' is therefore missing from the count below: 2 + 1 = 3.
        EXPECT_FALSE(insert.exec(QStringLiteral("INSERT INTO EMPRESA VALUES ('09', 'Durante')")));
    }
    run({QStringLiteral("INSERT INTO EMPRESA VALUES ('03', 'Depois')")});
    EXPECT_EQ(count(), "3");
}

// The first evaluation of sinal() lets the other thread go: the statement is running then.
std::binary_semaphore g_running{0};
// Runs on the thread that executes the statement, once for each row tested. The static flag lets
// only the first call release the semaphore, whose count may not go above 1. The result 1 makes
// the WHERE accept the row.
void signalRunning(sqlite3_context* context, int, sqlite3_value**)
{
    static std::atomic<bool> once{false};
    if (!once.exchange(true))
        g_running.release();
    sqlite3_result_int(context, 1);
}

TEST_F(ReadSessionOnSqlite, InterruptFromAnotherThreadEndsARunningStatement)
{
    // Set before beginRead(), as the session is expected to report it; only the interrupt is then
    // left to end the endless query.
    host::setQueryTimeLimit(0);
    const QVariant handle = host::dtmDBGeral().database().driver()->handle();
    // The variant holds a sqlite3*, and constData() points at that stored pointer, hence the extra
    // dereference. SQLite registers functions per connection, so sinal() must be added to the one
    // the session reads from.
    sqlite3* db = *static_cast<sqlite3* const*>(handle.constData());
    ASSERT_EQ(sqlite3_create_function_v2(db, "sinal", 1, SQLITE_UTF8, nullptr, &signalRunning, nullptr, nullptr, nullptr),
              SQLITE_OK);
    auto session = host::dtmDBGeral().beginRead();
    EXPECT_EQ(session->timeLimitSeconds(), 0);
    std::thread canceller([&] {
        g_running.acquire();
        session->interrupt();
    });
    const QString text = QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
                                        "SELECT COUNT(*) FROM r WHERE sinal(n) = 1");
    // The lambda reads no rows, so the interruption has to surface from execute() itself.
    const QString message = failure<EQueryInterrupted>([&] { session->execute(text, none, QStringLiteral("\"longa\"")); });
    // The thread uses session by reference and must have finished before session goes out of
    // scope.
    canceller.join();
    EXPECT_EQ(message, QStringLiteral("A consulta \"longa\" foi cancelada."));
    // Stopped for good: nothing more runs in it.
    EXPECT_NE(failure<EQueryInterrupted>([&] {
                  session->execute(QStringLiteral("SELECT 1"), none, QStringLiteral("\"outra\""));
              }),
              "");
}

TEST_F(ReadSessionOnSqlite, ALookupStopsAtTheTimeLimitWithOneMessageNamingItAndTheLimit)
{
    host::setQueryTimeLimit(1);
    host::TADOIBQuery q;
    q.setObjectName(QStringLiteral("qryEmpresa"));
    q.SQL = QStringList{kRunaway};
    const QString message = failure<EQueryInterrupted>([&] { q.Open(); });
    EXPECT_EQ(message, QStringLiteral("A consulta \"qryEmpresa\" foi interrompida ao atingir o tempo limite de 1 s "
                                      "(configuração queryTimeLimit)."));
    EXPECT_FALSE(q.Active());
    // The next lookup reads as usual.
    q.SQL = QStringList{QStringLiteral("SELECT CDEMPRESA FROM EMPRESA ORDER BY 1")};
    // The limit is still 1 s here, and the same query object is reused after its failed Open().
    q.Open();
    EXPECT_EQ(q.RecordCount(), 2);
}

TEST_F(ReadSessionOnSqlite, LookupsOnlyRead)
{
    // A leading WITH is not refused as such, only for the write that follows it. DELETE with
    // RETURNING gives rows but is still no SELECT, and the last case starts with a valid SELECT.
    const struct {
        const char* sql;
        const char* why;
    } cases[] = {
        {"WITH X AS (SELECT 1) DELETE FROM EMPRESA", "o comando altera o banco de dados"},
        {"WITH X AS (SELECT 1) INSERT INTO EMPRESA SELECT '05', 'Nova' FROM X", "o comando altera o banco de dados"},
        {"DELETE FROM EMPRESA RETURNING CDEMPRESA", "o comando não é um SELECT"},
        {"SELECT CDEMPRESA FROM EMPRESA; DELETE FROM EMPRESA", "há mais de um comando SQL"},
    };
    for (const auto& c : cases) {
        host::TADOIBQuery q;
        q.setObjectName(QStringLiteral("qryEmpresa"));
        q.SQL = QStringList{QString::fromUtf8(c.sql)};
        EXPECT_EQ(failure<EQueryRefused>([&] { q.Open(); }),
                  QStringLiteral("A consulta \"qryEmpresa\" não foi executada: %1; uma consulta de relatório ou de "
                                 "pesquisa só pode ler dados.")
                      .arg(QString::fromUtf8(c.why)))
            << c.sql;
        EXPECT_FALSE(q.Active());
    }
    // Had a refused command run, the count would differ: 0 after a DELETE, 3 after the INSERT.
    EXPECT_EQ(count(), "2");
}

TEST_F(ReadSessionOnSqlite, ParametersAreBoundByNameAndEveryOneMustBeNamed)
{
    host::TParams params;
    // One parameter fills both :P_COD and :p_cod, so names match whatever their case.
    params.CreateParam(host::TFieldType::ftString, QStringLiteral("p_cod")).AsString(QStringLiteral("02"));
    auto session = host::dtmDBGeral().beginRead();
    auto cursor = session->execute(QStringLiteral("SELECT NMEMPRESA FROM EMPRESA WHERE CDEMPRESA = :P_COD OR "
                                                  "CDEMPRESA = :p_cod"),
                                   params, QStringLiteral("\"x\""));
    EXPECT_EQ(rowsOf(*cursor), QStringList{"Mirvantel"});
    EXPECT_EQ(failure<EDatabaseError>([&] {
                  session->execute(QStringLiteral("SELECT 1 FROM EMPRESA WHERE CDEMPRESA = ?"), params,
                                   QStringLiteral("\"x\""));
              }),
              QStringLiteral("Parâmetro '?': use parâmetros com nome, da forma :NOME."));
}

TEST_F(ReadSessionOnSqlite, AWorkerThreadReadsWithAConnectionOfItsOwn)
{
    const QString text = QStringLiteral("SELECT CDEMPRESA, NMEMPRESA FROM EMPRESA ORDER BY 1");
    // Qt allows a connection to be used only in the thread that created it, so connection, session
    // and cursor are all made and destroyed inside the worker; only strings leave it.
    auto rows = std::async(std::launch::async, [&] {
        auto connection = host::dtmDBGeral().openAnother();
        auto session = connection->beginRead();
        auto cursor = session->execute(text, host::TParams(), QStringLiteral("\"trabalho\""));
        return rowsOf(*cursor);
    });
    EXPECT_EQ(rows.get(), (QStringList{"01|Zelquora", "02|Mirvantel"}));
}

} // namespace
