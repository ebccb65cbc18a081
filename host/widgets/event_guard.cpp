#include "host/widgets/event_guard.h"

#include <vector>

#include "host/core/exceptions.h"
#include "host/core/services.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>
#include <QWidget>
#include <exception>
#include <new>

namespace host {

namespace {

void showFailure(const QString& text) noexcept
{
    try {
        hostContext().showMessage(MessageKind::Error, text);
        return;
    } catch (...) {
        // No context installed, or the context failed to show it: the log is all that is left.
    }
    try {
        qWarning("%s", qUtf8Printable(text));
    } catch (...) {
    }
}

QString unexpectedFailureText() { return QStringLiteral("Ocorreu um erro inesperado."); }
// The library's own words for it ("std::bad_alloc") tell the operator nothing.
QString memoryFailureText() { return QStringLiteral("Memória insuficiente para concluir a operação."); }

// The form a widget belongs to: the nearest top-level window or MDI child around it.
QWidget* formWindow(QWidget* w)
{
    for (QWidget* p = w; p; p = p->parentWidget()) {
        if (p->isWindow() || qobject_cast<QMdiSubWindow*>(p))
            return p;
    }
    return nullptr;
}

bool isInside(const QWidget* control, const QWidget* w)
{
    return w && (w == control || control->isAncestorOf(w));
}

TShiftState shiftState(Qt::KeyboardModifiers modifiers)
{
    TShiftState s = 0;
    if (modifiers & Qt::ShiftModifier)
        s |= ssShift;
    if (modifiers & Qt::AltModifier)
        s |= ssAlt;
    if (modifiers & Qt::ControlModifier)
        s |= ssCtrl;
    return s;
}

// The controls of the bound handlers running, innermost last.
thread_local std::vector<QObject*> g_senders;

struct SenderScope {
    explicit SenderScope(QObject* sender) { g_senders.push_back(sender); }
    ~SenderScope() { g_senders.pop_back(); }
};

class KeyDownFilter : public QObject {
public:
    KeyDownFilter(QWidget* control, TKeyEvent handler) : QObject(control), control_(control), handler_(std::move(handler)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !control_)
            return false;
        auto* ke = static_cast<QKeyEvent*>(event);
        const quint16 original = virtualKeyFromQt(ke->key());
        quint16 key = original;
        const TShiftState shift = shiftState(ke->modifiers());
        QObject* sender = control_;
        const SenderScope scope(sender);
        runGuarded([&] { handler_(sender, key, shift); });
        return original != 0 && key == 0;
    }

private:
    QPointer<QWidget> control_;
    TKeyEvent handler_;
};

bool runGuardedOnce(const std::function<void()>& handler) noexcept;

// How many guarded handlers are running: a focus move made while one runs is the handler's own
// move, never the user leaving a control.
int g_handlerDepth = 0;

// When a message box took the activation away from the window a handler ran in, the window gets
// it back only after the handler has ended, and on a desktop the MDI child then restores the focus
// it held when the box came up. The focus the handler left is put back once the window is active
// again, so the operator lands where the message says.
class FocusAfterActivation : public QObject {
public:
    static void arm(QWidget* window)
    {
        if (!window || window->isActiveWindow())
            return;
        QWidget* target = window->focusWidget();
        if (!target)
            return;
        static const QString name = QStringLiteral("host.focusAfterActivation");
        auto* keeper = static_cast<FocusAfterActivation*>(window->findChild<QObject*>(name, Qt::FindDirectChildrenOnly));
        if (!keeper) {
            keeper = new FocusAfterActivation(window);
            keeper->setObjectName(name);
            window->installEventFilter(keeper);
        }
        keeper->target_ = target;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::WindowActivate || watched != parent())
            return false;
        // After the activation has been handled whole, the MDI child's restore included.
        QTimer::singleShot(0, this, [this] {
            QPointer<QWidget> target = target_;
            deleteLater();
            if (!target || !target->isVisible() || !target->isEnabled() || target->hasFocus())
                return;
            ++g_handlerDepth;
            target->setFocus(Qt::OtherFocusReason);
            --g_handlerDepth;
        });
        parent()->removeEventFilter(this);
        return false;
    }

private:
    using QObject::QObject;
    QPointer<QWidget> target_;
};

// Runs a handler as the event's caller does; afterDone runs still inside the handler's scope,
// told whether the handler completed.
bool runHandler(const std::function<void()>& handler, const std::function<void(bool)>& afterDone) noexcept
{
    QWidget* window = g_handlerDepth == 0 ? QApplication::activeWindow() : nullptr;
    QPointer<QWidget> watchedWindow = window;
    ++g_handlerDepth;
    const bool completed = runGuardedOnce(handler);
    if (afterDone) {
        try {
            afterDone(completed);
        } catch (...) {
        }
    }
    --g_handlerDepth;
    if (watchedWindow) {
        try {
            FocusAfterActivation::arm(watchedWindow);
        } catch (...) {
        }
    }
    return completed;
}

} // namespace

bool handlerRunning() noexcept { return g_handlerDepth > 0; }

void actAsOperator(const std::function<void()>& steps)
{
    struct Restore {
        int depth;
        ~Restore() { g_handlerDepth = depth; }
    } restore{g_handlerDepth};
    g_handlerDepth = 0;
    steps();
}

QObject* handlerSender() noexcept { return g_senders.empty() ? nullptr : g_senders.back(); }

bool runGuarded(const std::function<void()>& handler) noexcept { return runHandler(handler, {}); }

namespace {

bool runGuardedOnce(const std::function<void()>& handler) noexcept
{
    if (!handler)
        return true;
    try {
        handler();
        return true;
    } catch (const EAbort&) {
        return false;
    } catch (const Exception& e) {
        try {
            showFailure(e.Message());
        } catch (...) {
        }
    } catch (const std::bad_alloc&) {
        try {
            showFailure(memoryFailureText());
        } catch (...) {
        }
    } catch (const std::exception& e) {
        try {
            const QString text = QString::fromUtf8(e.what());
            showFailure(text.isEmpty() ? unexpectedFailureText() : text);
        } catch (...) {
        }
    } catch (...) {
        try {
            showFailure(unexpectedFailureText());
        } catch (...) {
        }
    }
    return false;
}

} // namespace

void bindClick(QAbstractButton* button, TNotifyEvent handler)
{
    if (!button || !handler)
        return;
    if (qobject_cast<QRadioButton*>(button) || qobject_cast<QCheckBox*>(button)) {
        // toggled is emitted only on a real change, so turning on a button that is on runs nothing.
        guardedConnect(button, &QAbstractButton::toggled, button, [button, handler](bool on) {
            if (!on)
                return;
            const SenderScope scope(button);
            handler(button);
        });
    } else {
        guardedConnect(button, &QAbstractButton::clicked, button, [button, handler] {
            const SenderScope scope(button);
            handler(button);
        });
    }
}

void bindKeyDown(QWidget* control, TKeyEvent handler)
{
    if (!control || !handler)
        return;
    auto* filter = new KeyDownFilter(control, std::move(handler));
    control->installEventFilter(filter);
    // Compound editors take the keys in their inner widget.
    for (QWidget* proxy = control->focusProxy(); proxy && proxy != control; proxy = proxy->focusProxy())
        proxy->installEventFilter(filter);
}

quint16 virtualKeyFromQt(int qtKey)
{
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return static_cast<quint16>(112 + (qtKey - Qt::Key_F1));
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return static_cast<quint16>(qtKey); // Qt uses the capital letters' codes
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return static_cast<quint16>(qtKey);
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Home: return 36;
    case Qt::Key_End: return 35;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    default: return 0;
    }
}

namespace {

// One control's exit: the leave is noticed when the focus has gone, and handled once the event
// that moved it has been dispatched whole — by then a container that passes the focus on (an MDI
// child taking the Tab after the last control) has done so, and the handler's own focus moves
// cannot be undone by it.
class ExitWatch : public QObject {
public:
    ExitWatch(QWidget* control, TNotifyEvent handler) : QObject(control), control_(control), handler_(std::move(handler))
    {
        connect(qApp, &QApplication::focusChanged, this, &ExitWatch::focusChanged);
    }

private:
    void focusChanged(QWidget* old, QWidget* now)
    {
        if (!control_ || pending_ || handlerRunning())
            return;
        if (!isInside(control_, old) || !now || isInside(control_, now))
            return;
        // A message box, a popup or another form taking the focus is no exit.
        if (formWindow(now) != formWindow(control_))
            return;
        pending_ = true;
        QMetaObject::invokeMethod(this, &ExitWatch::leave, Qt::QueuedConnection);
    }

    void leave()
    {
        pending_ = false;
        QWidget* control = control_;
        if (!control || !control->isVisible())
            return;
        QWidget* window = control->window();
        QWidget* landed = window->focusWidget();
        // Back in the control already: nothing was left.
        if (isInside(control, landed))
            return;
        runHandler([&] { handler_(control); },
                   [&](bool completed) {
                       // A failure raised while leaving aborts the leave: the focus stays in the
                       // control, unless the handler itself put it elsewhere.
                       if (completed || !control_ || !control_->isVisible())
                           return;
                       if (control_->window()->focusWidget() == landed)
                           control_->setFocus(Qt::OtherFocusReason);
                   });
    }

    QPointer<QWidget> control_;
    TNotifyEvent handler_;
    bool pending_ = false;
};

} // namespace

void bindExit(QWidget* control, TNotifyEvent handler)
{
    if (!control || !handler)
        return;
    new ExitWatch(control, std::move(handler));
}

void bindChange(QComboBox* combo, TNotifyEvent handler)
{
    if (!combo || !handler)
        return;
    guardedConnect(combo, &QComboBox::currentIndexChanged, combo, [combo, handler] { handler(combo); });
}

} // namespace host
