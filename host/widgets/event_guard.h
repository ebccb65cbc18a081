#pragma once
#include "host/core/host_global.h"

#include <QtGlobal>
#include <functional>

class QAbstractButton;
class QComboBox;
class QObject;
class QWidget;

namespace host {

// Modifier state handed to key handlers.
enum TShiftStateFlag { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
using TShiftState = int;

using TNotifyEvent = std::function<void(QObject* sender)>;
// key is the 16-bit virtual-key code; a handler that sets it to 0 swallows the key.
using TKeyEvent = std::function<void(QObject* sender, quint16& key, TShiftState shift)>;

// The caller of every event handler. Runs the handler; EAbort ends it silently; any other
// failure (host::Exception's Message(), std::exception's what(), or anything else as a generic
// text) is shown once as an error through the host context, or logged with qWarning when no
// context is installed. Nothing escapes into Qt's event loop. True when the handler completed.
HOST_EXPORT bool runGuarded(const std::function<void()>& handler) noexcept;

// True while a guarded handler runs: a focus move made then is that handler's own move.
HOST_EXPORT bool handlerRunning() noexcept;

// Radio buttons and check boxes: the handler runs when the button turns on, by the user or by
// code; turning on a button that is already on, or turning it off, runs nothing.
// Other buttons (push, tool): on clicked.
HOST_EXPORT void bindClick(QAbstractButton* button, TNotifyEvent handler);

// Key-down with the virtual-key code (see virtualKeyFromQt) and the modifiers. The handler
// sees the key before the widget does; unless it sets the key to 0 the widget gets it as usual.
// Also watches the control's focus proxy, where the keys of compound editors arrive.
HOST_EXPORT void bindKeyDown(QWidget* control, TKeyEvent handler);

// F1–F12 = 112–123, 'A'–'Z' = 65–90, '0'–'9' = 48–57, Enter 13, Esc 27, Space 32, Tab 9,
// Backspace 8, Delete 46, Insert 45, Home 36, End 35, PgUp 33, PgDn 34, Left 37, Up 38,
// Right 39, Down 40, Shift 16, Ctrl 17, Alt 18; any other key 0.
HOST_EXPORT quint16 virtualKeyFromQt(int qtKey);

// Exit: the focus moves from inside the control to another widget of the same form window (the
// nearest ancestor that is a window or an MDI child). Deactivating the window (focus to nowhere,
// to a message box or to a popup) is no exit, nor is a focus move that a handler makes. The
// handler runs once per leave, after the event that moved the focus has been dispatched; when it
// fails, the leave is aborted: the focus goes back to the control unless the handler moved it
// elsewhere itself.
HOST_EXPORT void bindExit(QWidget* control, TNotifyEvent handler);

// currentIndexChanged, by the user or by code.
HOST_EXPORT void bindChange(QComboBox* combo, TNotifyEvent handler);

} // namespace host
