/*
 * Checks the guards that stand between Qt's events and the host's handlers: a failure must be
 * reported once and must not escape into the event loop. Handlers in these tests fail on purpose,
 * count their runs or record their arguments, while the test raises a signal, sends an event or
 * moves the focus. A FakeHost collects the texts shown; the test that makes none reads Qt's log
 * instead. Click, key and change handlers run before the triggering call returns, but an exit is
 * posted, so its tests deliver posted events before they count. Focus tests activate a window
 * first, because the application reports a focus widget only for the active one.
 */
#include "host/core/exceptions.h"
#include "host/widgets/event_guard.h"
#include "tests/support/fake_host.h"
#include "tests/support/unexpected_failures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>
#include <memory>
#include <stdexcept>

using host::MessageKind;
using testing_support::FakeHost;

namespace {

// One handler with the outcome expected of it. An empty shown list means that nothing may be
// shown, and a null handler is a valid case that counts as completed.
struct GuardCase {
    const char* name;
    std::function<void()> handler;
    bool completes;
    QStringList shown;
};

class RunGuarded : public ::testing::TestWithParam<GuardCase> {};

// The return value, the absence of an escaping exception and the texts shown are three separate
// checks. If an exception did escape, completed would keep its false and still match the failing
// cases, so only EXPECT_NO_THROW would notice.
TEST_P(RunGuarded, ShowsEveryFailureButAbortOnceAndLetsNothingEscape)
{
    FakeHost host;
    const GuardCase& c = GetParam();
    bool completed = false;
    EXPECT_NO_THROW(completed = host::runGuarded(c.handler));
    EXPECT_EQ(completed, c.completes);
    // Comparing the whole list, not just looking for the text, is what proves that a failure is
    // shown exactly once.
    EXPECT_EQ(host.messageTexts(), c.shown);
    for (const auto& m : host.messages)
        EXPECT_EQ(m.kind, MessageKind::Error);
}

// The throws range from the host's own exceptions through std ones to a bare int, which no catch
// of a std::exception would take. The last argument turns each case's name into the test's name,
// so names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Failures, RunGuarded,
    ::testing::Values(
        GuardCase{"completes", [] {}, true, {}},
        GuardCase{"abort_is_silent", [] { throw host::EAbort(); }, false, {}},
        GuardCase{"mens_erro_shows_once", [] { host::MensErro(QStringLiteral("Empresa deve ser informada"), true); },
                  false, {QStringLiteral("Empresa deve ser informada")}},
        GuardCase{"host_failure", [] { throw host::EConvertError(QStringLiteral("'1 /  /    ' não é uma data válida.")); },
                  false, {QStringLiteral("'1 /  /    ' não é uma data válida.")}},
        GuardCase{"std_failure_in_utf8", [] { throw std::runtime_error("Conexão perdida"); }, false,
                  {QStringLiteral("Conexão perdida")}},
        GuardCase{"memory_shortage_in_words", [] { throw std::bad_alloc(); }, false,
                  {QStringLiteral("Memória insuficiente para concluir a operação.")}},
        GuardCase{"unknown_failure", [] { throw 42; }, false, {QStringLiteral("Ocorreu um erro inesperado.")}},
        GuardCase{"empty_handler", nullptr, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A context object with a member slot that fails as it is told.
class FailingReceiver : public QObject {
public:
    // Read at each call and not at connect time, so a test can switch the failure on and off after
    // connecting. Empty means the slot succeeds.
    std::function<void()> fail;
    QStringList seen;
    void take(const QString& text)
    {
        // Recorded before the failure is raised, so seen also holds the text of a call that threw.
        seen << text;
        if (fail)
            fail();
    }
};

TEST(GuardedConnect, AFailingSlotIsShownOnceAndNeitherStopsTheOtherSlotsNorTheNextSignal)
{
    std::vector<testing_support::UnexpectedFailure> cases = testing_support::unexpectedFailures();
    // An abort is expected to be silent. Its empty text becomes an empty list below, whereas a
    // list holding one empty string would demand one blank message.
    cases.push_back({"abort", [] { throw host::EAbort(); }, QString()});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList shown = c.shown.isEmpty() ? QStringList() : QStringList{c.shown};
        // Made anew for each case, as are the edit and the receiver, so that messages and counts
        // start from nothing.
        FakeHost host;
        QLineEdit edit;
        FailingReceiver receiver;
        int laterSlotRuns = 0;
        // A member slot taking the signal's argument, then a callable taking none of them.
        host::guardedConnect(&edit, &QLineEdit::textChanged, &receiver, &FailingReceiver::take);
        // Connected after the failing slot to the same signal, and Qt calls slots in the order of
        // connection. It would be skipped if the exception left the first slot.
        host::guardedConnect(&edit, &QLineEdit::textChanged, &receiver, [&] { ++laterSlotRuns; });
        receiver.fail = c.raise;
        EXPECT_NO_THROW(edit.setText(QStringLiteral("a")));
        EXPECT_EQ(host.messageTexts(), shown);
        EXPECT_EQ(laterSlotRuns, 1);
        // The second signal succeeds, so the expected messages stay those of the first one while
        // both slots run again. The text has to differ from "a", because setting an unchanged text
        // emits no textChanged.
        receiver.fail = nullptr;
        edit.setText(QStringLiteral("b"));
        EXPECT_EQ(receiver.seen, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        EXPECT_EQ(laterSlotRuns, 2);
        EXPECT_EQ(host.messageTexts(), shown);
    }
}

// Global because a Qt message handler is a plain function pointer and cannot carry captured state.
// The test clears it before use.
QString g_lastWarning;
void recordWarning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg)
        g_lastWarning = text;
}

// No FakeHost is made here, so the failure is expected as a warning in Qt's log, with the
// exception's text unchanged.
TEST(RunGuardedWithoutContext, LogsTheFailureInstead)
{
    g_lastWarning.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
    // Starts as true so that the later false can only come from runGuarded's return value.
    bool completed = true;
    EXPECT_NO_THROW(completed = host::runGuarded([] { throw host::Exception(QStringLiteral("Falhou")); }));
    // The handler is process-wide, so it is put back before the checks and does not swallow the
    // output of later tests.
    qInstallMessageHandler(previous);
    EXPECT_FALSE(completed);
    EXPECT_EQ(g_lastWarning, QStringLiteral("Falhou"));
}

// Two radio groups side by side, as on a form; each radio counts its click handler's runs.
struct RadioForm {
    // Must stay the first member: initialisers run in declaration order, and the boxes take this
    // widget as parent. The boxes and radios are owned by the form through that parent chain and
    // are not deleted here.
    QWidget form;
    QGroupBox* box1 = new QGroupBox(&form);
    QGroupBox* box2 = new QGroupBox(&form);
    QRadioButton* todos = new QRadioButton(QStringLiteral("Todas"), box1);
    QRadioButton* lista = new QRadioButton(QStringLiteral("Lista"), box1);
    QRadioButton* zero = new QRadioButton(QStringLiteral("Zero"), box2);
    QRadioButton* total = new QRadioButton(QStringLiteral("Total"), box2);
    // Keyed by the sender the handler receives. Looking up a radio that never ran inserts a zero,
    // so tests can compare with 0 directly.
    std::map<QObject*, int> runs;

    RadioForm()
    {
        auto* l = new QVBoxLayout(&form);
        l->addWidget(box1);
        l->addWidget(box2);
        auto* l1 = new QVBoxLayout(box1);
        l1->addWidget(todos);
        l1->addWidget(lista);
        auto* l2 = new QVBoxLayout(box2);
        l2->addWidget(zero);
        l2->addWidget(total);
        // The handler captures this, so a RadioForm must stay where it was built.
        for (QRadioButton* b : {todos, lista, zero, total})
            host::bindClick(b, [this](QObject* sender) { ++runs[sender]; });
    }
};

TEST(BindClick, RadioRunsWhenItTurnsOnByCodeOrUserAndOnlyThen)
{
    RadioForm f;
    f.todos->setChecked(true);
    EXPECT_EQ(f.runs[f.todos], 1);

    f.todos->setChecked(true); // already on
    EXPECT_EQ(f.runs[f.todos], 1);

    f.lista->setChecked(true); // turns todos off: only lista's handler
    EXPECT_EQ(f.runs[f.lista], 1);
    EXPECT_EQ(f.runs[f.todos], 1);
    EXPECT_FALSE(f.todos->isChecked());

    f.form.show();
    QTest::mouseClick(f.todos, Qt::LeftButton);
    EXPECT_TRUE(f.todos->isChecked());
    EXPECT_EQ(f.runs[f.todos], 2);
    QTest::mouseClick(f.todos, Qt::LeftButton); // clicking the one that is on
    EXPECT_EQ(f.runs[f.todos], 2);
}

// Qt makes radios exclusive among those with the same parent, so lista in box1 and total in box2
// can both be on. Turning zero on puts out total, its neighbour, and leaves box1 alone.
TEST(BindClick, RadioGroupsAreExclusiveWithinTheirOwnBoxOnly)
{
    RadioForm f;
    f.lista->setChecked(true);
    f.total->setChecked(true);
    EXPECT_TRUE(f.lista->isChecked());
    EXPECT_TRUE(f.total->isChecked());
    f.zero->setChecked(true);
    EXPECT_FALSE(f.total->isChecked());
    EXPECT_TRUE(f.lista->isChecked());
    EXPECT_EQ(f.runs[f.lista], 1);
    EXPECT_EQ(f.runs[f.todos], 0);
}

TEST(BindClick, PushButtonRunsOnClickAndAFailureIsShownOnce)
{
    FakeHost host;
    QPushButton button;
    QObject* sender = nullptr;
    host::bindClick(&button, [&](QObject* s) {
        // Stored before the throw, so the sender can be checked although the handler fails.
        sender = s;
        throw host::EDatabaseError(QStringLiteral("Tabela inexistente"));
    });
    button.click();
    EXPECT_EQ(sender, &button);
    EXPECT_EQ(host.messageTexts(), QStringList{QStringLiteral("Tabela inexistente")});
}

// A key press as Qt describes it and the code and shift state the handler should get. A vk of 0
// stands for a key without a virtual code.
struct KeyCase {
    Qt::Key qtKey;
    Qt::KeyboardModifiers modifiers;
    quint16 vk;
    host::TShiftState shift;
};

TEST(BindKeyDown, PassesVirtualKeyCodeAndModifiers)
{
    QRadioButton control(QStringLiteral("Lista"));
    // Neither start value is expected by any case, so a handler that never ran cannot pass for one
    // that received 0.
    quint16 seenKey = 0xFFFF;
    host::TShiftState seenShift = -1;
    QObject* seenSender = nullptr;
    host::bindKeyDown(&control, [&](QObject* s, quint16& key, host::TShiftState shift) {
        seenSender = s;
        seenKey = key;
        seenShift = shift;
    });
    // Letters and digits keep their ASCII codes, such as 65 for A and 48 for 0. Function keys
    // count up from 112, so F9 is 112 + 8 = 120. The keypad modifier adds nothing to the shift
    // state, and F13 and É give 0.
    const KeyCase cases[] = {
        {Qt::Key_F9, Qt::NoModifier, 120, 0},
        {Qt::Key_F9, Qt::ShiftModifier, 120, host::ssShift},
        {Qt::Key_F9, Qt::ControlModifier, 120, host::ssCtrl},
        {Qt::Key_F9, Qt::ControlModifier | Qt::AltModifier, 120, host::ssCtrl | host::ssAlt},
        {Qt::Key_F1, Qt::NoModifier, 112, 0},
        {Qt::Key_F12, Qt::NoModifier, 123, 0},
        {Qt::Key_A, Qt::NoModifier, 65, 0},
        {Qt::Key_Z, Qt::ShiftModifier, 90, host::ssShift},
        {Qt::Key_0, Qt::NoModifier, 48, 0},
        {Qt::Key_9, Qt::NoModifier, 57, 0},
        {Qt::Key_Return, Qt::NoModifier, 13, 0},
        {Qt::Key_Enter, Qt::KeypadModifier, 13, 0},
        {Qt::Key_Escape, Qt::NoModifier, 27, 0},
        {Qt::Key_Space, Qt::NoModifier, 32, 0},
        {Qt::Key_Backtab, Qt::ShiftModifier, 9, host::ssShift},
        {Qt::Key_Delete, Qt::NoModifier, 46, 0},
        {Qt::Key_PageDown, Qt::NoModifier, 34, 0},
        {Qt::Key_Down, Qt::NoModifier, 40, 0},
        {Qt::Key_Control, Qt::NoModifier, 17, host::ssCtrl}, // Qt reports the state after the press
        {Qt::Key_F13, Qt::NoModifier, 0, 0},
        {Qt::Key_Eacute, Qt::NoModifier, 0, 0},
    };
    for (const KeyCase& c : cases) {
        // Reset for each case, so a press that misses the handler shows up as 0xFFFF instead of as
        // the previous case's key.
        seenKey = 0xFFFF;
        QKeyEvent press(QEvent::KeyPress, c.qtKey, c.modifiers);
        // Sent straight to the control, which therefore needs neither a visible window nor the
        // focus.
        QCoreApplication::sendEvent(&control, &press);
        EXPECT_EQ(seenKey, c.vk) << "Qt key " << c.qtKey;
        EXPECT_EQ(seenShift, c.shift) << "Qt key " << c.qtKey;
        EXPECT_EQ(seenSender, &control);
        EXPECT_EQ(host::virtualKeyFromQt(c.qtKey), c.vk);
    }
}

TEST(BindKeyDown, KeySetToZeroIsSwallowedOtherKeysReachTheWidget)
{
    QLineEdit edit;
    edit.show();
    // The typed x is lower case, yet the handler compares with 'X', because a virtual key code
    // names the key and is the same with or without Shift. Zeroing the reference stops the press,
    // so "axb" arrives as "ab".
    host::bindKeyDown(&edit, [](QObject*, quint16& key, host::TShiftState) {
        if (key == 'X')
            key = 0;
    });
    QTest::keyClicks(&edit, QStringLiteral("axb"));
    EXPECT_EQ(edit.text(), QStringLiteral("ab"));
}

// A handler that throws has not set the key to zero, so the press goes on to the edit as if the
// handler had returned normally.
TEST(BindKeyDown, FailingHandlerIsShownAndTheKeyStillArrives)
{
    FakeHost host;
    QLineEdit edit;
    edit.show();
    host::bindKeyDown(&edit, [](QObject*, quint16&, host::TShiftState) { throw host::Exception(QStringLiteral("Erro")); });
    QTest::keyClick(&edit, Qt::Key_Q);
    EXPECT_EQ(edit.text(), QStringLiteral("q"));
    EXPECT_EQ(host.messageTexts(), QStringList{QStringLiteral("Erro")});
}

// One form with two editors, another top-level window, and a count of exits of the first editor.
struct ExitFixture : ::testing::Test {
    // The first of two top-level windows. Moving between first and second stays inside it, while
    // moving to elsewhere changes the active window.
    QWidget form;
    QLineEdit* first = new QLineEdit(&form);
    QLineEdit* second = new QLineEdit(&form);
    QWidget other;
    QLineEdit* elsewhere = new QLineEdit(&other);
    int exits = 0;
    QObject* sender = nullptr;

    void SetUp() override
    {
        auto* l = new QVBoxLayout(&form);
        l->addWidget(first);
        l->addWidget(second);
        new QVBoxLayout(&other);
        other.layout()->addWidget(elsewhere);
        // Bound before the windows are shown, so focus changes during start-up pass through the
        // handler as well, and the tests still expect exits to begin at 0.
        host::bindExit(first, [this](QObject* s) {
            ++exits;
            sender = s;
        });
        form.show();
        other.show();
        activate(&form, first);
    }
    static void activate(QWidget* window, QWidget* focus)
    {
        // Activation comes before the focus, since focusWidget() would not report a widget of an
        // inactive window. A failed assertion only leaves this function, not the calling test.
        QApplication::setActiveWindow(window);
        focus->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), focus);
    }
};

// The exit runs once the event that moved the focus has been dispatched.
void dispatched() { QCoreApplication::sendPostedEvents(); }

// The exit is queued while the focus moves and runs with the posted events, hence 0 before
// dispatched() and 1 after it.
TEST_F(ExitFixture, FocusMovingWithinTheFormIsAnExit)
{
    second->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(exits, 0) << "not while the focus is still moving";
    dispatched();
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(sender, first);
    first->setFocus(Qt::TabFocusReason); // entering is no exit
    dispatched();
    EXPECT_EQ(exits, 1);
}

// Each window change is dispatched before counting, so a wrongly queued exit would show. The last
// move, inside the form, proves that the handler still works after the round trip.
TEST_F(ExitFixture, ActivatingAnotherWindowIsNoExitNorIsComingBack)
{
    activate(&other, elsewhere);
    dispatched();
    EXPECT_EQ(exits, 0);
    activate(&form, first);
    dispatched();
    EXPECT_EQ(exits, 0);
    second->setFocus(Qt::TabFocusReason);
    dispatched();
    EXPECT_EQ(exits, 1);
}

TEST_F(ExitFixture, AFailingExitKeepsTheFocusUnlessItMovedItAndItsOwnMovesAreNoExits)
{
    auto* third = new QLineEdit(&form);
    form.layout()->addWidget(third);
    host::bindExit(second, [this](QObject*) { ++exits; });
    // first fails without moving the focus: the leave is aborted.
    std::function<void()> onExit = [] { throw host::EAbort(); };
    // Goes through onExit by reference, so the second half can change the behaviour without
    // binding again. This handler counts nothing; the count for first comes from the one bound in
    // SetUp.
    host::bindExit(first, [&](QObject*) { onExit(); });
    second->setFocus(Qt::TabFocusReason);
    dispatched();
    EXPECT_EQ(QApplication::focusWidget(), first);
    // first fails after moving the focus to third: it stays there, and leaving second for it
    // on the handler's behalf is no exit of second.
    exits = 0;
    onExit = [&] {
        third->setFocus(Qt::OtherFocusReason);
        throw host::EAbort();
    };
    second->setFocus(Qt::TabFocusReason);
    dispatched();
    EXPECT_EQ(QApplication::focusWidget(), third);
    EXPECT_EQ(exits, 1) << "first's own exit only";
}

TEST_F(ExitFixture, APopupTakingTheFocusIsNoExit)
{
    // The popup has the form as parent but is a window of its own, so the focus leaves first
    // without moving to another editor of the form.
    QFrame popup(&form, Qt::Popup);
    auto* inPopup = new QLineEdit(&popup);
    popup.show();
    inPopup->setFocus(Qt::PopupFocusReason);
    popup.hide();
    EXPECT_EQ(exits, 0);
}

TEST(BindExitMdi, MovingToAnotherMdiChildIsNoExit)
{
    QMdiArea area;
    auto* formA = new QWidget;
    auto* formB = new QWidget;
    // Both editors of formA share one MDI child. All three editors lie in the same top-level
    // window, so the active window alone cannot tell a move between children from a move within
    // one.
    auto* a1 = new QLineEdit(formA);
    auto* a2 = new QLineEdit(formA);
    a2->move(0, 30);
    auto* b1 = new QLineEdit(formB);
    area.addSubWindow(formA);
    area.addSubWindow(formB);
    int exits = 0;
    host::bindExit(a1, [&](QObject*) { ++exits; });
    area.show();
    QApplication::setActiveWindow(&area);
    a1->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), a1);
    b1->setFocus();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(exits, 0);
    // Returning to a1 and going on to a2 stays within formA at the end, and that is the one exit
    // counted.
    a1->setFocus();
    a2->setFocus();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(exits, 1);
}

TEST(BindChange, RunsOnEveryIndexChangeByCode)
{
    QComboBox combo;
    combo.addItems({QStringLiteral("Baixada"), QStringLiteral("Em Aberto"), QStringLiteral("Todas")});
    int runs = 0;
    // Bound after the items are added, because filling an empty combo box already moves its index
    // from -1 to 0. Then 0 to 2 runs the handler, 2 to 2 does not and 2 to 0 does, which gives 2.
    host::bindChange(&combo, [&](QObject* s) {
        EXPECT_EQ(s, &combo);
        ++runs;
    });
    combo.setCurrentIndex(2);
    combo.setCurrentIndex(2);
    combo.setCurrentIndex(0);
    EXPECT_EQ(runs, 2);
}

} // namespace
