#include "host/widgets/event_guard.h"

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
#include <QWidget>
#include <exception>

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
        runGuarded([&] { handler_(sender, key, shift); });
        return original != 0 && key == 0;
    }

private:
    QPointer<QWidget> control_;
    TKeyEvent handler_;
};

} // namespace

bool runGuarded(const std::function<void()>& handler) noexcept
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

void bindClick(QAbstractButton* button, TNotifyEvent handler)
{
    if (!button || !handler)
        return;
    if (qobject_cast<QRadioButton*>(button) || qobject_cast<QCheckBox*>(button)) {
        // toggled is emitted only on a real change, so turning on a button that is on runs nothing.
        QObject::connect(button, &QAbstractButton::toggled, button, [button, handler](bool on) {
            if (on)
                runGuarded([&] { handler(button); });
        });
    } else {
        QObject::connect(button, &QAbstractButton::clicked, button,
                         [button, handler] { runGuarded([&] { handler(button); }); });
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

void bindExit(QWidget* control, TNotifyEvent handler)
{
    if (!control || !handler)
        return;
    QObject::connect(qApp, &QApplication::focusChanged, control, [control, handler](QWidget* old, QWidget* now) {
        if (!isInside(control, old) || !now || isInside(control, now))
            return;
        // A message box, a popup or another form taking the focus is no exit.
        if (formWindow(now) != formWindow(control))
            return;
        runGuarded([&] { handler(control); });
    });
}

void bindChange(QComboBox* combo, TNotifyEvent handler)
{
    if (!combo || !handler)
        return;
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo,
                     [combo, handler](int) { runGuarded([&] { handler(combo); }); });
}

} // namespace host
