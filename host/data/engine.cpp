#include "host/data/engine.h"

#include "host/data/bounded_read.h"
#include "host/data/read_session_base.h"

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

namespace {
std::atomic<int> g_timeLimit{kDefaultQueryTimeLimit};
std::atomic<int> g_connectLimit{kDefaultConnectTimeLimit};
std::atomic<int> g_silenceLimit{kDefaultSilenceLimit};
std::atomic<int> g_abandoned{0};
} // namespace

int queryTimeLimit() noexcept { return g_timeLimit.load(std::memory_order_relaxed); }
void setQueryTimeLimit(int seconds) noexcept { g_timeLimit.store(seconds < 0 ? 0 : seconds, std::memory_order_relaxed); }
int connectTimeLimit() noexcept { return g_connectLimit.load(std::memory_order_relaxed); }
void setConnectTimeLimit(int seconds) noexcept { g_connectLimit.store(seconds < 0 ? 0 : seconds, std::memory_order_relaxed); }
int silenceLimit() noexcept { return g_silenceLimit.load(std::memory_order_relaxed); }
void setSilenceLimit(int seconds) noexcept { g_silenceLimit.store(seconds < 0 ? 0 : seconds, std::memory_order_relaxed); }
int abandonedEngineCalls() noexcept { return g_abandoned.load(std::memory_order_acquire); }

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
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    bool abandoned = false;
    std::exception_ptr failure;
};

void openBounded(const DatabaseEngine& engine, const ConnectionSettings& settings, const QString& name, int seconds)
{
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
        std::unique_lock lock(attempt->mutex);
        if (attempt->abandoned) {
            lock.unlock();
            // Nobody waits for it any more: it goes as it came, in this thread, which owns it.
            if (opened) {
                {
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
        if (attempt->done) {
            lock.unlock();
            thread.join(); // it has handed the connection over and ends now
            if (attempt->failure)
                std::rethrow_exception(attempt->failure);
            return;
        }
        attempt->abandoned = true;
    }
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
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    if (!db.isOpen())
        throw EDatabaseError(QStringLiteral("Não há conexão com o banco de dados."));
    return db;
}

std::unique_ptr<ReadSession> Connection::beginRead(const ReadOptions& options) const
{
    return engine_.beginRead(database(), settings_.describe(), options);
}

// ---------------------------------------------------------------------------------------------
// What every read session shares

namespace internal {

TextParams resolveParams(const QString& text, const TParams& params, bool withPositional, bool qLiterals)
{
    TextParams out;
    if (withPositional)
        out.positional.reserve(text.size());
    qsizetype copied = 0;
    lexSql(text, SqlLexOptions{.qLiterals = qLiterals}, [&](const SqlToken& t) {
        if (t.kind != SqlToken::Kind::Param)
            return;
        const QString name = text.mid(t.start + 1, t.end - t.start - 1);
        // Qt's and the engines' scans end a name at different characters; such a name could
        // silently receive no value.
        if (name.contains(u'$'))
            throw EDatabaseError(
                QStringLiteral("Parâmetro '%1': nomes de parâmetro com '$' não são suportados.").arg(name));
        const TParam* p = params.FindParam(name);
        if (!p)
            throw EDatabaseError(QStringLiteral("Parâmetro '%1' não encontrado.").arg(name));
        if (!out.spellings.contains(name, Qt::CaseSensitive)) {
            out.spellings.append(name);
            out.bySpelling.push_back(p);
        }
        if (withPositional) {
            out.positional += QStringView(text).mid(copied, t.start - copied);
            out.positional += u'?';
            copied = t.end;
            out.byPosition.push_back(p);
        }
    });
    if (withPositional)
        out.positional += QStringView(text).mid(copied);
    return out;
}

bool isWholeNumber(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return true;
    default: return false;
    }
}

bool isNullValue(const QVariant& value)
{
    return value.isNull() || (value.metaType().id() == QMetaType::QString && value.toString().isNull());
}

const QVariant& BufferedCursor::value(int column) const noexcept
{
    static const QVariant none;
    return atRow_ && column >= 0 && std::size_t(column) < row_.size() ? row_[std::size_t(column)] : none;
}

bool BufferedCursor::next()
{
    if (pending_) {
        pending_ = false;
        atRow_ = true;
        return true;
    }
    atRow_ = false;
    if (done_)
        return false;
    if (!fetchRow()) {
        done_ = true;
        return false;
    }
    atRow_ = true;
    return true;
}

void BufferedCursor::readAhead()
{
    pending_ = done_ = atRow_ = false;
    if (fetchRow())
        pending_ = true;
    else
        done_ = true;
}

void BufferedCursor::rewind()
{
    budget_ = Budget{};
    restart();
    readAhead();
}

void noteAbandoned() noexcept { g_abandoned.fetch_add(1, std::memory_order_acq_rel); }

QString lostConnectionText(const QString& describedAs, const QString& label, const QString& words)
{
    const QString during = label.isEmpty() ? QStringLiteral("a leitura") : QStringLiteral("a consulta ") + label;
    QString text = QStringLiteral("A conexão com o servidor do banco de dados (%1) caiu durante %2: o servidor "
                                  "parou ou a rede até ele falhou. Confira se o servidor está em execução e tente "
                                  "de novo.")
                       .arg(describedAs, during);
    if (!words.trimmed().isEmpty())
        text += QStringLiteral("\nMensagem do banco de dados: ") + words.trimmed();
    return text;
}

ReadSessionBase::ReadSessionBase(QString describedAs, const ReadOptions& options, bool server)
    : describedAs_(std::move(describedAs)), limitSeconds_(std::max(0, options.timeLimitSeconds)),
      limit_(std::chrono::seconds(limitSeconds_)), onSilent_(options.onSilent)
{
    if (server && options.silenceSeconds > 0)
        silence_ = std::chrono::seconds(options.silenceSeconds);
}

ReadSessionBase::~ReadSessionBase() { stopWatchdog(); }

void ReadSessionBase::stopWatchdog() noexcept
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (watchdog_.joinable())
        watchdog_.join();
}

QString ReadSessionBase::errorText(const QString& words) const
{
    const QString shown = words.trimmed().isEmpty() ? QStringLiteral("erro desconhecido") : words.trimmed();
    return QStringLiteral("Erro no banco de dados (%1): %2").arg(describedAs_, shown);
}

void ReadSessionBase::fail(Fault fault, const QString& label, const QString& words) const
{
    const QString query = label.isEmpty() ? QStringLiteral("a leitura") : QStringLiteral("a consulta ") + label;
    QString head;
    switch (fault) {
    case Fault::Other: throw EDatabaseError(errorText(words));
    case Fault::Locked:
        head = QStringLiteral("O banco de dados (%1) está bloqueado por outro programa que o altera neste momento, e %2 "
                              "não pôde ser feita. Tente de novo em instantes.");
        break;
    case Fault::Damaged:
        head = QStringLiteral("O arquivo do banco de dados (%1) está danificado, e %2 não pôde ser feita. Restaure uma "
                              "cópia de segurança do banco de dados.");
        break;
    case Fault::DiskFull:
        head = QStringLiteral("Não há espaço no disco para o banco de dados (%1), e %2 não pôde ser feita. Libere espaço "
                              "no disco, também na pasta de arquivos temporários, e tente de novo.");
        break;
    case Fault::FileTooLarge:
        head = QStringLiteral("Um arquivo de trabalho do banco de dados (%1) passaria do tamanho máximo permitido para um "
                              "arquivo, e %2 não pôde ser feita. Restrinja o filtro, ou peça que o limite de tamanho de "
                              "arquivo (ulimit -f) seja aumentado.");
        break;
    case Fault::DiskError:
        head = QStringLiteral("Houve um erro de leitura ou gravação no disco do banco de dados (%1), e %2 não pôde ser "
                              "feita. Confira o disco e tente de novo.");
        break;
    case Fault::MissingColumn:
        head = QStringLiteral("O banco de dados (%1) não tem uma coluna que %2 cita. Confira o texto da consulta (no editor "
                              "de relatórios, para a de um relatório).");
        break;
    case Fault::MissingTable:
        head = QStringLiteral("O banco de dados (%1) não tem uma tabela que %2 cita. Confira o texto da consulta e se o "
                              "banco de dados é o certo.");
        break;
    }
    QString text = head.arg(describedAs_, query);
    text[0] = text[0].toUpper();
    if (!words.trimmed().isEmpty())
        text += QStringLiteral("\nMensagem do banco de dados: ") + words.trimmed();
    throw EEngineFault(text);
}

void ReadSessionBase::refuse(const QString& label, const QString& why) const
{
    throw EQueryRefused(
        QStringLiteral("A consulta %1 não foi executada: %2; uma consulta de relatório ou de pesquisa só pode ler dados.")
            .arg(label, why));
}

void ReadSessionBase::refuseUnlessOneSelect(const QString& text, const QString& label) const
{
    const QString why = whyNotOneSelect(text);
    if (!why.isEmpty())
        refuse(label, why);
}

void ReadSessionBase::requireOpen() const
{
    if (ended_)
        throw EDatabaseError(QStringLiteral("A leitura do banco de dados (%1) já foi encerrada.").arg(describedAs_));
}

void ReadSessionBase::throwLost(const QString& label, const QString& words) const
{
    throwIfStopped(label); // a session abandoned as silent says so, whatever the call says now
    throw EServerLost(lostConnectionText(describedAs_, label, words), false);
}

void ReadSessionBase::throwIfStopped(const QString& label) const
{
    if (silent_.load(std::memory_order_acquire))
        throw EServerLost(silentMessage_, true);
    switch (stopped_.load(std::memory_order_acquire)) {
    case Stop::None: return;
    case Stop::TimedOut:
        throw EQueryInterrupted(QStringLiteral("A consulta %1 foi interrompida ao atingir o tempo limite de %2 s "
                                               "(configuração queryTimeLimit).")
                                    .arg(label)
                                    .arg(limitSeconds_),
                                true);
    case Stop::Cancelled: break;
    }
    throw EQueryInterrupted(QStringLiteral("A consulta %1 foi cancelada.").arg(label), false);
}

void ReadSessionBase::throwInterrupted(const QString& label) const
{
    throwIfStopped(label);
    // Interrupted by someone else (an administrator, the engine shutting down).
    throw EQueryInterrupted(QStringLiteral("A consulta %1 foi cancelada.").arg(label), false);
}

void ReadSessionBase::interrupt() noexcept
{
    // Under the lock, so that the engine is interrupted only while a call of this session runs:
    // an interrupt that came a moment late could stop whatever the connection runs next.
    std::lock_guard lock(mutex_);
    Stop expected = Stop::None;
    stopped_.compare_exchange_strong(expected, Stop::Cancelled, std::memory_order_acq_rel);
    if (busy_)
        interruptEngine();
}

void ReadSessionBase::enter(Budget& budget, const QString& label, bool checkStop)
{
    if (!checkStop) {
        if (isSilent())
            throwIfStopped(label);
        std::lock_guard lock(mutex_);
        busy_ = true;
        busySince_ = std::chrono::steady_clock::now();
        spentBefore_ = budget.spent;
        busyLabel_ = label;
        ++calls_;
        if (sleeping_) {
            sleeping_ = false;
            wake_.notify_one();
        }
        if (silence_.count() > 0 && !watchdog_.joinable() && !stopping_)
            watchdog_ = std::thread([this] { watch(); });
        return;
    }
    throwIfStopped(label);
    if (limitSeconds_ > 0 && budget.spent >= limit_) {
        Stop expected = Stop::None;
        stopped_.compare_exchange_strong(expected, Stop::TimedOut, std::memory_order_acq_rel);
        throwIfStopped(label);
    }
    bool start = false;
    {
        std::lock_guard lock(mutex_);
        // Checked again under the lock: an interrupt that came just now finds no call running.
        if (stopped_.load(std::memory_order_acquire) == Stop::None) {
            busy_ = true;
            busySince_ = std::chrono::steady_clock::now();
            spentBefore_ = budget.spent;
            busyLabel_ = label;
            ++calls_;
            start = (limitSeconds_ > 0 || silence_.count() > 0) && !watchdog_.joinable() && !stopping_;
            if (sleeping_) {
                sleeping_ = false;
                wake_.notify_one();
            }
        }
    }
    try {
        throwIfStopped(label);
    } catch (...) {
        // Stopped just after the call was counted: it does not run, so it is not waiting either.
        std::lock_guard lock(mutex_);
        busy_ = false;
        throw;
    }
    if (start)
        watchdog_ = std::thread([this] { watch(); });
}

void ReadSessionBase::leave(Budget& budget) noexcept
{
    std::lock_guard lock(mutex_);
    budget.spent += std::chrono::steady_clock::now() - busySince_;
    busy_ = false;
}

void ReadSessionBase::watch()
{
    // Fine enough for limits counted in seconds, and rare enough to cost nothing.
    constexpr auto tick = std::chrono::milliseconds(100);
    std::unique_lock lock(mutex_);
    std::uint64_t seenCalls = calls_;
    bool timedOut = false;
    while (!stopping_) {
        if (!busy_) {
            if (calls_ == seenCalls) {
                // No call for a whole tick: sleep until the next one starts.
                sleeping_ = true;
                wake_.wait(lock, [this] { return stopping_ || !sleeping_; });
            } else {
                seenCalls = calls_;
                wake_.wait_for(lock, tick);
            }
            continue;
        }
        seenCalls = calls_;
        const auto waited = std::chrono::steady_clock::now() - busySince_;
        if (silence_.count() > 0 && waited >= silence_) {
            // The server has not answered this call for the whole limit: nothing this session
            // does can make the call return (a cancel is one more message the server does not
            // read), so the call is left where it waits and everything later refuses at once.
            const QString what = busyLabel_.isEmpty() ? QStringLiteral("a leitura")
                                                       : QStringLiteral("a consulta ") + busyLabel_;
            silentMessage_ = QStringLiteral("O servidor do banco de dados (%1) não responde há %2 s: %3 foi "
                                            "abandonada. Confira se o servidor está em execução e se a rede até ele "
                                            "funciona, e tente de novo (o tempo de espera é a configuração "
                                            "silenceLimit).")
                                 .arg(describedAs_)
                                 .arg(std::chrono::duration_cast<std::chrono::seconds>(silence_).count())
                                 .arg(what);
            silent_.store(true, std::memory_order_release);
            noteAbandoned();
            interruptEngine(); // should the server wake up, the query stops there
            const QString message = silentMessage_;
            lock.unlock();
            if (onSilent_)
                onSilent_(message);
            return;
        }
        auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(tick);
        if (limitSeconds_ > 0 && !timedOut) {
            const auto spent = spentBefore_ + waited;
            if (spent >= limit_) {
                Stop expected = Stop::None;
                stopped_.compare_exchange_strong(expected, Stop::TimedOut, std::memory_order_acq_rel);
                interruptEngine(); // under the lock: the call cannot end and another begin meanwhile
                timedOut = true;
                // Stopped for good: every later call refuses to start. A server that does not
                // answer the interrupt either is still watched for its silence.
                if (silence_.count() == 0)
                    return;
                continue;
            }
            wait = std::min<std::chrono::nanoseconds>(wait, limit_ - spent);
        }
        if (silence_.count() > 0)
            wait = std::min<std::chrono::nanoseconds>(wait, silence_ - waited);
        wake_.wait_for(lock, wait);
    }
}

} // namespace internal

} // namespace host
