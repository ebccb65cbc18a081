#pragma once
// What differs between the database engines the host runs on, behind one interface: the dialect,
// the schema set-up, and reading. Reports and lookups only read, and they read through a
// ReadSession: one read-only snapshot of the database in which every statement is checked before
// it runs, runs under a time limit, and can be interrupted from another thread.
//
// Nothing outside host/data includes an engine's own header or asks which engine it is on.
#include "host/core/exceptions.h"
#include "host/core/host_global.h"
#include "host/core/params.h"
#include "host/data/connection_settings.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class QSqlError;
class QSqlQuery;

namespace host {

// A statement that a read refused because it could change the database. The message names the
// query and says why; it is the one text every refused report query or lookup shows.
class HOST_EXPORT EQueryRefused : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
    ~EQueryRefused() override;
};

// A read ended before its rows: its time limit passed, or interrupt() was called. The message
// names the query (and the limit).
class HOST_EXPORT EQueryInterrupted : public EDatabaseError {
public:
    EQueryInterrupted(QString message, bool timedOut);
    ~EQueryInterrupted() override;
    bool timedOut() const noexcept { return timedOut_; }

private:
    bool timedOut_;
};

// The database server did not answer in time (connectTimeLimit while connecting, silenceLimit
// while reading), or the connection to it dropped while reading. The message says what happened
// and what to do, and names the database and the query; the engine's words, when it gave any,
// come on a line of their own. An engine call that went silent is abandoned where it waits: its
// thread ends on its own if the server ever answers (see abandonedEngineCalls).
class HOST_EXPORT EServerLost : public EDatabaseError {
public:
    EServerLost(QString message, bool silent);
    ~EServerLost() override;
    bool silent() const noexcept { return silent_; } // no answer, rather than a dropped connection

private:
    bool silent_;
};

// A server refused the user name or the password (Firebird's isc_login). The message names the
// database; callers that sign an operator in say only that the pair is not valid.
class HOST_EXPORT ELoginRefused : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
    ~ELoginRefused() override;
};

// A failure of the engine whose cause the host can tell (the database locked by another program,
// a damaged file, a disk full or at its size limit, a column or table the query names that the
// database lacks): the message says what happened and what to do, naming the database and the
// query, and the engine's words come on a line of their own ("Mensagem do banco de dados: ...").
class HOST_EXPORT EEngineFault : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
    ~EEngineFault() override;
};

// Why a text is not one SELECT (or WITH … SELECT) statement, in the words of the refusal; empty
// when it is. A read refuses such a text first, on every engine; report definitions are
// checked with it when they load.
HOST_EXPORT QString whyNotOneSelect(const QString& text);

// The host's setting "queryTimeLimit": seconds one query may spend in the engine before it is
// interrupted; 0 means no limit. 600 until the application sets it. Read when a session begins.
HOST_EXPORT int queryTimeLimit() noexcept;
HOST_EXPORT void setQueryTimeLimit(int seconds) noexcept; // below 0 counts as 0
inline constexpr int kDefaultQueryTimeLimit = 600;

// The host's setting "connectTimeLimit": seconds to wait for a database server to accept a
// connection (and set it up) before it counts as not answering; 0 means no limit. 15 until the
// application sets it. Embedded engines and SQLite files have no server to wait for.
HOST_EXPORT int connectTimeLimit() noexcept;
HOST_EXPORT void setConnectTimeLimit(int seconds) noexcept; // below 0 counts as 0
inline constexpr int kDefaultConnectTimeLimit = 15;

// The host's setting "silenceLimit": seconds one engine call of a read may wait for the database
// server's answer before the server counts as not answering; 0 means no limit. 30 until the
// application sets it. A server answers every call as soon as its part of the work is done, so
// this is also the longest a single step of a query (a sort before the first row) may take.
HOST_EXPORT int silenceLimit() noexcept;
HOST_EXPORT void setSilenceLimit(int seconds) noexcept; // below 0 counts as 0
inline constexpr int kDefaultSilenceLimit = 30;

// The host's setting "valueLengthLimit": the most characters of one text value a report shows;
// a longer one is cut there, with a mark. Reads keep only a little more of a text or a blob than
// this, so a value of any size costs a run no more than the engine's own copy of it. 65,536 until
// the application sets it; below 1 counts as 1.
HOST_EXPORT int valueLengthLimit() noexcept;
HOST_EXPORT void setValueLengthLimit(int characters) noexcept;
inline constexpr int kDefaultValueLengthLimit = 65536;

// How many engine calls (connects, reads) this process gave up waiting for. Such a call may
// still hold the engine's handles on a thread of its own: a process with one ends without
// waiting for it or tearing down what it uses (the engine's library, Qt's connections).
HOST_EXPORT int abandonedEngineCalls() noexcept;

// The bytes of a UTF-8 text that hold more than `characters` characters, when it has them.
constexpr qsizetype textBytesFor(int characters) noexcept { return 4 * (qsizetype(characters) + 1); }

struct ReadOptions {
    int timeLimitSeconds = queryTimeLimit(); // per query: time spent inside the engine; 0 = none
    int silenceSeconds = silenceLimit();     // a server's sessions: one call's wait for an answer; 0 = none
    // Of a longer text or blob value, a read keeps its first bytes only: enough for more than
    // valueLengthLimit() characters, so whoever shows it can tell that it was longer.
    qsizetype textBytes = textBytesFor(valueLengthLimit());
    // Called once, from a thread of the session's own, when a call has waited silenceSeconds: the
    // call is abandoned, and whoever waits for it can stop waiting now. The text is the message
    // of the EServerLost that the session's calls fail with from then on.
    std::function<void(const QString& message)> onSilent;
};

// The rows of one statement of a session, read forward. Values: text as QString (CHAR values
// without their padding), integers as qint64 or int, exact decimals (NUMERIC/DECIMAL with a
// scale) as their decimal text ("1234.50"), floating point as double, DATE as QDate, TIMESTAMP as
// QDateTime, TIME as QTime, text blobs as QString, binary data as QByteArray, NULL as a null
// QVariant. Every engine call runs under the session's time limit and interrupt. Must not
// outlive its session; used by one thread at a time, any thread.
class HOST_EXPORT ReadCursor {
public:
    virtual ~ReadCursor();
    virtual const QStringList& columnNames() const noexcept = 0;
    // The next row; false past the last. EDatabaseError with the engine's words on failure,
    // EQueryInterrupted when stopped, EQueryRefused when the engine refused to write.
    virtual bool next() = 0;
    // A column of the current row; a null QVariant before the first row or past the last.
    virtual const QVariant& value(int column) const noexcept = 0;
    // Runs the statement again from its first row, with the same values, in the same snapshot.
    virtual void rewind() = 0;
};

// One read-only snapshot of a connection's database: every statement executed through it sees
// the same committed data, and none can change it. Begun by DatabaseEngine::beginRead (or by
// TdtmDBGeral / Connection::beginRead); ended by end() or by the destructor.
//
// Used by one thread at a time, any thread (it holds the engine's own handles, not Qt's
// connection object); interrupt() may be called from any thread at any time while it lives.
// The connection it was begun on must stay open until it has ended.
class HOST_EXPORT ReadSession {
public:
    virtual ~ReadSession();

    // Checks, prepares, binds and executes one statement. label is how messages name the query
    // (after "A consulta ", e.g. "\"dados\" do relatório \"Teste\""). Refused with
    // EQueryRefused: anything but one SELECT (or WITH … SELECT), a statement the engine reports
    // as writing, and on Firebird a text that advances a generator. Every ":NAME" of the text
    // (outside literals and comments) receives the value of the parameter of that name in
    // params (matched without regard to case); a missing one fails with EDatabaseError
    // "Parâmetro 'NAME' não encontrado." before the engine sees the text. Engine failures whose
    // cause the host tells are EEngineFault; others EDatabaseError "Erro no banco de dados
    // (ENGINE DATABASE): <the engine's words>"; a server that went silent or dropped the
    // connection, EServerLost (the session's calls fail at once from then on).
    virtual std::unique_ptr<ReadCursor> execute(const QString& text, const TParams& params, const QString& label) = 0;

    // Thread-safe: the running engine call, and every later one, ends with EQueryInterrupted
    // ("… foi cancelada."). Returns at once; what is running stops within moments.
    virtual void interrupt() noexcept = 0;

    // Ends the snapshot (its cursors must be gone); idempotent. Later executes fail.
    virtual void end() = 0;

    // The time limit of each query, in seconds; 0 = none.
    virtual int timeLimitSeconds() const noexcept = 0;
};

// One object per engine kind the host can open (SQLite, Firebird), shared and stateless; safe
// to use from any thread.
class HOST_EXPORT DatabaseEngine {
public:
    virtual ~DatabaseEngine();

    // The engine object of a kind; nullptr for kinds the host cannot open.
    static const DatabaseEngine* forKind(Engine kind) noexcept;
    // The engine of an open connection, from its driver; fails with EDatabaseError otherwise.
    static const DatabaseEngine& of(const QSqlDatabase& db);

    virtual Engine kind() const noexcept = 0;
    Dialect dialect() const noexcept { return dialectFor(kind()); }
    QString name() const { return engineName(kind()); }

    // Whether this machine has what the engine needs (Qt's driver, the client library).
    virtual bool available() const = 0;

    // Opens a connection through Qt's driver under connectionName and runs the schema set-up,
    // in the calling thread (which then owns it, as Qt wants). On failure nothing is left
    // registered. Fails with EDatabaseError naming the database, never the password.
    virtual QSqlDatabase open(const ConnectionSettings& settings, const QString& connectionName) const = 0;

    // Provides, once per connection, what the dialect texts call and the engine lacks:
    // SQLite gains NVL; Firebird gets PARAM, INSTR and NVLSTR created when missing.
    virtual void setUpSchema(QSqlDatabase& db) const = 0;

    // Begins a read-only snapshot on an open connection of this engine. describedAs names the
    // database in messages (ConnectionSettings::describe()).
    virtual std::unique_ptr<ReadSession> beginRead(const QSqlDatabase& db, const QString& describedAs,
                                                   const ReadOptions& options = {}) const = 0;

    // For results read through Qt's driver (anything but a ReadSession): whether the values of
    // the column are padded with blanks that the engine does not store (Firebird's CHAR on a
    // UTF8 connection).
    virtual bool padsChar(const QSqlQuery& query, int column) const;

    // The engine's own words for a failure of Qt's driver.
    virtual QString errorWords(const QSqlError& error) const;
};

// A connection of its own to a database, opened from settings in the calling thread, closed
// and unregistered when the object goes. Lets a worker thread read with a connection of its own
// ("another connection like this one": TdtmDBGeral::openAnother). Destroy it in the thread
// that opened it; its sessions may be used from any thread, one at a time.
class HOST_EXPORT Connection {
public:
    // Fails with EDatabaseError naming the database; an engine the host cannot open is refused.
    // A server that does not answer within connectTimeLimit fails with EServerLost; the attempt
    // is abandoned on a thread of its own, which closes what it opened if it ever gets an answer.
    static std::unique_ptr<Connection> open(const ConnectionSettings& settings);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    QSqlDatabase database() const;
    const DatabaseEngine& engine() const noexcept { return engine_; }
    const ConnectionSettings& settings() const noexcept { return settings_; }
    std::unique_ptr<ReadSession> beginRead(const ReadOptions& options = {}) const;
    // Leaves the connection to a call that was abandoned on it: it is never closed (closing would
    // wait for that call), and this object goes without touching it.
    void abandon() noexcept { abandoned_ = true; }

private:
    Connection(const DatabaseEngine& engine, ConnectionSettings settings, QString name);
    const DatabaseEngine& engine_;
    ConnectionSettings settings_;
    QString name_;
    bool abandoned_ = false;
};

} // namespace host
