#pragma once
// A private X display for the tests whose behaviour lives in the window system: focus moves,
// modal boxes, key events that travel through the server. Xvfb with a small window manager
// (openbox), keys typed through XTEST by xdotool.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace testing_support {

class DisplayServer {
public:
    DisplayServer() = default;
    ~DisplayServer();
    DisplayServer(const DisplayServer&) = delete;
    DisplayServer& operator=(const DisplayServer&) = delete;

    // Starts Xvfb (one screen of that size, "WxHxDEPTH") and the window manager and points DISPLAY
    // at them. Empty on success, else why not.
    QString start(const QString& screen = QStringLiteral("1280x1024x24"));
    void stop();
    const QString& display() const { return display_; }

    // What is missing to run a display server here (empty when everything is installed).
    static QString whyUnavailable();

private:
    QTemporaryDir dir_;
    QProcess xvfb_, wm_;
    QString display_;
};

// Types keys through the X server into the window that has the focus, as a user would:
// xdotool key names ("Tab", "Return", "shift+Tab", "ctrl+p", "alt+Down").
// Returns false when xdotool failed.
bool pressKeys(const QStringList& keys);
// Types text into the focused window, one key per character.
bool typeText(const QString& text);

} // namespace testing_support
