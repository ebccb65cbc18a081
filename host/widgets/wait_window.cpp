#include "host/widgets/wait_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

namespace host {

WaitDialog::WaitDialog(const QString& what, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("esperaBanco"));
    setWindowTitle(QStringLiteral("Aguarde"));
    setModal(false);
    // Shown beside the window the operator works in, which keeps the focus: a key typed there
    // is refused or, Esc, cancels; nothing leaves the control it was in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* text = new QLabel(what, this);
    text->setObjectName(QStringLiteral("esperaTexto"));
    text->setWordWrap(true);
    note_ = new QLabel(QStringLiteral("Aguarde a resposta do banco de dados, ou clique em Cancelar (Esc) para desistir."), this);
    note_->setObjectName(QStringLiteral("esperaNota"));
    note_->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    connect(buttons, &QDialogButtonBox::rejected, this, &WaitDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(note_);
    layout->addWidget(buttons);
    setMinimumWidth(380);
}

void WaitDialog::refused()
{
    note_->setText(QStringLiteral("<b>Enquanto o banco de dados não responde, a janela não aceita cliques nem teclas.</b> "
                                  "Aguarde, ou clique em Cancelar (Esc) para desistir."));
}

void WaitDialog::reject() { cancelled_ = true; }

namespace {

// Holds the application's input while a wait lasts: the wait window's own goes through; Esc
// anywhere cancels; anything else is eaten and refused where the operator sees it.
class InputHold : public QObject {
public:
    explicit InputHold(WaitDialog& dialog) : dialog_(dialog) { beeped_.invalidate(); }
    bool refusedAny = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::Close:
        case QEvent::ContextMenu: break;
        default: return false;
        }
        if (ours(watched))
            return false;
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            event->accept(); // taken as a key for the control, which the press then is not: no shortcut runs
            return true;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                dialog_.reject();
                return true;
            }
            refuse();
            return true;
        case QEvent::Close:
            event->ignore();
            refuse();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu: refuse(); return true;
        default: return true; // the release of what was refused
        }
    }

private:
    // A wait's own window (a wait that began inside this one has one of its own).
    static bool ours(QObject* watched)
    {
        if (auto* w = qobject_cast<QWidget*>(watched))
            return qobject_cast<WaitDialog*>(w->window());
        if (auto* window = qobject_cast<QWindow*>(watched))
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<WaitDialog*>(w) && w->windowHandle() == window)
                    return true;
        return false;
    }
    void refuse()
    {
        refusedAny = true;
        dialog_.refused();
        if (!beeped_.isValid() || beeped_.elapsed() > 700) {
            QApplication::beep();
            beeped_.start();
        }
    }

    WaitDialog& dialog_;
    QElapsedTimer beeped_;
};

} // namespace

bool WindowReadWaiter::wait(const QString& what, const std::function<bool(int ms)>& waitSome)
{
    if (waitSome(0))
        return true;
    WaitDialog dialog(what, QApplication::activeWindow());
    InputHold hold(dialog);
    qApp->installEventFilter(&hold);
    QElapsedTimer clock;
    clock.start();
    bool shown = false;
    bool ended = false;
    while (!(ended = waitSome(15)) && !dialog.cancelled()) {
        if (!shown && (clock.elapsed() >= kDelayMs || hold.refusedAny)) {
            shown = true;
            QApplication::setOverrideCursor(Qt::BusyCursor);
            dialog.show();
            dialog.raise();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 15);
    }
    qApp->removeEventFilter(&hold);
    if (shown)
        QApplication::restoreOverrideCursor();
    return ended;
}

void installWindowWaits() { setReadWaiter(std::make_unique<WindowReadWaiter>()); }

} // namespace host
