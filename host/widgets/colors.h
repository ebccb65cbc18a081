#pragma once
#include "host/core/host_global.h"

#include <QColor>
#include <QtGlobal>

class QWidget;

namespace host {

// Colour values as the forms store them: system colours have the top bit set and name a role
// of the palette; plain values are 0x00BBGGRR.
constexpr quint32 clScrollBar = 0x80000000;
constexpr quint32 clWindow = 0x80000005;
constexpr quint32 clWindowText = 0x80000008;
constexpr quint32 clHighlight = 0x8000000D;
constexpr quint32 clHighlightText = 0x8000000E;
constexpr quint32 clBtnFace = 0x8000000F;
constexpr quint32 clGrayText = 0x80000011;
constexpr quint32 clBtnText = 0x80000012;
constexpr quint32 clInfoText = 0x80000017;
constexpr quint32 clInfoBk = 0x80000018;
constexpr quint32 clBlack = 0x00000000;
constexpr quint32 clRed = 0x000000FF;
constexpr quint32 clGreen = 0x00008000;
constexpr quint32 clBlue = 0x00FF0000;
constexpr quint32 clWhite = 0x00FFFFFF;

// System colours through the application's palette (clWindow → Base, clBtnFace → Button,
// clInfoBk → ToolTipBase, clWindowText → WindowText, …); plain values as BGR.
HOST_EXPORT QColor toQColor(quint32 colour);

// Background: the palette's Base and Window roles. Remembers the value (property "hostColor").
HOST_EXPORT void setControlColor(QWidget* w, quint32 colour);
// The value last set with setControlColor; clWindow when never set.
HOST_EXPORT quint32 controlColor(const QWidget* w);
// Text colour: the Text, WindowText and ButtonText roles; disabled text keeps its greyed look.
HOST_EXPORT void setFontColor(QWidget* w, quint32 colour);

} // namespace host
