/*
 * A tool button that carries its own disabled picture and shows its own hint. setGlyph builds one
 * icon from the given pixmap and the greyed copy made by disabledGlyph, and Qt picks between them
 * by the enabled state. Tool tip events are answered in event and do not reach the base class.
 */
#include "host/widgets/button_flat.h"

#include <QHelpEvent>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QToolTip>

namespace host {

TButtonFlat::TButtonFlat(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Hints show also while the form's window is not the active one.
    setAttribute(Qt::WA_AlwaysShowToolTips, true);
}

void TButtonFlat::setGlyph(const QPixmap& normal)
{
    glyph_ = normal;
    QIcon icon;
    // A null pixmap leaves the icon empty, which clears the button; the icon size stays as it was.
    if (!normal.isNull()) {
        icon.addPixmap(normal, QIcon::Normal);
        icon.addPixmap(disabledGlyph(normal), QIcon::Disabled);
        // In logical pixels: a 32 by 32 pixmap with a device pixel ratio of 2 gives a 16 by 16
        // icon.
        setIconSize(normal.deviceIndependentSize().toSize());
    }
    setIcon(icon);
}

QPixmap TButtonFlat::disabledGlyph(const QPixmap& normal)
{
    if (normal.isNull())
        return {};
    // This format holds one unpremultiplied QRgb per pixel, so the loop can write colour and alpha
    // independently.
    QImage img = normal.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb px = line[x];
            // Maps brightness into the upper half: black 0 becomes 128, white 255 becomes 255.
            const int grey = 128 + qGray(px) / 2; // light grey, as an etched glyph
            line[x] = qRgba(grey, grey, grey, qAlpha(px) / 2);
        }
    }
    QPixmap out = QPixmap::fromImage(img);
    out.setDevicePixelRatio(normal.devicePixelRatio());
    return out;
}

QPixmap TButtonFlat::lookupGlyph()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1.6));
    p.setBrush(QColor(200, 225, 255));
    p.drawEllipse(QRectF(1.5, 1.5, 9, 9)); // the lens
    p.setPen(QPen(QColor(90, 60, 30), 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 10), QPointF(14.5, 14.5)); // the handle
    p.end();
    return pm;
}

bool TButtonFlat::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        // Show the hint ourselves so no container setting or filter can hide it.
        const auto* he = static_cast<QHelpEvent*>(e);
        if (toolTip().isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(he->globalPos(), toolTip(), this);
        return true;
    }
    return QToolButton::event(e);
}

} // namespace host
