// What report queries may do to the database (nothing), how long they may run, and that a run
// reads one snapshot: on SQLite, in process and through hostapp --batch.
#include "report_fixture.h"

#include "host/data/engine.h"
#include "host/report/run/report_run.h"

#include <QProcess>

#include "tests/support/demo_sign_in.h"
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

using namespace host;
using namespace report_tests;

namespace {

const QString kRunaway = QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
                                        "SELECT COUNT(*) AS CDEMPRESA FROM r");

// A small database of the test's own, so that what the tests write touches no other test.
class OwnDatabase : public ReportFixture {
protected:
    void SetUp() override
    {
        ReportFixture::SetUp();
        shared_ = dtmDBGeral().settings();
        ConnectionSettings s;
        s.path = out.filePath(QStringLiteral("proprio.db"));
        s.createIfMissing = true;
        dtmDBGeral().open(s);
        exec("CREATE TABLE EMPRESA (CDEMPRESA VARCHAR(2) PRIMARY KEY, NMEMPRESA VARCHAR(40))");
        exec("INSERT INTO EMPRESA VALUES ('01', 'Zelquora'), ('02', 'Mirvantel')");
    }
    void TearDown() override
    {
        setQueryTimeLimit(kDefaultQueryTimeLimit);
        dtmDBGeral().close();
        dtmDBGeral().open(shared_);
    }
    void exec(const char* sql)
    {
        QSqlQuery q(dtmDBGeral().database());
        ASSERT_TRUE(q.exec(QString::fromUtf8(sql))) << sql << ": " << q.lastError().text().toStdString();
    }
    QString one(const char* sql)
    {
        QSqlQuery q(dtmDBGeral().database());
        return q.exec(QString::fromUtf8(sql)) && q.next() ? q.value(0).toString() : QStringLiteral("?");
    }
    // Everything a writing statement could have changed.
    QString state()
    {
        return one("SELECT group_concat(CDEMPRESA || '=' || NMEMPRESA, ';') FROM EMPRESA") + u'/'
               + one("PRAGMA user_version") + u'/' + one("SELECT COUNT(*) FROM sqlite_master") + u'/'
               + QDir(out.path()).entryList(QDir::Files | QDir::Hidden).join(u',');
    }
    QString exportFailure(const QString& sql, ExportFormat format = ExportFormat::Csv)
    {
        return failureOf([&] {
            exportDefinition(oneQuery(sql), QStringLiteral("teste.json"), rpdd, env, format,
                             outFile(QStringLiteral("saida.") + exportExtension(format)));
        });
    }

    ConnectionSettings shared_;
};

TEST_F(OwnDatabase, WritingQueriesAreRefusedWithOneMessageAndChangeNothing)
{
    exec("CREATE VIEW V_EMPRESA AS SELECT CDEMPRESA, NMEMPRESA FROM EMPRESA");
    exec("CREATE TRIGGER T_V_EMPRESA INSTEAD OF INSERT ON V_EMPRESA BEGIN DELETE FROM EMPRESA; END");
    const QString attached = out.filePath(QStringLiteral("anexo.db"));
    const QString before = state();
    const struct {
        const char* what;
        QString sql;
        const char* why;
    } cases[] = {
        {"insert behind WITH", "WITH X AS (SELECT 1) INSERT INTO EMPRESA SELECT '09', 'Nova' FROM X",
         "o comando altera o banco de dados"},
        {"insert into a view whose trigger writes", "WITH X AS (SELECT 1) INSERT INTO V_EMPRESA SELECT '09', 'x' FROM X",
         "o comando altera o banco de dados"},
        {"delete returning", "DELETE FROM EMPRESA RETURNING CDEMPRESA", "o comando não é um SELECT"},
        {"update", "UPDATE EMPRESA SET NMEMPRESA = 'x' RETURNING CDEMPRESA", "o comando não é um SELECT"},
        {"a pragma that writes", "PRAGMA user_version = 7", "o comando não é um SELECT"},
        {"attach, which would create a file", "ATTACH DATABASE '" + attached + "' AS anexo", "o comando não é um SELECT"},
        {"vacuum into a file", "VACUUM INTO '" + attached + "'", "o comando não é um SELECT"},
        {"a second statement", "SELECT CDEMPRESA FROM EMPRESA; DELETE FROM EMPRESA", "há mais de um comando SQL"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(exportFailure(c.sql),
                  QStringLiteral("A consulta \"dados\" do relatório \"Teste\" não foi executada: %1; uma consulta de "
                                 "relatório ou de pesquisa só pode ler dados.")
                      .arg(QString::fromUtf8(c.why)))
            << c.what;
        EXPECT_EQ(state(), before) << c.what;
    }
    // Reading through the view fires no trigger.
    EXPECT_EQ(exportFailure(QStringLiteral("SELECT CDEMPRESA FROM V_EMPRESA")), "");
    EXPECT_EQ(one("SELECT COUNT(*) FROM EMPRESA"), "2");
}

TEST_F(OwnDatabase, ARunawayQueryStopsAtTheTimeLimitWithOneMessageAndNoFile)
{
    setQueryTimeLimit(1);
    for (ExportFormat format : {ExportFormat::Csv, ExportFormat::Pdf}) {
        EXPECT_EQ(exportFailure(kRunaway, format),
                  QStringLiteral("A consulta \"dados\" do relatório \"Teste\" foi interrompida ao atingir o tempo limite "
                                 "de 1 s (configuração queryTimeLimit)."));
        EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"proprio.db"});
    }
}

// Another desktop adding a company while the run's first query reads: an SQL function of the
// test's, called by that query, writes through a connection of its own.
void anotherDesktopInserts(sqlite3_context* context, int, sqlite3_value**)
{
    static int calls = 0;
    if (calls++ == 0) {
        auto other = dtmDBGeral().openAnother();
        QSqlQuery insert(other->database());
        EXPECT_TRUE(insert.exec(QStringLiteral("INSERT INTO EMPRESA VALUES ('03', 'Nova')")))
            << insert.lastError().text().toStdString();
    }
    sqlite3_result_int(context, 0);
}

TEST_F(OwnDatabase, AllQueriesOfARunReadOneSnapshot)
{
    exec("PRAGMA journal_mode = WAL"); // so that another connection can write while the run reads
    const QVariant handle = dtmDBGeral().database().driver()->handle();
    sqlite3* db = *static_cast<sqlite3* const*>(handle.constData());
    ASSERT_EQ(sqlite3_create_function_v2(db, "OUTRO_DESKTOP_INSERE", 0, SQLITE_UTF8, nullptr, &anotherDesktopInserts,
                                         nullptr, nullptr, nullptr),
              SQLITE_OK);
    ReportDefinition d = oneQuery(QStringLiteral("SELECT CDEMPRESA FROM EMPRESA ORDER BY 1"));
    ReportQuery count;
    count.name = QStringLiteral("contagem");
    count.role = ReportQuery::Role::Values;
    count.sql = QStringList{QStringLiteral("SELECT COUNT(*) AS N, OUTRO_DESKTOP_INSERE() AS X FROM EMPRESA")};
    d.queries.prepend(count);
    {
        ReportRun run(d, rpdd, QStringLiteral("teste"));
        run.start();
        int rows = 0;
        while (run.next())
            ++rows;
        EXPECT_EQ(run.value(QStringLiteral("contagem.N")).toInt(), 2);
        EXPECT_EQ(rows, 2) << "the rows query read what the first query did not see";
    }
    QSqlQuery after(dtmDBGeral().database());
    ASSERT_TRUE(after.exec(QStringLiteral("SELECT COUNT(*) FROM EMPRESA")) && after.next());
    EXPECT_EQ(after.value(0).toInt(), 3) << "the other desktop's row is there for the next run";
}

// ---------------------------------------------------------------------------------------------

struct Batch {
    int status;
    QString err;
};

TEST_F(OwnDatabase, TheBatchStopsARunawayReportAtTheConfiguredLimit)
{
    // The demo database for the screen, a report directory with the runaway report alone, and
    // the host's settings file with a limit of one second.
    const QString database = out.filePath(QStringLiteral("demo.db"));
    demo::createDemoDatabaseFile(database, demo::DemoOptions{.entries = 10});
    ReportDefinition d = oneQuery(kRunaway);
    d.title = QStringLiteral("Consulta sem fim");
    const QString reports = out.filePath(QStringLiteral("relatorios"));
    QDir().mkpath(reports);
    saveReportDefinition(d, reports + QStringLiteral("/FXM475_sem_fim.json"));
    const QString config = out.filePath(QStringLiteral("config"));
    QDir().mkpath(config + QStringLiteral("/caixa"));
    const auto run = [&](const QByteArray& limit) {
        writeFile(config + QStringLiteral("/caixa/hostapp.conf"), "[General]\nqueryTimeLimit=" + limit + "\n");
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.remove(QStringLiteral("DISPLAY"));
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        e.insert(QStringLiteral("XDG_DATA_HOME"), out.filePath(QStringLiteral("dados")));
        QStringList args{"--batch", "--database", database, "--reports", reports, "--out", outFile(QStringLiteral("r.csv")),
                         "--open", "FXM47500", "--set", "cbbReportNames=Consulta sem fim", "--click", "sbtSalvarComo"};
        testing_support::signInByDefault(args, e);
        p.setProcessEnvironment(e);
        p.start(QStringLiteral(TEST_BINARY_DIR "/bin/hostapp"), args);
        EXPECT_TRUE(p.waitForFinished(120000));
        return Batch{p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
    };

    const Batch stopped = run("1");
    EXPECT_EQ(stopped.status, 1) << stopped.err.toStdString();
    EXPECT_EQ(stopped.err.trimmed(),
              QStringLiteral("Erro: A consulta \"dados\" do relatório \"Consulta sem fim\" foi interrompida ao atingir o "
                             "tempo limite de 1 s (configuração queryTimeLimit)."));
    EXPECT_FALSE(QFileInfo::exists(outFile(QStringLiteral("r.csv"))));

    const Batch wrong = run("uma hora");
    EXPECT_EQ(wrong.status, 2);
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("queryTimeLimit"))) << wrong.err.toStdString();
}

} // namespace

namespace {

// How SQLite reads the demo's entries for each query of the demo reports that reads them: the
// plan's lines for FLUXOCAIXA (aliased F in every one of them).
QStringList entryReads(sqlite3* db)
{
    QStringList reads;
    for (const char* report : {kMain, kZelquora, kMirvantel}) {
        for (const ReportQuery& q : loadReportDefinition(demoReport(report)).queries) {
            const QByteArray sql = "EXPLAIN QUERY PLAN " + q.sql.join(u'\n').toUtf8();
            sqlite3_stmt* plan = nullptr;
            EXPECT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &plan, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
            while (plan && sqlite3_step(plan) == SQLITE_ROW) {
                const QString detail = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
                if (detail.startsWith(QLatin1String("SEARCH F ")) || detail.startsWith(QLatin1String("SCAN F ")) ||
                    detail == QLatin1String("SCAN F"))
                    reads << QString::fromLatin1(report) + u' ' + q.name + u':' + u' ' + detail;
            }
            sqlite3_finalize(plan);
        }
    }
    return reads;
}

// On SQLite the demo reports read the entries from their index alone, page after page (every
// column they use is in it), on a new demo database and on one an earlier version made, once
// the upgrade a start runs has been through it.
TEST(DemoIndex, TheReportsReadTheEntriesFromTheIndexAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("demo.db"));
    demo::DemoOptions small;
    small.entries = 300;
    demo::createDemoDatabaseFile(file, small);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    const auto allFromTheIndex = [&] {
        const QStringList reads = entryReads(db);
        // The rows of each report, the consolidated one's chart and summary, and the checks of
        // what the reports read: each a range of the index.
        if (reads.size() != 11)
            return reads.join(u'\n');
        for (const QString& r : reads)
            if (!r.contains(QLatin1String("USING COVERING INDEX IX_FLUXOCAIXA_DIA_COMPLETO")))
                return reads.join(u'\n');
        return QString();
    };
    EXPECT_EQ(allFromTheIndex().toStdString(), "");

    // As an earlier version left it: the order's two columns alone.
    ASSERT_EQ(sqlite3_exec(db, "DROP INDEX IX_FLUXOCAIXA_DIA_COMPLETO; "
                               "CREATE INDEX IX_FLUXOCAIXA_VENCIMENTO ON FLUXOCAIXA (DTVENCIMENTO, NRLANCAMENTO)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_NE(allFromTheIndex(), QString());
    const QString connection = QStringLiteral("upgrade");
    {
        QSqlDatabase old = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        old.setDatabaseName(file);
        ASSERT_TRUE(old.open());
        EXPECT_TRUE(demo::upgradeDemoDatabase(old));
        EXPECT_FALSE(demo::upgradeDemoDatabase(old)); // once
        old.close();
    }
    QSqlDatabase::removeDatabase(connection);
    // A plan is made from the schema a connection has read: a fresh one reads the new schema.
    sqlite3_close(db);
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    EXPECT_EQ(allFromTheIndex().toStdString(), "");
    sqlite3_stmt* left = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'FLUXOCAIXA'", -1, &left,
                                 nullptr),
              SQLITE_OK);
    QStringList indexes;
    while (sqlite3_step(left) == SQLITE_ROW)
        indexes << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(left, 0)));
    sqlite3_finalize(left);
    EXPECT_EQ(indexes, QStringList{QStringLiteral("IX_FLUXOCAIXA_DIA_COMPLETO")});
    sqlite3_close(db);
}

} // namespace
