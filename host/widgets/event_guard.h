#pragma once
#include "host/core/host_global.h"

#include <QObject>
#include <QtGlobal>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

class QAbstractButton;
class QComboBox;
class QWidget;

namespace host {

// Modifier state handed to key handlers.
enum TShiftStateFlag { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
using TShiftState = int;

using TNotifyEvent = std::function<void(QObject* sender)>;
// key is the 16-bit virtual-key code; a handler that sets it to 0 swallows the key.
using TKeyEvent = std::function<void(QObject* sender, quint16& key, TShiftState shift)>;

// The caller of every event handler. Runs the handler; EAbort ends it silently; any other
// failure (host::Exception's Message(), a memory shortage in words of its own, std::exception's
// what(), or anything else as a generic text) is shown once as an error through the host
// context, or logged with qWarning when no context is installed. Nothing escapes into Qt's event
// loop. True when the handler completed.
HOST_EXPORT bool runGuarded(const std::function<void()>& handler) noexcept;

// True while a guarded handler runs: a focus move made then is that handler's own move.
HOST_EXPORT bool handlerRunning() noexcept;

// Runs steps as the operator's own acts, even from inside a handler (a menu entry that applies a
// remembered filter): while they run no handler counts as running, so a focus they move off a
// date editor is a leave of the operator's and its exit runs. Failures pass on.
HOST_EXPORT void actAsOperator(const std::function<void()>& steps);

// The control whose bound click or key-down handler is running (the innermost), null when none:
// what a host service called from a handler may ask about what the operator acted on.
HOST_EXPORT QObject* handlerSender() noexcept;

namespace guard_detail {

template <class Slot, class Tuple, class Indexes>
struct TakesLeading;
template <class Slot, class Tuple, std::size_t... I>
struct TakesLeading<Slot, Tuple, std::index_sequence<I...>> : std::is_invocable<Slot&, std::tuple_element_t<I, Tuple>...> {
    using Arguments = QtPrivate::List<std::tuple_element_t<I, Tuple>...>;
};

// The leading arguments of the signal that the slot takes, as many as it can, as Qt's connect
// does; void when it takes none of the ways.
template <class Slot, class Tuple, std::size_t N = std::tuple_size_v<Tuple>>
struct SlotArguments {
    using Leading = TakesLeading<Slot, Tuple, std::make_index_sequence<N>>;
    using type = std::conditional_t<Leading::value, typename Leading::Arguments,
                                    typename SlotArguments<Slot, Tuple, N - 1>::type>;
};
template <class Slot, class Tuple>
struct SlotArguments<Slot, Tuple, 0> {
    using type = std::conditional_t<std::is_invocable_v<Slot&>, QtPrivate::List<>, void>;
};

template <class List>
struct AsTuple;
template <class... A>
struct AsTuple<QtPrivate::List<A...>> {
    using type = std::tuple<A...>;
};

template <class Slot, class Arguments>
class GuardedSlot;
template <class Slot, class... A>
class GuardedSlot<Slot, QtPrivate::List<A...>> {
public:
    explicit GuardedSlot(Slot slot) : slot_(std::move(slot)) {}
    void operator()(A... args)
    {
        runGuarded([&] { std::invoke(slot_, std::forward<A>(args)...); });
    }

private:
    Slot slot_;
};

} // namespace guard_detail

// connect() for every handler we wire by hand: the slot runs through runGuarded, so whatever it
// throws is shown once (EAbort silently) and never reaches Qt's event loop, and the slot itself
// catches nothing. Any signal, any callable taking the signal's leading arguments; always with a
// context object, so the connection ends with the context (or the sender).
template <class Signal, class Slot>
QMetaObject::Connection guardedConnect(const typename QtPrivate::FunctionPointer<Signal>::Object* sender, Signal signal,
                                       const QObject* context, Slot slot, Qt::ConnectionType type = Qt::AutoConnection)
{
    using SignalArguments = typename guard_detail::AsTuple<typename QtPrivate::FunctionPointer<Signal>::Arguments>::type;
    using Arguments = typename guard_detail::SlotArguments<Slot, SignalArguments>::type;
    static_assert(!std::is_void_v<Arguments>, "guardedConnect: the slot cannot take the signal's arguments");
    return QObject::connect(sender, signal, context, guard_detail::GuardedSlot<Slot, Arguments>(std::move(slot)), type);
}

// The same for a member function of the context object.
template <class Signal, class Receiver, class Result, class Class, class... SlotArgs>
QMetaObject::Connection guardedConnect(const typename QtPrivate::FunctionPointer<Signal>::Object* sender, Signal signal,
                                       Receiver* receiver, Result (Class::*slot)(SlotArgs...),
                                       Qt::ConnectionType type = Qt::AutoConnection)
{
    static_assert(std::is_base_of_v<Class, Receiver>, "guardedConnect: the slot is no member of the receiver");
    return guardedConnect(
        sender, signal, receiver, [receiver, slot](SlotArgs... args) { (receiver->*slot)(std::forward<SlotArgs>(args)...); },
        type);
}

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
