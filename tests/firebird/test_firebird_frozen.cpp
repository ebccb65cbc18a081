// A Firebird server of the test's own that stops answering (its process stopped, as a dropped
// network, a sleeping virtual machine or a pulled cable look to a desktop) while a lookup or an
// export waits for it, or that drops the connection, or that is written to during an export.
#include "firebird_support.h"
#include "tests/support/demo_sign_in.h"

#include "tests/screen/screen_fixture.h"

#include "host/app/demo/demo_database.h"
#include "host/data/engine.h"
#include "host/data/firebird.h"
#include "host/forms/report_output.h"
#include "host/report/windows/report_actions.h"
#include "host/report/run/report_job.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <atomic>
#include <csignal>
#include <thread>

using namespace firebird_tests;
using screen_tests::TfrmEntradSai;

namespace {

constexpr int kLimit = 2; // seconds: the connect and silence limits these tests set

// INSTR as slow as a server under a heavy load: a statement that calls it runs for seconds, long
// enough to be seen running on the server and frozen there.
const char* const kSlowInstr =
    "CREATE OR ALTER FUNCTION INSTR (TEXTO BLOB SUB_TYPE TEXT CHARACTER SET OCTETS, "
    "PARTE VARCHAR(8191) CHARACTER SET OCTETS) RETURNS INTEGER AS DECLARE I INTEGER = 0; "
    "BEGIN WHILE (I < 3000000) DO I = I + 1; RETURN POSITION(PARTE IN TEXTO); END";

// A report whose query calls it.
const char* const kSlowReport = R"({
  "version": 1, "code": "FXM475", "title": "Empresas do operador",
  "queries": [{"name": "dados",
    "sql": "SELECT CDEMPRESA FROM EMPRESA WHERE INSTR(:P_CDEMPRESA, CDEMPRESA) > 0",
    "sql_ib": "SELECT CDEMPRESA FROM EMPRESA WHERE INSTR(CAST(:P_CDEMPRESA AS BLOB SUB_TYPE TEXT CHARACTER SET OCTETS), CDEMPRESA) > 0"}],
  "layout": {"columns": [{"field": "CDEMPRESA", "caption": "Empresa", "format": "text"}]}
})";

// What the server does to the desktop once a statement of another attachment holding a given
// text runs there: its process stops, or it closes that attachment.
enum class Fault { Freeze, Disconnect };

// Watches the server's monitoring tables as its administrator, from a thread and a connection of
// its own (the test's thread may be the one that waits for the statement). A frozen server goes
// on when this goes.
class ServerFault {
public:
    ServerFault(const PrivateServer& server, const QString& fragment, Fault fault,
                const QString& database = QStringLiteral("caixa.fdb"))
        : pid_(server.pid()), settings_(server.owner(database)), fragment_(fragment), fault_(fault),
          thread_([this] { watch(); })
    {
        // Watching before the test goes on: the statement may be quick on a fast machine.
        QElapsedTimer clock;
        clock.start();
        while (!ready_ && clock.elapsed() < 60000)
            QThread::msleep(5);
    }
    ~ServerFault()
    {
        stop_ = true;
        if (frozen_)
            ::kill(static_cast<pid_t>(pid_), SIGCONT);
        thread_.join();
    }
    bool happened() const { return frozen_ || disconnected_; }
    QString error() const { return error_; }

private:
    void watch()
    {
        const QString name = QStringLiteral("fault.%1").arg(quintptr(this));
        {
            QSqlDatabase db;
            try {
                db = host::firebird::open(settings_, name);
            } catch (const host::Exception& e) {
                error_ = e.Message();
                ready_ = true;
            }
            // Statements running already are an earlier test's, left to end on the server.
            QStringList earlier{QStringLiteral("0")};
            {
                QSqlQuery q(db);
                if (q.exec(QStringLiteral("SELECT MON$STATEMENT_ID FROM MON$STATEMENTS WHERE MON$STATE = 1")))
                    while (q.next())
                        earlier << q.value(0).toString();
                db.commit();
            }
            ready_ = true;
            QElapsedTimer clock;
            clock.start();
            while (db.isOpen() && !stop_ && clock.elapsed() < 120000) {
                QSqlQuery q(db);
                const bool ok = q.exec(QStringLiteral("SELECT S.MON$ATTACHMENT_ID FROM MON$STATEMENTS S "
                                                      "WHERE S.MON$STATE = 1 AND S.MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                                      "AND S.MON$SQL_TEXT CONTAINING '%1' AND S.MON$STATEMENT_ID NOT IN (%2)")
                                           .arg(fragment_, earlier.join(u',')));
                if (ok && q.next()) {
                    const qint64 attachment = q.value(0).toLongLong();
                    q.finish();
                    if (fault_ == Fault::Freeze) {
                        ::kill(static_cast<pid_t>(pid_), SIGSTOP);
                        frozen_ = true;
                    } else {
                        QSqlQuery shut(db);
                        disconnected_ = shut.exec(
                            QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = %1").arg(attachment));
                    }
                    break;
                }
                db.commit(); // the next look sees a new snapshot of the monitoring tables
                QThread::msleep(10);
            }
            // A frozen server answers this connection's close only once it goes on.
            while (frozen_ && !stop_)
                QThread::msleep(10);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    qint64 pid_;
    host::ConnectionSettings settings_;
    QString fragment_;
    Fault fault_;
    std::atomic<bool> stop_{false}, ready_{false}, frozen_{false}, disconnected_{false};
    QString error_;
    std::thread thread_;
};

// The window's way of running a report, with a file in place of the dialog that asks for one.
class ToFile final : public host::ReportOutput {
public:
    explicit ToFile(QString file) : file_(std::move(file)) {}
    std::optional<host::ReportTarget> printTarget(host::TfrmDadosGerRel&, const host::ReportDefinition&) override
    {
        return host::ReportTarget::toFile(host::ExportFormat::Pdf, file_);
    }
    std::optional<host::ReportTarget> previewTarget(host::TfrmDadosGerRel& f, const host::ReportDefinition& d) override
    {
        return printTarget(f, d);
    }
    std::optional<host::ReportTarget> saveTarget(host::TfrmDadosGerRel&, const host::ReportDefinition&) override
    {
        return host::ReportTarget::toFile(host::ExportFormat::Csv, file_);
    }
    void requireDesigner() override {}
    void started(host::TfrmDadosGerRel&, host::ReportJob&) override {}
    void succeeded(host::TfrmDadosGerRel&, host::ReportJob&) override {}

private:
    QString file_;
};

// One server for the suite, with the demo data and the slow INSTR; each test's faults end with it.
class ServerFaults : public screen_tests::ScreenFixture {
protected:
    static void SetUpTestSuite()
    {
        if (!whyNoServer().isEmpty())
            return;
        server_ = new PrivateServer;
        error_ = server_->start();
        if (!error_.isEmpty())
            return;
        try {
            server_->createDemo(QStringLiteral("caixa.fdb"), host::demo::DemoOptions{});
            {
                QSqlDatabase db = host::firebird::open(server_->owner(QStringLiteral("caixa.fdb")), QStringLiteral("faults.setup"));
                QSqlQuery slow(db);
                if (!slow.exec(QString::fromLatin1(kSlowInstr)))
                    error_ = slow.lastError().text();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("faults.setup"));
            // A database whose operators take the server seconds to read, as the host reads
            // them at start: the operator's view calls the slow INSTR for every row.
            server_->createDemo(QStringLiteral("contexto.fdb"), host::demo::DemoOptions{});
            {
                QSqlDatabase db = host::firebird::open(server_->owner(QStringLiteral("contexto.fdb")), QStringLiteral("faults.context"));
                for (const char* statement :
                     {kSlowInstr, "ALTER VIEW OPERADOR AS SELECT X.CDOPERADOR, X.NMOPERADOR, X.FLMODUFILI, X.CDFILIAL, X.FLADMIN "
                                  "FROM BASE_OPERADOR X WHERE X.CDOPERADOR = CURRENT_USER AND INSTR('lento', 'e') > 0"}) {
                    QSqlQuery q(db);
                    if (!q.exec(QString::fromLatin1(statement)) && error_.isEmpty())
                        error_ = q.lastError().text();
                }
            }
            QSqlDatabase::removeDatabase(QStringLiteral("faults.context"));
        } catch (const host::Exception& e) {
            error_ = e.Message();
        }
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override
    {
        FIREBIRD_REQUIRE(whyNoServer());
        ASSERT_TRUE(error_.isEmpty()) << error_.toStdString();
        ASSERT_TRUE(server_ && server_->pid() > 0) << "the server is not running";
        screen_tests::ScreenFixture::SetUp();
        host::dtmDBGeral().close();
        host::setConnectTimeLimit(kLimit);
        host::setSilenceLimit(kLimit);
        ASSERT_TRUE(reports.isValid() && out.isValid());
        QFile f(reports.filePath(QStringLiteral("FXM475_01_empresas.json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kSlowReport);
    }
    void TearDown() override
    {
        ::kill(static_cast<pid_t>(server_ ? server_->pid() : 0), SIGCONT); // whatever a failed test left
        screen_tests::ScreenFixture::TearDown();
        host::setReportOutput(host::batchReportOutput(QString()));
        host::setConnectTimeLimit(host::kDefaultConnectTimeLimit);
        host::setSilenceLimit(host::kDefaultSilenceLimit);
    }

    host::ConnectionSettings settings() const { return server_->remote(QStringLiteral("caixa.fdb")); }
    QStringList left() const
    {
        return QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot);
    }
    QString messages() const { return fake.messageTexts().join(QStringLiteral(" / ")); }

    // hostapp --batch as a script runs it, with the limits in its settings file.
    struct Batch {
        bool ended;
        int status;
        QString err;
    };
    Batch runBatch(const QStringList& steps, const QString& database = QStringLiteral("caixa.fdb"))
    {
        QDir config(dir.filePath(QStringLiteral("config/caixa")));
        EXPECT_TRUE(config.mkpath(QStringLiteral(".")));
        QFile conf(config.filePath(QStringLiteral("hostapp.conf")));
        EXPECT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write(QStringLiteral("connectTimeLimit=%1\nsilenceLimit=%1\n").arg(kLimit).toUtf8());
        conf.close();
        const host::ConnectionSettings s = server_->remote(database);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        QStringList args = QStringList{QStringLiteral("--batch"), QStringLiteral("--database"),
                                       QStringLiteral("firebird://127.0.0.1:%1/%2").arg(s.port).arg(s.path),
                                       QStringLiteral("--reports"), reports.path(), QStringLiteral("--out"),
                                       out.filePath(QStringLiteral("saida.csv")), QStringLiteral("--open"),
                                       QStringLiteral("FXM47500")}
                           + steps;
        testing_support::signInByDefault(args, env);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TEST_BINARY_DIR "/bin/hostapp"), args);
        const bool ended = p.waitForFinished(120000);
        if (!ended) {
            p.kill();
            p.waitForFinished(10000);
        }
        return {ended, p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
    }

    TfrmEntradSai& openOnServer()
    {
        host::dtmDBGeral().open(settings());
        host::TfrmDadosGerRel::setReportDirectory(reports.path());
        host::setReportOutput(std::make_unique<ToFile>(out.filePath(QStringLiteral("saida.csv"))));
        TfrmEntradSai& s = open();
        activate();
        fake.clearRecords();
        return s;
    }

    // The window answers: a control takes a change, and the screen's actions are enabled.
    static void expectAnswering(TfrmEntradSai& s)
    {
        const int status = s.cbbStatus->currentIndex();
        s.cbbStatus->setCurrentIndex(status == 0 ? 1 : 0);
        screen_tests::settle();
        EXPECT_NE(s.cbbStatus->currentIndex(), status);
        EXPECT_TRUE(s.sbtSalvarComo->isEnabled());
        EXPECT_FALSE(s.runningJob());
    }

    QTemporaryDir reports, out;
    static inline PrivateServer* server_ = nullptr;
    static inline QString error_;
};

const QString kSilent = QStringLiteral("não responde há %1 s").arg(kLimit);

TEST_F(ServerFaults, ALookupInTheWindowEndsAtTheSilenceLimitAndTheNextOneAtTheConnectLimit)
{
    TfrmEntradSai& s = openOnServer();
    s.rdgLista->setChecked(true);
    scriptPicker(QStringLiteral("_01_"));
    {
        ServerFault fault(*server_, QStringLiteral("INSTR"), Fault::Freeze);
        s.sbtLista->click(); // returns once the server has been silent for the limit
        ASSERT_TRUE(fault.happened()) << fault.error().toStdString() << " / " << messages().toStdString();
        ASSERT_EQ(fake.messages.size(), 1u) << messages().toStdString();
        EXPECT_TRUE(fake.messages[0].text.contains(kSilent)) << messages().toStdString();
        EXPECT_TRUE(fake.messages[0].text.contains(QStringLiteral("\"qryEmpresa\""))) << messages().toStdString();
        EXPECT_TRUE(offered.empty());
        expectAnswering(s);

        // Still frozen: the next lookup needs a new connection, which the server does not give.
        fake.clearRecords();
        s.sbtLista->click();
        ASSERT_EQ(fake.messages.size(), 1u) << messages().toStdString();
        EXPECT_TRUE(fake.messages[0].text.contains(QStringLiteral("o servidor não respondeu em %1 s").arg(kLimit)))
            << messages().toStdString();
    }
    // The server goes on, and so do the lookups (this one calls the slow INSTR: its first row
    // takes the server longer than the limit these tests set).
    host::setSilenceLimit(host::kDefaultSilenceLimit);
    fake.clearRecords();
    s.sbtLista->click();
    EXPECT_TRUE(fake.messages.empty()) << messages().toStdString();
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0], (QStringList{QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03")}));
}

TEST_F(ServerFaults, AnExportInTheWindowEndsAtTheSilenceLimitWithNoFile)
{
    TfrmEntradSai& s = openOnServer();
    ServerFault fault(*server_, QStringLiteral("INSTR"), Fault::Freeze);
    s.sbtSalvarComo->click();
    ASSERT_TRUE(s.runningJob()) << messages().toStdString();
    QPointer<host::ReportJob> job = s.runningJob();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.runningJob(); }, 120000)) << "the run did not end";
    EXPECT_TRUE(fault.happened()) << fault.error().toStdString();
    ASSERT_EQ(fake.messages.size(), 1u) << messages().toStdString();
    EXPECT_TRUE(fake.messages[0].text.contains(kSilent)) << messages().toStdString();
    EXPECT_TRUE(fake.messages[0].text.contains(QStringLiteral("\"dados\" do relatório \"Empresas do operador\"")))
        << messages().toStdString();
    EXPECT_TRUE(left().isEmpty()) << left().join(u' ').toStdString();
    expectAnswering(s);
}

TEST_F(ServerFaults, TheBatchEndsAtTheSilenceLimitInALookupAndInAnExport)
{
    const struct {
        const char* what;
        QStringList steps;
        const char* names;
    } cases[] = {
        {"lookup", {QStringLiteral("--set"), QStringLiteral("rdgLista"), QStringLiteral("--click"), QStringLiteral("sbtLista")},
         "\"qryEmpresa\""},
        {"export", {QStringLiteral("--click"), QStringLiteral("sbtSalvarComo")}, "\"dados\" do relatório"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Batch batch;
        {
            ServerFault fault(*server_, QStringLiteral("INSTR"), Fault::Freeze);
            batch = runBatch(c.steps);
            EXPECT_TRUE(fault.happened()) << fault.error().toStdString();
        }
        ASSERT_TRUE(batch.ended) << "hostapp did not end";
        EXPECT_EQ(batch.status, 1) << batch.err.toStdString();
        const QStringList lines = batch.err.split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 1) << batch.err.toStdString();
        EXPECT_TRUE(lines[0].contains(kSilent)) << batch.err.toStdString();
        EXPECT_TRUE(lines[0].contains(QString::fromUtf8(c.names))) << batch.err.toStdString();
        EXPECT_TRUE(left().isEmpty()) << left().join(u' ').toStdString();
    }
}

// The host's context, read at start, is read through the bounded reader as any lookup is: a
// server that freezes then costs the start the silence limit, and says so.
TEST_F(ServerFaults, TheStartEndsAtTheSilenceLimitWhenTheServerFreezesWhileTheContextIsRead)
{
    Batch batch;
    {
        ServerFault fault(*server_, QStringLiteral("FLMODUFILI"), Fault::Freeze, QStringLiteral("contexto.fdb"));
        batch = runBatch({QStringLiteral("--dump-params")}, QStringLiteral("contexto.fdb"));
        EXPECT_TRUE(fault.happened()) << fault.error().toStdString();
    }
    ASSERT_TRUE(batch.ended) << "hostapp did not end";
    EXPECT_EQ(batch.status, 2) << batch.err.toStdString();
    const QStringList lines = batch.err.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << batch.err.toStdString();
    EXPECT_TRUE(lines[0].contains(kSilent)) << batch.err.toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("a consulta do operador e da filial de trabalho foi abandonada")))
        << batch.err.toStdString();
}

// A server that does not answer a connection is named, and the caller waits no longer than the
// limit for it (whatever becomes of the attempt afterwards).
TEST_F(ServerFaults, AFrozenServerIsNotWaitedForWhenConnecting)
{
    ASSERT_EQ(::kill(static_cast<pid_t>(server_->pid()), SIGSTOP), 0);
    QString message;
    bool silent = false;
    try {
        host::Connection::open(settings());
    } catch (const host::EServerLost& e) {
        message = e.Message();
        silent = e.silent();
    } catch (const host::Exception& e) {
        message = e.Message();
    }
    ::kill(static_cast<pid_t>(server_->pid()), SIGCONT);
    EXPECT_TRUE(silent) << message.toStdString();
    EXPECT_EQ(message, QStringLiteral("Não foi possível abrir o banco de dados '%1': o servidor não respondeu em %2 s "
                                      "(confira o endereço e a porta, e se o servidor está em execução; o tempo de "
                                      "espera é a configuração connectTimeLimit).")
                           .arg(settings().describe())
                           .arg(kLimit));
    EXPECT_FALSE(message.contains(settings().password));
}

// A connection the server closes mid-report: what happened and what to do, the engine's words
// on a line of their own.
TEST_F(ServerFaults, AConnectionDroppedDuringAnExportIsSaidInPortuguese)
{
    TfrmEntradSai& s = openOnServer();
    ServerFault fault(*server_, QStringLiteral("INSTR"), Fault::Disconnect);
    s.sbtSalvarComo->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.runningJob(); }, 120000)) << "the run did not end";
    EXPECT_TRUE(fault.happened()) << fault.error().toStdString();
    ASSERT_EQ(fake.messages.size(), 1u) << messages().toStdString();
    const QStringList lines = fake.messages[0].text.split(u'\n');
    ASSERT_EQ(lines.size(), 2) << messages().toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("A conexão com o servidor do banco de dados (%1) caiu durante a consulta \"dados\" "
                                       "do relatório \"Empresas do operador\": o servidor parou ou a rede até ele "
                                       "falhou. Confira se o servidor está em execução e tente de novo.")
                            .arg(settings().describe()));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Mensagem do banco de dados: "))) << messages().toStdString();
    EXPECT_TRUE(left().isEmpty()) << left().join(u' ').toStdString();
    expectAnswering(s);
}

} // namespace
