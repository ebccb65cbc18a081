/*
 * Gives read sessions their common parts: named parameters resolved to values, a cursor that can
 * hold its first row ready, error messages, and a watchdog thread for calls that take too long.
 * enter and leave go around an engine call: enter notes its start and starts or wakes the thread,
 * leave charges the elapsed time to a Budget. watch compares those times with a limit on the total
 * and a limit on one call's silence. It reports through stopped_ and silent_, which throwIfStopped
 * turns into exceptions. mutex_ guards the record of the running call.
 */
#include "host/data/read_session_base.h"

#include <QSqlDriver>
#include <QSqlError>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace host {

// ---------------------------------------------------------------------------------------------
// What every read session shares

namespace internal {

// Resolves the parameters in one pass of the lexer. For "a = :X AND b = :x AND c = :X", with both
// names found, spellings holds X and x, while byPosition holds three entries for the text "a = ?
// AND b = ? AND c = ?". The entries are the pointers FindParam returned, not copies of the values.
TextParams resolveParams(const QString& text, const TParams& params, bool withPositional, bool qLiterals)
{
    TextParams out;
    if (withPositional)
        out.positional.reserve(text.size());
    qsizetype copied = 0;
    lexSql(text, SqlLexOptions{.qLiterals = qLiterals}, [&](const SqlToken& t) {
        if (t.kind != SqlToken::Kind::Param)
            return;
        // The token includes its one-character marker: for :ID from 10 to 13, the name is the 2
        // characters from 11.
        const QString name = text.mid(t.start + 1, t.end - t.start - 1);
        // Qt's and the engines' scans end a name at different characters; such a name could
        // silently receive no value.
        if (name.contains(u'$'))
            throw EDatabaseError(
                QStringLiteral("Parâmetro '%1': nomes de parâmetro com '$' não são suportados.").arg(name));
        const TParam* p = params.FindParam(name);
        if (!p)
            throw EDatabaseError(QStringLiteral("Parâmetro '%1' não encontrado.").arg(name));
        // Compared with exact case, so :Id and :ID each get an entry of their own, and a repeated
        // :ID gets one.
        if (!out.spellings.contains(name, Qt::CaseSensitive)) {
            out.spellings.append(name);
            out.bySpelling.push_back(p);
        }
        if (withPositional) {
            // Copies the text since the previous parameter unchanged; copied then skips the
            // parameter itself, which the question mark replaces.
            out.positional += QStringView(text).mid(copied, t.start - copied);
            out.positional += u'?';
            copied = t.end;
            out.byPosition.push_back(p);
        }
    });
    // The tail after the last parameter, or the whole text when there was none.
    if (withPositional)
        out.positional += QStringView(text).mid(copied);
    return out;
}

// Goes by the stored type, not the value: the text "12" and the double 12.0 give false, a bool
// gives true.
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

// In Qt 6 a variant that holds a null QString is not itself null, hence the second test. An empty
// string that is not null still counts as a value.
bool isNullValue(const QVariant& value)
{
    return value.isNull() || (value.metaType().id() == QMetaType::QString && value.toString().isNull());
}

// Before the first next, after the end and for a column out of range, the reference is to one
// shared empty variant, so callers get a valid reference in those cases too.
const QVariant& BufferedCursor::value(int column) const noexcept
{
    static const QVariant none;
    return atRow_ && column >= 0 && std::size_t(column) < row_.size() ? row_[std::size_t(column)] : none;
}

// A row fetched by readAhead is handed out first, without another fetch. Once fetchRow has
// reported the end, done_ keeps it from being called again.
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

// Fetches the first row at once, so a failure in that fetch surfaces here and not in next. The
// flags are reset beforehand: if fetchRow throws, the cursor stands on no row.
void BufferedCursor::readAhead()
{
    pending_ = done_ = atRow_ = false;
    if (fetchRow())
        pending_ = true;
    else
        done_ = true;
}

// The new Budget gives the second pass the full time limit again. It does not undo a stop:
// stopped_ and silent_ belong to the session and stay set.
void BufferedCursor::rewind()
{
    budget_ = Budget{};
    restart();
    readAhead();
}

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

// A negative time limit becomes 0, which means no limit. limit_ is computed from limitSeconds_, so
// that member has to be initialized before it.
ReadSessionBase::ReadSessionBase(QString describedAs, const ReadOptions& options, bool server)
    : describedAs_(std::move(describedAs)), limitSeconds_(std::max(0, options.timeLimitSeconds)),
      textBytes_(std::max<qsizetype>(textBytesFor(1), options.textBytes)), limit_(std::chrono::seconds(limitSeconds_)),
      onSilent_(options.onSilent)
{
    // Silence is watched just for a server; a setting of 0 or less leaves silence_ as it was
    // declared.
    if (server && options.silenceSeconds > 0)
        silence_ = std::chrono::seconds(options.silenceSeconds);
}

// Destroying a std::thread that is still joinable ends the program, so the join happens here at
// the latest. An earlier stopWatchdog does no harm, as the second call finds nothing to join.
ReadSessionBase::~ReadSessionBase() { stopWatchdog(); }

// The flag is set under the lock so that watch cannot miss it between its test and its wait. The
// join comes after the lock is released, because watch needs mutex_ to wake up; calling this with
// mutex_ held would deadlock.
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

// Always throws: Fault::Other as a plain EDatabaseError with the engine's words, the other kinds
// as an EEngineFault with advice, followed by the engine's words when there are any.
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
    // Both values go in with one call, so a "%2" inside the database's description is not taken
    // for a placeholder.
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
    // An empty reason means the text is accepted; otherwise the reason becomes part of the
    // refusal.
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
    // The same exception type as for a silent server, told apart by the false flag.
    throw EServerLost(lostConnectionText(describedAs_, label, words), false);
}

// Silence is tested first, so it wins over a timeout or cancel recorded earlier. watch writes
// silentMessage_ before the release store to silent_, so after the acquire load it can be read
// without the lock.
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
    // The first reason stays: a cancel that follows a timeout leaves TimedOut in place. It is
    // recorded even when no call runs, and the next enter that checks for stops then refuses.
    stopped_.compare_exchange_strong(expected, Stop::Cancelled, std::memory_order_acq_rel);
    if (busy_)
        interruptEngine();
}

// Marks an engine call as running, and must be paired with leave on the same budget. With
// checkStop false the call goes ahead even after a timeout or cancel, and is refused just when the
// session is silent.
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
        // Counted so that watch can see that calls came and went between two of its looks, even if
        // it finds none running.
        ++calls_;
        if (sleeping_) {
            sleeping_ = false;
            wake_.notify_one();
        }
        // Created with the lock held, so the new thread waits for mutex_ until this call has been
        // fully recorded and the lock released. No thread starts once stopWatchdog has run.
        if (silence_.count() > 0 && !watchdog_.joinable() && !stopping_)
            watchdog_ = std::thread([this] { watch(); });
        return;
    }
    throwIfStopped(label);
    // A spent budget is refused before the engine is reached. If a cancel was recorded first, the
    // exchange fails and throwIfStopped reports the cancel.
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
            // Lets watch add the running call's time to that of the earlier ones.
            spentBefore_ = budget.spent;
            busyLabel_ = label;
            ++calls_;
            // Decided under the lock, but the thread is created after the last stop test, so a
            // refused call starts none.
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

// Charges just the time between enter and leave: calls of 2 s and 3 s with 10 s of the caller's
// own work between them cost 5 s. Taking the lock also makes it wait for an interrupt being sent,
// which therefore reaches this call and not the next.
void ReadSessionBase::leave(Budget& budget) noexcept
{
    std::lock_guard lock(mutex_);
    budget.spent += std::chrono::steady_clock::now() - busySince_;
    busy_ = false;
}

// Body of the watchdog thread. It holds mutex_ except while waiting, so the call's record cannot
// change during a decision. Each round finds the session idle, silent too long, over its time, or
// still within its limits.
void ReadSessionBase::watch()
{
    // Fine enough for limits counted in seconds, and rare enough to cost nothing.
    constexpr auto tick = std::chrono::milliseconds(100);
    std::unique_lock lock(mutex_);
    std::uint64_t seenCalls = calls_;
    bool timedOut = false;
    while (!stopping_) {
        // While short calls follow one another, calls_ changes between looks and the thread just
        // ticks on, so enter need not signal each call. After a tick without a new call it sleeps,
        // and sleeping_ tells the next enter to wake it.
        if (!busy_) {
            if (calls_ == seenCalls) {
                // No call for a whole tick: sleep until the next one starts.
                sleeping_ = true;
                // enter clears sleeping_ under the same lock, so the wake-up cannot be lost, and
                // the predicate sends a spurious one back to sleep.
                wake_.wait(lock, [this] { return stopping_ || !sleeping_; });
            } else {
                seenCalls = calls_;
                wake_.wait_for(lock, tick);
            }
            continue;
        }
        seenCalls = calls_;
        const auto waited = std::chrono::steady_clock::now() - busySince_;
        // Counted per call, not summed: with a limit of 30 s, forty calls of 1 s each never reach
        // it.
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
            // The callback gets a copy and runs on this thread with the lock released, so it can
            // call interrupt without deadlock.
            const QString message = silentMessage_;
            lock.unlock();
            if (onSilent_)
                onSilent_(message);
            // A finished thread stays joinable until it is joined, so enter does not start a
            // second one.
            return;
        }
        auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(tick);
        if (limitSeconds_ > 0 && !timedOut) {
            // The time limit covers the calls on one budget together: with a limit of 60 s and 45
            // s already spent, this call is interrupted 15 s after it began.
            const auto spent = spentBefore_ + waited;
            if (spent >= limit_) {
                Stop expected = Stop::None;
                stopped_.compare_exchange_strong(expected, Stop::TimedOut, std::memory_order_acq_rel);
                interruptEngine(); // under the lock: the call cannot end and another begin meanwhile
                // Sends the timeout's interrupt once; later rounds look at silence alone.
                timedOut = true;
                // Stopped for good: every later call refuses to start. A server that does not
                // answer the interrupt either is still watched for its silence.
                if (silence_.count() == 0)
                    return;
                continue;
            }
            // Shortens the wait to the time left: with 30 ms to go it waits 30 ms and not the full
            // tick, so the limit is not overrun by a tick.
            wait = std::min<std::chrono::nanoseconds>(wait, limit_ - spent);
        }
        if (silence_.count() > 0)
            wait = std::min<std::chrono::nanoseconds>(wait, silence_ - waited);
        // No predicate is needed: waking early just makes the loop look again.
        wake_.wait_for(lock, wait);
    }
}

} // namespace internal

} // namespace host
