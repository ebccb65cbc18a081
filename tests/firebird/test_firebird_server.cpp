// A Firebird server of the test's own on loopback: lookups over TCP and the login failures.
#include "firebird_support.h"
#include "tests/support/lookup_texts.h"

#include "tests/report/report_fixture.h"

#include "host/app/demo/demo_database.h"
#include "host/core/exceptions.h"
#include "host/data/database.h"
#include "host/data/firebird.h"
#include "host/data/query.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <thread>

using namespace firebird_tests;
using report_tests::goldenCsv;
using report_tests::goldenFilter;
using namespace lookup_texts;
using host::EDatabaseError;

namespace {

const host::demo::DemoOptions kDemo{}; // the demo reports' stored CSV files are of this data

// Works on whatever connection dtmDBGeral has open, so the same lookup can run on SQLite and on
// Firebird. Each row becomes one "first|second" text in the order the query gives, and a plain
// list comparison then checks the rows and their order together.
QStringList branchRows(const QString& companies)
{
    host::TADOIBQuery q;
    q.SQL = kFilial.sql;
    q.SQL_IB = kFilial.sqlIb;
    // The selection travels as one text with its codes between underscores: "_02_04_" stands for
    // companies 02 and 04.
    q.Params().CreateParam(host::TFieldType::ftString, QStringLiteral("P_CDEMPRESA")).AsVariant(companies);
    q.Open();
    QStringList rows;
    for (int r = 0; r < q.RecordCount(); ++r)
        rows << q.value(r, 0) + QLatin1Char('|') + q.value(r, 1);
    return rows;
}

// One server for the suite; its database is made through it by its owner, and the tests read it
// signed in as the demo's administrator.
class FirebirdServer : public FirebirdSuite<FirebirdServer, report_tests::ReportFixture> {
protected:
    // The hooks below are protected; the friendship lets the base class reach them.
    friend FirebirdSuite;
    static QString whyNotHere() { return whyNoServer(); }
    // A server that does not start ends the build with an exception carrying its reason, since
    // everything below needs it.
    static void build()
    {
        server_ = std::make_unique<PrivateServer>();
        if (const QString why = server_->start(); !why.isEmpty())
            throw host::Exception(why);
        server_->createDemo(QStringLiteral("caixa.fdb"), kDemo);
        // The same data on SQLite tells what the lookup must offer.
        host::ConnectionSettings sqlite;
        sqlite.path = suiteFile(QStringLiteral("caixa.db"));
        host::demo::createDemoDatabaseFile(sqlite.path, kDemo);
        // The tests open this same shared connection on Firebird, so the SQLite one must be closed
        // again before the build ends.
        host::dtmDBGeral().open(sqlite);
        expected_ = branchRows(QStringLiteral("_02_04_"));
        host::dtmDBGeral().close();
    }
    static void release() { server_.reset(); }
    // The pointer is tested before the process id, so a server that was not made gives this
    // message and not a null dereference.
    void prepareTest() override { ASSERT_TRUE(server_ && server_->pid() > 0) << "the server is not running"; }

    // Returns the message of the EDatabaseError that opening throws, or an empty text when the
    // database opens. An empty text fails the callers' startsWith checks, and any other exception
    // type passes through to the test.
    static QString failureOf(const host::ConnectionSettings& s)
    {
        try {
            host::dtmDBGeral().open(s);
        } catch (const EDatabaseError& e) {
            return e.Message();
        }
        return {};
    }

    // Google Test builds a new fixture object for each test, so what the suite shares has to be
    // static.
    static inline std::unique_ptr<PrivateServer> server_;
    static inline QStringList expected_;
};

TEST_F(FirebirdServer, TheBranchLookupRunsOverTcpAsOnSqlite)
{
    const host::ConnectionSettings s = server_->remote(QStringLiteral("caixa.fdb"));
    host::dtmDBGeral().open(s);
    EXPECT_EQ(host::dtmDBGeral().dialect(), host::Dialect::InterBase);
    {
        // The server is asked how this very connection reached it, which shows that the lookup
        // below runs over TCP. The block ends the query before that lookup starts.
        QSqlQuery q(host::dtmDBGeral().database());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT TRIM(MON$REMOTE_PROTOCOL) FROM MON$ATTACHMENTS "
                                          "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION")) && q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("TCPv4"));
    }
    // Two empty lists would compare equal, so the SQLite side must have offered something first.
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
    // An empty stored file would match an empty export, so it is ruled out before the byte for
    // byte comparison.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(report_tests::readAll(file).toStdString(), expected.toStdString());
}

// What a main report's CSV adds up to: its entry rows and its period's totals, in cents.
struct Totals {
    // Amounts are whole cents, so the differences taken between exports are exact.
    int rows = 0;
    qint64 in = 0, out = 0, net = 0;
};
// Lines that open with a dd/mm/yyyy date count as entries; the period's total line supplies the
// three sums from fields 8, 9 and 10. Should there be several total lines, the last one wins, and
// with none the sums stay 0.
Totals totalsOf(const QByteArray& csv)
{
    Totals t;
    // Dropping the comma turns "100,00" into 10000. This relies on two decimals and no thousands
    // separator: a text that is not a plain number after that reads as 0.
    const auto cents = [](const QByteArray& field) { return QByteArray(field).replace(',', "").toLongLong(); };
    static const QRegularExpression row(QStringLiteral("^\\d\\d/\\d\\d/\\d{4};"));
    for (const QByteArray& line : csv.split('\n')) {
        // Trimming removes a carriage return left at the end of the line, which would otherwise
        // stick to the last field.
        const QList<QByteArray> f = line.trimmed().split(';');
        if (row.match(QString::fromUtf8(line)).hasMatch())
            ++t.rows;
        else if (line.startsWith("Total do período") && f.size() > 10) {
            t.in = cents(f[8]);
            t.out = cents(f[9]);
            t.net = cents(f[10]);
        }
    }
    return t;
}

// A writer adds pairs of entries (one received, one paid, of the same value and day) while
// exports of a whole year read: each export reads one snapshot, so it holds whole pairs only.
TEST_F(FirebirdServer, AWriterDuringAnExportLeavesEveryExportConsistent)
{
    host::dtmDBGeral().open(server_->remote(QStringLiteral("caixa.fdb")));
    goldenFilter(report_tests::kMain, filter);
    // The period covers every day the writer uses: n % 365 runs from 0, 1 January, to 364, 31
    // December 2026.
    filter.dataIni = host::fromQDate(QDate(2026, 1, 1));
    filter.dataFin = host::fromQDate(QDate(2026, 12, 31));
    const QString file = outFile(QStringLiteral("r.csv"));
    const auto exportTotals = [&] {
        host::exportReport(entry(report_tests::kMain), rpdd, env, host::ExportFormat::Csv, file);
        return totalsOf(report_tests::readAll(file));
    };
    // The baseline has to be taken before the writer starts, as every later check is a difference
    // from it.
    const Totals before = exportTotals();
    ASSERT_GT(before.rows, 1000);

    // The writer inserts 100, which the CSV shows with two decimals and totalsOf reads as 10000.
    constexpr qint64 kValue = 10000; // cents of each entry of a pair
    // Both threads touch these two while the writer runs. writerError needs no lock because it is
    // read only after the join.
    std::atomic<bool> stop{false};
    std::atomic<int> pairs{0};
    QString writerError;
    std::thread writer([&] {
        // A Qt database connection may be used only in the thread that opened it, so the writer
        // opens its own under its own name.
        const QString name = QStringLiteral("writer");
        {
            // The owner writes the entries' table; operators only read.
            QSqlDatabase db = host::firebird::open(server_->owner(QStringLiteral("caixa.fdb")), name);
            for (int n = 0; !stop && n < 20000; ++n) {
                QSqlQuery q(db);
                // Each pair takes two numbers: n = 0 gives 900000 and 900001, and the last
                // possible n, 19999, gives 939998 and 939999. The clean-up finds them by that
                // lower bound.
                const int number = 900000 + 2 * n;
                const QString day = QDate(2026, 1, 1).addDays(n % 365).toString(Qt::ISODate);
                // Both inserts sit in one transaction, so other connections see the pair whole or
                // not at all. The && chain stops at the first step that fails.
                const bool ok = db.transaction()
                                && q.exec(QStringLiteral("INSERT INTO BASE_FLUXOCAIXA (NRLANCAMENTO, CDEMPRESA, CDFILIAL, "
                                                         "CDCLASSFINA, TPMOVIMENTO, TPFLUXO, STSITUACAO, DTVENCIMENTO, "
                                                         "VLLANCAMENTO, DSLANCAMENTO) VALUES (%1, '01', '0101', '101001', "
                                                         "'R', 'E', 'A', '%2', 100, 'par')")
                                              .arg(number)
                                              .arg(day))
                                && q.exec(QStringLiteral("INSERT INTO BASE_FLUXOCAIXA (NRLANCAMENTO, CDEMPRESA, CDFILIAL, "
                                                         "CDCLASSFINA, TPMOVIMENTO, TPFLUXO, STSITUACAO, DTVENCIMENTO, "
                                                         "VLLANCAMENTO, DSLANCAMENTO) VALUES (%1, '01', '0101', '101001', "
                                                         "'P', 'E', 'A', '%2', 100, 'par')")
                                              .arg(number + 1)
                                              .arg(day))
                                && db.commit();
                // The fault may lie in a statement or in the transaction, so both error texts are
                // kept. Leaving the loop still reaches the clean-up.
                if (!ok) {
                    writerError = q.lastError().text() + db.lastError().text();
                    db.rollback();
                    break;
                }
                ++pairs;
            }
            // Later tests share this database, so the added entries are taken out again, after a
            // failed insert too.
            QSqlQuery clean(db);
            clean.exec(QStringLiteral("DELETE FROM BASE_FLUXOCAIXA WHERE NRLANCAMENTO >= 900000"));
        }
        // Qt wants no connection or query object alive when a connection is removed; the block
        // above has ended them by now.
        QSqlDatabase::removeDatabase(name);
    });
    std::vector<Totals> during;
    for (int i = 0; i < 4; ++i)
        during.push_back(exportTotals());
    // Without the flag the join would wait until the writer had gone through all its 20000 pairs.
    stop = true;
    writer.join();
    ASSERT_TRUE(writerError.isEmpty()) << writerError.toStdString();
    // If no pair had been written, the checks below would hold without proving anything.
    EXPECT_GT(pairs.load(), 0);
    for (const Totals& t : during) {
        // With three whole pairs in the snapshot, received and paid both grow by 30000, the net
        // stays and 2 * (30000 / 10000) = 6 rows are added. A pair read in half would make the two
        // sums differ by 10000. Zero pairs is valid too, for an export that read before the first
        // commit.
        const qint64 added = t.in - before.in;
        EXPECT_EQ(added % kValue, 0);
        EXPECT_EQ(t.out - before.out, added) << "a pair read in half";
        EXPECT_EQ(t.net, before.net);
        EXPECT_EQ(t.rows - before.rows, 2 * (added / kValue));
    }
}

TEST_F(FirebirdServer, AWrongPasswordGivesOneMessageNamingTheDatabaseAndNoPassword)
{
    host::ConnectionSettings s = server_->remote(QStringLiteral("caixa.fdb"));
    s.password = QStringLiteral("Errada-") + server_->password().left(6);
    const QString message = failureOf(s);
    // Only the start of the message is fixed. Whatever follows may not hold the password that was
    // sent or the real one.
    EXPECT_TRUE(message.startsWith(
        QStringLiteral("Não foi possível abrir o banco de dados '%1': o servidor recusou o usuário ou a senha.")
            .arg(s.describe())))
        << message.toStdString();
    EXPECT_FALSE(message.contains(s.password));
    EXPECT_FALSE(message.contains(server_->password()));
    // A refused login must leave the shared connection closed, as the other tests open it again.
    EXPECT_FALSE(host::dtmDBGeral().isOpen());
}

TEST_F(FirebirdServer, AMissingDatabaseOnTheServerIsNamed)
{
    // The login is the right one here, so only the file name can make the opening fail.
    const host::ConnectionSettings s = server_->remote(QStringLiteral("nenhum.fdb"));
    const QString message = failureOf(s);
    EXPECT_TRUE(message.startsWith(QStringLiteral("O banco de dados '%1' não foi encontrado.").arg(s.describe())))
        << message.toStdString();
    EXPECT_FALSE(message.contains(server_->password()));
}

// Last of the suite: the server goes away when its process id is signalled.
TEST_F(FirebirdServer, StopsByItsProcessId)
{
    // The port is read while the server is up, as it is needed once the server has gone. The check
    // before the stop shows that listensOn does see a listening port, which gives the later false
    // its meaning.
    const int port = server_->port();
    ASSERT_TRUE(listensOn(port));
    server_->stop();
    EXPECT_FALSE(listensOn(port));
}

} // namespace
