#pragma once
// The waits of the user-interface thread on the database: a connection being opened, a lookup's
// read, the host's context read at start, a designer's check. The engine's work runs on a thread
// of its own while the caller waits through one waiter, so that a server that stops answering
// keeps the caller no longer than the host's limits, and the window can show the wait and offer
// Cancelar meanwhile.
#include "host/core/host_global.h"
#include "host/data/read_wait.h"

#include <QString>
#include <functional>
#include <memory>
#include <mutex>

namespace host {

class ReadSession;

// One read on the host's connection (dtmDBGeral) at a time, waited for as above. The read runs in
// a read-only snapshot begun on a thread of its own (on a server, beginning waits for it too),
// under the host's query time limit. A server that stops answering is waited for no longer than
// the silence limit: EServerLost, and the host's connection is left to the call that waits (the
// next read opens a new one, waiting at most connectTimeLimit). Cancelar in the wait interrupts
// the read and ends it with EAbort; a read the interruption does not stop within moments is
// abandoned as a silent one is.
class HOST_EXPORT BoundedRead {
public:
    // Where a read on a local file (SQLite, embedded Firebird), which has no server to go silent,
    // runs: on a thread of its own as any other, so that the window goes on being painted and
    // offers Cancelar during a long read; or, for short reads by key, on the calling thread, which
    // spares the thread (its query still stops at the time limit).
    enum class Local { OnAThreadOfItsOwn, OnTheCallingThread };

    explicit BoundedRead(Local local = Local::OnAThreadOfItsOwn);
    ~BoundedRead();
    BoundedRead(const BoundedRead&) = delete;
    BoundedRead& operator=(const BoundedRead&) = delete;

    // Runs read(session) on the reading thread and returns what it returned. read must use only
    // what it holds by value and the session: after an abandoned read, it may go on (and fail)
    // after this has returned. Failures of read pass on (EDatabaseError with the engine's words,
    // EQueryRefused, EQueryInterrupted).
    template <typename Result>
    Result run(const QString& what, std::function<Result(ReadSession&)> read)
    {
        std::shared_ptr<void> out = runErased(what, [read = std::move(read)](ReadSession& session) -> std::shared_ptr<void> {
            return std::make_shared<Result>(read(session));
        });
        return std::move(*static_cast<Result*>(out.get()));
    }

    // Thread-safe: makes the running read fail with EQueryInterrupted ("… foi cancelada.");
    // nothing when none runs.
    void interrupt() noexcept;

    struct State; // what the reading thread and the waiting one share (bounded_read.cpp)

private:
    std::shared_ptr<void> runErased(const QString& what, std::function<std::shared_ptr<void>(ReadSession&)> read);
    Local local_;
    std::mutex mutex_;             // guards current_ against interrupt()
    std::shared_ptr<State> current_;
};

} // namespace host
