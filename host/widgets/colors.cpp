/*
 * Turns stored colour values into Qt colours and puts them into widget palettes. toQColor does the
 * conversion for both setters, which resolve a system colour once, at the call. Both setters start
 * from the widget's current palette, so a background and a text colour can be set in either order
 * without losing the other.
 */
#include "host/widgets/colors.h"

#include <QGuiApplication>
#include <QPalette>
#include <QVariant>
#include <QWidget>

namespace host {

namespace {
constexpr const char* kColorProperty = "hostColor";

QPalette::ColorRole systemRole(quint32 index, bool& known)
{
    known = true;
    switch (index) {
    case 0x05: return QPalette::Base;
    case 0x08: return QPalette::WindowText;
    case 0x0D: return QPalette::Highlight;
    case 0x0E: return QPalette::HighlightedText;
    case 0x0F: return QPalette::Button;
    case 0x12: return QPalette::ButtonText;
    case 0x17: return QPalette::ToolTipText;
    case 0x18: return QPalette::ToolTipBase;
    case 0x00: // scroll bar
    case 0x01: // background
    case 0x04: // menu
        return QPalette::Window;
    default: known = false; return QPalette::Window;
    }
}
} // namespace

QColor toQColor(quint32 colour)
{
    if (colour & 0x80000000u) {
        const QPalette palette = QGuiApplication::palette();
        const quint32 index = colour & 0xFFu;
        // Handled before systemRole because it needs the Disabled group, while the other roles are
        // read from the Active one.
        if (index == 0x11) // grey text
            return palette.color(QPalette::Disabled, QPalette::Text);
        bool known = false;
        const QPalette::ColorRole role = systemRole(index, known);
        return palette.color(QPalette::Active, known ? role : QPalette::Window);
    }
    // Red is in the low byte: 0x00FF0000 gives (0, 0, 255), blue.
    return QColor(int(colour & 0xFFu), int((colour >> 8) & 0xFFu), int((colour >> 16) & 0xFFu));
}

void setControlColor(QWidget* w, quint32 colour)
{
    if (!w)
        return;
    const QColor c = toQColor(colour);
    QPalette p = w->palette();
    p.setColor(QPalette::Base, c);
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
    // Keeps the raw value, since a system colour could not be recovered from the resolved one.
    w->setProperty(kColorProperty, QVariant::fromValue<quint32>(colour));
}

quint32 controlColor(const QWidget* w)
{
    if (!w)
        return clWindow;
    const QVariant v = w->property(kColorProperty);
    // Tests for presence, not for zero, because 0 is a real value: black.
    return v.isValid() ? v.value<quint32>() : clWindow;
}

void setFontColor(QWidget* w, quint32 colour)
{
    if (!w)
        return;
    const QColor c = toQColor(colour);
    QPalette p = w->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::Text, c);
        p.setColor(g, QPalette::WindowText, c);
        p.setColor(g, QPalette::ButtonText, c);
    }
    w->setPalette(p);
}

} // namespace host
