/*
 * Shows the two password dialogs, one for signing in and one for changing the password, and keeps
 * each open until its operation succeeds, is cancelled or cannot go on. In SignInDialog the button
 * leads to tryToSignIn, which checks the fields and either starts a countdown or calls attempt;
 * the countdown ends in attempt too, and that calls signIn. ChangePasswordDialog compares its
 * fields in change before calling changeOwnPassword. Both turn exceptions into a message beside
 * the fields, and both share CapsLockWatch, which shows or hides a warning label from the keys
 * typed.
 */
#include "host/app/sign_in_dialog.h"

#include "host/app/sign_in.h"
#include "host/data/database.h"
#include "host/widgets/event_guard.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

namespace hostapp {

namespace {

// Starts hidden so that it takes no room in the layout until there is something to say.
QLabel* messageLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("lblMensagem"));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #b00020;"));
    label->hide();
    return label;
}

QLineEdit* passwordField(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(200);
    return edit;
}

} // namespace

CapsLockWatch::CapsLockWatch(QLabel* label, QObject* parent) : QObject(parent), label_(label) {}

void CapsLockWatch::watch(QLineEdit* edit) { edit->installEventFilter(this); }

// Only looks at the key and hands the event on, so the field still receives it. The label changes
// with key events alone: a Caps Lock already on shows after the first telling key.
bool CapsLockWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Empty means that this key tells nothing, and the label stays as it is.
    std::optional<bool> on;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // X11 gives the modifier state as it was before this key: Caps Lock's own press turns it over.
        const bool locked = (key->nativeModifiers() & 0x2) != 0; // LockMask
        // With the lock off, pressing Caps Lock still reads as off, so the answer is the opposite:
        // on. Other keys give the state as read.
        on = key->key() == Qt::Key_CapsLock && event->type() == QEvent::KeyPress ? !locked : locked;
        // The release of Caps Lock itself is left out, so the answer taken from its press stands.
        if (key->key() == Qt::Key_CapsLock && event->type() == QEvent::KeyRelease)
            on.reset();
    } else if (event->type() == QEvent::KeyPress && key->text().size() == 1 && key->text().at(0).isLetter()) {
        // Elsewhere from what a letter gives: a capital without Shift, or a small letter with it.
        const QChar c = key->text().at(0);
        // Letters of scripts without case are neither upper nor lower and tell nothing. "A"
        // without Shift or "a" with it means on; "A" with Shift means off.
        if (c.isUpper() != c.isLower())
            on = c.isUpper() != key->modifiers().testFlag(Qt::ShiftModifier);
    }
    if (on)
        label_->setVisible(*on);
    return QObject::eventFilter(watched, event);
}

SignInDialog::SignInDialog(const Options& options, QWidget* parent)
    : QDialog(parent), options_(options), operator_(new QLineEdit(this)),
      password_(passwordField(this, "edtSenha")), message_(messageLabel(this)), countdown_(new QTimer(this))
{
    setObjectName(QStringLiteral("dlgEntrar"));
    setWindowTitle(QStringLiteral("Entrar — Retaguarda Financeira"));
    operator_->setObjectName(QStringLiteral("edtOperador"));
    operator_->setMaxLength(10);

    auto* where = new QLabel(this);
    where->setObjectName(QStringLiteral("lblBanco"));
    where->setWordWrap(true);
    // Settings that cannot be read do not stop the dialog from being built: the reason takes the
    // place of the database's name.
    try {
        where->setText(QStringLiteral("Banco de dados: %1").arg(databaseSettings(options).describe()));
    } catch (const host::Exception& e) {
        where->setText(e.Message());
    }
    auto* caps = new QLabel(QStringLiteral("Caps Lock está ativado."), this);
    caps->setObjectName(QStringLiteral("lblCapsLock"));
    caps->hide();
    // One watch serves both fields, so they share a single warning label.
    auto* watch = new CapsLockWatch(caps, this);
    watch->watch(operator_);
    watch->watch(password_);

    auto* form = new QFormLayout;
    auto* operatorLabel = new QLabel(QStringLiteral("&Operador:"), this);
    operatorLabel->setBuddy(operator_);
    auto* passwordLabel = new QLabel(QStringLiteral("&Senha:"), this);
    passwordLabel->setBuddy(password_);
    form->addRow(operatorLabel, operator_);
    form->addRow(passwordLabel, password_);

    auto* buttons = new QDialogButtonBox(this);
    enter_ = buttons->addButton(QStringLiteral("&Entrar"), QDialogButtonBox::AcceptRole);
    enter_->setObjectName(QStringLiteral("btnEntrar"));
    enter_->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancelar"));
    // Goes to tryToSignIn and not to accept(), so the dialog closes as accepted only after attempt
    // has succeeded.
    host::guardedConnect(buttons, &QDialogButtonBox::accepted, this, [this] { tryToSignIn(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(where);
    layout->addLayout(form);
    layout->addWidget(caps);
    layout->addWidget(message_);
    layout->addWidget(buttons);
    setMinimumWidth(380);

    countdown_->setInterval(1000);
    // Ticks once a second after tryToSignIn has shown the first number: from 3 it shows 2, then 1,
    // and at 0 makes the attempt without another click, with whatever the fields hold by then.
    host::guardedConnect(countdown_, &QTimer::timeout, this, [this] {
        if (--waitLeft_ > 0) {
            say(QStringLiteral("Aguarde %1 s para tentar de novo.").arg(waitLeft_));
            return;
        }
        // Stopped before the attempt, since the timer would otherwise fire again and tryToSignIn
        // ignores requests while it is active.
        countdown_->stop();
        attempt();
    });

    // The operator named on the command line, else that of the last sign-in on this desktop, is
    // offered; the password never is.
    const QString last = options.operatorId.isEmpty() ? QSettings().value(QStringLiteral("lastOperator")).toString()
                                                      : options.operatorId.trimmed().toUpper();
    // With an operator already filled in, the focus goes straight to the password.
    operator_->setText(last);
    (last.isEmpty() ? operator_ : password_)->setFocus();
}

void SignInDialog::say(const QString& text)
{
    message_->setText(text);
    message_->setVisible(!text.isEmpty());
}

void SignInDialog::tryToSignIn()
{
    // The countdown makes the attempt itself, so a request during it is dropped.
    if (countdown_->isActive())
        return;
    if (operator_->text().trimmed().isEmpty()) {
        say(QStringLiteral("Informe o operador."));
        operator_->setFocus();
        return;
    }
    if (password_->text().isEmpty()) {
        say(QStringLiteral("Informe a senha."));
        password_->setFocus();
        return;
    }
    // Built from the same description of the database that signIn uses, so both read the same
    // record; another one would give another key and no wait.
    waitLeft_ = SignInDelays(databaseSettings(options_).describe()).secondsToWait(operator_->text());
    if (waitLeft_ > 0) {
        enter_->setEnabled(false);
        say(QStringLiteral("Aguarde %1 s para tentar de novo.").arg(waitLeft_));
        countdown_->start();
        return;
    }
    attempt();
}

void SignInDialog::attempt()
{
    // Runs one sign-in and sorts its outcome three ways: success closes the dialog as accepted, a
    // refused pair keeps it open for another try, and anything else closes it as rejected.
    enter_->setEnabled(false);
    say(QString());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString failure;
    // The refusal has to be caught ahead of its base host::Exception, or a wrong password would
    // end up in startFailure_ and close the dialog.
    try {
        signedIn_ = signIn(options_, {operator_->text(), password_->text()}, {});
    } catch (const ESignInRefused& e) {
        failure = e.Message();
    } catch (const host::EAbort&) {
        waitCancelled_ = true;
    } catch (const host::Exception& e) {
        startFailure_ = e.Message();
    }
    QApplication::restoreOverrideCursor();
    enter_->setEnabled(true);
    // The database, not the pair: the start cannot go on, and says why where the operator sees it.
    if (waitCancelled_ || !startFailure_.isEmpty()) {
        // Both fields are set before this, which tells the case apart from a press of Cancel.
        reject();
        return;
    }
    if (failure.isEmpty()) {
        // Saves the code as signIn returned it, trimmed and in upper case, to be offered at the
        // next start.
        QSettings().setValue(QStringLiteral("lastOperator"), signedIn_);
        accept();
        return;
    }
    say(failure);
    // The operator's code stays, as the password is the likelier slip. The next try passes through
    // tryToSignIn again and meets the delay this failure has just added.
    password_->clear();
    password_->setFocus();
}

ChangePasswordDialog::ChangePasswordDialog(QWidget* parent)
    : QDialog(parent), current_(passwordField(this, "edtSenhaAtual")), new_(passwordField(this, "edtSenhaNova")),
      repeated_(passwordField(this, "edtSenhaRepetida")), message_(messageLabel(this))
{
    setObjectName(QStringLiteral("dlgTrocarSenha"));
    setWindowTitle(QStringLiteral("Trocar a senha de %1").arg(signedInOperator()));
    auto* caps = new QLabel(QStringLiteral("Caps Lock está ativado."), this);
    caps->setObjectName(QStringLiteral("lblCapsLock"));
    caps->hide();
    auto* watch = new CapsLockWatch(caps, this);
    auto* form = new QFormLayout;
    // Keeps label and field together so that each row gets its shortcut key and its Caps Lock
    // watch in the same loop.
    const struct {
        const char* label;
        QLineEdit* edit;
    } rows[] = {{"Senha &atual:", current_}, {"&Nova senha:", new_}, {"&Repita a nova senha:", repeated_}};
    for (const auto& row : rows) {
        auto* label = new QLabel(QString::fromUtf8(row.label), this);
        label->setBuddy(row.edit);
        form->addRow(label, row.edit);
        watch->watch(row.edit);
    }
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("&Trocar"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnTrocar"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("btnCancelar"));
    // The dialog is accepted from change() alone, once the new password is set.
    host::guardedConnect(buttons, &QDialogButtonBox::accepted, this, [this] { change(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(caps);
    layout->addWidget(message_);
    layout->addWidget(buttons);
    current_->setFocus();
}

void ChangePasswordDialog::change()
{
    // Returns nothing, so a caller can show the message and leave in one statement. The text is
    // selected so that typing replaces it.
    const auto fail = [this](const QString& text, QLineEdit* focus) {
        message_->setText(text);
        message_->show();
        focus->setFocus();
        focus->selectAll();
    };
    // Both comparisons come before changeOwnPassword, so a slip in the repetition does not count
    // as a failed attempt.
    if (new_->text() != repeated_->text())
        return fail(QStringLiteral("A nova senha e a sua repetição não são iguais."), repeated_);
    if (new_->text() == current_->text())
        return fail(QStringLiteral("A nova senha deve ser diferente da atual."), new_);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString failure;
    // Where the focus goes unless the current password was refused, since an unacceptable new
    // password is corrected there.
    QLineEdit* focus = new_;
    try {
        changeOwnPassword(current_->text(), new_->text());
    } catch (const ESignInRefused&) {
        // Replaces the exception's own text, which speaks of operator or password, although only
        // the password was typed here.
        failure = QStringLiteral("A senha atual não confere.");
        focus = current_;
    } catch (const host::Exception& e) {
        failure = e.Message();
    }
    // Restored before a message is shown, so the wait cursor does not stay over a dialog that is
    // ready for input.
    QApplication::restoreOverrideCursor();
    if (!failure.isEmpty())
        return fail(failure, focus);
    accept();
}

} // namespace hostapp
