/*
 * Paints the action pictures as vector strokes. A public function hands its painting steps to
 * drawn, which prepares a transparent 16 by 16 canvas, runs them and gives back the finished
 * pixmap; the two zoom pictures go through magnifier, which adds the lens and leaves only the sign
 * inside it to the caller. Nothing is cached, so each call paints anew. Shapes are laid down back
 * to front, so the order of the drawing lines decides what stays visible.
 */
#include "host/widgets/action_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <functional>

namespace host {

namespace {

const QColor kOutline(50, 50, 50);

// Runs draw at once, so the lambdas may capture by reference. A QPixmap needs the application
// object to exist, so no glyph can be made in a static initializer.
QPixmap drawn(const std::function<void(QPainter&)>& draw)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    // The painter lets go of the pixmap before it is returned; a pixmap must not be handed on
    // while still being painted.
    p.end();
    return pm;
}

// A magnifier: the lens at the top left, the handle to the bottom right; mark draws inside the lens.
QPixmap magnifier(const std::function<void(QPainter&)>& mark)
{
    return drawn([&](QPainter& p) {
        p.setPen(QPen(kOutline, 2.2, Qt::SolidLine, Qt::RoundCap));
        // Drawn before the lens, whose fill then hides the inner end: (10, 10) is about 4.95 from
        // the centre (6.5, 6.5), inside the radius of 5.3.
        p.drawLine(QPointF(10, 10), QPointF(14.5, 14.5)); // the handle
        p.setPen(QPen(kOutline, 1.3));
        p.setBrush(QColor(225, 238, 250));
        p.drawEllipse(QPointF(6.5, 6.5), 5.3, 5.3); // the lens
        // The pen mark inherits. Flat caps end a stroke exactly at its coordinates, so a sign from
        // 3.8 to 9.2 stays centred on 6.5 and clear of the rim.
        p.setPen(QPen(kOutline, 1.4, Qt::SolidLine, Qt::FlatCap));
        mark(p);
    });
}

} // namespace

QPixmap zoomInGlyph()
{
    return magnifier([](QPainter& p) {
        p.drawLine(QPointF(3.8, 6.5), QPointF(9.2, 6.5));
        p.drawLine(QPointF(6.5, 3.8), QPointF(6.5, 9.2));
    });
}

QPixmap zoomOutGlyph()
{
    return magnifier([](QPainter& p) { p.drawLine(QPointF(3.8, 6.5), QPointF(9.2, 6.5)); });
}

QPixmap pageWidthGlyph()
{
    return drawn([](QPainter& p) {
        p.setPen(QPen(kOutline, 1));
        p.setBrush(Qt::white);
        // Edges at half coordinates keep one-pixel lines sharp under antialiasing: a pen of width
        // 1 centred on 3.5 fills exactly the column from 3 to 4.
        p.drawRect(QRectF(3.5, 0.5, 9, 15)); // the page
        p.setPen(QPen(QColor(60, 130, 200), 1.3));
        p.drawLine(QPointF(0.5, 8), QPointF(15.5, 8)); // its width, arrow to arrow
        p.drawLine(QPointF(0.5, 8), QPointF(2.5, 6));
        p.drawLine(QPointF(0.5, 8), QPointF(2.5, 10));
        p.drawLine(QPointF(15.5, 8), QPointF(13.5, 6));
        p.drawLine(QPointF(15.5, 8), QPointF(13.5, 10));
    });
}

QPixmap printGlyph()
{
    return drawn([](QPainter& p) {
        p.setPen(QPen(kOutline, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 0.5, 7, 5)); // the sheet going in
        p.setBrush(QColor(170, 175, 185));
        p.drawRoundedRect(QRectF(0.5, 5.5, 15, 7), 1.5, 1.5); // the body
        p.setBrush(Qt::white);
        // Starts at 10.5 while the body reaches down to 12.5, so it must come after the body to
        // look as if it leaves it.
        p.drawRect(QRectF(3.5, 10.5, 9, 5)); // the sheet coming out
        p.setPen(QPen(QColor(120, 120, 120), 1));
        p.drawLine(QPointF(5, 12.5), QPointF(11, 12.5)); // printed lines
        p.drawLine(QPointF(5, 14), QPointF(9.5, 14));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 170, 60));
        p.drawEllipse(QRectF(12, 7, 2, 2)); // the power light
    });
}

QPixmap saveAsGlyph()
{
    return drawn([](QPainter& p) {
        p.setPen(QPen(kOutline, 1));
        p.setBrush(QColor(40, 90, 170));
        QPainterPath body; // a square with its top-right corner cut
        body.moveTo(0.5, 0.5);
        body.lineTo(13, 0.5);
        body.lineTo(15.5, 3);
        body.lineTo(15.5, 15.5);
        body.lineTo(0.5, 15.5);
        body.closeSubpath();
        p.drawPath(body);
        p.setBrush(QColor(210, 215, 225));
        p.drawRect(QRectF(3.5, 0.5, 8, 5)); // the metal shutter
        p.setPen(Qt::NoPen);
        // The body's blue again, so the window looks like a hole through the shutter.
        p.setBrush(QColor(40, 90, 170));
        p.drawRect(QRectF(8.5, 1.5, 2, 3)); // its window
        p.setPen(QPen(kOutline, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2.5, 8.5, 11, 7)); // the label
        p.setPen(QPen(QColor(150, 150, 150), 1));
        p.drawLine(QPointF(4, 11), QPointF(12, 11));
        p.drawLine(QPointF(4, 13), QPointF(12, 13));
    });
}

QPixmap previewGlyph()
{
    return drawn([](QPainter& p) {
        QPainterPath eye; // an almond from corner to corner
        eye.moveTo(0.5, 8);
        // The control points lie outside the canvas but the curve does not: it passes halfway
        // between the corners' height and the control point, at (8 - 1.5) / 2 = 3.25 above and
        // 12.75 below, leaving room for the iris from 4.4 to 11.6.
        eye.quadTo(8, -1.5, 15.5, 8);
        eye.quadTo(8, 17.5, 0.5, 8);
        p.setPen(QPen(kOutline, 1.2));
        p.setBrush(Qt::white);
        p.drawPath(eye);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 130, 200));
        p.drawEllipse(QPointF(8, 8), 3.6, 3.6); // the iris
        p.setBrush(QColor(20, 20, 20));
        p.drawEllipse(QPointF(8, 8), 1.7, 1.7); // the pupil
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(9.2, 6.8), 0.8, 0.8); // a gleam
    });
}

QPixmap editGlyph()
{
    return drawn([](QPainter& p) {
        p.translate(8, 8);
        // From here x runs along the pencil with the canvas centre as origin: the point at (-8.5,
        // 0) lands near (2, 14) and the eraser's end at (7.5, 0) near (13.3, 2.7).
        p.rotate(-45); // the pencil lies from bottom left to top right
        p.setPen(QPen(kOutline, 1));
        p.setBrush(QColor(240, 190, 40));
        p.drawRect(QRectF(-4.5, -2.5, 9, 5)); // the body
        p.setBrush(QColor(230, 140, 150));
        p.drawRect(QRectF(4.5, -2.5, 3, 5)); // the eraser
        QPainterPath tip;
        tip.moveTo(-4.5, -2.5);
        tip.lineTo(-8.5, 0);
        tip.lineTo(-4.5, 2.5);
        tip.closeSubpath();
        p.setBrush(QColor(235, 210, 170));
        p.drawPath(tip); // the wood
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 40, 40));
        QPainterPath lead;
        // The wood is about 0.94 wide on either side of the axis at x = -7, so 0.9 keeps the lead
        // within it.
        lead.moveTo(-7, -0.9);
        lead.lineTo(-8.5, 0);
        lead.lineTo(-7, 0.9);
        lead.closeSubpath();
        p.drawPath(lead);
    });
}

} // namespace host
