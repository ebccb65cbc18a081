// A database server that stops answering, as the operator meets it in the window: at start, when
// hostapp connects, and in a lookup. The wait shows itself after a moment, with Cancelar; input
// meanwhile is refused where it can be seen; a start that cannot go on says so in a message box.
#include "tests/display/display_fixture.h"

#include "firebird_support.h"

#include "host/data/engine.h"
#include "host/data/firebird.h"
#include "host/widgets/wait_window.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QThread>
#include <QDir>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>

#include <csignal>

namespace display_tests {

namespace {

using firebird_tests::PrivateServer;

// The first X window whose title matches the pattern (xdotool's), within ms; 0 when none showed.
qulonglong windowMatching(const QString& pattern, int ms)
{
    const QDeadlineTimer deadline(ms);
    do {
        QProcess search;
        search.start(QStandardPaths::findExecutable(QStringLiteral("xdotool")),
                     {QStringLiteral("search"), QStringLiteral("--name"), pattern});
        search.waitForFinished(10000);
        const QByteArray ids = search.readAllStandardOutput().trimmed();
        if (!ids.isEmpty())
            return ids.split('\n').first().toULongLong();
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return 0;
}

// The first X window whose title is exactly title, within ms; 0 when none showed.
qulonglong windowTitled(const QString& title, int ms)
{
    return windowMatching(u'^' + QRegularExpression::escape(title) + u'$', ms);
}

// Brings the window to the front and types the key into it, through the X server.
bool keyInto(qulonglong window, const QString& key)
{
    return QProcess::execute(QStandardPaths::findExecutable(QStringLiteral("xdotool")),
                             {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window), QStringLiteral("key"),
                              QStringLiteral("--clearmodifiers"), key})
           == 0;
}

// Signs in through the sign-in dialog as the operator does: the operator, when asked for (the
// field is filled when the command line named one), then the demo password and Enter. One xdotool
// call each: "type" takes every word after it as text to type.
bool signInThrough(qulonglong dialog, bool typeOperator)
{
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    const auto run = [&](const QStringList& args) { return QProcess::execute(xdotool, args) == 0; };
    // A moment after the window manager has activated it: the dialog then has the keyboard.
    if (!run({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(dialog), QStringLiteral("sleep"),
              QStringLiteral("0.5")}))
        return false;
    if (typeOperator && !(run({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("ADMIN")}) &&
                          run({QStringLiteral("key"), QStringLiteral("Tab")})))
        return false;
    return run({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("demo")}) &&
           run({QStringLiteral("key"), QStringLiteral("Return")});
}

// The sign-in dialog's title begins so (the rest holds a dash xdotool's patterns do not take).
const QString kSignInTitle = QStringLiteral("^Entrar ");

// A click of the pointer on the middle of a widget, through the X server.
bool clickOn(QWidget* w)
{
    const QPoint at = w->mapToGlobal(w->rect().center());
    return QProcess::execute(QStandardPaths::findExecutable(QStringLiteral("xdotool")),
                             {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("sleep"),
                              QStringLiteral("0.1"), QStringLiteral("click"), QStringLiteral("1")})
           == 0;
}

host::WaitDialog* waitShown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<host::WaitDialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// One private server for these tests, holding the demo data and the host's objects.
class ServerWaits : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!g_unavailable.isEmpty() || !firebird_tests::whyNoServer().isEmpty())
            return;
        server_ = new PrivateServer;
        error_ = server_->start();
        if (!error_.isEmpty())
            return;
        try {
            server_->createDemo(QStringLiteral("caixa.fdb"), host::demo::DemoOptions{});
        } catch (const host::Exception& e) {
            error_ = e.Message();
        }
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override
    {
        DISPLAY_REQUIRED();
        FIREBIRD_REQUIRE(firebird_tests::whyNoServer());
        ASSERT_TRUE(error_.isEmpty()) << error_.toStdString();
        ASSERT_TRUE(home_.isValid());
    }
    void TearDown() override
    {
        if (server_)
            ::kill(pid_t(server_->pid()), SIGCONT); // whatever a failed test left
    }
    void freeze() { ASSERT_EQ(::kill(pid_t(server_->pid()), SIGSTOP), 0); }
    void thaw() { ::kill(pid_t(server_->pid()), SIGCONT); }

    // hostapp with its window, as a desktop menu starts it, with the limits in its settings.
    void startWindow(QProcess& p, int connectLimit)
    {
        QDir(home_.path()).mkpath(QStringLiteral("config/caixa"));
        QFile conf(home_.filePath(QStringLiteral("config/caixa/hostapp.conf")));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
        conf.write(QStringLiteral("connectTimeLimit=%1\nsilenceLimit=%1\n").arg(connectLimit).toUtf8());
        conf.close();
        server_->prepareBatch(p, QStringLiteral("caixa.fdb"), home_.path(), {}, {});
        QStringList args = p.arguments();
        args.removeAll(QStringLiteral("--batch"));
        args = args.mid(0, args.indexOf(QStringLiteral("--open"))); // the window opens no screen by itself
        p.setArguments(args);
        QProcessEnvironment env = p.processEnvironment();
        env.insert(QStringLiteral("DISPLAY"), qEnvironmentVariable("DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        p.setProcessEnvironment(env);
        p.start();
        ASSERT_TRUE(p.waitForStarted());
    }

    QTemporaryDir home_;
    static inline PrivateServer* server_ = nullptr;
    static inline QString error_;
};

TEST_F(ServerWaits, AStartOnAFrozenServerShowsItsWaitThenAMessageBoxOrEndsAtCancelar)
{
    struct Case {
        const char* what;
        int connectLimit;
        bool cancel;
    } const cases[] = {{"the limit passes", 3, false}, {"Cancelar", 120, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freeze();
        QProcess hostapp;
        startWindow(hostapp, c.connectLimit);
        // On a server the sign-in is the connection: the wait comes once the operator has signed in.
        const qulonglong signIn = windowMatching(kSignInTitle, 20000);
        ASSERT_NE(signIn, 0u) << "no sign-in";
        ASSERT_TRUE(signInThrough(signIn, false));
        const qulonglong waiting = windowTitled(QStringLiteral("Aguarde"), 20000);
        EXPECT_NE(waiting, 0u) << "no window while connecting";
        if (c.cancel) {
            ASSERT_TRUE(keyInto(waiting, QStringLiteral("Escape")));
        } else {
            const qulonglong box = windowTitled(QStringLiteral("Erro"), 30000);
            ASSERT_NE(box, 0u) << "no message box";
            ASSERT_TRUE(keyInto(box, QStringLiteral("Return")));
        }
        ASSERT_TRUE(hostapp.waitForFinished(30000)) << "hostapp did not end";
        thaw();
        EXPECT_EQ(hostapp.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(hostapp.exitCode(), 2);
        const QString said = QString::fromUtf8(hostapp.readAllStandardError());
        if (c.cancel)
            EXPECT_TRUE(said.contains(QStringLiteral("A abertura do banco de dados foi cancelada."))) << said.toStdString();
        else
            EXPECT_TRUE(said.contains(QStringLiteral("o servidor não respondeu em 3 s"))) << said.toStdString();
    }
}

// A first start in the window under a file-size limit set by the shell (a profile's ulimit -f):
// the demo database cannot be built, and the operator is told so in a message box.
TEST(StartFaults, AFirstStartUnderAFileSizeLimitSaysSoInAMessageBox)
{
    DISPLAY_REQUIRED();
    QTemporaryDir home;
    QProcess hostapp;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    hostapp.setProcessEnvironment(env);
    hostapp.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("ulimit -f 16 && exec \"$0\""),
                                         QStringLiteral(TEST_BINARY_DIR "/bin/hostapp")});
    ASSERT_TRUE(hostapp.waitForStarted());
    // The demo database is made once the operator has signed in, as on every first start.
    const qulonglong signIn = windowMatching(kSignInTitle, 30000);
    ASSERT_NE(signIn, 0u) << "no sign-in: " << hostapp.readAllStandardError().toStdString();
    ASSERT_TRUE(signInThrough(signIn, true));
    const qulonglong box = windowTitled(QStringLiteral("Erro"), 30000);
    ASSERT_NE(box, 0u) << "no message box: " << hostapp.readAllStandardError().toStdString();
    ASSERT_TRUE(keyInto(box, QStringLiteral("Return")));
    ASSERT_TRUE(hostapp.waitForFinished(30000));
    EXPECT_EQ(hostapp.exitStatus(), QProcess::NormalExit) << "killed by signal " << hostapp.exitCode();
    EXPECT_EQ(hostapp.exitCode(), 2);
    const QString said = QString::fromUtf8(hostapp.readAllStandardError());
    EXPECT_TRUE(said.contains(QStringLiteral("Não foi possível criar o banco de demonstração"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("limite de tamanho de arquivo"))) << said.toStdString();
}

// The host window on the server, as HostWindow opens it on the demo file.
class LookupWaits : public ServerWaits {
protected:
    void SetUp() override
    {
        ServerWaits::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        host::setConnectTimeLimit(60);
        host::setSilenceLimit(60);
        options_.modulesDir = QStringLiteral(HOST_MODULES_DIR);
        host::TfrmDadosGerRel::setReportDirectory(QStringLiteral(HOST_REPORTS_DIR));
        host::dtmDBGeral().open(server_->remote(QStringLiteral("caixa.fdb")));
        host::installWindowWaits();
        context_ = std::make_unique<hostapp::AppContext>(QStringLiteral("ADMIN"), QString(), false);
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
        thaw();
        if (window_) {
            window_->close();
            window_.reset();
        }
        watcher_.reset();
        host::setHostContext(nullptr);
        context_.reset();
        host::setReadWaiter(nullptr);
        host::dtmDBGeral().close();
        host::setConnectTimeLimit(host::kDefaultConnectTimeLimit);
        host::setSilenceLimit(host::kDefaultSilenceLimit);
        ServerWaits::TearDown();
    }
    QStringList messages() const { return watcher_ ? watcher_->texts : QStringList(); }
    template <class T>
    T* control(const char* name) const
    {
        T* c = screen_->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(c) << name;
        return c;
    }

    hostapp::Options options_;
    std::unique_ptr<hostapp::AppContext> context_;
    std::unique_ptr<MessageWatcher> watcher_;
    std::unique_ptr<hostapp::MainWindow> window_;
    QPointer<host::TfrmDadosGerRel> screen_;
};

TEST_F(LookupWaits, ALookupOnAFrozenServerShowsItsWaitRefusesInputAndCancelarEndsIt)
{
    auto* lista = control<QRadioButton>("rdgLista");
    auto* real = control<QCheckBox>("chbReal");
    ASSERT_TRUE(lista && real);
    lista->setChecked(true);
    lista->setFocus(Qt::OtherFocusReason);
    QTest::qWait(150);
    const bool realBefore = real->isChecked();

    // What the operator does while the lookup waits runs inside its wait: a timer of that loop.
    bool shown = false, busy = false, clicked = false, noted = false, cancelled = false;
    QTimer script;
    script.setInterval(50);
    QObject::connect(&script, &QTimer::timeout, [&] {
        host::WaitDialog* dialog = waitShown();
        if (!dialog)
            return;
        if (!shown) {
            shown = true;
            busy = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
            clicked = clickOn(real);
            return;
        }
        const auto* note = dialog->findChild<QLabel*>(QStringLiteral("esperaNota"));
        if (!noted && note && note->text().contains(QStringLiteral("não aceita cliques"))) {
            noted = true;
            cancelled = testing_support::pressKeys({QStringLiteral("Escape")});
        }
    });
    freeze();
    script.start();
    ASSERT_TRUE(testing_support::pressKeys({QStringLiteral("F9")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cancelled && !waitShown(); }, 30000))
        << "shown " << shown << ", clicked " << clicked << ", noted " << noted;
    script.stop();
    QTest::qWait(150);
    EXPECT_TRUE(busy) << "no busy cursor during the wait";
    EXPECT_FALSE(QApplication::overrideCursor()) << "the busy cursor stayed";
    EXPECT_EQ(real->isChecked(), realBefore) << "a click made during the wait was taken";
    EXPECT_TRUE(messages().isEmpty()) << messages().join(QStringLiteral(" | ")).toStdString();

    // The server goes on: the window answers, and the next lookup reads on a new connection.
    thaw();
    ASSERT_TRUE(clickOn(real));
    EXPECT_TRUE(QTest::qWaitFor([&] { return real->isChecked() != realBefore; }, 5000)) << "the window does not answer";
    lista->setFocus(Qt::OtherFocusReason);
    QTest::qWait(150);
    ASSERT_TRUE(testing_support::pressKeys({QStringLiteral("F9")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher_->seen.isEmpty() && !QApplication::activeModalWidget(); }, 30000));
    EXPECT_EQ(watcher_->seen.first().kind, QStringLiteral("dialog")) << watcher_->seen.first().title.toStdString();
    EXPECT_TRUE(messages().isEmpty()) << messages().join(QStringLiteral(" | ")).toStdString();
}

} // namespace

} // namespace display_tests
