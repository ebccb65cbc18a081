/*
 * Opens database connections under a time limit, picks the engine object that serves each one, and
 * holds the process-wide limits and the count of abandoned calls. Connection::open asks forKind
 * for the engine and opens directly, or through openBounded when a host is named and a limit is
 * set. openBounded opens on a second thread and shares an OpenAttempt with it, whose mutex settles
 * whether the caller takes the connection or the thread disposes of it. The Connection then finds
 * its Qt handle by name whenever it needs it.
 */
#include "host/data/engine.h"

#include "host/data/engines.h"
#include "host/data/sql_text.h"
#include "host/data/read_wait.h"

#include <QAtomicInteger>
#include <QThread>
#include <QSqlDriver>
#include <QSqlError>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace host {

EQueryRefused::~EQueryRefused() = default;

EQueryInterrupted::EQueryInterrupted(QString message, bool timedOut)
    : EDatabaseError(std::move(message)), timedOut_(timedOut)
{
}
EQueryInterrupted::~EQueryInterrupted() = default;

EEngineFault::~EEngineFault() = default;

EServerLost::EServerLost(QString message, bool silent) : EDatabaseError(std::move(message)), silent_(silent) {}
EServerLost::~EServerLost() = default;
ELoginRefused::~ELoginRefused() = default;

namespace {
// Each limit is a number on its own that guards no other data, so relaxed order is enough: a
// reader gets the old or the new value.
std::atomic<int> g_timeLimit{kDefaultQueryTimeLimit};
std::atomic<int> g_connectLimit{kDefaultConnectTimeLimit};
std::atomic<int> g_silenceLimit{kDefaultSilenceLimit};
std::atomic<int> g_abandoned{0};
std::atomic<int> g_valueLength{kDefaultValueLengthLimit};
} // namespace

int queryTimeLimit() noexcept { return g_timeLimit.load(std::memory_order_relaxed); }
void setQueryTimeLimit(int seconds) noexcept { g_timeLimit.store(seconds < 0 ? 0 : seconds, std::memory_order_relaxed); }
int connectTimeLimit() noexcept { return g_connectLimit.load(std::memory_order_relaxed); }
void setConnectTimeLimit(int seconds) noexcept { g_connectLimit.store(seconds < 0 ? 0 : seconds, std::memory_order_relaxed); }
int silenceLimit() noexcept { return g_silenceLimit.load(std::memory_order_relaxed); }
void setSilenceLimit(int seconds) noexcept { g_silenceLimit.store(seconds < 0 ? 0 : seconds, std::memory_order_relaxed); }
int valueLengthLimit() noexcept { return g_valueLength.load(std::memory_order_relaxed); }
void setValueLengthLimit(int characters) noexcept
{
    g_valueLength.store(characters < 1 ? 1 : characters, std::memory_order_relaxed);
}
int abandonedEngineCalls() noexcept { return g_abandoned.load(std::memory_order_acquire); }

namespace internal {
void noteAbandoned() noexcept { g_abandoned.fetch_add(1, std::memory_order_acq_rel); }
} // namespace internal

QString whyNotOneSelect(const QString& text) { return internal::whyNotOneSelect(text); }

ReadCursor::~ReadCursor() = default;
ReadSession::~ReadSession() = default;
DatabaseEngine::~DatabaseEngine() = default;

bool DatabaseEngine::padsChar(const QSqlQuery&, int) const { return false; }

QString DatabaseEngine::errorWords(const QSqlError& error) const
{
    QString words = error.databaseText().trimmed();
    if (words.isEmpty())
        words = error.driverText().trimmed();
    return words;
}

const DatabaseEngine* DatabaseEngine::forKind(Engine kind) noexcept
{
    switch (kind) {
    case Engine::SQLite: return &internal::sqliteEngine();
    case Engine::Firebird: return &internal::firebirdEngine();
    default: return nullptr;
    }
}

const DatabaseEngine& DatabaseEngine::of(const QSqlDatabase& db)
{
    Engine kind = Engine::Other;
    // A handle without a driver counts as unknown and reaches the throw below like a driver of
    // some other database, so the caller never has to test for null.
    switch (db.driver() ? db.driver()->dbmsType() : QSqlDriver::UnknownDbms) {
    case QSqlDriver::SQLite: kind = Engine::SQLite; break;
    case QSqlDriver::Interbase: kind = Engine::Firebird; break;
    default: break;
    }
    if (const DatabaseEngine* engine = forKind(kind))
        return *engine;
    throw EDatabaseError(QStringLiteral("A conexão '%1' não é de um banco de dados que esta aplicação lê.")
                             .arg(db.connectionName()));
}

// ---------------------------------------------------------------------------------------------
// Connections of their own

Connection::Connection(const DatabaseEngine& engine, ConnectionSettings settings, QString name)
    : engine_(engine), settings_(std::move(settings)), name_(std::move(name))
{
}

namespace {

// One attempt to open a server's connection on a thread of its own, so that the caller can stop
// waiting for a server that does not answer. Whoever comes last (the caller giving up, or the
// thread finishing) decides what becomes of the connection, under the mutex.
struct OpenAttempt {
    // Guards done, abandoned and failure. At most one of the two flags becomes true, because each
    // side looks at the other's flag under this mutex before it sets its own.
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    bool abandoned = false;
    std::exception_ptr failure;
};

void openBounded(const DatabaseEngine& engine, const ConnectionSettings& settings, const QString& name, int seconds)
{
    // Shared ownership, because the thread may outlive this call: it holds its own reference to
    // the attempt and copies of settings and name. The engine goes by reference and so must
    // outlive the thread.
    auto attempt = std::make_shared<OpenAttempt>();
    QThread* const caller = QThread::currentThread();
    std::thread thread([attempt, &engine, settings, name, caller] {
        std::exception_ptr failure;
        bool opened = false;
        try {
            engine.open(settings, name);
            opened = true;
        } catch (...) {
            failure = std::current_exception();
        }
        // Locked only after the open has ended, so a server that hangs never keeps the caller from
        // taking the mutex to give up.
        std::unique_lock lock(attempt->mutex);
        if (attempt->abandoned) {
            lock.unlock();
            // Nobody waits for it any more: it goes as it came, in this thread, which owns it.
            if (opened) {
                {
                    // The handle has a scope of its own so that it is gone before removeDatabase,
                    // which Qt wants called with no handle of that connection left.
                    QSqlDatabase db = QSqlDatabase::database(name, false);
                    db.close();
                }
                QSqlDatabase::removeDatabase(name);
            }
            return;
        }
        if (opened) {
            // Qt lets a connection be used only in the thread its driver lives in.
            QSqlDatabase db = QSqlDatabase::database(name, false);
            // A QObject can be pushed to another thread only from the one it lives in, so this
            // happens here, and before done is set: the caller must not take the connection until
            // the driver is its own.
            if (db.driver())
                db.driver()->moveToThread(caller);
        }
        attempt->failure = failure;
        attempt->done = true;
        attempt->ended.notify_all();
    });

    // Counted against the limit whether the operator watches it or not; Cancelar gives up sooner.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    const bool waited = waitForRead(QStringLiteral("Conectando ao banco de dados %1…").arg(settings.describe()), [&](int ms) {
        std::unique_lock lock(attempt->mutex);
        const auto now = std::chrono::steady_clock::now();
        const auto until = std::min(deadline, now + std::chrono::milliseconds(ms));
        return attempt->ended.wait_until(lock, until, [&] { return attempt->done; })
               || std::chrono::steady_clock::now() >= deadline;
    });
    {
        std::unique_lock lock(attempt->mutex);
        // done decides, not waited: an open that finished just as the wait was given up still
        // counts, and its connection or its exception goes to the caller.
        if (attempt->done) {
            lock.unlock();
            thread.join(); // it has handed the connection over and ends now
            if (attempt->failure)
                std::rethrow_exception(attempt->failure);
            return;
        }
        attempt->abandoned = true;
    }
    // Detached before either throw, as destroying a std::thread that is still joinable ends the
    // process.
    thread.detach(); // closes what it opened, should the server ever answer
    internal::noteAbandoned();
    if (!waited)
        throw EAbort();
    throw EServerLost(QStringLiteral("Não foi possível abrir o banco de dados '%1': o servidor não respondeu em "
                                     "%2 s (confira o endereço e a porta, e se o servidor está em execução; o "
                                     "tempo de espera é a configuração connectTimeLimit).")
                          .arg(settings.describe())
                          .arg(seconds),
                      true);
}

} // namespace

std::unique_ptr<Connection> Connection::open(const ConnectionSettings& settings)
{
    const DatabaseEngine* engine = DatabaseEngine::forKind(settings.engine);
    if (!engine)
        throw EDatabaseError(
            QStringLiteral("O banco de dados %1 não é suportado por esta aplicação.").arg(engineName(settings.engine)));
    static QAtomicInteger<int> serial;
    // Qt registers connections by name, and a second one of the same name would replace the first,
    // so each open takes a new number; the first is host.connection.1.
    const QString name = QStringLiteral("host.connection.%1").arg(serial.fetchAndAddRelaxed(1) + 1);
    const int limit = connectTimeLimit();
    // Only a server can keep a caller waiting for an answer that never comes.
    if (settings.host.isEmpty() || limit <= 0)
        engine->open(settings, name);
    else
        openBounded(*engine, settings, name, limit);
    return std::unique_ptr<Connection>(new Connection(*engine, settings, name));
}

Connection::~Connection()
{
    if (abandoned_)
        return; // a call that was given up on may still be using it
    {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

QSqlDatabase Connection::database() const
{
    // false keeps Qt from reopening a closed connection by itself, which would bypass the engine's
    // own open; it is reported as an error instead.
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    if (!db.isOpen())
        throw EDatabaseError(QStringLiteral("Não há conexão com o banco de dados."));
    return db;
}

std::unique_ptr<ReadSession> Connection::beginRead(const ReadOptions& options) const
{
    return engine_.beginRead(database(), settings_.describe(), options);
}

} // namespace host
