/*
 * Starts a private X server, learns its display number through a pipe, publishes it in DISPLAY and
 * then starts a window manager on it. The key functions run xdotool as a child that inherits
 * DISPLAY, so they reach this server only after start() has succeeded. Stopping takes the two
 * processes down in the reverse order.
 */
#include "tests/support/display_server.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace testing_support {

namespace {

QString program(const char* name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

bool runXdotool(const QStringList& args)
{
    QProcess p;
    p.start(program("xdotool"), args);
    // False covers a program that could not start as well as one still running after ten seconds.
    if (!p.waitForFinished(10000))
        return false;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

QString DisplayServer::whyUnavailable()
{
    QStringList missing;
    for (const char* p : {"Xvfb", "openbox", "xdotool"})
        if (program(p).isEmpty())
            missing << QString::fromLatin1(p);
    return missing.isEmpty() ? QString() : QStringLiteral("not installed: ") + missing.join(QStringLiteral(", "));
}

DisplayServer::~DisplayServer() { stop(); }

QString DisplayServer::start(const QString& screen)
{
    if (const QString why = whyUnavailable(); !why.isEmpty())
        return why;
    if (!dir_.isValid())
        return QStringLiteral("no temporary folder");

    // Xvfb picks a free display number itself and writes it to the descriptor it is given.
    int fds[2];
    if (::pipe(fds) != 0)
        return QStringLiteral("pipe failed");
    // The child clears the descriptor's close-on-exec flag before it becomes Xvfb, so the number
    // passed on the command line still refers to an open pipe there.
    const int writeEnd = fds[1];
    // The servers go with the test process, however it ends.
    xvfb_.setChildProcessModifier([writeEnd] {
        ::fcntl(writeEnd, F_SETFD, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    xvfb_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    xvfb_.start(program("Xvfb"), {QStringLiteral("-displayfd"), QString::number(writeEnd), QStringLiteral("-screen"),
                                  QStringLiteral("0"), screen, QStringLiteral("-nolisten"),
                                  QStringLiteral("tcp"), QStringLiteral("-noreset")});
    ::close(writeEnd);
    if (!xvfb_.waitForStarted(10000)) {
        ::close(fds[0]);
        return QStringLiteral("Xvfb did not start");
    }
    QByteArray number;
    char c = 0;
    // Reads up to the line end. The parent has closed its own write end, so if Xvfb dies without
    // writing, the read reports end of file instead of waiting forever.
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    if (number.isEmpty())
        return QStringLiteral("Xvfb gave no display number");
    display_ = QStringLiteral(":") + QString::fromLatin1(number);
    // Set for the whole test process, so programs started later inherit it; a number of 99 becomes
    // ":99".
    qputenv("DISPLAY", display_.toLatin1());

    // The window manager says it is ready by running its start-up command.
    const QString ready = dir_.filePath(QStringLiteral("wm-ready"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    // Points openbox at a folder of this run, so the user's own settings do not change how windows
    // behave.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
    wm_.setProcessEnvironment(env);
    wm_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    wm_.setStandardOutputFile(QProcess::nullDevice());
    wm_.setStandardErrorFile(QProcess::nullDevice());
    wm_.start(program("openbox"), {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                                   QStringLiteral("touch ") + ready});
    if (!wm_.waitForStarted(10000))
        return QStringLiteral("openbox did not start");
    const QDeadlineTimer deadline(20000);
    while (!QFile::exists(ready)) {
        // Gives up early if openbox has exited, rather than waiting out the twenty seconds.
        if (deadline.hasExpired() || wm_.state() != QProcess::Running)
            return QStringLiteral("openbox did not get ready");
        QThread::msleep(20);
    }
    return {};
}

// Can be called after a failed start or twice, since processes that are not running are skipped.
void DisplayServer::stop()
{
    // The window manager goes first, while its server is still there. Each gets five seconds to
    // end by itself before it is killed.
    for (QProcess* p : {&wm_, &xvfb_}) {
        if (p->state() == QProcess::NotRunning)
            continue;
        p->terminate();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
}

bool pressKeys(const QStringList& keys)
{
    return runXdotool(QStringList{QStringLiteral("key"), QStringLiteral("--clearmodifiers")} + keys);
}

bool typeText(const QString& text)
{
    return runXdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), text});
}

} // namespace testing_support
