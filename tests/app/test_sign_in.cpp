// Who runs the batch, on a database file: the operator proves it with a password checked against
// its hash; failures say only that the pair is not valid, and come slower each time.
#include "hostapp_batch.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

using namespace hostapp_tests;

namespace {

class SignIn : public HostAppBatch {
protected:
    static QProcessEnvironment withPassword(const QString& password)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOST_OPERATOR_PASSWORD"), password);
        return env;
    }
    // A batch as op with password that prints what the screen would bind.
    Outcome as(const QString& op, const QString& password, const QStringList& options = {})
    {
        return run(batch({QStringLiteral("--dump-params")}, QStringList{QStringLiteral("--operator"), op} + options),
                   withPassword(password));
    }
    // An administration command signed in as the demo's administrator, input on standard input.
    Outcome administer(const QStringList& command, const QByteArray& input = {})
    {
        return run(QStringList{QStringLiteral("--database"), database} + command, QProcessEnvironment::systemEnvironment(),
                   input);
    }
    static QStringList hashes(const QString& file)
    {
        QStringList out;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("hashes"));
            db.setDatabaseName(file);
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(QStringLiteral("SELECT CDOPERADOR, DSSENHA FROM OPERADOR ORDER BY 1")));
            while (q.next())
                out << q.value(0).toString() + u' ' + q.value(1).toString();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("hashes"));
        return out;
    }
};

TEST_F(SignIn, AFailedSignInSaysOnlyThatThePairIsNotValid)
{
    QProcessEnvironment none = QProcessEnvironment::systemEnvironment();
    none.remove(QStringLiteral("HOST_OPERATOR_PASSWORD"));
    none.insert(QStringLiteral("HOST_OPERATOR_PASSWORD"), QString()); // set and empty: no password, and not the default
    const struct {
        const char* what;
        Outcome r;
        const char* said;
    } cases[] = {
        {"wrong password", as(QStringLiteral("CAIXA01"), QStringLiteral("errada")), "Operador ou senha inválidos."},
        {"unknown operator", as(QStringLiteral("NINGUEM"), QStringLiteral("demo")), "Operador ou senha inválidos."},
        {"no password", run(batch({}, {"--operator", "CAIXA01"}), none), "HOST_OPERATOR_PASSWORD"},
        {"no operator", run(QStringList{"--batch", "--database", database, "--operator"}), "pede um valor"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.r.status, 2) << c.what << ": " << c.r.err.toStdString();
        EXPECT_EQ(lines(c.r.err).size(), 1) << c.what << ": " << c.r.err.toStdString();
        EXPECT_TRUE(c.r.err.contains(QString::fromUtf8(c.said))) << c.what << ": " << c.r.err.toStdString();
        EXPECT_TRUE(c.r.out.isEmpty()) << c.what;
    }
    // Nobody is taken by default.
    QProcess p;
    p.start(QStringLiteral(TEST_BINARY_DIR "/bin/hostapp"), {"--batch", "--database", database, "--open", "FXM47500"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("não há operador padrão")));
    // The right pair still signs in, once the wait the failure asked for has passed.
    const Outcome right = as(QStringLiteral("CAIXA01"), QStringLiteral("demo"));
    EXPECT_EQ(right.status, 0) << right.err.toStdString();
}

// Each failure of an operator on this desktop makes its next attempt wait longer, right or wrong;
// a success forgets them.
TEST_F(SignIn, RetriesAreSlowedAndASuccessForgetsTheFailures)
{
    const QString waited = QStringLiteral("Aguardando %1 s antes de conferir a senha");
    const Outcome first = as(QStringLiteral("FINAN"), QStringLiteral("errada"));
    EXPECT_FALSE(first.err.contains(QStringLiteral("Aguardando"))) << first.err.toStdString();
    const Outcome second = as(QStringLiteral("FINAN"), QStringLiteral("errada"));
    EXPECT_TRUE(second.err.contains(waited.arg(1))) << second.err.toStdString();
    EXPECT_EQ(second.status, 2);
    const Outcome third = as(QStringLiteral("FINAN"), QStringLiteral("demo"));
    EXPECT_TRUE(third.err.contains(waited.arg(2))) << third.err.toStdString();
    EXPECT_EQ(third.status, 0) << third.err.toStdString();
    const Outcome after = as(QStringLiteral("FINAN"), QStringLiteral("demo"));
    EXPECT_FALSE(after.err.contains(QStringLiteral("Aguardando"))) << after.err.toStdString();
}

// The branch of a run is one the operator holds.
TEST_F(SignIn, ABranchTheOperatorDoesNotHoldIsRefusedWithTheReason)
{
    const Outcome other = as(QStringLiteral("CAIXA01"), QStringLiteral("demo"), {"--branch", "0102"});
    EXPECT_EQ(other.status, 2);
    EXPECT_TRUE(other.err.contains(QStringLiteral("O operador CAIXA01 trabalha somente na filial 0101"))) << other.err.toStdString();
    const Outcome ofNoCompany = as(QStringLiteral("FINAN"), QStringLiteral("demo"), {"--branch", "0101"});
    EXPECT_EQ(ofNoCompany.status, 2);
    EXPECT_TRUE(ofNoCompany.err.contains(QStringLiteral("não é de nenhuma empresa do operador FINAN")));
    const Outcome own = as(QStringLiteral("FINAN"), QStringLiteral("demo"), {"--branch", "0302"});
    EXPECT_EQ(own.status, 0) << own.err.toStdString();
}

// The password of a script may come from an owner-only file named in the settings, never from a
// file others may read.
TEST_F(SignIn, ThePasswordFileMustBeTheOwnersAlone)
{
    const QString file = dir->filePath(QStringLiteral("senha-operador"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("password=demo\n");
    f.close();
    const QString conf = dir->filePath(QStringLiteral("config/caixa/hostapp.conf"));
    QDir().mkpath(QFileInfo(conf).absolutePath());
    QFile c(conf);
    ASSERT_TRUE(c.open(QIODevice::WriteOnly));
    c.write(("operatorPasswordFile=" + file + "\n").toUtf8());
    c.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOST_OPERATOR_PASSWORD"), QString());
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const Outcome owners = run(batch({}, {"--operator", "CAIXA01"}), env);
    EXPECT_EQ(owners.status, 0) << owners.err.toStdString();
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    const Outcome shared = run(batch({}, {"--operator", "CAIXA01"}), env);
    EXPECT_EQ(shared.status, 2);
    EXPECT_TRUE(shared.err.contains(QStringLiteral("chmod 600"))) << shared.err.toStdString();
    QFile::remove(conf);
}

// Operators are made, given companies, given a new password and removed by the administrator; the
// database keeps hashes, never a password.
TEST_F(SignIn, TheAdministratorManagesOperatorsAndTheDatabaseKeepsOnlyHashes)
{
    const Outcome made = administer({"--create-operator", "DUAS", "--name", "Operadora de duas empresas", "--companies", "01,02"},
                                    "duas-senha-1\n");
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    const Outcome signedIn = as(QStringLiteral("duas"), QStringLiteral("duas-senha-1"));
    ASSERT_EQ(signedIn.status, 0) << signedIn.err.toStdString();
    EXPECT_TRUE(signedIn.out.contains(QStringLiteral("P_CDEMPRESA\tftWideString\t_01_02_"))) << signedIn.out.toStdString();
    for (const QString& row : hashes(database)) {
        EXPECT_TRUE(row.section(u' ', 1).startsWith(QStringLiteral("$argon2id$v=19$m=65536,t=3,p=1$"))) << row.toStdString();
        EXPECT_FALSE(row.contains(QStringLiteral("duas-senha-1")) || row.section(u' ', 1).contains(QStringLiteral("demo")))
            << row.toStdString();
    }

    ASSERT_EQ(administer({"--set-companies", "DUAS", "--companies", "01,03"}).status, 0);
    EXPECT_TRUE(as(QStringLiteral("DUAS"), QStringLiteral("duas-senha-1")).out.contains(QStringLiteral("\t_01_03_")));
    ASSERT_EQ(administer({"--reset-password", "DUAS"}, "outra-senha-2\n").status, 0);
    EXPECT_EQ(as(QStringLiteral("DUAS"), QStringLiteral("outra-senha-2")).status, 0);

    const struct {
        const char* what;
        Outcome r;
        int status;
        const char* said;
    } refused[] = {
        {"not an administrator",
         run(QStringList{"--database", database, "--operator", "FINAN", "--remove-operator", "DUAS"}), 1,
         "não é administrador"},
        {"a company that does not exist", administer({"--set-companies", "DUAS", "--companies", "01,77"}), 1, "77"},
        {"a code in use", administer({"--create-operator", "DUAS", "--name", "Outra", "--companies", "01"}, "qualquer-senha\n"),
         1, "já está cadastrado"},
        {"a short password", administer({"--reset-password", "DUAS"}, "curta\n"), 1, "ao menos 8 caracteres"},
        {"no companies", administer({"--create-operator", "TRES", "--name", "Três"}, "tres-senha-3\n"), 2, "--companies"},
        {"a per-branch branch of another company",
         administer({"--create-operator", "TRES", "--name", "Três", "--companies", "01", "--per-branch", "0201"},
                    "tres-senha-3\n"),
         1, "não é de nenhuma das empresas"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(c.r.status, c.status) << c.what << ": " << c.r.err.toStdString();
        EXPECT_TRUE(c.r.err.contains(QString::fromUtf8(c.said))) << c.what << ": " << c.r.err.toStdString();
    }

    ASSERT_EQ(administer({"--remove-operator", "DUAS"}).status, 0);
    EXPECT_EQ(as(QStringLiteral("DUAS"), QStringLiteral("outra-senha-2")).err.trimmed(), QStringLiteral("Operador ou senha inválidos."));
}

// A database made for real has the administrator alone, with the password typed for it.
TEST_F(SignIn, ADatabaseCreatedForRealAsksForTheAdministratorsPassword)
{
    const QString fresh = dir->filePath(QStringLiteral("real.db"));
    const Outcome made = run({"--database", fresh, "--create-database"}, QProcessEnvironment::systemEnvironment(),
                             "administrador-1\n");
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    const QStringList rows = hashes(fresh);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("ADMIN $argon2id$"))) << rows[0].toStdString();
    const auto signIn = [&](const char* password) {
        return run(QStringList{"--batch", "--database", fresh, "--open", "FXM47500"}, withPassword(QString::fromUtf8(password)));
    };
    EXPECT_EQ(signIn("demo").status, 2);
    // Signed in: the screen opens, and says that there is no company yet to work on.
    EXPECT_NE(signIn("administrador-1").err.trimmed(), QStringLiteral("Operador ou senha inválidos."));
    const Outcome again = run({"--database", fresh, "--create-database"}, QProcessEnvironment::systemEnvironment(),
                              "administrador-1\n");
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("já existe"))) << again.err.toStdString();
}

} // namespace
