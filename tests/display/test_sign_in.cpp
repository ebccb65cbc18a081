// The sign-in from the keyboard on a real display: operator, Tab, password, Enter; what fails is
// said in the dialog, which stays; Caps Lock is shown while it is on; the operator's own password
// changes from the window's menu.
#include "tests/display/display_fixture.h"

#include "host/app/demo/operators.h"
#include "host/app/sign_in_dialog.h"

#include <QStatusBar>

namespace display_tests {

namespace {

class SignInOnDisplay : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!g_unavailable.isEmpty())
            return;
        dir_ = new QTemporaryDir;
        host::demo::createDemoDatabaseFile(dir_->filePath(QStringLiteral("demo.db")));
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override
    {
        DISPLAY_REQUIRED();
        options_.database = dir_->filePath(QStringLiteral("demo.db"));
        dialog_ = std::make_unique<hostapp::SignInDialog>(options_);
        dialog_->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get(), 10000));
    }
    void TearDown() override
    {
        dialog_.reset();
        host::dtmDBGeral().close();
    }
    QLabel* label(const char* name) const { return dialog_->findChild<QLabel*>(QString::fromLatin1(name)); }
    static void type(const QString& text)
    {
        ASSERT_TRUE(testing_support::typeText(text));
        QTest::qWait(150);
    }
    static void press(const QStringList& keys)
    {
        ASSERT_TRUE(testing_support::pressKeys(keys));
        QTest::qWait(150);
    }

    hostapp::Options options_;
    std::unique_ptr<hostapp::SignInDialog> dialog_;
    static inline QTemporaryDir* dir_ = nullptr;
};

TEST_F(SignInOnDisplay, TheKeyboardSignsInAndAWrongPairIsSaidInTheDialogWhichWaitsBeforeTheNextTry)
{
    EXPECT_EQ(QApplication::focusWidget(), dialog_->operatorEdit());
    type(QStringLiteral("finan"));
    press({QStringLiteral("Tab")});
    EXPECT_EQ(QApplication::focusWidget(), dialog_->passwordEdit());
    type(QStringLiteral("errada"));
    press({QStringLiteral("Return")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return label("lblMensagem")->isVisible(); }, 10000));
    EXPECT_EQ(label("lblMensagem")->text(), QStringLiteral("Operador ou senha inválidos."));
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_TRUE(dialog_->passwordEdit()->text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), dialog_->passwordEdit());
    EXPECT_FALSE(host::dtmDBGeral().isOpen());

    // The next try waits the second the failure asked for, counting it down, then signs in.
    type(QStringLiteral("demo"));
    press({QStringLiteral("Return")});
    EXPECT_TRUE(label("lblMensagem")->text().startsWith(QStringLiteral("Aguarde"))) << label("lblMensagem")->text().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog_->isVisible(); }, 15000));
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    EXPECT_EQ(dialog_->signedIn(), QStringLiteral("FINAN"));
    EXPECT_TRUE(host::dtmDBGeral().isOpen());
    // The next sign-in on this desktop offers the operator, and begins in the password.
    hostapp::SignInDialog next(options_);
    EXPECT_EQ(next.operatorEdit()->text(), QStringLiteral("FINAN"));
}

TEST_F(SignInOnDisplay, CapsLockIsShownWhileItIsOn)
{
    QLabel* caps = label("lblCapsLock");
    ASSERT_TRUE(caps);
    dialog_->passwordEdit()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == dialog_->passwordEdit(); }, 5000));
    EXPECT_FALSE(caps->isVisible());
    // As a user presses them: xdotool's own modifier handling would turn Caps Lock off again.
    const auto key = [](const char* name) {
        QProcess::execute(QStandardPaths::findExecutable(QStringLiteral("xdotool")),
                          {QStringLiteral("key"), QString::fromLatin1(name)});
        QTest::qWait(150);
    };
    key("Caps_Lock");
    EXPECT_TRUE(caps->isVisible()); // from Caps Lock's own key
    key("a");
    EXPECT_TRUE(caps->isVisible());
    EXPECT_EQ(caps->text(), QStringLiteral("Caps Lock está ativado."));
    key("Caps_Lock");
    EXPECT_FALSE(caps->isVisible());
    key("b");
    EXPECT_FALSE(caps->isVisible());
    // Esc gives up.
    press({QStringLiteral("Escape")});
    EXPECT_EQ(dialog_->result(), QDialog::Rejected);
}

// Signed in as FINAN: the window says who it is, and its menu changes that operator's password.
class OwnPassword : public HostWindow {
protected:
    void SetUp() override
    {
        credentials_ = {QStringLiteral("FINAN"), QStringLiteral("demo")};
        HostWindow::SetUp();
    }
};

TEST_F(OwnPassword, TheStatusBarNamesTheOperatorAndItsMenuChangesItsPassword)
{
    auto* who = window_->statusBar()->findChild<QLabel*>(QStringLiteral("lblOperador"));
    ASSERT_TRUE(who);
    EXPECT_EQ(who->text(), QStringLiteral("Operador: FINAN — Osvaldir Pacheco Nunes"));
    bool dialogSeen = false;
    watcher_->takeOver = [&](QWidget* front) {
        if (!qobject_cast<hostapp::ChangePasswordDialog*>(front))
            return false;
        dialogSeen = true;
        // Typed into the dialog's own loop: current, new, repeated, Enter.
        testing_support::typeText(QStringLiteral("demo"));
        testing_support::pressKeys({QStringLiteral("Tab")});
        testing_support::typeText(QStringLiteral("nova-senha-1"));
        testing_support::pressKeys({QStringLiteral("Tab")});
        testing_support::typeText(QStringLiteral("nova-senha-1"));
        testing_support::pressKeys({QStringLiteral("Return")});
        return true;
    };
    keys({QStringLiteral("alt+o"), QStringLiteral("t")});
    ASSERT_TRUE(waitForMessages(1, 20000));
    EXPECT_TRUE(dialogSeen);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("A senha foi trocada.")});
    QSqlDatabase db = host::dtmDBGeral().database();
    EXPECT_TRUE(host::demo::checkOperatorPassword(db, QStringLiteral("FINAN"), QStringLiteral("nova-senha-1")));
    EXPECT_FALSE(host::demo::checkOperatorPassword(db, QStringLiteral("FINAN"), QStringLiteral("demo")));
}

} // namespace

} // namespace display_tests
