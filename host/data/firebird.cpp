#include "host/data/firebird.h"

#include "host/core/exceptions.h"
#include "host/data/engine.h"
#include "host/data/firebird_client.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <dlfcn.h>
#include <fcntl.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace host::firebird {

namespace {

using internal::Client;
using internal::client;
using internal::Status;

// Byte buffers that held the password are wiped before they are freed.
struct Secret {
    QByteArray bytes;
    ~Secret() { bytes.fill('\0'); }
};

// ---------------------------------------------------------------------------------------------
// Messages: one text naming the database, the engine's words after it, never the password.

QString withEngineWords(const QString& head, const QString& words)
{
    const QString clean = words.trimmed();
    if (clean.isEmpty())
        return head;
    return head + QStringLiteral("\nMensagem do Firebird: ") + clean;
}

QString notFound(const ConnectionSettings& s)
{
    const QString head = QStringLiteral("O banco de dados '%1' não foi encontrado.").arg(s.describe());
    if (s.host.isEmpty())
        return head;
    // Which path the server was asked for, since one slash too few asks for another.
    const bool drive = s.path.size() >= 2 && s.path[0].isLetter() && s.path[1] == u':';
    if (s.path.startsWith(u'/') || drive)
        return head + QStringLiteral(" O servidor procurou o arquivo '%1' na máquina dele.").arg(s.path);
    return head + QStringLiteral(" O servidor procurou '%1' entre os seus apelidos (databases.conf) e na pasta dele; para "
                                 "um arquivo a partir da raiz, use firebird://%2/caminho/%1.")
                      .arg(s.path, s.host + (s.port > 0 ? u':' + QString::number(s.port) : QString()) + u'/');
}

bool embedded(const ConnectionSettings& s) { return s.host.isEmpty(); }

QString localPath(const ConnectionSettings& s)
{
    return embedded(s) ? QFileInfo(s.path).absoluteFilePath() : s.path;
}

// The programs of this machine that have the file open, as far as this user may see them:
// "name (processo N)", each once.
QStringList holdersOf(const QString& file)
{
    struct stat wanted {};
    if (::stat(QFile::encodeName(file).constData(), &wanted) != 0)
        return {};
    QStringList holders;
    const QString self = QString::number(::getpid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (pid == self || !pid.front().isDigit())
            continue;
        const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
        for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
            struct stat st {};
            if (::stat(QFile::encodeName(fds + u'/' + fd).constData(), &st) != 0 || st.st_dev != wanted.st_dev
                || st.st_ino != wanted.st_ino)
                continue;
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            const QString name = comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
            holders << QStringLiteral("%1 (processo %2)").arg(name.isEmpty() ? QStringLiteral("?") : name, pid);
            break;
        }
    }
    return holders;
}

// An embedded file that another process has open: which one, and what to do.
QString heldElsewhere(const ConnectionSettings& s)
{
    const QStringList holders = holdersOf(localPath(s));
    const QString who = holders.isEmpty() ? QStringLiteral("outro programa")
                                          : QStringLiteral("outro programa: %1").arg(holders.join(QStringLiteral(", ")));
    return QStringLiteral("O banco de dados '%1' está aberto por %2. No modo embarcado (firebird:ARQUIVO) um arquivo é "
                          "aberto por um programa de cada vez: feche o outro e tente de novo, ou use o banco num servidor "
                          "Firebird (firebird://SERVIDOR/CAMINHO), em que muitos programas o abrem ao mesmo tempo.")
        .arg(s.describe(), who);
}

// What the client library attaches to: the file, or "host/port:path" on a server.
QByteArray target(const ConnectionSettings& s)
{
    if (embedded(s))
        return QFile::encodeName(localPath(s));
    QString t = s.host;
    if (s.port > 0)
        t += QLatin1Char('/') + QString::number(s.port);
    return (t + QLatin1Char(':') + s.path).toLocal8Bit();
}

// User and password as Qt's driver sends them, so that a database created here opens there.
void checkLengths(const ConnectionSettings& s)
{
    if (s.user.toLocal8Bit().size() > 255 || s.password.toLocal8Bit().size() > 255)
        throw EDatabaseError(
            QStringLiteral("Não foi possível abrir o banco de dados '%1': o usuário e a senha do Firebird "
                           "têm no máximo 255 bytes.")
                .arg(s.describe()));
}

void appendItem(QByteArray& dpb, char tag, const QByteArray& value)
{
    dpb.append(tag);
    dpb.append(char(value.size()));
    dpb.append(value);
}

Secret parameterBlock(const ConnectionSettings& s, bool creating)
{
    Secret dpb;
    dpb.bytes.append(char(isc_dpb_version1));
    const QByteArray user = s.user.toLocal8Bit();
    Secret password{s.password.toLocal8Bit()};
    if (!user.isEmpty())
        appendItem(dpb.bytes, isc_dpb_user_name, user);
    if (!password.bytes.isEmpty())
        appendItem(dpb.bytes, isc_dpb_password, password.bytes);
    appendItem(dpb.bytes, isc_dpb_lc_ctype, QByteArrayLiteral("UTF8"));
    if (!s.role.isEmpty())
        appendItem(dpb.bytes, isc_dpb_sql_role_name, s.role.toLatin1());
    if (creating) {
        appendItem(dpb.bytes, isc_dpb_set_db_charset, QByteArrayLiteral("UTF8"));
        dpb.bytes.append(char(isc_dpb_sql_dialect));
        dpb.bytes.append(char(4));
        const char dialect3[4] = {3, 0, 0, 0}; // little-endian, as the engine reads it
        dpb.bytes.append(dialect3, 4);
    }
    return dpb;
}

// ---------------------------------------------------------------------------------------------
// Embedded engine: the lock directory.

// The engine keeps its lock files in /tmp/firebird unless FIREBIRD_LOCK says otherwise. The
// server package makes that directory its own account's (mode 0770), so a desktop user cannot
// open any embedded database; such a user gets a private directory instead. Databases are
// opened exclusively by one process at a time, so a private lock directory shares nothing that
// the server would need to see.
void ensureLockDirectory()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (qEnvironmentVariableIsSet("FIREBIRD_LOCK"))
            return;
        struct stat st {};
        if (::stat("/tmp/firebird", &st) != 0 || ::access("/tmp/firebird", W_OK | X_OK) == 0)
            return; // absent (the engine creates it) or usable
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        const QByteArray dir = runtime.isEmpty()
                                   ? QByteArrayLiteral("/tmp/firebird-") + QByteArray::number(::getuid())
                                   : QFile::encodeName(runtime) + QByteArrayLiteral("/firebird");
        if (::mkdir(dir.constData(), 0700) != 0 && errno != EEXIST)
            return;
        // Only a directory of our own that nobody else can write: never follow someone's link.
        if (::lstat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()
            || (st.st_mode & 022) != 0)
            return;
        qputenv("FIREBIRD_LOCK", dir);
    });
}

// ---------------------------------------------------------------------------------------------
// Creating and attaching.

void createDatabase(const ConnectionSettings& s)
{
    const Client& c = client();
    Status status;
    isc_db_handle handle = 0;
    const QByteArray where = target(s);
    const Secret dpb = parameterBlock(s, true);
    if (c.create(status.vector, 0, where.constData(), &handle, static_cast<unsigned short>(dpb.bytes.size()),
                 dpb.bytes.constData(), 0)) {
        const QString head = status.code() == isc_no_priv || status.code() == isc_login
                                 ? QStringLiteral("Não foi possível criar o banco de dados '%1': o usuário não "
                                                  "tem permissão para isso.")
                                 : QStringLiteral("Não foi possível criar o banco de dados '%1'.");
        throw EDatabaseError(withEngineWords(head.arg(s.describe()), status.text(s.password)));
    }
    c.detach(status.vector, &handle);
}

// Attaches once more through the C API to learn the engine's own error code.
Status probe(const ConnectionSettings& s)
{
    const Client& c = client();
    Status status;
    isc_db_handle handle = 0;
    const QByteArray where = target(s);
    const Secret dpb = parameterBlock(s, false);
    if (!c.attach(status.vector, 0, where.constData(), &handle, static_cast<short>(dpb.bytes.size()),
                  dpb.bytes.constData())) {
        Status ignored;
        c.detach(ignored.vector, &handle);
    }
    return status;
}

QString openFailure(const ConnectionSettings& s, const Status& status, const QString& driverWords)
{
    const QString what = s.describe();
    QString head;
    switch (status.code()) {
    case isc_login:
        head = QStringLiteral("Não foi possível abrir o banco de dados '%1': o servidor recusou o usuário "
                              "ou a senha.")
                   .arg(what);
        break;
    case isc_network_error:
        head = QStringLiteral("Não foi possível abrir o banco de dados '%1': o servidor não responde "
                              "(confira o endereço e a porta, e se o servidor está em execução).")
                   .arg(what);
        break;
    case isc_bad_db_format:
        head = QStringLiteral("O arquivo do banco de dados '%1' não é um banco de dados Firebird.").arg(what);
        break;
    default:
        if (status.heldElsewhere()) {
            head = heldElsewhere(s);
            break;
        }
        head = status.fileMissing() ? notFound(s)
                                   : QStringLiteral("Não foi possível abrir o banco de dados '%1'.").arg(what);
        break;
    }
    // Qt's driver gives its words as one finished text, in which a password could not be told
    // from the rest: they are shown only when they cannot hold it.
    const bool driverWordsSafe = s.password.isEmpty() || !driverWords.contains(s.password);
    return withEngineWords(head, status.failed() ? status.text(s.password) : driverWordsSafe ? driverWords : QString());
}

// Opens through Qt's driver; on failure removes the connection and leaves the driver's words.
QSqlDatabase attach(const ConnectionSettings& s, const QString& connectionName, QString& driverWords)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), connectionName);
        db.setDatabaseName(localPath(s));
        db.setHostName(s.host);
        if (s.port > 0)
            db.setPort(s.port);
        db.setUserName(s.user);
        db.setPassword(s.password);
        if (!s.role.isEmpty())
            db.setConnectOptions(QStringLiteral("ISC_DPB_SQL_ROLE_NAME=") + s.role);
        const bool opened = db.open();
        db.setPassword(QString()); // the attachment is made; the connection keeps no password
        if (opened)
            return db;
        driverWords = db.lastError().databaseText();
        if (driverWords.isEmpty())
            driverWords = db.lastError().text();
    }
    QSqlDatabase::removeDatabase(connectionName);
    return {};
}

// ---------------------------------------------------------------------------------------------
// Schema set-up.

struct SchemaObject {
    const char* name;
    bool procedure;
    const char* shown; // how the message names it
    const char* ddl;   // CREATE …; "CREATE OR ALTER" replaces an older definition of ours
    // the bodies earlier versions of the host created, up to two (nullptr for none)
    const char* olderSources[2];
    bool olderAnswersDiffer; // an older body gives other answers: it may not stay
};

// The selection texts the lookups and reports pass can hold thousands of keys, more than any
// VARCHAR takes, so PARAM and the text INSTR searches are text blobs. They are blobs of octets,
// the same type in and out: a blob handed on as it is costs nothing per row, while a blob of
// another character set (or a VARCHAR given for a blob) becomes a new temporary blob at every
// call, which the server keeps until the transaction ends. INSTR finds a key of a row in a
// selection text, whose keys stand between "_" ("_01_02_"): only a whole key counts, so that "1"
// is not found in "_10_". It gives where the key begins, in bytes, or 0; its callers only ask
// whether the key is there. PARTE is short: a long declared size makes every call copy that much.
const SchemaObject kSchema[] = {
    {"PARAM", true, "o procedimento PARAM",
     "PROCEDURE PARAM (TEXTO BLOB SUB_TYPE TEXT CHARACTER SET OCTETS)\n"
     "RETURNS (PARAM BLOB SUB_TYPE TEXT CHARACTER SET OCTETS)\n"
     "AS\n"
     "BEGIN\n"
     "  -- octets: handed to INSTR without a copy per row\n"
     "  PARAM = TEXTO;\n"
     "  SUSPEND;\n"
     "END",
     {"BEGIN\n  PARAM = TEXTO;\n  SUSPEND;\nEND", nullptr},
     false},
    {"INSTR", false, "a função INSTR",
     "FUNCTION INSTR (TEXTO BLOB SUB_TYPE TEXT CHARACTER SET OCTETS, PARTE VARCHAR(8191) CHARACTER SET OCTETS)\n"
     "RETURNS INTEGER\n"
     "AS\n"
     "DECLARE ONDE INTEGER;\n"
     "BEGIN\n"
     "  -- octets: the blob PARAM gives is searched where it is; a key counts whole, between '_'\n"
     "  ONDE = POSITION('_' || NULLIF(PARTE, '') || '_' IN TEXTO);\n"
     "  RETURN CASE WHEN ONDE > 0 THEN ONDE + 1 ELSE ONDE END;\n"
     "END",
     {"BEGIN\n  RETURN POSITION(PARTE IN TEXTO);\nEND",
      "BEGIN\n  -- octets: the blob PARAM gives is searched where it is\n  RETURN POSITION(PARTE IN TEXTO);\nEND"},
     true},
    {"NVLSTR", false, "a função NVLSTR",
     "FUNCTION NVLSTR (A VARCHAR(8191), B VARCHAR(8191))\n"
     "RETURNS VARCHAR(8191)\n"
     "AS\n"
     "BEGIN\n"
     "  RETURN COALESCE(A, B);\n"
     "END",
     {nullptr, nullptr},
     false},
};

QString describeConnection(const QSqlDatabase& db)
{
    ConnectionSettings s;
    s.engine = Engine::Firebird;
    s.path = db.databaseName();
    s.host = db.hostName();
    s.port = db.port() > 0 ? db.port() : 0;
    return s.describe();
}

// Whether the object exists, and its body as the catalogue holds it.
std::optional<QString> sourceOf(QSqlDatabase& db, const SchemaObject& object)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    const QString sql = object.procedure ? QStringLiteral("SELECT RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES "
                                                          "WHERE RDB$PROCEDURE_NAME = ? AND RDB$PACKAGE_NAME IS NULL")
                                         : QStringLiteral("SELECT RDB$FUNCTION_SOURCE FROM RDB$FUNCTIONS "
                                                          "WHERE RDB$FUNCTION_NAME = ? AND RDB$PACKAGE_NAME IS NULL");
    bool ok = query.prepare(sql);
    if (ok) {
        query.addBindValue(QString::fromLatin1(object.name));
        ok = query.exec();
    }
    if (!ok)
        throw EDatabaseError(withEngineWords(
            QStringLiteral("Não foi possível ler o catálogo do banco de dados '%1'.").arg(describeConnection(db)),
            query.lastError().databaseText()));
    if (!query.next())
        return std::nullopt;
    return query.value(0).toString();
}

} // namespace

// ---------------------------------------------------------------------------------------------

bool available() { return QSqlDatabase::isDriverAvailable(QStringLiteral("QIBASE")) && client().loaded(); }

QSqlDatabase open(const ConnectionSettings& settings, const QString& connectionName)
{
    if (!available())
        throw EDatabaseError(QStringLiteral("Não foi possível abrir o banco de dados '%1': o Firebird não está "
                                            "instalado (driver QIBASE do Qt e biblioteca fbclient).")
                                 .arg(settings.describe()));
    if (settings.path.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("Informe o arquivo do banco de dados Firebird."));
    checkLengths(settings);

    if (embedded(settings)) {
        ensureLockDirectory();
        const QFileInfo file(settings.path);
        if (!file.exists()) {
            if (!settings.createIfMissing)
                throw EDatabaseError(notFound(settings));
            if (!QDir().mkpath(file.absolutePath()))
                throw EDatabaseError(QStringLiteral("Não foi possível criar a pasta do banco de dados '%1'.")
                                         .arg(settings.describe()));
            createDatabase(settings);
        } else if (!file.isFile()) {
            throw EDatabaseError(QStringLiteral("O banco de dados '%1' não é um arquivo.").arg(settings.describe()));
        }
    }

    QString driverWords;
    QSqlDatabase db = attach(settings, connectionName, driverWords);
#if defined(__SANITIZE_THREAD__)
    // The thread-sanitizer build is told to leave the embedded engine's own locking alone, and
    // it ends the process when such a library is unloaded (at the client library's exit): once
    // loaded, the engine stays for the life of the process.
    if (embedded(settings))
        ::dlopen("libEngine12.so", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
    if (db.isOpen())
        return db;

    const Status status = probe(settings);
    if (!embedded(settings) && settings.createIfMissing && status.fileMissing()) {
        createDatabase(settings);
        db = attach(settings, connectionName, driverWords);
        if (db.isOpen())
            return db;
        throw EDatabaseError(openFailure(settings, probe(settings), driverWords));
    }
    if (status.code() == isc_login)
        throw ELoginRefused(openFailure(settings, status, driverWords));
    throw EDatabaseError(openFailure(settings, status, driverWords));
}

namespace {

// How long one creation may take on the server before it is cancelled and tried again.
constexpr auto kCreationLimit = std::chrono::seconds(3);

// Runs one statement that changes the catalogue in a transaction of its own, and cancels it on
// the server when it has not ended within kCreationLimit. Desktops that start at the same time
// on a new database all create the same objects: a creation waits, whatever its transaction
// says, for every other desktop that uses the object already (the engine's metadata locks), and
// with reports coming one after another it could wait for ever. Empty when it ran; else the
// engine's words, and standingAside tells whether the creation met another's (a lock, a row
// stored first, the wait cancelled): then the object is looked for again.
QString createOnce(QSqlDatabase& db, const QString& statement, bool& standingAside)
{
    standingAside = false;
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || handle.metaType() != QMetaType::fromType<isc_db_handle>())
        return QStringLiteral("sem conexão");
    isc_db_handle attachment = *static_cast<const isc_db_handle*>(handle.constData());
    const Client& c = client();
    static const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency, isc_tpb_nowait};
    Status status;
    isc_tr_handle tr = 0;
    if (c.startTransaction(status.vector, &tr, 1, &attachment, static_cast<unsigned short>(sizeof tpb), tpb))
        return status.text();
    const QByteArray sql = statement.toUtf8();

    // The watch cancels only while the statement runs: a cancel that came after it would stop
    // whatever the attachment runs next.
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false, cancelled = false;
    std::thread watch([&] {
        std::unique_lock lock(mutex);
        if (!ended.wait_for(lock, kCreationLimit, [&] { return done; })) {
            Status ignored;
            c.cancelOperation(ignored.vector, &attachment, fb_cancel_raise);
            cancelled = true;
        }
    });
    const ISC_STATUS failed = c.executeImmediate(status.vector, &attachment, &tr, 0, sql.constData(), SQL_DIALECT_V6, nullptr);
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    ended.notify_all();
    watch.join();
    if (failed || c.commit(status.vector, &tr)) {
        standingAside = cancelled || status.code() == isc_cancelled || status.otherTransaction();
        const QString words = status.text();
        Status ignored;
        if (tr)
            c.rollback(ignored.vector, &tr);
        return words;
    }
    return {};
}

} // namespace

void setupSchema(QSqlDatabase& db)
{
    if (!db.isOpen())
        throw EDatabaseError(QStringLiteral("O banco de dados '%1' não está aberto.").arg(describeConnection(db)));
    for (const SchemaObject& object : kSchema) {
        std::optional<QString> source = sourceOf(db, object);
        if (source) {
            // A definition an earlier version made is replaced by today's; anything else is the
            // database owner's and stays. Another desktop may be replacing it at the same moment,
            // or lack the rights: an older PARAM still gives the same answers, only slower, but an
            // older INSTR finds a code inside another ("1" in "_10_"), and is not used.
            const auto older = [&](const std::optional<QString>& body) {
                return body && ((object.olderSources[0] && body->trimmed() == QString::fromLatin1(object.olderSources[0])) ||
                                (object.olderSources[1] && body->trimmed() == QString::fromLatin1(object.olderSources[1])));
            };
            if (older(source)) {
                bool conflict = false;
                const QString words = createOnce(db, QStringLiteral("CREATE OR ALTER ") + QString::fromLatin1(object.ddl), conflict);
                if (object.olderAnswersDiffer && older(sourceOf(db, object)))
                    throw EDatabaseError(withEngineWords(
                        QStringLiteral("O banco de dados '%1' tem %2 de uma versão anterior, que acha um código dentro de "
                                       "outro, e não foi possível substituí-la; peça ao responsável pelo banco que a "
                                       "substitua (abrindo-o uma vez com o programa atual).")
                            .arg(describeConnection(db), QString::fromUtf8(object.shown)),
                        words));
            }
            continue;
        }
        // Other desktops may be creating it at the same moment, each attempt standing in the way
        // of the others: each steps aside for a random moment, longer every time, until one has
        // created it and the others find it.
        QString words;
        for (int attempt = 0; attempt < 16 && !source; ++attempt) {
            bool conflict = false;
            words = createOnce(db, QStringLiteral("CREATE ") + QString::fromLatin1(object.ddl), conflict);
            if (words.isEmpty())
                break;
            source = sourceOf(db, object);
            if (!conflict)
                break;
            QThread::msleep(QRandomGenerator::global()->bounded(std::min(2000, 25 << attempt)));
        }
        if (words.isEmpty() || source)
            continue;
        const bool feminine = !object.procedure;
        throw EDatabaseError(withEngineWords(
            QStringLiteral("O banco de dados '%1' não tem %2, de que as consultas do Firebird precisam, e não foi "
                           "possível %3.")
                .arg(describeConnection(db), QString::fromUtf8(object.shown),
                     feminine ? QStringLiteral("criá-la") : QStringLiteral("criá-lo")),
            words));
    }
}

QString readPassword(const QString& settingsFile)
{
    const QByteArray path = QFile::encodeName(settingsFile);
    // Checked on the open file itself, so the file read is the file whose rights were checked.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        throw EDatabaseError(errno == ENOENT
                                 ? QStringLiteral("O arquivo de senha '%1' não foi encontrado.").arg(settingsFile)
                                 : QStringLiteral("Não foi possível ler o arquivo de senha '%1' (um link simbólico "
                                                  "ou sem permissão de leitura).")
                                       .arg(settingsFile));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw EDatabaseError(QStringLiteral("O arquivo de senha '%1' não é um arquivo comum.").arg(settingsFile));
    if (st.st_uid != ::geteuid())
        throw EDatabaseError(QStringLiteral("O arquivo de senha '%1' não pertence ao usuário atual; a senha não "
                                            "foi lida.")
                                 .arg(settingsFile));
    if ((st.st_mode & 077) != 0)
        throw EDatabaseError(QStringLiteral("O arquivo de senha '%1' pode ser lido ou alterado por outros usuários; "
                                            "a senha não foi lida. Restrinja-o ao dono (chmod 600).")
                                 .arg(settingsFile));
    if (st.st_size > 64 * 1024)
        throw EDatabaseError(QStringLiteral("O arquivo de senha '%1' é grande demais.").arg(settingsFile));

    Secret content;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EDatabaseError(QStringLiteral("Não foi possível ler o arquivo de senha '%1'.").arg(settingsFile));
        if (n == 0)
            break;
        content.bytes.append(buffer, n);
        if (content.bytes.size() > 64 * 1024)
            throw EDatabaseError(QStringLiteral("O arquivo de senha '%1' é grande demais.").arg(settingsFile));
    }
    std::fill(std::begin(buffer), std::end(buffer), '\0');

    QString group;
    const QString text = QString::fromUtf8(content.bytes);
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (line.left(eq).trimmed().compare(QStringLiteral("password"), Qt::CaseInsensitive) != 0)
            continue;
        if (!group.isEmpty() && group != QStringLiteral("database") && group != QStringLiteral("general"))
            continue;
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"'))) {
            QString unquoted;
            for (qsizetype i = 1; i + 1 < value.size(); ++i) {
                if (value[i] == QLatin1Char('\\') && i + 2 < value.size())
                    ++i;
                unquoted += value[i];
            }
            value = unquoted;
        }
        return value;
    }
    return {};
}


// ---------------------------------------------------------------------------------------------
// The client library

namespace internal {

bool Client::loaded() const
{
    return attach && create && detach && interpret && startTransaction && commit && rollback && allocateStatement
           && prepare && sqlInfo && describe && describeBind && execute && fetch && freeStatement && executeImmediate && createBlob
           && putSegment && openBlob && getSegment && closeBlob && cancelBlob && cancelOperation;
}

const Client& client()
{
    static const Client loaded = [] {
        Client c;
        void* lib = ::dlopen("libfbclient.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            lib = ::dlopen("libfbclient.so", RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return c;
        const auto bind = [lib](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(lib, name));
        };
        bind(c.attach, "isc_attach_database");
        bind(c.create, "isc_create_database");
        bind(c.detach, "isc_detach_database");
        bind(c.interpret, "fb_interpret");
        bind(c.startTransaction, "isc_start_transaction");
        bind(c.commit, "isc_commit_transaction");
        bind(c.rollback, "isc_rollback_transaction");
        bind(c.allocateStatement, "isc_dsql_allocate_statement");
        bind(c.prepare, "isc_dsql_prepare");
        bind(c.sqlInfo, "isc_dsql_sql_info");
        bind(c.describe, "isc_dsql_describe");
        bind(c.describeBind, "isc_dsql_describe_bind");
        bind(c.execute, "isc_dsql_execute");
        bind(c.fetch, "isc_dsql_fetch");
        bind(c.freeStatement, "isc_dsql_free_statement");
        bind(c.executeImmediate, "isc_dsql_execute_immediate");
        bind(c.createBlob, "isc_create_blob2");
        bind(c.putSegment, "isc_put_segment");
        bind(c.openBlob, "isc_open_blob2");
        bind(c.getSegment, "isc_get_segment");
        bind(c.closeBlob, "isc_close_blob");
        bind(c.cancelBlob, "isc_cancel_blob");
        bind(c.cancelOperation, "fb_cancel_operation");
        return c; // the library stays loaded for the life of the process
    }();
    return loaded;
}

namespace {

// The number of slots an argument of the status vector takes after its kind.
int argumentSlots(ISC_STATUS kind) { return kind == isc_arg_cstring ? 2 : 1; }

} // namespace

namespace {

// Whether one argument of a status vector, its kind and its value, is what the test looks for.
template <typename Test>
bool anyArgument(const ISC_STATUS* vector, Test&& test)
{
    const ISC_STATUS* p = vector;
    const ISC_STATUS* const end = vector + ISC_STATUS_LENGTH;
    while (p < end && *p != isc_arg_end) {
        const ISC_STATUS kind = *p++;
        if (p >= end)
            break;
        if (test(kind, *p))
            return true;
        p += argumentSlots(kind);
    }
    return false;
}

} // namespace

bool Status::fileMissing() const
{
    if (code() != isc_io_error)
        return false;
    return anyArgument(vector, [](ISC_STATUS kind, ISC_STATUS value) {
        if (kind == isc_arg_unix && value == ENOENT)
            return true;
        if (kind != isc_arg_interpreted)
            return false;
        const char* words = reinterpret_cast<const char*>(value);
        return words && (qstrcmp(words, "No such file or directory") == 0 || qstrcmp(words, ::strerror(ENOENT)) == 0);
    });
}

bool Status::connectionLost() const
{
    static const ISC_STATUS lost[] = {isc_network_error, isc_net_read_err,       isc_net_write_err, isc_conn_lost,
                                      isc_lost_db_connection, isc_att_shutdown, isc_shutdown};
    return anyArgument(vector, [](ISC_STATUS kind, ISC_STATUS value) {
        return kind == isc_arg_gds && std::find(std::begin(lost), std::end(lost), value) != std::end(lost);
    });
}

bool Status::mentions(ISC_STATUS code) const
{
    return anyArgument(vector, [code](ISC_STATUS kind, ISC_STATUS value) { return kind == isc_arg_gds && value == code; });
}

int Status::systemError() const
{
    int found = 0;
    anyArgument(vector, [&found](ISC_STATUS kind, ISC_STATUS value) {
        if (kind == isc_arg_unix) {
            found = int(value);
            return true;
        }
        if (kind != isc_arg_interpreted)
            return false;
        // A server hands the system's words on instead of its number.
        const char* words = reinterpret_cast<const char*>(value);
        for (const int error : {ENOSPC, EFBIG, EDQUOT, EIO})
            if (words && (qstrcmp(words, ::strerror(error)) == 0)) {
                found = error;
                return true;
            }
        if (words && qstrcmp(words, "No space left on device") == 0)
            found = ENOSPC;
        else if (words && qstrcmp(words, "File too large") == 0)
            found = EFBIG;
        return found != 0;
    });
    return found;
}

bool Status::heldElsewhere() const
{
    return anyArgument(vector, [](ISC_STATUS kind, ISC_STATUS value) { return kind == isc_arg_gds && value == isc_already_opened; });
}

bool Status::otherTransaction() const
{
    static const ISC_STATUS codes[] = {isc_lock_conflict, isc_lock_timeout, isc_deadlock, isc_update_conflict, isc_no_dup,
                                       isc_unique_key_violation};
    return anyArgument(vector, [](ISC_STATUS kind, ISC_STATUS value) {
        return kind == isc_arg_gds && std::find(std::begin(codes), std::end(codes), value) != std::end(codes);
    });
}

QString Status::text(const QString& secret) const
{
    // The engine's messages are templates with string arguments; an argument that holds the
    // secret is replaced before the message is made, so the rest of the message stays whole and
    // nothing tells where the secret was.
    static const char omitted[] = "(omitido)";
    const QByteArray hidden = secret.toLocal8Bit();
    const QByteArray hiddenUtf8 = secret.toUtf8();
    const auto holdsSecret = [&](const char* text, std::size_t length) {
        if (hidden.isEmpty() || !text)
            return false;
        const QByteArrayView arg(text, qsizetype(length));
        return arg.contains(hidden) || arg.contains(hiddenUtf8);
    };
    ISC_STATUS copy[ISC_STATUS_LENGTH + 1];
    std::size_t out = 0;
    const ISC_STATUS* p = vector;
    const ISC_STATUS* const end = vector + ISC_STATUS_LENGTH;
    while (p < end && *p != isc_arg_end && out + 3 < ISC_STATUS_LENGTH) {
        const ISC_STATUS kind = *p;
        if (p + argumentSlots(kind) >= end)
            break;
        switch (kind) {
        case isc_arg_string:
        case isc_arg_interpreted:
        case isc_arg_sql_state: {
            const char* arg = reinterpret_cast<const char*>(p[1]);
            copy[out++] = kind;
            copy[out++] = holdsSecret(arg, arg ? std::strlen(arg) : 0) ? reinterpret_cast<ISC_STATUS>(omitted) : p[1];
            break;
        }
        case isc_arg_cstring: {
            const auto length = std::size_t(p[1]);
            const char* arg = reinterpret_cast<const char*>(p[2]);
            if (holdsSecret(arg, length)) {
                copy[out++] = isc_arg_string;
                copy[out++] = reinterpret_cast<ISC_STATUS>(omitted);
            } else {
                copy[out++] = kind;
                copy[out++] = p[1];
                copy[out++] = p[2];
            }
            break;
        }
        default:
            copy[out++] = kind;
            copy[out++] = p[1];
            break;
        }
        p += 1 + argumentSlots(kind);
    }
    copy[out] = isc_arg_end;

    QStringList parts;
    const ISC_STATUS* q = copy;
    char line[1024];
    while (client().interpret(line, sizeof line, &q))
        parts << QString::fromLocal8Bit(line);
    return parts.join(QStringLiteral(" - "));
}

} // namespace internal

} // namespace host::firebird
