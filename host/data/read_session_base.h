#pragma once
// Inside host/data only: what the engines' read sessions share — the checks of a text before
// the engine sees it, the messages, the time limit with its watchdog thread, and interrupt().
#include "host/data/engine.h"
#include "host/data/engines.h"
#include "host/data/sql_text.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace host::internal {

// The parameters of a text, as the engines need them: each ":NAME" outside literals and
// comments, in order of appearance.
struct TextParams {
    QStringList spellings;                 // each distinct spelling once (":P_A" and ":p_a" are two)
    std::vector<const TParam*> bySpelling; // the parameter each spelling receives
    QString positional;                    // the text with every ":NAME" replaced by "?"
    std::vector<const TParam*> byPosition; // the parameter of each "?", in order
};
// Looks every name up in params before the engine sees the text: a missing one fails with
// EDatabaseError "Parâmetro 'NAME' não encontrado."; a name with '$' is refused (the engines
// end names at different characters). withPositional: also fill positional and byPosition
// (Firebird's "?" markers); qLiterals: Firebird's q'{…}' literals count as literals.
TextParams resolveParams(const QString& text, const TParams& params, bool withPositional, bool qLiterals);

// Whether a parameter's value is a whole number (booleans included), as the engines bind it.
bool isWholeNumber(const QVariant& value);
// Whether a parameter's value is null: a null variant, or a null text (as Qt's drivers take it).
bool isNullValue(const QVariant& value);

// Time one execution of a statement has spent inside the engine.
struct Budget {
    std::chrono::nanoseconds spent{0};
};

// What the engines' cursors share: the column names, the current row, and the first row read
// ahead when the statement is executed (so that its failures show then).
class BufferedCursor : public ReadCursor {
public:
    const QStringList& columnNames() const noexcept final { return names_; }
    const QVariant& value(int column) const noexcept final;
    bool next() final;
    void rewind() final;

protected:
    // Reads the next row into row_; false past the last one.
    virtual bool fetchRow() = 0;
    // Executes the statement again from its first row.
    virtual void restart() = 0;
    void readAhead();

    QStringList names_;
    std::vector<QVariant> row_;
    Budget budget_;

private:
    bool pending_ = false; // the first row is read and not yet handed out
    bool done_ = false;
    bool atRow_ = false;
};

// The message of a read whose connection to the server dropped: what happened, what to do, and
// the engine's words on a line of their own.
QString lostConnectionText(const QString& describedAs, const QString& label, const QString& words);

class ReadSessionBase : public ReadSession {
public:
    // server: the database is reached over the network, where a call can wait for an answer that
    // never comes; options.silenceSeconds applies to such sessions only.
    ReadSessionBase(QString describedAs, const ReadOptions& options, bool server = false);
    ~ReadSessionBase() override; // derived classes end() and stop the watchdog first

    void interrupt() noexcept final;
    int timeLimitSeconds() const noexcept final { return limitSeconds_; }
    // The most bytes of one text or blob value its cursors keep (ReadOptions::textBytes).
    qsizetype textBytes() const noexcept { return textBytes_; }

    const QString& describedAs() const noexcept { return describedAs_; }

    // What a failure of the engine is, where its code tells.
    enum class Fault { Other, Locked, Damaged, DiskFull, FileTooLarge, DiskError, MissingColumn, MissingTable };
    // "Erro no banco de dados (ENGINE DATABASE): words".
    QString errorText(const QString& words) const;
    // The failure to throw: EEngineFault with a Portuguese head naming the query (label, may be
    // empty) and the engine's words on a second line; for Fault::Other, EDatabaseError(errorText).
    [[noreturn]] void fail(Fault fault, const QString& label, const QString& words) const;
    [[noreturn]] void refuse(const QString& label, const QString& why) const;
    // The checks every engine runs first; throws EQueryRefused.
    void refuseUnlessOneSelect(const QString& text, const QString& label) const;
    // When the session was stopped (limit, interrupt): throws EQueryInterrupted naming label;
    // when its server went silent, EServerLost.
    void throwIfStopped(const QString& label) const;
    // An engine call failed because the connection to the server dropped.
    [[noreturn]] void throwLost(const QString& label, const QString& words) const;
    // After an engine call ended with the engine's own "interrupted" code.
    [[noreturn]] void throwInterrupted(const QString& label) const;
    void requireOpen() const; // EDatabaseError when ended

    // Runs one engine call under the time limit: refuses to start when the session is stopped
    // or the execution's budget is spent, counts the time into budget, and throws when the
    // session was stopped meanwhile (the call's own result no longer counts). Returns what
    // call returns.
    template <typename Call>
    auto timed(Budget& budget, const QString& label, Call&& call) -> decltype(call())
    {
        enter(budget, label);
        decltype(call()) result{};
        try {
            result = call();
        } catch (...) {
            leave(budget);
            throw;
        }
        leave(budget);
        throwIfStopped(label);
        return result;
    }

    // A call that ends the session (its commit): watched for the server's silence only, run
    // even when the session was stopped; EServerLost when the server went silent.
    template <typename Call>
    auto watched(const QString& label, Call&& call) -> decltype(call())
    {
        Budget unused;
        enter(unused, label, false);
        decltype(call()) result{};
        try {
            result = call();
        } catch (...) {
            leave(unused);
            throw;
        }
        leave(unused);
        if (isSilent())
            throwIfStopped(label);
        return result;
    }

    bool isSilent() const noexcept { return silent_.load(std::memory_order_acquire); }

protected:
    // Thread-safe: makes the engine's running call return (sqlite3_interrupt, fb_cancel_operation).
    virtual void interruptEngine() noexcept = 0;
    void stopWatchdog() noexcept; // joins the thread; call before the engine handles go
    bool ended_ = false;

private:
    enum class Stop { None, TimedOut, Cancelled };
    // checkStop: refuse to start when stopped or out of budget (a silent session always refuses).
    void enter(Budget& budget, const QString& label, bool checkStop = true);
    void leave(Budget& budget) noexcept;
    void watch();

    QString describedAs_;
    int limitSeconds_;
    qsizetype textBytes_;
    std::chrono::nanoseconds limit_;
    std::chrono::nanoseconds silence_{0}; // 0: no silence limit
    std::function<void(const QString&)> onSilent_;
    std::atomic<Stop> stopped_{Stop::None};
    std::atomic<bool> silent_{false};
    QString silentMessage_; // set once, before silent_

    // Which engine call runs now, and the watchdog: a thread of the session's own, started with
    // the first call when there is a limit. It wakes now and then while calls are made, and
    // sleeps while none are.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread watchdog_;
    bool stopping_ = false;
    bool busy_ = false;
    bool sleeping_ = false;
    std::uint64_t calls_ = 0;
    std::chrono::steady_clock::time_point busySince_;
    QString busyLabel_; // of the running call
    std::chrono::nanoseconds spentBefore_{0}; // the budget of the running call's execution
};

} // namespace host::internal
