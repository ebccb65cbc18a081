#pragma once
// The host window with the screen open, shown on the private display, and the means to drive it
// as a user does: keys through the X server, message boxes read and closed by their keys.

#include "tests/support/demo_sign_in.h"
#include "tests/support/display_server.h"

#include "host/app/app_context.h"
#include "host/app/demo/demo_database.h"
#include "host/app/host_app.h"
#include "host/app/sign_in.h"
#include "host/core/services.h"
#include "host/data/database.h"
#include "host/forms/application.h"
#include "host/forms/report_form.h"
#include "host/forms/window_output.h"
#include "host/widgets/date_edit_plus.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <functional>
#include <map>
#include <memory>

#ifndef HOST_TESTS_PRINT_QSTRING // shared by the fixtures' headers
#define HOST_TESTS_PRINT_QSTRING
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
#endif

namespace display_tests {

extern QString g_unavailable;
extern bool g_portuguese;

inline bool inCi() { return qEnvironmentVariable("CI") == QLatin1String("true"); }

#define DISPLAY_REQUIRED()                                                                       \
    do {                                                                                         \
        if (!::display_tests::g_unavailable.isEmpty()) {                                         \
            if (::display_tests::inCi())                                                         \
                FAIL() << ::display_tests::g_unavailable.toStdString();                          \
            GTEST_SKIP() << ::display_tests::g_unavailable.toStdString();                        \
        }                                                                                        \
    } while (0)

// The letter after a single '&', in lower case; none when the text has no mnemonic.
inline QChar mnemonicOf(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != u'&')
            continue;
        if (text.at(i + 1) != u'&')
            return text.at(i + 1).toLower();
        ++i;
    }
    return {};
}

using Mnemonics = std::map<QChar, QStringList>; // letter: what answers it

// Every Alt+letter a window answers: its menu bar's menus, the pages of its tab bars, and the
// labels with a buddy, the buttons and the group boxes shown in it (a child window's controls
// are the window's).
inline Mnemonics windowMnemonics(QWidget* window)
{
    Mnemonics keys;
    const auto add = [&](const QString& text, const QObject* owner) {
        const QChar m = mnemonicOf(text);
        if (!m.isNull())
            keys[m] << owner->objectName() + QStringLiteral(" \"") + text + u'"';
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !w->isVisible())
            continue;
        if (auto* bar = qobject_cast<QMenuBar*>(w))
            for (QAction* a : bar->actions())
                add(a->text(), a->menu() ? static_cast<QObject*>(a->menu()) : a);
        else if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy())
            add(l->text(), l);
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            add(b->text(), b);
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            add(g->title(), g);
        else if (auto* tabs = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < tabs->count(); ++i)
                add(tabs->tabText(i), tabs);
    }
    return keys;
}

inline void expectUnique(const Mnemonics& keys, const QString& where)
{
    for (const auto& [letter, owners] : keys)
        EXPECT_EQ(owners.size(), 1) << where.toStdString() << ": Alt+" << QString(letter).toStdString() << " is "
                                    << owners.join(QStringLiteral(", ")).toStdString();
}

// The message box on screen, if any.
inline QMessageBox* messageBox()
{
    return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
}

// Reads and closes whatever modal box or popup menu comes to the front, from inside whichever
// event loop is running, by keys typed through the X server as the operator types them:
// Return for a message box, Escape for a menu or another dialog.
class MessageWatcher : public QObject {
public:
    struct Seen {
        QString kind;  // "message", "menu", "dialog"
        QString title; // a message's text, a menu's object name, a dialog's title
        QStringList words; // a dialog's labels and buttons, as shown
    };

    MessageWatcher()
    {
        timer_.setInterval(30);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { look(); });
        timer_.start();
    }
    QStringList texts; // the message boxes' texts
    QList<Seen> seen;  // everything answered, in order
    // When set, asked first about what came to the front: a null string leaves it to the
    // watcher, an empty one means the test has answered, a key name is typed as the answer.
    std::function<QString(QWidget* front)> answer;
    // When set, offered first whatever comes to the front; true: the test has dealt with it (from
    // inside the front's own event loop), and it is neither recorded nor answered here.
    std::function<bool(QWidget*)> takeOver;

    // Every text a window shows its user: title, labels, buttons, group titles, column headers,
    // and the texts and tool tips of its controls and actions.
    static QStringList wordsOf(QWidget* w)
    {
        QStringList words;
        const auto add = [&](const QString& text) {
            if (!text.trimmed().isEmpty())
                words << text;
        };
        add(w->windowTitle());
        for (QWidget* c : w->findChildren<QWidget*>()) {
            if (!c->isVisibleTo(w))
                continue;
            add(c->toolTip());
            if (auto* l = qobject_cast<QLabel*>(c))
                add(l->text());
            else if (auto* b = qobject_cast<QAbstractButton*>(c))
                add(b->text());
            else if (auto* g = qobject_cast<QGroupBox*>(c))
                add(g->title());
            else if (auto* h = qobject_cast<QHeaderView*>(c); h && h->model())
                for (int i = 0; i < h->count(); ++i)
                    add(h->model()->headerData(i, h->orientation()).toString());
        }
        for (QAction* a : w->findChildren<QAction*>()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            add(a->text());
            add(a->toolTip());
        }
        return words;
    }

private:
    void look()
    {
        QWidget* front = QApplication::activePopupWidget();
        if (!front)
            front = QApplication::activeModalWidget();
        if (!front || front == answered_ || !front->isVisible())
            return;
        if (!qobject_cast<QMenu*>(front) && !front->isActiveWindow())
            return;
        answered_ = front;
        if (takeOver && takeOver(front))
            return;
        Seen s;
        const char* key = "Escape";
        if (answer) {
            // The test's own answer: the key it names (none when it answers by itself).
            const QString own = answer(front);
            if (!own.isEmpty())
                QProcess::startDetached(QStandardPaths::findExecutable(QStringLiteral("xdotool")),
                                        {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), own});
            if (!own.isNull()) {
                seen << Seen{QStringLiteral("answered"), front->windowTitle(), {}};
                return;
            }
        }
        if (auto* box = qobject_cast<QMessageBox*>(front)) {
            s = {QStringLiteral("message"), box->text(), wordsOf(box)};
            texts << box->text();
            key = "Return";
        } else if (qobject_cast<QMenu*>(front)) {
            s = {QStringLiteral("menu"), front->objectName(), {}};
            for (QAction* a : front->actions())
                s.words << a->text();
        } else {
            s = {QStringLiteral("dialog"), front->windowTitle(), wordsOf(front)};
        }
        seen << s;
        QProcess::startDetached(QStandardPaths::findExecutable(QStringLiteral("xdotool")),
                                {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QString::fromLatin1(key)});
    }
    QTimer timer_;
    QPointer<QWidget> answered_;
};

class HostWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!g_unavailable.isEmpty())
            return;
        dir_ = new QTemporaryDir;
        database_ = dir_->filePath(QStringLiteral("demo.db"));
        host::demo::createDemoDatabaseFile(database_);
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }

    void SetUp() override
    {
        DISPLAY_REQUIRED();
        options_.database = database_;
        options_.modulesDir = QStringLiteral(HOST_MODULES_DIR);
        host::TfrmDadosGerRel::setReportDirectory(QStringLiteral(HOST_REPORTS_DIR));
        host::setReportOutput(host::windowReportOutput()); // as hostapp installs it for its window
        // Signed in as the sign-in dialog signs in; the demo's administrator unless a test says otherwise.
        const QString signedIn = hostapp::signIn(options_, credentials_, {});
        context_ = std::make_unique<hostapp::AppContext>(signedIn, QString(), false);
        host::setHostContext(context_.get());
        watcher_ = std::make_unique<MessageWatcher>();
        window_ = std::make_unique<hostapp::MainWindow>(options_);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get(), 10000));
        window_->openScreen(QStringLiteral("FXM47500"));
        ASSERT_TRUE(QTest::qWaitFor([] { return !host::Application().forms().isEmpty(); }, 10000));
        screen_ = host::Application().forms().constLast();
        ASSERT_TRUE(QTest::qWaitFor([this] { return screen_->subWindow()->isActiveWindow(); }, 10000));
    }

    void TearDown() override
    {
        if (window_) {
            while (QMessageBox* box = messageBox())
                box->reject();
            window_->close();
            window_.reset();
        }
        watcher_.reset();
        host::setHostContext(nullptr);
        context_.reset();
        host::dtmDBGeral().close();
    }

    // Gives the X server and the event loop time to deliver what was typed.
    static void settle(int ms = 150) { QTest::qWait(ms); }

    static void keys(const QStringList& k)
    {
        ASSERT_TRUE(testing_support::pressKeys(k));
        settle();
    }

    // The message boxes shown so far, each read and closed with Return as the user would;
    // boxes run their own event loop, so they are answered from a timer of that loop.
    QStringList messages() const { return watcher_ ? watcher_->texts : QStringList(); }
    QList<MessageWatcher::Seen> seen() const { return watcher_ ? watcher_->seen : QList<MessageWatcher::Seen>(); }
    // Waits until count boxes have come and gone.
    bool waitForMessages(int count, int ms = 8000) const
    {
        return QTest::qWaitFor([&] { return messages().size() >= count && !messageBox(); }, ms);
    }
    // Waits until count boxes or menus of any kind have come and gone.
    bool waitForSeen(int count, int ms = 8000) const
    {
        return QTest::qWaitFor(
            [&] { return seen().size() >= count && !QApplication::activeModalWidget() && !QApplication::activePopupWidget(); }, ms);
    }

    // The control of the screen that holds the focus: a date editor's inner line edit counts as
    // the editor.
    QWidget* focused() const
    {
        QWidget* f = QApplication::focusWidget();
        for (QWidget* w = f; w; w = w->parentWidget())
            if (qobject_cast<host::TDateEditPlus*>(w))
                return w;
        return f;
    }
    QString focusedName() const
    {
        QWidget* f = focused();
        return f ? f->objectName() : QStringLiteral("(nenhum)");
    }

    // The focus on a control without typing into it.
    void focusOn(const char* name)
    {
        QWidget* c = control(name);
        c->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == c; }, 5000)) << name << " " << focusedName().toStdString();
        settle();
    }

    // Puts the focus on a control and types into it, as the user would.
    void focusAndType(QWidget* control, const QString& text)
    {
        control->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == control; }, 5000));
        if (auto* e = qobject_cast<host::TDateEditPlus*>(control))
            e->lineEdit()->selectAll();
        ASSERT_TRUE(testing_support::typeText(text));
        settle();
    }

    // A control of the screen by its name.
    template <class T = QWidget>
    T* control(const char* name) const
    {
        T* c = screen_->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(c) << name;
        return c;
    }

    int errorsShown() const { return context_->errorsShown; }

    hostapp::Options options_;
    hostapp::Credentials credentials_{testing_support::kDemoOperator, testing_support::kDemoPassword};
    std::unique_ptr<hostapp::AppContext> context_;
    std::unique_ptr<MessageWatcher> watcher_;
    std::unique_ptr<hostapp::MainWindow> window_;
    QPointer<host::TfrmDadosGerRel> screen_;

    static QTemporaryDir* dir_;
    static QString database_;
};

} // namespace display_tests
