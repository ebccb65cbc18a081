#pragma once
// Reading the big-endian numbers of a TrueType font's tables; out of range reads as 0, so a
// truncated or damaged table gives zeros rather than reading past its end.
#include <QByteArray>

namespace host::font_tables {

inline quint16 u16(const QByteArray& t, qsizetype at)
{
    if (at < 0 || at + 2 > t.size())
        return 0;
    return quint16((quint8(t[at]) << 8) | quint8(t[at + 1]));
}
inline qint16 i16(const QByteArray& t, qsizetype at) { return qint16(u16(t, at)); }
inline quint32 u32(const QByteArray& t, qsizetype at) { return (quint32(u16(t, at)) << 16) | u16(t, at + 2); }

} // namespace host::font_tables
