/*
 * Sends a blocking wait to the installed waiter when the application's main thread asks, and
 * otherwise polls plainly; that plain path knows no cancelling, so it returns nothing but true.
 */
#include "host/data/read_wait.h"

#include <QCoreApplication>
#include <QThread>

namespace host {

ReadWaiter::~ReadWaiter() = default;

namespace {

std::unique_ptr<ReadWaiter>& installedWaiter()
{
    static std::unique_ptr<ReadWaiter> waiter;
    return waiter;
}

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

void setReadWaiter(std::unique_ptr<ReadWaiter> waiter) { installedWaiter() = std::move(waiter); }

bool waitForRead(const QString& what, const std::function<bool(int ms)>& waitSome)
{
    if (onMainThread() && installedWaiter())
        return installedWaiter()->wait(what, waitSome);
    // waitSome itself blocks for up to a second, so the empty loop does not spin.
    while (!waitSome(1000)) {
    }
    return true;
}

} // namespace host
