#include "host/data/bounded_read.h"

#include "host/core/exceptions.h"
#include "host/data/database.h"
#include "host/data/engine.h"
#include "host/data/read_session_base.h"

#include <QCoreApplication>
#include <QThread>

#include <condition_variable>
#include <exception>
#include <thread>

namespace host {

namespace {

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// How long a read that was asked to stop may take to do so before it is left to itself.
constexpr int kStopGraceMs = 2000;

} // namespace


// One read, shared by the thread that reads and the one that waits for it: whichever is last
// frees it, so a read left waiting on a server that went silent dangles on nothing.
struct BoundedRead::State {
    std::function<std::shared_ptr<void>(ReadSession&)> work;
    const DatabaseEngine* engine = nullptr;
    QSqlDatabase db;
    QString describedAs;
    ReadOptions options;

    std::mutex mutex;
    std::condition_variable ended;
    std::unique_ptr<ReadSession> session;
    bool interrupted = false;
    bool done = false;
    QString silent; // the message, once the server went silent
    std::exception_ptr failure;
    std::shared_ptr<void> result;

    void read()
    {
        try {
            std::unique_ptr<ReadSession> begun = engine->beginRead(db, describedAs, options);
            {
                std::lock_guard lock(mutex);
                session = std::move(begun);
                if (interrupted)
                    session->interrupt();
            }
            std::shared_ptr<void> out = work(*session);
            session->end();
            result = std::move(out);
        } catch (...) {
            failure = std::current_exception();
        }
        std::unique_ptr<ReadSession> gone;
        {
            std::lock_guard lock(mutex);
            gone = std::move(session);
        }
        gone.reset(); // ends the snapshot if a failure left it open
        db = QSqlDatabase(); // the connection may be closed as soon as the rows are handed over
        work = nullptr;      // what it held goes here, on the thread that used it
        std::lock_guard lock(mutex);
        done = true;
        ended.notify_all();
    }

    void interrupt() noexcept
    {
        std::lock_guard lock(mutex);
        interrupted = true;
        if (session)
            session->interrupt();
    }

    // Waits up to ms for the read to end or its server to go silent; true when either happened.
    bool waitSome(int ms)
    {
        std::unique_lock lock(mutex);
        return ended.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done || !silent.isEmpty(); });
    }
};

BoundedRead::BoundedRead(Local local) : local_(local) {}
BoundedRead::~BoundedRead() = default;

void BoundedRead::interrupt() noexcept
{
    std::lock_guard lock(mutex_);
    if (current_)
        current_->interrupt();
}

std::shared_ptr<void> BoundedRead::runErased(const QString& what, std::function<std::shared_ptr<void>(ReadSession&)> read)
{
    TdtmDBGeral& module = dtmDBGeral();
    module.ensureOpen(); // after a server that went silent, a new connection
    if (!module.isOpen())
        throw EDatabaseError(QStringLiteral("Não há conexão com o banco de dados."));
    if (local_ == Local::OnTheCallingThread && module.settings().host.isEmpty()) {
        const std::unique_ptr<ReadSession> session = module.beginRead();
        std::shared_ptr<void> out = read(*session);
        session->end();
        return out;
    }

    auto state = std::make_shared<State>();
    state->work = std::move(read);
    state->options.onSilent = [weak = std::weak_ptr<State>(state)](const QString& message) {
        if (const auto s = weak.lock()) {
            std::lock_guard lock(s->mutex);
            s->silent = message;
            s->ended.notify_all();
        }
    };
    state->engine = &module.databaseEngine();
    state->db = module.database();
    state->describedAs = module.settings().describe();
    {
        std::lock_guard lock(mutex_);
        current_ = state;
    }
    struct Forget {
        BoundedRead& r;
        ~Forget()
        {
            std::lock_guard lock(r.mutex_);
            r.current_.reset();
        }
    } forget{*this};

    std::thread thread([state] { state->read(); });
    const bool waited = waitForRead(what, [&state](int ms) { return state->waitSome(ms); });
    if (!waited) {
        // The operator gave up: the read is asked to stop, and left to itself if it cannot.
        state->interrupt();
        std::unique_lock lock(state->mutex);
        const bool stopped = state->ended.wait_for(lock, std::chrono::milliseconds(kStopGraceMs), [&] { return state->done; });
        lock.unlock();
        if (stopped) {
            thread.join();
        } else {
            thread.detach();
            internal::noteAbandoned();
            module.abandonConnection(); // the read stays where it waits, on the host's connection
        }
        throw EAbort();
    }
    bool silent = false;
    QString message;
    {
        std::lock_guard lock(state->mutex);
        silent = !state->done;
        message = state->silent;
    }
    if (silent) {
        thread.detach(); // left where it waits; it fails at once should the server answer
        module.abandonConnection();
        throw EServerLost(message, true);
    }
    thread.join();
    if (state->failure)
        std::rethrow_exception(state->failure);
    return state->result;
}

} // namespace host
