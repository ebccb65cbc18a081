#include "host/widgets/window_fit.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace host {

namespace {

// What the window manager adds around the window: left, top, right, bottom.
QMargins frameOf(const QWidget* window, const QWidget* over)
{
    for (const QWidget* w : {window, over}) {
        if (!w || !w->isVisible())
            continue;
        const QRect frame = w->frameGeometry(), inner = w->geometry();
        if (frame != inner)
            return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                    frame.bottom() - inner.bottom()};
    }
    // Rather more than most window managers take, so that the frame lands inside.
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window) + 10;
    return {6, title, 6, 6};
}

} // namespace

QRect placedInside(QSize frame, QPoint centre, const QRect& avail)
{
    frame = frame.boundedTo(avail.size());
    QRect r(QPoint(0, 0), frame);
    r.moveCenter(centre);
    if (r.right() > avail.right())
        r.moveRight(avail.right());
    if (r.bottom() > avail.bottom())
        r.moveBottom(avail.bottom());
    if (r.left() < avail.left())
        r.moveLeft(avail.left());
    if (r.top() < avail.top())
        r.moveTop(avail.top());
    return r;
}

void fitOnScreen(QWidget* window, QWidget* over)
{
    if (!window)
        return;
    const QScreen* screen = over && over->screen() ? over->screen() : window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect avail = screen->availableGeometry();
    const QMargins m = frameOf(window, over);
    const QRect now = window->geometry().marginsAdded(m);
    if (!over && avail.contains(now))
        return; // where it is: a move would only shift it by its frame
    const QSize inner = window->size().boundedTo(avail.size().shrunkBy(m)).expandedTo(window->minimumSize());
    const QSize frame = inner.grownBy(m);
    const QPoint centre = over ? over->frameGeometry().center() : now.center();
    const QRect placed = placedInside(frame, centre, avail);
    // The client area: a window's move() means its frame or its client by whether the window
    // system has framed it yet; setGeometry() always means the client.
    window->setGeometry(placed.marginsRemoved(m));
}

namespace {

// Waits for the first move or resize of the shown window whose frame is known, fits it then and
// goes; or goes after a while if no frame ever comes (no window manager).
class FitWhenFramed : public QObject {
public:
    FitWhenFramed(QWidget* window, QWidget* over) : QObject(window), window_(window), over_(over)
    {
        window->installEventFilter(this);
        startTimer(3000);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type t = event->type();
        if ((t == QEvent::Move || t == QEvent::Resize || t == QEvent::Show) && window_->isVisible() &&
            window_->frameGeometry() != window_->geometry()) {
            window_->removeEventFilter(this);
            QTimer::singleShot(0, window_, [w = window_, over = over_] { fitOnScreen(w, over); });
            deleteLater();
        }
        return false;
    }
    void timerEvent(QTimerEvent*) override
    {
        window_->removeEventFilter(this);
        deleteLater();
    }

private:
    QWidget* window_;
    QPointer<QWidget> over_;
};

} // namespace

void fitOnScreenWhenFramed(QWidget* window, QWidget* over)
{
    if (!window)
        return;
    fitOnScreen(window, over);
    new FitWhenFramed(window, over);
}

} // namespace host
