// SQLite behind the engine interface: connections through Qt's driver, reads through the
// library's own calls on the connection's handle (so that a session does not depend on the
// thread that owns Qt's connection object).
#include "host/data/read_session_base.h"

#include <QFileInfo>
#include <QMetaType>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <cerrno>

namespace host::internal {

namespace {

// Qt's driver hands its handle out as a variant holding a sqlite3*. The type name is checked
// before the cast, so a connection of another driver gives nullptr instead of a misread pointer.
// The handle still belongs to Qt's connection and must not be closed by whoever gets it.
sqlite3* handleOf(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

// Passes the chosen argument on as it is, so its type is kept: NVL(NULL, 5) gives the integer 5,
// NVL('', 5) the empty text, and two NULLs give NULL. Reading argv[1] relies on the function being
// registered with exactly two arguments.
void sqliteNvl(sqlite3_context* context, int, sqlite3_value** argv)
{
    sqlite3_result_value(context, sqlite3_value_type(argv[0]) != SQLITE_NULL ? argv[0] : argv[1]);
}

QString wordsOf(sqlite3* db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

// What the library's code (and, for a failed read or write, the system's) says a failure is.
ReadSessionBase::Fault faultOf(sqlite3* db, int rc, const QString& words)
{
    using Fault = ReadSessionBase::Fault;
    // The low byte is the primary code; the bits above it hold the extended one.
    // SQLITE_BUSY_SNAPSHOT, 517, is 5 + 2 * 256, so it is masked to 5, SQLITE_BUSY, and counts as
    // locked.
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return Fault::Locked;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return Fault::Damaged;
    case SQLITE_FULL: return Fault::DiskFull;
    case SQLITE_IOERR:
        // SQLITE_IOERR does not say why the read or write failed; the system's errno tells a full
        // disk or spent quota from a file grown too large.
        switch (sqlite3_system_errno(db)) {
        case EFBIG: return Fault::FileTooLarge;
        case ENOSPC:
        case EDQUOT: return Fault::DiskFull;
        default: return Fault::DiskError;
        }
    case SQLITE_ERROR:
        // The library gives these no code of their own.
        if (words.startsWith(QLatin1String("no such column")))
            return Fault::MissingColumn;
        if (words.startsWith(QLatin1String("no such table")))
            return Fault::MissingTable;
        return Fault::Other;
    default: return Fault::Other;
    }
}

// As Qt's driver binds them, so that a text reads the same through either: texts, dates as ISO
// text, whole numbers and booleans as integers, NULL for a null value (a null text included).
int bindValue(sqlite3_stmt* statement, int index, const QVariant& value)
{
    // Must come before the type cases: a null number converted below would be bound as 0, and a
    // null text as an empty one.
    if (isNullValue(value))
        return sqlite3_bind_null(statement, index);
    if (isWholeNumber(value))
        return sqlite3_bind_int64(statement, index, value.toLongLong());
    QString text;
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float: return sqlite3_bind_double(statement, index, value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // SQLITE_TRANSIENT makes the library copy the bytes during the call; they are a local here
        // and gone before the statement runs. The text at the end needs the same.
        return sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::QDateTime: text = value.toDateTime().toString(Qt::ISODateWithMs); break;
    // Fixed width with milliseconds, so five past seven is 07:05:00.000 and times compare
    // correctly as texts.
    case QMetaType::QTime: text = value.toTime().toString(QStringLiteral("hh:mm:ss.zzz")); break;
    default: text = value.toString(); break; // texts; dates as yyyy-mm-dd
    }
    const QByteArray utf8 = text.toUtf8(); // never a null pointer: an empty text stays a text
    return sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

class SqliteSession;

// Steps one compiled statement and turns its rows into variants. It owns the statement and
// finalizes it, but borrows the session, whose time limit, messages and handle it uses, so it must
// not be read after the session is gone.
class SqliteCursor final : public BufferedCursor {
public:
    SqliteCursor(SqliteSession& session, sqlite3_stmt* statement, QString label);
    ~SqliteCursor() override;
    // Kept apart from the constructor: the first step may throw, and by then the cursor is
    // complete, so its destructor finalizes the statement.
    void start() { readAhead(); }

protected:
    bool fetchRow() override;
    // A reset keeps the bound values, so the next step runs the query again with the same
    // parameters.
    void restart() override { sqlite3_reset(statement_); }

private:
    void readRow();
    [[noreturn]] void fail(int rc);

    SqliteSession& session_;
    sqlite3_stmt* statement_;
    QString label_;
};

// A read session on a borrowed connection: the constructor sets query_only and opens a transaction
// where they are not already in place, and end() undoes just what the constructor did.
class SqliteSession final : public ReadSessionBase {
public:
    SqliteSession(sqlite3* db, QString describedAs, const ReadOptions& options)
        : ReadSessionBase(std::move(describedAs), options), db_(db)
    {
        // query_only stops every write to the database files, whatever the statement; the
        // transaction makes the queries of the session read one snapshot.
        sqlite3_stmt* probe = nullptr;
        // Remembers the setting found, so that end() does not switch off a query_only that was on
        // before the session.
        if (sqlite3_prepare_v2(db_, "PRAGMA query_only", -1, &probe, nullptr) == SQLITE_OK
            && sqlite3_step(probe) == SQLITE_ROW)
            wasQueryOnly_ = sqlite3_column_int(probe, 0) != 0;
        sqlite3_finalize(probe);
        if (!wasQueryOnly_) {
            if (const int rc = sqlite3_exec(db_, "PRAGMA query_only = 1", nullptr, nullptr, nullptr); rc != SQLITE_OK)
                fail(faultOf(db_, rc, wordsOf(db_)), QString(), wordsOf(db_));
        }
        // Autocommit is off while a transaction is open, and a BEGIN inside one fails. In that
        // case the session reads within the existing transaction, and began_ stays false so that
        // end() leaves it open.
        if (sqlite3_get_autocommit(db_)) {
            // A plain BEGIN is deferred: it takes no lock yet, and the snapshot is fixed by the
            // first query that reads.
            if (const int rc = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr); rc != SQLITE_OK) {
                const QString words = wordsOf(db_);
                const Fault fault = faultOf(db_, rc, words);
                restoreQueryOnly();
                fail(fault, QString(), words);
            }
            began_ = true;
        }
    }
    ~SqliteSession() override
    {
        // The watchdog's thread calls interruptEngine(), which belongs to this class and uses db_,
        // so it is joined before either goes. It also means the COMMIT in end() cannot be
        // interrupted by it.
        stopWatchdog();
        try {
            end();
        } catch (const Exception&) {
            // Ending a read fails only when the connection is broken; nothing is lost.
        }
    }

    std::unique_ptr<ReadCursor> execute(const QString& text, const TParams& params, const QString& label) override;

    void end() override
    {
        if (ended_)
            return;
        // Set before anything can fail: after a COMMIT that threw, the destructor's own call to
        // end() returns at once instead of trying again.
        ended_ = true;
        QString failure;
        Fault fault = Fault::Other;
        if (began_) {
            if (const int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr); rc != SQLITE_OK) {
                failure = wordsOf(db_);
                fault = faultOf(db_, rc, failure);
                // A failed COMMIT can leave the transaction open; rolling back frees the
                // connection for the next session. The failure is recorded beforehand and thrown
                // last, once query_only is restored too.
                sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            }
        }
        restoreQueryOnly();
        if (!failure.isEmpty())
            fail(fault, QString(), failure);
    }

    sqlite3* db() const noexcept { return db_; }

protected:
    // sqlite3_interrupt may be called from another thread while the connection is open; the
    // running step then returns SQLITE_INTERRUPT, which the cursor's fail() turns into the
    // session's exception.
    void interruptEngine() noexcept override { sqlite3_interrupt(db_); }

private:
    void restoreQueryOnly()
    {
        if (!wasQueryOnly_)
            sqlite3_exec(db_, "PRAGMA query_only = 0", nullptr, nullptr, nullptr);
    }

    sqlite3* db_;
    bool wasQueryOnly_ = false;
    bool began_ = false;
};

SqliteCursor::SqliteCursor(SqliteSession& session, sqlite3_stmt* statement, QString label)
    : session_(session), statement_(statement), label_(std::move(label))
{
    const int columns = sqlite3_column_count(statement_);
    // Double quotes left in a reported name are dropped, so "TOTAL" with its quotes is found as
    // TOTAL.
    for (int c = 0; c < columns; ++c)
        names_ << QString::fromUtf8(sqlite3_column_name(statement_, c)).remove(u'"');
    // Sized once here; readRow() takes the number of columns from it.
    row_.resize(std::size_t(columns));
}

SqliteCursor::~SqliteCursor() { sqlite3_finalize(statement_); }

// Throws on every path: the calls in the switch do not return, which is why its cases have no
// break.
void SqliteCursor::fail(int rc)
{
    const QString words = wordsOf(session_.db());
    // Ends the failed execution so that it holds no locks while the exception travels; the words
    // are read first, the reset being a call on the same connection.
    sqlite3_reset(statement_);
    switch (rc & 0xff) {
    case SQLITE_INTERRUPT: session_.throwInterrupted(label_);
    // With query_only set, a write that got as far as running fails with this code, so it is
    // reported as a refused command, not as a database fault.
    case SQLITE_READONLY: session_.refuse(label_, QStringLiteral("o comando altera o banco de dados"));
    default: session_.fail(faultOf(session_.db(), rc, words), label_, words);
    }
}

void SqliteCursor::readRow()
{
    const qsizetype most = session_.textBytes();
    for (int c = 0; c < int(row_.size()); ++c) {
        QVariant& v = row_[std::size_t(c)];
        // SQLite types each value, not the column, so one column may give an integer in one row
        // and a text in the next. The type is asked before the value is fetched, since fetching
        // may convert it.
        switch (sqlite3_column_type(statement_, c)) {
        case SQLITE_INTEGER: v = qlonglong(sqlite3_column_int64(statement_, c)); break;
        case SQLITE_FLOAT: v = sqlite3_column_double(statement_, c); break;
        case SQLITE_TEXT: {
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, c));
            // Asked after sqlite3_column_text, so that it counts the bytes of the UTF-8 form just
            // fetched.
            qsizetype bytes = sqlite3_column_bytes(statement_, c);
            // Of a long text only its start is kept, ending on a whole character.
            if (bytes > most) {
                bytes = most;
                // Bytes of the form 10xxxxxx continue a character. With most = 5, the six bytes of
                // "açaí" would be cut inside the "í": text[5] is its second byte, so bytes drops
                // to 4, where a character starts, and "aça" is kept.
                while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80)
                    --bytes;
            }
            v = QString::fromUtf8(text, bytes);
            break;
        }
        case SQLITE_BLOB: {
            const void* data = sqlite3_column_blob(statement_, c);
            // A blob has no characters to respect, so it is cut at exactly most bytes.
            v = QByteArray(static_cast<const char*>(data), std::min<qsizetype>(sqlite3_column_bytes(statement_, c), most));
            break;
        }
        default: v = QVariant(); break;
        }
    }
}

bool SqliteCursor::fetchRow()
{
    // Counts just the time inside the library against the budget, not what the caller does between
    // rows. When the session was stopped meanwhile, timed() throws and rc is not looked at.
    const int rc = session_.timed(budget_, label_, [this] { return sqlite3_step(statement_); });
    if (rc == SQLITE_ROW) {
        readRow();
        return true;
    }
    if (rc != SQLITE_DONE)
        fail(rc);
    sqlite3_reset(statement_); // its locks go; the session's transaction keeps the snapshot
    return false;
}

// Checks the text, resolves its parameters, compiles it, refuses what the compiled form shows to
// be no single read, binds by name, and hands the statement to a cursor that has already read its
// first row.
std::unique_ptr<ReadCursor> SqliteSession::execute(const QString& text, const TParams& params, const QString& label)
{
    requireOpen();
    refuseUnlessOneSelect(text, label);
    // SQLite takes named parameters itself and has no q'{…}' literals, so neither the "?" form nor
    // those literals are asked for.
    const TextParams resolved = resolveParams(text, params, false, false);

    const QByteArray utf8 = text.toUtf8();
    // This and tail point into utf8, which must therefore stay unchanged until the loop below is
    // over.
    const char* const end = utf8.constData() + utf8.size();
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    // Compiling has a budget of its own, so its time is not taken from the cursor's.
    Budget preparing;
    const int rc = timed(preparing, label, [&] {
        return sqlite3_prepare_v2(db_, utf8.constData(), int(utf8.size()), &statement, &tail);
    });
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        if ((rc & 0xff) == SQLITE_INTERRUPT)
            throwInterrupted(label);
        const QString words = wordsOf(db_);
        fail(faultOf(db_, rc, words), label, words);
    }
    // The checks and bindings below can throw; until the cursor takes the statement over, this
    // finalizes it.
    struct Finalize {
        sqlite3_stmt* s;
        ~Finalize() { sqlite3_finalize(s); }
    } guard{statement};
    // Whatever follows the statement must be blanks and comments.
    while (tail && tail < end) {
        // Compiles what is left to see whether it holds a statement. After "SELECT 1; -- fim" the
        // rest gives none and tail moves on; after "SELECT 1; SELECT 2" it gives one, and the text
        // is refused.
        sqlite3_stmt* more = nullptr;
        const char* after = nullptr;
        sqlite3_prepare_v2(db_, tail, int(end - tail), &more, &after);
        // Finalized at once, before refuse() can throw; afterwards just whether the pointer was
        // set matters.
        sqlite3_finalize(more);
        if (more)
            refuse(label, QStringLiteral("há mais de um comando SQL"));
        // Without progress the loop would go on for ever.
        if (!after || after <= tail)
            break;
        tail = after;
    }
    // Blanks and comments compile successfully to no statement, so this null is checked before the
    // statement is used.
    if (!statement)
        refuse(label, QStringLiteral("o comando não é um SELECT"));
    // The library knows, from the compiled statement, whether it writes.
    if (!sqlite3_stmt_readonly(statement))
        refuse(label, QStringLiteral("o comando altera o banco de dados"));

    const int count = sqlite3_bind_parameter_count(statement);
    // Parameter indexes start at 1, hence one slot more than count, with slot 0 unused.
    std::vector<bool> bound(std::size_t(count) + 1, false);
    for (qsizetype i = 0; i < resolved.spellings.size(); ++i) {
        const QByteArray name = ':' + resolved.spellings[i].toUtf8();
        // The library tells :P_A from :p_a and gives them separate indexes, so each spelling is
        // looked up and bound by itself. An index of 0 means that the compiled statement has no
        // such parameter.
        const int index = sqlite3_bind_parameter_index(statement, name.constData());
        if (index <= 0)
            continue;
        if (bindValue(statement, index, resolved.bySpelling[std::size_t(i)]->Value()) != SQLITE_OK)
            throw EDatabaseError(errorText(wordsOf(db_)));
        bound[std::size_t(index)] = true;
    }
    // SQLite reads an unbound parameter as NULL without complaint, so a marker that received
    // nothing is an error here. In "A = :X AND B = ?", :X has index 1 and is bound; the "?" has
    // index 2 and fails, its name being null.
    for (int index = 1; index <= count; ++index) {
        if (bound[std::size_t(index)])
            continue;
        const char* name = sqlite3_bind_parameter_name(statement, index);
        throw EDatabaseError(QStringLiteral("Parâmetro '%1': use parâmetros com nome, da forma :NOME.")
                                 .arg(name ? QString::fromUtf8(name) : QStringLiteral("?")));
    }

    // From here the cursor's destructor finalizes the statement; leaving it in the guard as well
    // would finalize it twice.
    guard.s = nullptr;
    auto cursor = std::make_unique<SqliteCursor>(*this, statement, label);
    cursor->start();
    return cursor;
}

// ---------------------------------------------------------------------------------------------

class SqliteEngine final : public DatabaseEngine {
public:
    Engine kind() const noexcept override { return Engine::SQLite; }
    bool available() const override { return QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")); }

    QSqlDatabase open(const ConnectionSettings& settings, const QString& connectionName) const override
    {
        const QFileInfo file(settings.path);
        // Checked before opening, because SQLite would create the missing file and the mistake
        // would show up as an empty database.
        if (!file.exists() && !settings.createIfMissing)
            throw EDatabaseError(QStringLiteral("O banco de dados '%1' não foi encontrado.").arg(settings.path));
        if (file.exists() && !file.isFile())
            throw EDatabaseError(QStringLiteral("O banco de dados '%1' não é um arquivo.").arg(settings.path));
        if (!available())
            throw EDatabaseError(QStringLiteral("O driver SQLite do Qt não está instalado."));
        try {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
            db.setDatabaseName(settings.path);
            if (!db.open())
                throw EDatabaseError(QStringLiteral("Não foi possível abrir o banco de dados (%1): %2")
                                         .arg(settings.describe(), db.lastError().text()));
            {
                // Opening succeeds on any file; the first read tells whether it is a database.
                QSqlQuery probe(db);
                if (!probe.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")))
                    throw EDatabaseError(QStringLiteral("Não foi possível ler o banco de dados (%1): %2")
                                             .arg(settings.describe(), probe.lastError().databaseText()));
            }
            // Functions belong to a connection, not to the database file, so a newly opened one
            // needs them registered again.
            setUpSchema(db);
            return db;
        } catch (...) {
            {
                // The name was registered before the failure and must be freed for another try.
                // Passing false fetches the connection without opening it, and the inner block
                // drops this copy first, since removeDatabase expects the connection to be out of
                // use.
                QSqlDatabase db = QSqlDatabase::database(connectionName, false);
                db.close();
            }
            QSqlDatabase::removeDatabase(connectionName);
            throw;
        }
    }

    void setUpSchema(QSqlDatabase& db) const override
    {
        sqlite3* handle = handleOf(db);
        if (!handle)
            throw EDatabaseError(QStringLiteral("A conexão '%1' não é uma conexão SQLite.").arg(db.databaseName()));
        // Declared deterministic, as the result depends on the arguments alone; this lets SQLite
        // evaluate calls with constant arguments once.
        const int rc = sqlite3_create_function_v2(handle, "NVL", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                                  &sqliteNvl, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            throw EDatabaseError(QStringLiteral("Erro no banco de dados (SQLite %1): %2")
                                     .arg(db.databaseName(), QString::fromUtf8(sqlite3_errmsg(handle))));
    }

    std::unique_ptr<ReadSession> beginRead(const QSqlDatabase& db, const QString& describedAs,
                                           const ReadOptions& options) const override
    {
        // A closed connection and one of another driver both end as nullptr and get the same
        // message. The session borrows the handle, so the connection must stay open until the
        // session has ended.
        sqlite3* handle = db.isOpen() ? handleOf(db) : nullptr;
        if (!handle)
            throw EDatabaseError(QStringLiteral("Não há conexão com o banco de dados."));
        return std::make_unique<SqliteSession>(handle, describedAs, options);
    }
};

} // namespace

const DatabaseEngine& sqliteEngine()
{
    // Built on the first call, which the language makes thread-safe, and shared by all callers.
    static const SqliteEngine engine;
    return engine;
}

} // namespace host::internal
