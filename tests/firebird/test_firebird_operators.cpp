// Operators on a Firebird server: each signs in as a user of the server, and what the server
// gives that login is what the operator sees, whatever reads it (the host, a definition of the
// operator's own, isql by hand).
#include "firebird_support.h"
#include "tests/support/demo_sign_in.h"

#include "host/app/demo/demo_database.h"
#include "host/app/sign_in.h"
#include "host/core/exceptions.h"
#include "host/data/engine.h"

#include <QDir>
#include <QFile>
#include <QPdfDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>

using namespace firebird_tests;

namespace {

// Every entry of the database by company and branch, with its count: a definition an operator
// could write, with no filter of its own.
const char* const kEveryCompany = R"({
  "version": 1, "code": "FXM475", "title": "Todas as empresas",
  "queries": [{"name": "dados",
    "sql": "SELECT CDEMPRESA, CDFILIAL, COUNT(*) AS N, SUM(VLLANCAMENTO) AS TOTAL FROM FLUXOCAIXA GROUP BY CDEMPRESA, CDFILIAL ORDER BY CDEMPRESA, CDFILIAL"}],
  "layout": {"columns": [{"field": "CDEMPRESA", "caption": "Empresa", "format": "text"},
                         {"field": "CDFILIAL", "caption": "Filial", "format": "text"},
                         {"field": "TOTAL", "caption": "Total", "format": "money"}]}
})";

// Given to DUAS by build() and used again wherever a test signs in as DUAS, by hostapp or by isql,
// so the creation and the sign-ins cannot drift apart.
const QString kPassword = QStringLiteral("duas-empresas-1");

// How one hostapp run ended. The status stays -1 when the process did not end within its time, a
// value that no test expects, so a hung run cannot pass for a refused one (1 or 2).
struct Outcome {
    int status = -1;
    QString out, err;
};

// hostapp as a script runs it, with the data folders of folder.
Outcome runHostapp(const QStringList& args, QProcessEnvironment env, const QByteArray& input, const QString& folder)
{
    // A process started by a scheduler has no X display, so neither has this one, whatever the
    // desktop the tests run on.
    env.remove(QStringLiteral("DISPLAY"));
    // Settings and data go under folder instead of the home of whoever runs the tests. Runs given
    // the same folder find what earlier ones left there.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TEST_BINARY_DIR "/bin/hostapp"), args);
    // QProcess keeps the input until the child has started, and closes the channel once it is
    // written. A command that reads a password from standard input then meets the end of the input
    // instead of waiting for more.
    p.write(input);
    p.closeWriteChannel();
    // Two minutes for the whole run. A process over its time is killed and waited for again, so
    // that it is not still running when p is destroyed, and the caller gets the default Outcome
    // with status -1.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(10000);
        return {};
    }
    // Both streams can be read after the end because waitForFinished goes on collecting them
    // meanwhile, so a child with much to say does not block on a full pipe.
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// The tests share one server and one database through the static server_. What a test commits
// stays there for the others, so a test that needs an operator it can change creates one under a
// name of its own (TEMP, TROCA) and leaves DUAS with companies 01 and 02.
class ServerOperators : public FirebirdSuite<ServerOperators> {
protected:
    // The base calls build() and release() through the derived class, where they are protected.
    friend FirebirdSuite;
    static QString whyNotHere() { return whyNoServer(); }
    // The order matters: the server must run before the database is made on it, and the database
    // must be there before hostapp can create DUAS in it. A step that fails throws, since no test
    // means anything without all of them.
    static void build()
    {
        server_ = std::make_unique<PrivateServer>();
        if (const QString why = server_->start(); !why.isEmpty())
            throw host::Exception(why);
        // The operator's own definition groups the entries that exist, so a branch without entries
        // would give no row. There must be enough of them to reach each of the twelve branches
        // that the administrator's run expects.
        server_->createDemo(QStringLiteral("caixa.fdb"), host::demo::DemoOptions{.entries = 800});
        QDir().mkpath(suiteFile(QStringLiteral("proprio")));
        // A folder of its own, apart from HOST_REPORTS_DIR, holds this definition. batch() reads
        // it unless a test names another folder.
        QFile own(suiteFile(QStringLiteral("proprio/FXM475_09_todas.json")));
        // A small write may stay in QFile's buffer. It reaches the disk at the latest when own is
        // destroyed at the end of build(), before a test's batch reads it; the command run below
        // is given no reports folder.
        if (!own.open(QIODevice::WriteOnly) || own.write(kEveryCompany) < 0)
            throw host::Exception(QStringLiteral("cannot write the definition"));
        // Created as the installation's script creates operators: the owner's login, the password on standard input.
        const Outcome made = administer({"--create-operator", "DUAS", "--name", "Operadora de duas empresas", "--companies",
                                         "01,02"},
                                        kPassword.toUtf8() + '\n');
        if (made.status != 0)
            throw host::Exception(QStringLiteral("--create-operator: ") + made.err);
    }
    static void release() { server_.reset(); }

    // The address of the demo database as hostapp takes it on its command line. The port is that
    // of the running server, so this can be called only once build() has made server_.
    static QString url()
    {
        const host::ConnectionSettings s = server_->remote(QStringLiteral("caixa.fdb"));
        return QStringLiteral("firebird://127.0.0.1:%1/%2").arg(s.port).arg(s.path);
    }

    // Every run of this suite gets the same folder, so the settings and data of hostapp carry over
    // from one run to the next, whoever signs in.
    static Outcome hostapp(const QStringList& args, const QProcessEnvironment& env, const QByteArray& input = {})
    {
        return runHostapp(args, env, input, suiteFile(QString()));
    }

    // The owner's login, as the installation's administrator runs the commands.
    static Outcome administer(const QStringList& command, const QByteArray& input = {})
    {
        // The owner's password travels in HOST_DB_PASSWORD, which leaves standard input free for
        // the password of the operator being created or reset.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOST_DB_PASSWORD"), server_->password());
        return hostapp(QStringList{QStringLiteral("--database"), url(), QStringLiteral("--user"), server_->user()} + command,
                       env, input);
    }

    // A batch signed in as the operator (the demo's administrator by default), on the definitions of reportsDir.
    static Outcome batch(const QStringList& steps, const QStringList& options = {}, const QString& password = {},
                         const QString& reportsDir = suiteFile(QStringLiteral("proprio")))
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without a password the variable is not set here, and the sign-in is left to
        // signInByDefault below.
        if (!password.isEmpty())
            env.insert(QStringLiteral("HOST_OPERATOR_PASSWORD"), password);
        // Options go before --open and steps after it. With the option --operator DUAS and the
        // step --click sbtSalvarComo the line ends in: --operator DUAS --open FXM47500 --click
        // sbtSalvarComo.
        QStringList args = QStringList{QStringLiteral("--batch"), QStringLiteral("--database"), url(),
                                       QStringLiteral("--reports"), reportsDir}
                           + options + QStringList{QStringLiteral("--open"), QStringLiteral("FXM47500")} + steps;
        // Comes last, when args and env already hold whatever operator and password the test gave.
        testing_support::signInByDefault(args, env);
        return hostapp(args, env);
    }

    // The companies and branches a run of the operator's own definition gives.
    static QStringList everyCompanyAs(const QString& op, const QString& password)
    {
        // One file for each operator, so a run that writes nothing is not taken for a good one
        // because of another operator's file.
        const QString file = suiteFile(QStringLiteral("%1.csv").arg(op));
        const Outcome r = batch({QStringLiteral("--click"), QStringLiteral("sbtSalvarComo")},
                                {QStringLiteral("--operator"), op, QStringLiteral("--out"), file}, password);
        // An EXPECT, since gtest's ASSERT macros return without a value and cannot stand in a
        // function that returns a list.
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        QFile f(file);
        // The text in place of the keys equals no expected list, so the caller's comparison fails
        // too and shows the reason in its message.
        if (!f.open(QIODevice::ReadOnly))
            return {QStringLiteral("(sem arquivo)")};
        QStringList keys;
        for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList fields = line.split(u';');
            // Keeps the data rows by their shape: a branch code has four characters and begins
            // with its company's. A line starting 01;0101; gives 01/0101, while the captions
            // Empresa;Filial;Total are passed over because Filial has six characters.
            if (fields.size() >= 2 && fields[1].size() == 4 && fields[1].startsWith(fields[0]))
                keys << fields[0] + u'/' + fields[1];
        }
        // The keys stand in the order of the definition's ORDER BY, company and then branch, so
        // callers can compare whole lists; a missing, foreign or repeated row shows up as a
        // difference.
        return keys;
    }

    static inline std::unique_ptr<PrivateServer> server_;
};

// The one definition sees what the login may: the administrator every company, an operator of
// 01 and 02 those two, a per-branch operator its branch.
TEST_F(ServerOperators, ADefinitionOfTheOperatorsOwnReadsOnlyWhatTheServerGivesItsLogin)
{
    // The administrator's run is the control: twelve pairs show that the definition itself holds
    // nothing back, so the six of DUAS below come from its login.
    const QStringList admin = everyCompanyAs(QStringLiteral("ADMIN"), QStringLiteral("demo"));
    EXPECT_EQ(admin.size(), 12) << admin.join(u' ').toStdString();
    const QStringList two = everyCompanyAs(QStringLiteral("DUAS"), kPassword);
    EXPECT_EQ(two, QStringList({"01/0101", "01/0102", "01/0103", "02/0201", "02/0202", "02/0203"}))
        << two.join(u' ').toStdString();
    // CAIXA01 is bound to branch 0101, so even the other branches of its own company are absent.
    EXPECT_EQ(everyCompanyAs(QStringLiteral("CAIXA01"), QStringLiteral("demo")), QStringList{"01/0101"});
}

// isql with the operator's own login: the views give the same rows, and nothing else is there.
TEST_F(ServerOperators, IsqlWithTheOperatorsLoginShowsNothingOfAnotherCompanyOrDesktop)
{
    // Each count carries a label, because the answers are looked for in isql's plain text. The
    // refused statements stand in the middle on purpose: isql goes on after an error, and the last
    // count shows that the INSERT meant to give DUAS company 04 changed nothing.
    const PrivateServer::Isql r = server_->isql(
        QStringLiteral("caixa.fdb"), QStringLiteral("DUAS"), kPassword, QString::fromLatin1("CAIXA_LEITURA"),
        QStringLiteral("SELECT 'quarta=' || COUNT(*) FROM FLUXOCAIXA WHERE CDEMPRESA = '04';\n"
                       "SELECT 'minhas=' || COUNT(*) FROM FLUXOCAIXA;\n"
                       "SELECT 'empresas=' || COUNT(*) FROM EMPRESA;\n"
                       "SELECT 'outros=' || COUNT(*) FROM MON$ATTACHMENTS WHERE MON$USER <> CURRENT_USER;\n"
                       "SELECT 'senhas=' || COUNT(*) FROM OPERADOR;\n"
                       "SELECT COUNT(*) FROM BASE_FLUXOCAIXA;\n"
                       "UPDATE FLUXOCAIXA SET VLLANCAMENTO = 0;\n"
                       "INSERT INTO BASE_OPERADOREMPRESA (CDOPERADOR, CDEMPRESA) VALUES ('DUAS', '04');\n"
                       "SELECT 'ainda=' || COUNT(*) FROM EMPRESA;\n"));
    ASSERT_TRUE(r.ran) << "isql-fb did not run";
    // What the owner adds beside the host's objects stays the owner's: a generator, a procedure that writes.
    const PrivateServer::Isql owner = server_->isql(
        QStringLiteral("caixa.fdb"), server_->user(), server_->password(), QString::fromLatin1("RDB$ADMIN"),
        QStringLiteral("CREATE SEQUENCE G_LANCAMENTO;\n"
                       "SET TERM ^;\nCREATE PROCEDURE APAGA AS BEGIN DELETE FROM BASE_FLUXOCAIXA; END^\nSET TERM ;^\n"
                       "COMMIT;\n"));
    // Both objects must really exist. Otherwise the operator's statements below would fail for
    // want of the object, not for want of the right to it.
    ASSERT_TRUE(owner.ran && !owner.out.contains(QStringLiteral("Statement failed"))) << owner.out.toStdString();
    const PrivateServer::Isql writes = server_->isql(
        QStringLiteral("caixa.fdb"), QStringLiteral("DUAS"), kPassword, QString::fromLatin1("CAIXA_LEITURA"),
        QStringLiteral("SELECT NEXT VALUE FOR G_LANCAMENTO FROM RDB$DATABASE;\nEXECUTE PROCEDURE APAGA;\n"));
    // The generator's refusal is matched by its full text. The procedure's can be worded in two
    // ways, so it is only counted.
    EXPECT_TRUE(writes.out.contains(QStringLiteral("no permission for USAGE access to GENERATOR G_LANCAMENTO")))
        << writes.out.toStdString();
    // Refused either at the procedure or at the table it writes, as the server checks it first.
    EXPECT_EQ(writes.out.count(QStringLiteral("no permission for")), 2) << writes.out.toStdString();
    // No rows of company 04 would also be the answer of a view that gives nothing at all; the next
    // check, that DUAS does see entries, rules that out.
    EXPECT_TRUE(r.out.contains(QStringLiteral("quarta=0"))) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("minhas=0"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("empresas=2"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("outros=0"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("senhas=1"))) << r.out.toStdString(); // its own row
    // Rights are given on the views. Were the table BASE_FLUXOCAIXA readable as well, the rows
    // that FLUXOCAIXA leaves out could be read there.
    EXPECT_TRUE(r.out.contains(QStringLiteral("no permission for SELECT access to TABLE BASE_FLUXOCAIXA"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("no permission for UPDATE access to TABLE FLUXOCAIXA"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("no permission for INSERT access to TABLE BASE_OPERADOREMPRESA")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("ainda=2"))) << r.out.toStdString();

    // Without the role the login reads nothing of the host's at all.
    const PrivateServer::Isql bare = server_->isql(QStringLiteral("caixa.fdb"), QStringLiteral("DUAS"), kPassword, {},
                                                   QStringLiteral("SELECT COUNT(*) FROM FLUXOCAIXA;\n"));
    EXPECT_TRUE(bare.out.contains(QStringLiteral("no permission for SELECT access to TABLE FLUXOCAIXA"))) << bare.out.toStdString();
}

// Remembered filters on the server: an operator reads its own and the shared ones and writes
// its own alone, by the server's rights, whatever writes with its login; the log of issued
// reports is each operator's own, and nobody changes it.
TEST_F(ServerOperators, FiltersAndIssuesAreEachOperatorsOwn)
{
    const QString demoReports = QStringLiteral(HOST_REPORTS_DIR);
    const QStringList asDuas{QStringLiteral("--operator"), QStringLiteral("DUAS")};
    ASSERT_EQ(batch({"--set", "chbReal=on", "--save-filter", "meu", "--save-filter", "de todos", "--shared"}, {}, {}, demoReports)
                  .status,
              0);
    const QString pdf = suiteFile(QStringLiteral("admin.pdf"));
    // Issues a report as the administrator. This puts an emission in the log that DUAS must not
    // see, and leaves a PDF whose printed code is tried at the end of the test.
    ASSERT_EQ(batch({"--click", "sbtPreview"}, {"--out", pdf}, {}, demoReports).status, 0);
    const Outcome saved = batch({"--set", "rbtTotCCor", "--save-filter", "da DUAS"}, asDuas, kPassword, demoReports);
    ASSERT_EQ(saved.status, 0) << saved.err.toStdString();
    const Outcome listed = batch({"--list-filters"}, asDuas, kPassword, demoReports);
    ASSERT_EQ(listed.status, 0) << listed.err.toStdString();
    EXPECT_TRUE(listed.out.contains(QStringLiteral("da DUAS\tpróprio\t"))) << listed.out.toStdString();
    EXPECT_TRUE(listed.out.contains(QStringLiteral("de todos\tcompartilhado por ADMIN\t"))) << listed.out.toStdString();
    EXPECT_FALSE(listed.out.contains(QStringLiteral("meu"))) << listed.out.toStdString();
    // Being listed is not enough: the dump shows that DUAS also gets the values saved with the
    // filter, from the screen that ADMIN left with chbReal on.
    const Outcome shared = batch({"--filter", "de todos", "--dump-params"}, asDuas, kPassword, demoReports);
    EXPECT_EQ(shared.status, 0) << shared.err.toStdString();
    EXPECT_TRUE(shared.out.contains(QStringLiteral("P_TIPOFLUXO\tftString\tE_R"))) << shared.out.toStdString();

    const PrivateServer::Isql r = server_->isql(
        QStringLiteral("caixa.fdb"), QStringLiteral("DUAS"), kPassword, QString::fromLatin1("CAIXA_LEITURA"),
        QStringLiteral("SELECT 'filtros=' || COUNT(*) FROM FILTRO;\n"
                       "UPDATE FILTRO SET DSFILTRO = NULL WHERE CDOPERADOR = 'ADMIN';\n"
                       "DELETE FROM FILTRO WHERE CDOPERADOR = 'ADMIN';\n"
                       "INSERT INTO FILTRO (CDOPERADOR, CDTELA, NMFILTRO, FLCOMPARTILHADO) VALUES ('ADMIN', 'FXM47500', 'falso', 'S');\n"
                       "COMMIT;\n"
                       "SELECT 'dono=' || CDOPERADOR FROM FILTRO WHERE NMFILTRO = 'falso';\n"
                       "SELECT 'alheias=' || COUNT(*) FROM EMISSAO WHERE CDOPERADOR <> CURRENT_USER;\n"
                       "UPDATE EMISSAO SET DSVALORES = NULL;\n"
                       "SELECT COUNT(*) FROM BASE_FILTRO;\n"
                       "SELECT 'compartilhados=' || COUNT(*) FROM FILTRO WHERE CDOPERADOR = 'ADMIN';\n"));
    ASSERT_TRUE(r.ran) << "isql-fb did not run";
    EXPECT_TRUE(r.out.contains(QStringLiteral("filtros=2"))) << r.out.toStdString(); // its own and the shared one
    // One for the UPDATE and one for the DELETE of ADMIN's rows. These are stopped by an error of
    // the database's own, unlike the writes to EMISSAO, which fail for lack of permission.
    EXPECT_EQ(r.out.count(QStringLiteral("CAIXA_LINHA_ALHEIA")), 2) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("dono=DUAS"))) << r.out.toStdString();
    // The zero says something because ADMIN has issued a report earlier in this test.
    EXPECT_TRUE(r.out.contains(QStringLiteral("alheias=0"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("no permission for UPDATE access to TABLE EMISSAO"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("no permission for SELECT access to TABLE BASE_FILTRO"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("compartilhados=1"))) << r.out.toStdString();

    // The code printed on the administrator's report is none of this operator's.
    QPdfDocument doc;
    ASSERT_EQ(doc.load(pdf), QPdfDocument::Error::None);
    // The code is two groups of five digits or capital letters joined by a hyphen, such as
    // 0A1B2-C3D4E. Only the code is captured, without its caption, ready to be passed to
    // --filter-code.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Código do filtro: ([0-9A-Z]{5}-[0-9A-Z]{5})")).match(doc.getAllText(0).text());
    ASSERT_TRUE(m.hasMatch());
    const Outcome other = batch({"--filter-code", m.captured(1)}, asDuas, kPassword, demoReports);
    EXPECT_EQ(other.status, 1);
    EXPECT_TRUE(other.err.contains(QStringLiteral("não está entre as emissões deste operador"))) << other.err.toStdString();
    // The same code works for the administrator who issued it, so the refusal above is due to the
    // operator and not to a code misread from the PDF.
    EXPECT_EQ(batch({"--filter-code", m.captured(1), "--dump-params"}, {}, {}, demoReports).status, 0);
}

// The screen's own lookups offer the operator's companies only.
TEST_F(ServerOperators, TheLookupsOfferOnlyTheOperatorsCompanies)
{
    const QStringList asDuas{QStringLiteral("--operator"), QStringLiteral("DUAS")};
    const QString demoReports = QStringLiteral(HOST_REPORTS_DIR);
    // --pick gives the answer before --click opens the lookup that asks for it. Status 1, not 2,
    // tells that the sign-in went well and that it was the step that failed.
    const Outcome fourth = batch({"--set", "rdgLista", "--pick", "04", "--click", "sbtLista"}, asDuas, kPassword, demoReports);
    EXPECT_EQ(fourth.status, 1) << fourth.err.toStdString();
    EXPECT_TRUE(fourth.err.contains(QStringLiteral("não oferece: 04"))) << fourth.err.toStdString();
    // The same steps with companies the operator does have. The picked codes reach the parameter
    // with an underscore before, between and after them: 01,02 becomes _01_02_.
    const Outcome own = batch({"--set", "rdgLista", "--pick", "01,02", "--click", "sbtLista", "--dump-params"}, asDuas,
                              kPassword, demoReports);
    EXPECT_EQ(own.status, 0) << own.err.toStdString();
    EXPECT_TRUE(own.out.contains(QStringLiteral("P_CDEMPRESA\tftWideString\t_01_02_"))) << own.out.toStdString();
}

// The sign-in is the server's: a wrong password, an unknown operator and a user of the server that
// is no operator all fail alike; a per-branch operator keeps its branch.
TEST_F(ServerOperators, TheSignInIsTheServersLogin)
{
    // The first two cases expect the very same words, so that the answer does not tell whether an
    // operator of that name exists.
    const struct {
        const char* what;
        QStringList options;
        const char* password;
        const char* said;
    } cases[] = {
        {"wrong password", {"--operator", "DUAS"}, "errada-1234", "Operador ou senha inválidos."},
        {"unknown operator", {"--operator", "NINGUEM"}, "errada-1234", "Operador ou senha inválidos."},
        {"no operator of this database", {"--operator", "CAIXA_TESTE"}, nullptr, "não é operador do banco de dados"},
        {"another branch", {"--operator", "CAIXA01", "--branch", "0102"}, "demo", "trabalha somente na filial 0101"},
    };
    for (const auto& c : cases) {
        // A null password in the table stands for the server's own, which is known only once the
        // server runs and so cannot be written there.
        const QString password = c.password ? QString::fromUtf8(c.password) : server_->password();
        // No steps are given: the run must already end at the sign-in, with status 2.
        const Outcome r = batch({}, c.options, password);
        EXPECT_EQ(r.status, 2) << c.what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.said))) << c.what << ": " << r.err.toStdString();
        // A refused password must not be repeated in the message, which may end up in a
        // scheduler's log.
        EXPECT_FALSE(r.err.contains(password)) << c.what;
    }
}

// The administration commands make and unmake the server's user with the operator.
TEST_F(ServerOperators, AnOperatorCreatedGivenCompaniesResetAndRemovedOnTheServer)
{
    // TEMP goes through its whole life here, and each change is tried by signing in from a new
    // process, which has nothing but the server to go by.
    ASSERT_EQ(administer({"--create-operator", "TEMP", "--name", "Temporário", "--companies", "03"}, "primeira-1\n").status, 0);
    EXPECT_EQ(batch({}, {"--operator", "TEMP"}, QStringLiteral("primeira-1")).status, 0);
    const Outcome companies = administer({"--set-companies", "TEMP", "--companies", "03,04"});
    ASSERT_EQ(companies.status, 0) << companies.err.toStdString();
    const Outcome reset = administer({"--reset-password", "TEMP"}, "segunda-22\n");
    ASSERT_EQ(reset.status, 0) << reset.err.toStdString();
    // The reset must also end the old password, not merely add a new one.
    EXPECT_EQ(batch({}, {"--operator", "TEMP"}, QStringLiteral("primeira-1")).status, 2);
    // --set-companies replaced the list 03 by 03,04, and the screen opens with both, seen as
    // _03_04_. The new password is proved by the same run.
    const Outcome two = batch({"--dump-params"}, {"--operator", "TEMP"}, QStringLiteral("segunda-22"),
                              QStringLiteral(HOST_REPORTS_DIR));
    EXPECT_EQ(two.status, 0) << two.err.toStdString();
    EXPECT_TRUE(two.out.contains(QStringLiteral("P_CDEMPRESA\tftWideString\t_03_04_"))) << two.out.toStdString();
    ASSERT_EQ(administer({"--remove-operator", "TEMP"}).status, 0);
    // This password was good just before the removal, so the refusal can only come from TEMP being
    // gone. The message is the one an unknown operator gets.
    const Outcome gone = batch({}, {"--operator", "TEMP"}, QStringLiteral("segunda-22"));
    EXPECT_EQ(gone.status, 2);
    EXPECT_TRUE(gone.err.contains(QStringLiteral("Operador ou senha inválidos."))) << gone.err.toStdString();
    // An operator cannot administer: the server refuses its login the users' table.
    const Outcome byOperator = hostapp({"--database", url(), "--user", "DUAS", "--create-operator", "OUTRO", "--name", "Outro",
                                        "--companies", "04"},
                                       [] {
                                           // The login is DUAS's in place of the owner's, which is
                                           // why hostapp() is called directly: administer() would
                                           // sign in as the owner.
                                           QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                                           env.insert(QStringLiteral("HOST_DB_PASSWORD"), kPassword);
                                           return env;
                                       }(),
                                       "outra-senha-1\n");
    EXPECT_EQ(byOperator.status, 1) << byOperator.err.toStdString();
}

// The window's "Trocar a senha": on a server the current password is the server's to check, and
// the new one is the server user's.
TEST_F(ServerOperators, AnOperatorChangesItsOwnPasswordOnTheServer)
{
    // This process's desktop, apart from the batches'.
    qputenv("XDG_DATA_HOME", QFile::encodeName(suiteFile(QStringLiteral("desktop"))));
    // The data folder set above is for this process alone. The hostapp runs are not affected, as
    // runHostapp puts its own XDG_DATA_HOME over the inherited one.
    ASSERT_EQ(administer({"--create-operator", "TROCA", "--name", "Troca", "--companies", "01"}, "primeira-1\n").status, 0);
    hostapp::Options options;
    options.database = url();
    // The name is typed in small letters and comes back as TROCA, the form in which the operator
    // was created.
    ASSERT_EQ(hostapp::signIn(options, {QStringLiteral("troca"), QStringLiteral("primeira-1")}, {}), QStringLiteral("TROCA"));
    hostapp::changeOwnPassword(QStringLiteral("primeira-1"), QStringLiteral("segunda-22"));
    // Giving the old password as the current one must now fail, which shows that the first change
    // took effect. The password stays segunda-22, as the last sign-in below relies on.
    EXPECT_THROW(hostapp::changeOwnPassword(QStringLiteral("primeira-1"), QStringLiteral("terceira-3")), hostapp::ESignInRefused);
    // The host's later connections log in with the new password.
    EXPECT_NO_THROW(host::dtmDBGeral().openAnother());
    // The connection belongs to this process and would outlive the test. It is closed before the
    // batches try both passwords in processes of their own.
    host::dtmDBGeral().close();
    EXPECT_EQ(batch({}, {"--operator", "TROCA"}, QStringLiteral("primeira-1")).status, 2);
    EXPECT_EQ(batch({}, {"--operator", "TROCA"}, QStringLiteral("segunda-22")).status, 0);
}

// On an embedded file the host checks the operator's hash, as on SQLite.
class EmbeddedOperators : public FirebirdSuite<EmbeddedOperators> {
protected:
    friend FirebirdSuite;
    // Few entries are enough, as the tests of this suite look at sign-ins, filters and parameters,
    // not at the report's rows.
    static void build() { createEmbeddedDemo(suiteFile(QStringLiteral("caixa.fdb")), host::demo::DemoOptions{.entries = 20}); }
    static Outcome as(const QString& op, const QString& password, const QStringList& steps = {"--dump-params"})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOST_OPERATOR_PASSWORD"), password);
        // The address has no host or port, just the file's path after "firebird:". The password in
        // the environment is checked against the hash in the file and is not a login of a Firebird
        // server.
        return runHostapp(QStringList{"--batch", "--database", QStringLiteral("firebird:") + suiteFile(QStringLiteral("caixa.fdb")),
                                      "--operator", op, "--open", "FXM47500"} + steps,
                          env, {}, suiteFile(QString()));
    }
};

// The filters' table on an embedded file: each operator's own apart, the shared ones for all.
TEST_F(EmbeddedOperators, FiltersAreEachOperatorsOwnOrShared)
{
    const QString demo = QStringLiteral("demo");
    ASSERT_EQ(as(QStringLiteral("ADMIN"), demo, {"--set", "chbReal=on", "--save-filter", "meu", "--save-filter", "de todos", "--shared"})
                  .status,
              0);
    const Outcome listed = as(QStringLiteral("FINAN"), demo, {"--list-filters"});
    ASSERT_EQ(listed.status, 0) << listed.err.toStdString();
    // FINAN has saved nothing, so the shared filter must be the very first line of the list.
    EXPECT_TRUE(listed.out.startsWith(QStringLiteral("de todos\tcompartilhado por ADMIN\t"))) << listed.out.toStdString();
    EXPECT_FALSE(listed.out.contains(QStringLiteral("meu"))) << listed.out.toStdString();
    // Knowing the name of another operator's private filter is of no use: asking for it fails as a
    // step, with status 1.
    EXPECT_EQ(as(QStringLiteral("FINAN"), demo, {"--filter", "meu"}).status, 1);
    const Outcome shared = as(QStringLiteral("FINAN"), demo, {"--filter", "de todos", "--dump-params"});
    EXPECT_EQ(shared.status, 0) << shared.err.toStdString();
    EXPECT_TRUE(shared.out.contains(QStringLiteral("P_TIPOFLUXO\tftString\tE_R"))) << shared.out.toStdString();
}

TEST_F(EmbeddedOperators, TheHashDecidesAndTheFileKeepsNoPassword)
{
    // The right password comes first, with the administrator's four companies as the sign that the
    // session is really ADMIN's.
    const Outcome right = as(QStringLiteral("ADMIN"), QStringLiteral("demo"));
    EXPECT_EQ(right.status, 0) << right.err.toStdString();
    EXPECT_TRUE(right.out.contains(QStringLiteral("P_CDEMPRESA\tftWideString\t_01_02_03_04_"))) << right.out.toStdString();
    const Outcome wrong = as(QStringLiteral("CAIXA01"), QStringLiteral("errada"));
    EXPECT_EQ(wrong.status, 2);
    // Compared whole, not searched: besides this sentence nothing may be written to standard
    // error.
    EXPECT_EQ(wrong.err.trimmed(), QStringLiteral("Operador ou senha inválidos."));
    // The test's own process opens the file here, after both hostapp runs have ended, to look at
    // what is stored.
    host::dtmDBGeral().open(embedded(suiteFile(QStringLiteral("caixa.fdb"))));
    QSqlQuery q(host::dtmDBGeral().database());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT DSSENHA FROM OPERADOR")));
    // Counted because the loop would pass without checking anything if the table were empty. The
    // demo has three operators, and each must have an Argon2id hash in its encoded form, which
    // begins with the algorithm's name.
    int rows = 0;
    for (; q.next(); ++rows)
        EXPECT_TRUE(q.value(0).toString().startsWith(QStringLiteral("$argon2id$"))) << q.value(0).toString().toStdString();
    EXPECT_EQ(rows, 3);
}

} // namespace
