#pragma once
// How the user-interface thread waits for an engine call that runs on a thread of its own (a
// connection being opened, a bounded read): through one waiter the window installs.
#include "host/core/host_global.h"

#include <QString>
#include <functional>
#include <memory>

namespace host {

// How the application's main thread waits for an engine call that runs on a thread of its own.
// The default just waits. The window installs one that keeps its windows painted, refuses input
// meanwhile, and after a moment shows a busy cursor and a small window saying what it waits for,
// with Cancelar.
class HOST_EXPORT ReadWaiter {
public:
    virtual ~ReadWaiter();
    // Calls waitSome(ms), which blocks at most ms milliseconds and returns true once the call has
    // ended, until it returns true (then true), or until the operator cancels (then false).
    // what says what is waited for ("Conectando ao banco de dados …").
    virtual bool wait(const QString& what, const std::function<bool(int ms)>& waitSome) = 0;
};

// Installs the waiter of the main thread; nullptr for the default. Returns nothing: the one
// installed before goes.
HOST_EXPORT void setReadWaiter(std::unique_ptr<ReadWaiter> waiter);
// Waits through the installed waiter on the application's main thread, plainly on any other
// (a report's worker): true once waitSome returned true, false when the operator cancelled.
HOST_EXPORT bool waitForRead(const QString& what, const std::function<bool(int ms)>& waitSome);

} // namespace host
