#pragma once
#include "host/core/host_global.h"

#include <QRect>

class QWidget;

namespace host {

// Places a top-level window inside the available area of its screen (the one of over, else
// its own), frame included: no larger than that area, centred on over when one is given (else
// where it is), and moved in where it runs past an edge. Before the window is first shown its
// frame is taken from over's, or estimated.
HOST_EXPORT void fitOnScreen(QWidget* window, QWidget* over = nullptr);

// fitOnScreen now, with the frame estimated, and again once the window manager has framed the
// shown window (the estimate may be some pixels off). Call before show().
HOST_EXPORT void fitOnScreenWhenFramed(QWidget* window, QWidget* over = nullptr);

// The rectangle of a frame of the given size placed over centre and moved inside avail.
HOST_EXPORT QRect placedInside(QSize frame, QPoint centre, const QRect& avail);

} // namespace host
