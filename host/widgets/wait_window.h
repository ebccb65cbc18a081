#pragma once
// The window's way of waiting for the database (host/data's ReadWaiter): a connection being
// opened, a lookup's read, the host's context. The windows go on being painted while the call
// runs on a thread of its own; what the operator does in them meanwhile is refused where it can
// be seen (a beep, and the wait shown at once with why), never taken for something else later;
// after a moment a busy cursor and a small window say what is waited for, with Cancelar. Esc in
// any window of the application cancels too.
#include "host/core/host_global.h"
#include "host/data/bounded_read.h"

#include <QDialog>

class QLabel;

namespace host {

// The small window of a wait; it is what the operator may still click.
class HOST_EXPORT WaitDialog : public QDialog {
    Q_OBJECT
public:
    WaitDialog(const QString& what, QWidget* parent);
    bool cancelled() const { return cancelled_; }
    // Input went to another window: the note says why nothing happened.
    void refused();
    void reject() override; // Cancelar and Esc

private:
    QLabel* note_ = nullptr;
    bool cancelled_ = false;
};

class HOST_EXPORT WindowReadWaiter final : public ReadWaiter {
public:
    static constexpr int kDelayMs = 400;
    bool wait(const QString& what, const std::function<bool(int ms)>& waitSome) override;
};

// Installs WindowReadWaiter for the application's main thread.
HOST_EXPORT void installWindowWaits();

} // namespace host
