// A Firebird server of the test's own on loopback: lookups over TCP and the login failures.
#include "firebird_support.h"
#include "tests/support/lookup_texts.h"

#include "tests/report/report_fixture.h"

#include "host/app/demo/demo_database.h"
#include "host/core/exceptions.h"
#include "host/data/database.h"
#include "host/data/firebird.h"
#include "host/data/query.h"

#include <QSqlQuery>

using namespace firebird_tests;
using report_tests::goldenCsv;
using report_tests::goldenFilter;
using namespace lookup_texts;
using host::EDatabaseError;

namespace {

const host::demo::DemoOptions kDemo{}; // the demo reports' stored CSV files are of this data

QStringList branchRows(const QString& companies)
{
    host::TADOIBQuery q;
    q.SQL = kFilial.sql;
    q.SQL_IB = kFilial.sqlIb;
    q.Params().CreateParam(host::TFieldType::ftString, QStringLiteral("P_CDEMPRESA")).AsVariant(companies);
    q.Open();
    QStringList rows;
    for (int r = 0; r < q.RecordCount(); ++r)
        rows << q.value(r, 0) + QLatin1Char('|') + q.value(r, 1);
    return rows;
}

// One server for the suite; its database is made on the embedded engine first, owned by the
// server's user and without the set-up objects, which the host then creates over TCP.
class FirebirdServer : public FirebirdSuite<FirebirdServer, report_tests::ReportFixture> {
protected:
    friend FirebirdSuite;
    static QString whyNotHere() { return whyNoServer(); }
    static void build()
    {
        server_ = std::make_unique<PrivateServer>();
        if (const QString why = server_->start(); !why.isEmpty())
            throw host::Exception(why);
        host::ConnectionSettings local = embedded(server_->remote(QStringLiteral("caixa.fdb")).path, true);
        local.user = server_->user();
        {
            QSqlDatabase db = host::firebird::open(local, QStringLiteral("server.setup"));
            host::demo::createDemoDatabase(db, kDemo);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("server.setup"));
        // The same data on SQLite tells what the lookup must offer.
        host::ConnectionSettings sqlite;
        sqlite.path = suiteFile(QStringLiteral("caixa.db"));
        host::demo::createDemoDatabaseFile(sqlite.path, kDemo);
        host::dtmDBGeral().open(sqlite);
        expected_ = branchRows(QStringLiteral("_02_04_"));
        host::dtmDBGeral().close();
    }
    static void release() { server_.reset(); }
    void prepareTest() override { ASSERT_TRUE(server_ && server_->pid() > 0) << "the server is not running"; }

    static QString failureOf(const host::ConnectionSettings& s)
    {
        try {
            host::dtmDBGeral().open(s);
        } catch (const EDatabaseError& e) {
            return e.Message();
        }
        return {};
    }

    static inline std::unique_ptr<PrivateServer> server_;
    static inline QStringList expected_;
};

TEST_F(FirebirdServer, TheBranchLookupRunsOverTcpAsOnSqlite)
{
    const host::ConnectionSettings s = server_->remote(QStringLiteral("caixa.fdb"));
    host::dtmDBGeral().open(s);
    EXPECT_EQ(host::dtmDBGeral().dialect(), host::Dialect::InterBase);
    {
        QSqlQuery q(host::dtmDBGeral().database());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT TRIM(MON$REMOTE_PROTOCOL) FROM MON$ATTACHMENTS "
                                          "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION")) && q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("TCPv4"));
    }
    EXPECT_FALSE(expected_.isEmpty());
    EXPECT_EQ(branchRows(QStringLiteral("_02_04_")), expected_);
    // The connection does not keep the password once it is open.
    EXPECT_TRUE(host::dtmDBGeral().database().password().isEmpty());
}

TEST_F(FirebirdServer, AReportRunsOverTcpAndGivesTheCsvThatSqliteGives)
{
    host::dtmDBGeral().open(server_->remote(QStringLiteral("caixa.fdb")));
    goldenFilter(report_tests::kMirvantel, filter);
    const QString file = outFile(QStringLiteral("r.csv"));
    host::exportReport(entry(report_tests::kMirvantel), rpdd, env, host::ExportFormat::Csv, file);
    const QByteArray expected = goldenCsv(report_tests::kMirvantel);
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(report_tests::readAll(file).toStdString(), expected.toStdString());
}

TEST_F(FirebirdServer, AWrongPasswordGivesOneMessageNamingTheDatabaseAndNoPassword)
{
    host::ConnectionSettings s = server_->remote(QStringLiteral("caixa.fdb"));
    s.password = QStringLiteral("Errada-") + server_->password().left(6);
    const QString message = failureOf(s);
    EXPECT_TRUE(message.startsWith(
        QStringLiteral("Não foi possível abrir o banco de dados '%1': o servidor recusou o usuário ou a senha.")
            .arg(s.describe())))
        << message.toStdString();
    EXPECT_FALSE(message.contains(s.password));
    EXPECT_FALSE(message.contains(server_->password()));
    EXPECT_FALSE(host::dtmDBGeral().isOpen());
}

TEST_F(FirebirdServer, AMissingDatabaseOnTheServerIsNamed)
{
    const host::ConnectionSettings s = server_->remote(QStringLiteral("nenhum.fdb"));
    const QString message = failureOf(s);
    EXPECT_TRUE(message.startsWith(QStringLiteral("O banco de dados '%1' não foi encontrado.").arg(s.describe())))
        << message.toStdString();
    EXPECT_FALSE(message.contains(server_->password()));
}

// Last of the suite: the server goes away when its process id is signalled.
TEST_F(FirebirdServer, StopsByItsProcessId)
{
    const int port = server_->port();
    ASSERT_TRUE(listensOn(port));
    server_->stop();
    EXPECT_FALSE(listensOn(port));
}

} // namespace
