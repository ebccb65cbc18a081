/*
 * Checks an operator's code and password against the database, slows repeated failures and changes
 * the signed-in operator's password. signIn asks SignInDelays how long to wait, then lets the
 * server's login or the operator check on a file decide, and reports the outcome back through
 * failed or succeeded. The failure counts live in a settings file reached through withRecord,
 * while g_signedIn holds the operator for the rest of the process. changeOwnPassword works on the
 * connection signIn left open, so it needs a successful sign-in first.
 */
#include "host/app/sign_in.h"

#include "host/app/demo/operators.h"
#include "host/data/database.h"
#include "host/data/engine.h"
#include "host/data/firebird.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>
#include <QVariant>

#include <cstdio>

namespace hostapp {

namespace {

// Empty from the start of an attempt until it succeeds; changeOwnPassword refuses to work while it
// is empty.
QString g_signedIn;

QString delaysFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/tentativas-de-entrada.ini");
}

// The record is shared by the processes of this desktop: each change is made under its lock.
// Without a failure to keep, nothing is made.
template <class Use>
int withRecord(Use use, bool writing)
{
    const QString file = delaysFile();
    if (!writing && !QFileInfo::exists(file))
        return 0;
    QDir().mkpath(QFileInfo(file).absolutePath());
    QLockFile lock(file + QStringLiteral(".uso")); // not ".lock": that one is QSettings' own
    lock.setStaleLockTime(10000);
    lock.tryLock(5000); // a lock never had is no reason to refuse a sign-in: the record is a brake, not a gate
    // Declared after the lock and so destroyed before it: a pending write reaches the file before
    // the lock is released.
    QSettings record(file, QSettings::IniFormat);
    return use(record);
}

} // namespace

ESignInRefused::ESignInRefused() : host::Exception(QStringLiteral("Operador ou senha inválidos.")) {}
ESignInRefused::~ESignInRefused() = default;

SignInDelays::SignInDelays(const QString& database) : database_(database) {}

int SignInDelays::delayAfter(int failures)
{
    if (failures <= 0)
        return 0;
    // 1 failure gives 1 s, 3 give 4 s, 5 give 16 s and 6 or more give 30 s. Testing for more than
    // 5 first also keeps a large count from shifting past the width of int.
    return failures > 5 ? 30 : std::min(30, 1 << (failures - 1));
}

QString SignInDelays::key(const QString& operatorCode) const
{
    // The names stay out of the file: only who can try them again needs to know.
    const QByteArray id = (database_ + u'\n' + operatorCode.trimmed().toUpper()).toUtf8();
    // Trimming and upper case make " ana" and "ANA" share one count, and the database in the hash
    // keeps the counts of two databases apart. The first 32 hex digits, 128 bits, serve as the
    // group name.
    return QString::fromLatin1(QCryptographicHash::hash(id, QCryptographicHash::Sha256).toHex().left(32));
}

int SignInDelays::secondsToWait(const QString& operatorCode) const
{
    return withRecord([&](QSettings& record) {
        record.beginGroup(key(operatorCode));
        const int failures = record.value(QStringLiteral("falhas")).toInt();
        const qint64 last = record.value(QStringLiteral("ultima")).toLongLong();
        const qint64 since = QDateTime::currentMSecsSinceEpoch() - last;
        // A clock set back makes since negative; taken as 0, it asks for the full delay and no
        // more. An operator without a record has 0 failures and so nothing left to wait.
        const qint64 left = qint64(delayAfter(failures)) * 1000 - std::max<qint64>(since, 0);
        // Rounded up so that the wait never ends early: 3 failures ask 4000 ms, and after 1500 ms
        // the remaining 2500 ms give 3 s.
        return left <= 0 ? 0 : int((left + 999) / 1000);
    }, false);
}

void SignInDelays::failed(const QString& operatorCode)
{
    withRecord([&](QSettings& record) {
        record.beginGroup(key(operatorCode));
        record.setValue(QStringLiteral("falhas"), record.value(QStringLiteral("falhas")).toInt() + 1);
        record.setValue(QStringLiteral("ultima"), QDateTime::currentMSecsSinceEpoch());
        record.endGroup();
        record.sync();
        return 0;
    }, true);
}

void SignInDelays::succeeded(const QString& operatorCode)
{
    withRecord([&](QSettings& record) {
        // Looking first spares the file a write when there is nothing to forget.
        if (record.childGroups().contains(key(operatorCode))) {
            record.remove(key(operatorCode));
            record.sync();
        }
        return 0;
    }, false);
}

QString batchOperatorPassword(const Options& options)
{
    QString password = qEnvironmentVariable("HOST_OPERATOR_PASSWORD");
    // The variable wins; the file is read only when the variable is unset or empty.
    if (password.isEmpty() && !options.operatorPasswordFile.isEmpty())
        password = host::firebird::readPassword(options.operatorPasswordFile);
    if (password.isEmpty())
        throw host::Exception(QStringLiteral("A senha do operador vem da variável HOST_OPERATOR_PASSWORD ou do arquivo "
                                             "indicado pela configuração operatorPasswordFile (legível somente pelo "
                                             "dono); nenhum dos dois a informou."));
    return password;
}

QString signIn(const Options& options, const Credentials& credentials, const std::function<void(int)>& waitFor)
{
    const QString code = credentials.operatorCode.trimmed().toUpper();
    host::ConnectionSettings settings = databaseSettings(options);
    SignInDelays delays(settings.describe());
    // An empty waitFor skips the wait: the dialog passes one because it has already counted the
    // seconds down itself.
    if (const int wait = delays.secondsToWait(code); wait > 0 && waitFor)
        waitFor(wait);
    g_signedIn.clear();
    // Always throws, so the code after a call to it runs only for a pair not refused. The
    // connection is closed first, leaving none open for a refused operator.
    const auto refuse = [&] {
        host::dtmDBGeral().close();
        delays.failed(code);
        throw ESignInRefused();
    };

    if (isServer(settings)) {
        // The demo is made by the owner's login; then the operator's own connection is the sign-in.
        if (options.createDemo) {
            openDatabase(options);
            host::dtmDBGeral().close();
        }
        if (code.isEmpty() || credentials.password.isEmpty())
            refuse();
        settings.user = code;
        settings.password = credentials.password;
        settings.role = QString::fromLatin1(host::demo::kReadRole);
        // Only a refused login counts as a failure; other errors, such as an unreachable server,
        // pass through uncounted.
        try {
            host::dtmDBGeral().open(settings);
        } catch (const host::ELoginRefused&) {
            refuse();
        }
        // A user of the server who is no operator of this database.
        const bool known = [] {
            // The query lives inside the lambda so that it is gone before the connection is closed
            // below.
            QSqlQuery query(host::dtmDBGeral().database());
            return query.exec(QStringLiteral("SELECT 1 FROM OPERADOR WHERE CDOPERADOR = CURRENT_USER")) && query.next();
        }();
        // The password was right here, so no failure is counted and the error is not
        // ESignInRefused.
        if (!known) {
            host::dtmDBGeral().close();
            throw host::Exception(
                QStringLiteral("O usuário %1 do servidor não é operador do banco de dados '%2' (ou não recebeu o papel %3).")
                    .arg(code, settings.describe(), QLatin1String(host::demo::kReadRole)));
        }
    } else {
        openDatabase(options);
        const bool valid = [&] {
            QSqlDatabase db = host::dtmDBGeral().database();
            return !credentials.password.isEmpty() && host::demo::checkOperatorPassword(db, code, credentials.password);
        }();
        if (!valid)
            refuse();
    }
    delays.succeeded(code);
    g_signedIn = code;
    return code;
}

QString signedInOperator() { return g_signedIn; }

void waitInBatch(int seconds)
{
    std::fprintf(stderr, "Aguardando %d s antes de conferir a senha: houve tentativas de entrada sem sucesso deste "
                         "operador.\n", seconds);
    std::fflush(stderr);
    QThread::sleep(static_cast<unsigned long>(seconds));
}

void changeOwnPassword(const QString& currentPassword, const QString& newPassword)
{
    const QString code = g_signedIn;
    if (code.isEmpty())
        throw host::Exception(QStringLiteral("Nenhum operador entrou no sistema."));
    // Checked before the current password, so an unacceptable new one costs no counted attempt.
    if (const QString problem = host::demo::newPasswordProblem(newPassword); !problem.isEmpty())
        throw host::Exception(problem);
    host::TdtmDBGeral& data = host::dtmDBGeral();
    SignInDelays delays(data.settings().describe());
    // Refuses at once where signIn would wait.
    if (const int wait = delays.secondsToWait(code); wait > 0)
        throw host::Exception(QStringLiteral("Aguarde %1 s para tentar de novo.").arg(wait));
    QSqlDatabase db = data.database();
    bool current = false;
    if (isServer(data.settings())) {
        // The server's own check of the current password: a login of its own.
        host::ConnectionSettings again = data.settings();
        again.password = currentPassword;
        // The login is only a check and must not create a database.
        again.createIfMissing = false;
        try {
            host::Connection::open(again);
            // Reached when the login went through; an empty password is still not taken as the
            // current one.
            current = !currentPassword.isEmpty();
        } catch (const host::ELoginRefused&) {
        }
    } else {
        current = !currentPassword.isEmpty() && host::demo::checkOperatorPassword(db, code, currentPassword);
    }
    if (!current) {
        delays.failed(code);
        throw ESignInRefused();
    }
    delays.succeeded(code);
    host::demo::changeOwnPassword(db, code, newPassword);
    // Comes after the change, so if that throws the connection settings keep the old password,
    // which is still the valid one.
    if (isServer(data.settings()))
        data.setPassword(newPassword);
}

} // namespace hostapp
