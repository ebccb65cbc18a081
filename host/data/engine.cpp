#include "host/data/engine.h"

#include "host/data/read_session_base.h"

#include <QAtomicInteger>
#include <QSqlDriver>
#include <QSqlError>

namespace host {

EQueryRefused::~EQueryRefused() = default;

EQueryInterrupted::EQueryInterrupted(QString message, bool timedOut)
    : EDatabaseError(std::move(message)), timedOut_(timedOut)
{
}
EQueryInterrupted::~EQueryInterrupted() = default;

namespace {
std::atomic<int> g_timeLimit{kDefaultQueryTimeLimit};
} // namespace

int queryTimeLimit() noexcept { return g_timeLimit.load(std::memory_order_relaxed); }
void setQueryTimeLimit(int seconds) noexcept { g_timeLimit.store(seconds < 0 ? 0 : seconds, std::memory_order_relaxed); }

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

std::unique_ptr<Connection> Connection::open(const ConnectionSettings& settings)
{
    const DatabaseEngine* engine = DatabaseEngine::forKind(settings.engine);
    if (!engine)
        throw EDatabaseError(
            QStringLiteral("O banco de dados %1 não é suportado por esta aplicação.").arg(engineName(settings.engine)));
    static QAtomicInteger<int> serial;
    const QString name = QStringLiteral("host.connection.%1").arg(serial.fetchAndAddRelaxed(1) + 1);
    engine->open(settings, name);
    return std::unique_ptr<Connection>(new Connection(*engine, settings, name));
}

Connection::~Connection()
{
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

ReadSessionBase::ReadSessionBase(QString describedAs, const ReadOptions& options)
    : describedAs_(std::move(describedAs)), limitSeconds_(std::max(0, options.timeLimitSeconds)),
      limit_(std::chrono::seconds(limitSeconds_))
{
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

void ReadSessionBase::throwIfStopped(const QString& label) const
{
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

void ReadSessionBase::enter(Budget& budget, const QString& label)
{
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
            ++calls_;
            start = limitSeconds_ > 0 && !watchdog_.joinable() && !stopping_;
            if (sleeping_) {
                sleeping_ = false;
                wake_.notify_one();
            }
        }
    }
    throwIfStopped(label);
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
    // Fine enough for a limit counted in seconds, and rare enough to cost nothing.
    constexpr auto tick = std::chrono::milliseconds(100);
    std::unique_lock lock(mutex_);
    std::uint64_t seenCalls = calls_;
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
        const auto spent = spentBefore_ + (std::chrono::steady_clock::now() - busySince_);
        if (spent < limit_) {
            wake_.wait_for(lock, std::min<std::chrono::nanoseconds>(tick, limit_ - spent));
            continue;
        }
        Stop expected = Stop::None;
        stopped_.compare_exchange_strong(expected, Stop::TimedOut, std::memory_order_acq_rel);
        interruptEngine(); // under the lock: the call cannot end and another begin meanwhile
        // Stopped for good: every later call refuses to start; nothing more to watch.
        return;
    }
}

} // namespace internal

} // namespace host
