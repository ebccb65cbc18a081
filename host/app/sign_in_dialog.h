#pragma once
// The window's sign-in and the operator's own password change.
#include "host/app/startup.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace hostapp {

// Watches the key events of the password fields for the Caps Lock state and shows a label
// while it is on.
class CapsLockWatch : public QObject {
    Q_OBJECT
public:
    CapsLockWatch(QLabel* label, QObject* parent);
    void watch(QLineEdit* edit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* label_;
};

// Operator and password; Entrar signs in (the database is opened there), Cancelar gives up.
// Failures are said in the dialog, which stays open; a wait that failures ask is counted down.
class SignInDialog : public QDialog {
    Q_OBJECT
public:
    explicit SignInDialog(const Options& options, QWidget* parent = nullptr);
    const QString& signedIn() const { return signedIn_; }
    // Rejected because the database could not be reached or opened (not for the pair): why.
    const QString& startFailure() const { return startFailure_; }
    // Rejected because the operator cancelled the wait for the server.
    bool waitCancelled() const { return waitCancelled_; }

    QLineEdit* operatorEdit() const { return operator_; }
    QLineEdit* passwordEdit() const { return password_; }

private:
    void tryToSignIn();
    void attempt();
    void say(const QString& text);

    Options options_;
    QLineEdit* operator_;
    QLineEdit* password_;
    QLabel* message_;
    QPushButton* enter_;
    QTimer* countdown_;
    int waitLeft_ = 0;
    QString signedIn_;
    QString startFailure_;
    bool waitCancelled_ = false;
};

// Current password, new one and its repetition.
class ChangePasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit ChangePasswordDialog(QWidget* parent = nullptr);

private:
    void change();
    QLineEdit* current_;
    QLineEdit* new_;
    QLineEdit* repeated_;
    QLabel* message_;
};

} // namespace hostapp
