#include "host/widgets/window_fit.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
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
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window) + 4;
    return {4, title, 4, 4};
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
    window->resize(inner);
    window->move(placed.topLeft()); // a top-level's position is its frame's
}

} // namespace host
