/*
 * Finds the machine's Firebird programs, says in words why they cannot be used, prepares hostapp
 * batch runs, and runs a Firebird server on loopback for the tests. A private server is built in a
 * fixed order: a password, a folder with its configuration, a security database written by isql,
 * then the server process, tried on a new port each time. The folder, port and password set during
 * start() are what owner(), remote(), isql() and prepareBatch() later build their connections
 * from, so these need a started server. Most steps report failure as a text, with an empty string
 * for success.
 */
#include "firebird_support.h"

#include "tests/support/demo_sign_in.h"

#include "host/app/demo/operators.h"
#include "host/data/engine.h"
#include "host/data/firebird.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace firebird_tests {

namespace {

// The folder holding the engine's messages and plugin list (Debian: per architecture).
QString engineFolder()
{
    // The per-architecture folders come before the two fixed ones, so a packaged engine wins over
    // one in /opt. A folder counts when it holds both files that prepareFolder() takes from it.
    QStringList candidates;
    for (const QString& sub : QDir(QStringLiteral("/usr/lib")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        candidates << QStringLiteral("/usr/lib/%1/firebird/3.0").arg(sub);
    candidates << QStringLiteral("/usr/lib/firebird/3.0") << QStringLiteral("/opt/firebird");
    for (const QString& dir : candidates)
        if (QFileInfo::exists(dir + QStringLiteral("/firebird.msg")) && QFileInfo::exists(dir + QStringLiteral("/plugins.conf")))
            return dir;
    // An empty answer means no folder was found; whyNoServer() turns that into a reason to skip
    // before a server is tried.
    return {};
}

QString serverBinary()
{
    for (const char* path : {"/usr/sbin/firebird", "/opt/firebird/bin/firebird"})
        if (QFileInfo(QString::fromLatin1(path)).isExecutable())
            return QString::fromLatin1(path);
    return {};
}

QString isqlBinary()
{
    // Debian installs the tool as isql-fb, because plain isql is also the name of unixODBC's
    // client. Hence the plain name is accepted only at its full path under /opt/firebird.
    QString found = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    if (found.isEmpty() && QFileInfo(QStringLiteral("/opt/firebird/bin/isql")).isExecutable())
        found = QStringLiteral("/opt/firebird/bin/isql");
    return found;
}

// A port nobody listens on now; the server binds it a moment later.
int freePort()
{
    // Binding to port 0 makes the kernel pick a free port, and getsockname() tells which one. The
    // socket is closed before returning, so the number is a suggestion, not a reservation; start()
    // copes with losing it.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    // 0 stands for failure, which writeConfiguration() turns into an error text.
    return port;
}

QString generatedPassword()
{
    // Letters and digits that are easily confused are left out: l, I, O, 0 and 1. The 57 that
    // remain need no escaping in SQL or in a shell.
    static const char alphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString out;
    // sizeof counts the closing NUL as well, so 58 - 1 = 57 is the exclusive upper bound and the
    // index runs from 0 to 56.
    for (int i = 0; i < 20; ++i)
        out += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]);
    return out;
}

// Makes an SQL string literal: quotes inside are doubled, so d'agua becomes 'd''agua'. The copy is
// needed because replace() changes the string it is called on.
QString quoted(const QString& text) { return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); }

} // namespace

// Whether something listens on 127.0.0.1:port, read from the kernel's table rather than by
// connecting: the server would hold a bare connection open, waiting for its first packet, and
// delay its own shutdown by that much.
bool listensOn(int port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray local = QByteArrayLiteral("0100007F:") + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // After simplified() the fields are slot, local address, remote address and state. State
        // 0A is a listening socket, so an established connection on the same port does not count;
        // the size test skips the empty last line.
        if (f.size() > 3 && f[1] == local && f[3] == "0A")
            return true;
    }
    return false;
}

bool inCi() { return qEnvironmentVariable("CI") == QStringLiteral("true"); }

QString whyNoEmbedded()
{
    if (!host::firebird::available())
        return QStringLiteral("Firebird não está instalado (driver QIBASE do Qt e libfbclient2; firebird3.0-server-core "
                              "para o modo embarcado).");
    return {};
}

QString whyNoServer()
{
    // A server needs all that the embedded mode needs, so that reason comes first and the later
    // checks can assume the driver is there.
    if (QString why = whyNoEmbedded(); !why.isEmpty())
        return why;
    if (serverBinary().isEmpty())
        return QStringLiteral("O servidor Firebird não está instalado (pacote firebird3.0-server).");
    if (isqlBinary().isEmpty())
        return QStringLiteral("isql-fb não está instalado (pacote firebird3.0-utils).");
    if (engineFolder().isEmpty())
        return QStringLiteral("Os arquivos do Firebird (firebird.msg, plugins.conf) não foram encontrados.");
    return {};
}

void prepareEmbeddedBatch(QProcess& process, const QString& file, const QString& home, const QStringList& arguments,
                          const QStringList& steps)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without DISPLAY the batch run cannot lean on the desktop of whoever runs the tests, and the
    // two XDG folders keep their own settings and data out of it.
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    QStringList all = QStringList{QStringLiteral("--batch"), QStringLiteral("--database"), QStringLiteral("firebird:") + file}
                      + arguments + QStringList{QStringLiteral("--open"), QStringLiteral("FXM47500")} + steps;
    // Has to come before the setters below: QProcess takes copies, so a later change to the list
    // or the environment would not reach the child. The process is only prepared here; the caller
    // starts it.
    testing_support::signInByDefault(all, env);
    process.setProcessEnvironment(env);
    process.setProgram(QStringLiteral(TEST_BINARY_DIR "/bin/hostapp"));
    process.setArguments(all);
}

void createEmbeddedDemo(const QString& path, const host::demo::DemoOptions& options)
{
    const QString connection = QStringLiteral("demo.setup");
    {
        // The inner block ends the life of db before its connection is removed by name. Qt
        // requires that no QSqlDatabase copy is left when removeDatabase() runs.
        QSqlDatabase db = host::firebird::open(embedded(path, true), connection);
        host::demo::createDemoDatabase(db, options);
    }
    QSqlDatabase::removeDatabase(connection);
}

host::ConnectionSettings embedded(const QString& path, bool createIfMissing)
{
    host::ConnectionSettings s;
    s.engine = host::Engine::Firebird;
    s.path = path;
    s.createIfMissing = createIfMissing;
    return s;
}

// Runs before the members are destroyed, so the server is told to end before root_ deletes the
// folder it works in.
PrivateServer::~PrivateServer() { stop(); }

host::ConnectionSettings PrivateServer::owner(const QString& fileName) const
{
    host::ConnectionSettings s;
    s.engine = host::Engine::Firebird;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port_;
    // The path is the server's view of the file. Server and tests share one machine, so the local
    // data folder serves for both.
    s.path = QDir(dataFolder()).filePath(fileName);
    s.user = user();
    s.password = password_;
    s.role = QString::fromLatin1(host::demo::kAdminRole);
    return s;
}

host::ConnectionSettings PrivateServer::remote(const QString& fileName, const QString& operatorCode,
                                               const QString& password) const
{
    // Starts from the owner's settings and replaces just the login and role, so both kinds of
    // connection reach the same file on the same port.
    host::ConnectionSettings s = owner(fileName);
    s.user = operatorCode;
    s.password = password;
    s.role = QString::fromLatin1(host::demo::kReadRole);
    return s;
}

void PrivateServer::createDemo(const QString& fileName, const host::demo::DemoOptions& options) const
{
    const QString connection = QStringLiteral("server.demo.setup");
    {
        host::ConnectionSettings s = owner(fileName);
        s.createIfMissing = true;
        const host::DatabaseEngine& engine = *host::DatabaseEngine::forKind(host::Engine::Firebird);
        // The owner's administrator role in the new database holds from the next connection on.
        bool granted = false;
        {
            // The first connection creates the database and grants the role. If the grant was
            // made, it is closed and its name freed, so that the second open is a new login in
            // which the role counts.
            QSqlDatabase first = engine.open(s, connection);
            granted = host::demo::grantOwnerAdminRole(first);
            if (granted)
                first.close();
        }
        if (granted)
            QSqlDatabase::removeDatabase(connection);
        // Without a grant there is nothing to gain from a new login, and the first connection is
        // still registered and open. It is fetched by name, with false telling Qt not to open it
        // again.
        QSqlDatabase db = granted ? engine.open(s, connection) : QSqlDatabase::database(connection, false);
        try {
            host::demo::createDemoDatabase(db, options);
        } catch (...) {
            db.close();
            QSqlDatabase::removeDatabase(connection);
            throw;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

void PrivateServer::prepareBatch(QProcess& process, const QString& fileName, const QString& home,
                                 const QStringList& arguments, const QStringList& steps) const
{
    // Uses the default operator and password of remote(); the operator goes on the command line
    // below, the password into the environment.
    const host::ConnectionSettings s = remote(fileName);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("HOST_OPERATOR_PASSWORD"), s.password);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    process.setProcessEnvironment(env);
    process.setProgram(QStringLiteral(TEST_BINARY_DIR "/bin/hostapp"));
    process.setArguments(QStringList{QStringLiteral("--batch"), QStringLiteral("--database"),
                                     QStringLiteral("firebird://127.0.0.1:%1/%2").arg(s.port).arg(s.path),
                                     QStringLiteral("--operator"), s.user}
                         + arguments + QStringList{QStringLiteral("--open"), QStringLiteral("FXM47500")} + steps);
}

QString PrivateServer::start()
{
    if (!root_.isValid())
        return QStringLiteral("no temporary folder");
    // Comes first because createSecurityDatabase() writes this password into the new user, and
    // later connections sign in with it.
    password_ = generatedPassword();
    if (QString e = prepareFolder(); !e.isEmpty())
        return e;
    if (QString e = createSecurityDatabase(); !e.isEmpty())
        return e;
    // Another process may take the chosen port before the server binds it: try a few.
    QString last;
    // Each launch() picks another port and rewrites the configuration. The folder, the password
    // and the security database stay as they are, so a retry is cheap.
    for (int attempt = 0; attempt < 3; ++attempt) {
        last = launch();
        if (last.isEmpty())
            return {};
    }
    return last;
}

QString PrivateServer::prepareFolder()
{
    const QDir root(root_.path());
    if (!root.mkpath(QStringLiteral("lock")) || !root.mkpath(QStringLiteral("data")))
        return QStringLiteral("cannot create folders");
    const QString engine = engineFolder();
    // plugins.conf becomes a copy of the folder's own, while the messages and character set files
    // are links to the installed ones. FIREBIRD will point at this folder, so the engine looks for
    // all three here.
    if (!QFile::copy(engine + QStringLiteral("/plugins.conf"), root.filePath(QStringLiteral("plugins.conf")))
        || !QFile::link(engine + QStringLiteral("/firebird.msg"), root.filePath(QStringLiteral("firebird.msg")))
        || !QFile::link(engine + QStringLiteral("/intl"), root.filePath(QStringLiteral("intl"))))
        return QStringLiteral("cannot copy the engine's files from ") + engine;
    // Opening the file for writing is enough: an empty databases.conf defines no aliases.
    QFile databases(root.filePath(QStringLiteral("databases.conf")));
    if (!databases.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write databases.conf");
    return writeConfiguration();
}

// Runs isql without a server. The configuration in root_ names security3.fdb as the security
// database, and the script creates that very file and then the user in it, so prepareFolder() must
// have run before.
QString PrivateServer::createSecurityDatabase()
{
    QProcess isql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), root_.path());
    env.insert(QStringLiteral("FIREBIRD_LOCK"), root_.filePath(QStringLiteral("lock")));
    isql.setProcessEnvironment(env);
    isql.setWorkingDirectory(root_.path());
    isql.setProgram(isqlBinary());
    // With -b isql stops at the first failing statement and returns an error code, which the check
    // of exitCode() below relies on.
    isql.setArguments({QStringLiteral("-q"), QStringLiteral("-b")});
    isql.start();
    if (!isql.waitForStarted())
        return QStringLiteral("isql-fb did not start");
    // Through standard input: the password never appears on a command line.
    // The test's user administers the server: it creates databases, and users for their operators.
    const QString script = QStringLiteral("CREATE DATABASE %1 USER 'SYSDBA';\nCREATE USER %2 PASSWORD %3 GRANT ADMIN ROLE;\n"
                                          "COMMIT;\n")
                               .arg(quoted(root_.filePath(QStringLiteral("security3.fdb"))), user(), quoted(password_));
    isql.write(script.toUtf8());
    // Ends isql's input, so that it finishes after the script instead of waiting for more until
    // the timeout.
    isql.closeWriteChannel();
    if (!isql.waitForFinished(120000) || isql.exitStatus() != QProcess::NormalExit || isql.exitCode() != 0)
        return QStringLiteral("isql-fb failed: ") + QString::fromLocal8Bit(isql.readAllStandardError());
    return {};
}

// ran tells that isql ran to its end, not that its statements worked. Refused logins and SQL
// errors are found in out, since neither the exit code nor its meaning is passed on.
PrivateServer::Isql PrivateServer::isql(const QString& fileName, const QString& user, const QString& password,
                                        const QString& role, const QString& script) const
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), root_.path());
    // A login left in the caller's environment must not stand in for the one being tested.
    env.remove(QStringLiteral("ISC_USER"));
    env.remove(QStringLiteral("ISC_PASSWORD"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The password goes in the script's CONNECT, never on the command line.
    QString connect = QStringLiteral("CONNECT %1 USER %2 PASSWORD %3")
                          .arg(quoted(QStringLiteral("127.0.0.1/%1:%2").arg(port_).arg(QDir(dataFolder()).filePath(fileName))),
                               quoted(user), quoted(password));
    if (!role.isEmpty())
        connect += QStringLiteral(" ROLE ") + quoted(role);
    p.start(isqlBinary(), {QStringLiteral("-q")});
    if (!p.waitForStarted())
        return {};
    // EXIT makes isql commit what is still open before it ends. It stands on a line of its own so
    // that a script without a final line break does not run into it; the script ends its own
    // statements with semicolons.
    p.write((connect + QStringLiteral(";\n") + script + QStringLiteral("\nEXIT;\n")).toUtf8());
    p.closeWriteChannel();
    if (!p.waitForFinished(120000))
        return {};
    return {true, QString::fromUtf8(p.readAll())};
}

// Written before anything runs with FIREBIRD pointing here: without it the tools would fall back
// on the machine's own configuration and security database.
QString PrivateServer::writeConfiguration()
{
    // A new port is chosen on every call. The one chosen by prepareFolder() merely completes the
    // file for isql, and launch() replaces it before the server starts.
    port_ = freePort();
    if (port_ == 0)
        return QStringLiteral("no free port");
    QFile conf(QDir(root_.path()).filePath(QStringLiteral("firebird.conf")));
    if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("cannot write firebird.conf");
    // The bind address keeps the server off the network. UserManager and AuthServer must fit
    // together: users are created by Srp, and it is with Srp that they sign in.
    conf.write(QStringLiteral("RemoteServicePort = %1\n"
                              "RemoteBindAddress = 127.0.0.1\n"
                              "RemoteAuxPort = 0\n"
                              "SecurityDatabase = %2\n"
                              "AuthServer = Srp256, Srp\n"
                              "UserManager = Srp\n")
                   .arg(port_)
                   .arg(root_.filePath(QStringLiteral("security3.fdb")))
                   .toUtf8());
    return conf.error() == QFileDevice::NoError ? QString() : QStringLiteral("cannot write firebird.conf");
}

QString PrivateServer::launch()
{
    if (QString e = writeConfiguration(); !e.isEmpty())
        return e;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), root_.path());
    env.insert(QStringLiteral("FIREBIRD_LOCK"), root_.filePath(QStringLiteral("lock")));
    env.insert(QStringLiteral("FIREBIRD_TMP"), root_.filePath(QStringLiteral("lock")));
    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(root_.path());
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardInputFile(QProcess::nullDevice());
    // A file rather than a pipe: nothing has to read along while the server runs, and the text is
    // at hand if the start fails.
    process_.setStandardOutputFile(root_.filePath(QStringLiteral("server.log")));
    process_.start(serverBinary(), {});
    if (!process_.waitForStarted())
        return QStringLiteral("the server did not start: ") + process_.errorString();
    // Bounded wait for the listening socket.
    for (int i = 0; i < 400; ++i) {
        if (process_.state() != QProcess::Running)
        {
            QFile log(root_.filePath(QStringLiteral("server.log")));
            log.open(QIODevice::ReadOnly);
            return QStringLiteral("the server stopped: ") + QString::fromLocal8Bit(log.readAll());
        }
        if (listensOn(port_))
            return {};
        // 400 rounds of 25 ms give the server about ten seconds to listen.
        QThread::msleep(25);
    }
    // The process must be gone before the next attempt, since QProcess refuses to start while it
    // is still running.
    stop();
    return QStringLiteral("the server did not accept connections on port %1").arg(port_);
}

void PrivateServer::stop()
{
    // Makes a second call harmless, such as the destructor's after a test has stopped the server
    // itself.
    if (process_.state() == QProcess::NotRunning)
        return;
    // Read before waiting, because QProcess forgets the id once the process has ended. The checks
    // for id > 0 matter: kill() with 0 would signal the tests' whole process group.
    const qint64 id = process_.processId();
    if (id > 0)
        ::kill(static_cast<pid_t>(id), SIGTERM);
    // Twenty seconds for an orderly shutdown, then SIGKILL; the last wait collects the killed
    // process.
    if (!process_.waitForFinished(20000)) {
        if (id > 0)
            ::kill(static_cast<pid_t>(id), SIGKILL);
        process_.waitForFinished(5000);
    }
}

} // namespace firebird_tests
