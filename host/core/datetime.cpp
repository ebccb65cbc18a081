/*
 * Converts between day numbers, QDate and "dd/mm/yyyy" text. Both numeric directions count from
 * epochDate, so moving it would shift the meaning of every day number already held elsewhere. Bad
 * input comes back as an invalid QDate, 0, nullopt or an empty string, so callers must test the
 * result.
 */
#include "host/core/datetime.h"

#include <cmath>

namespace host {

QDate epochDate() { return QDate(1899, 12, 30); }

QDate toQDate(TDateTime value)
{
    if (!std::isfinite(value))
        return {};
    // Rounds down, not towards zero, so a time before the epoch stays in its own day: -0.5 gives
    // day -1, 29 December 1899, where a plain cast would give day 0.
    const double days = std::floor(value);
    // QDate holds Julian days in a qint64; keep well inside the years it can print.
    if (days < -700000.0 || days > 3000000.0)
        return {};
    return epochDate().addDays(static_cast<qint64>(days));
}

TDateTime fromQDate(const QDate& date)
{
    if (!date.isValid())
        return 0;
    return static_cast<TDateTime>(epochDate().daysTo(date));
}

int DayOfWeek(TDateTime value)
{
    const QDate d = toQDate(value);
    if (!d.isValid())
        return 0;
    // The remainder turns Sunday's 7 into 0 and then 1, while Monday's 1 becomes 2.
    return d.dayOfWeek() % 7 + 1; // Qt: Monday 1 … Sunday 7
}

std::optional<QDate> parseDate(QStringView text)
{
    // The length test comes first and keeps every fixed index below in range.
    if (text.size() != 10 || text[2] != u'/' || text[5] != u'/')
        return std::nullopt;
    auto digits = [&](int from, int count, int& out) {
        out = 0;
        for (int i = from; i < from + count; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return false;
            out = out * 10 + (c - u'0');
        }
        return true;
    };
    int day = 0, month = 0, year = 0;
    if (!digits(0, 2, day) || !digits(3, 2, month) || !digits(6, 4, year) || year == 0)
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString formatDate(const QDate& date)
{
    if (!date.isValid())
        return {};
    return QStringLiteral("%1/%2/%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}

QString formatDate(TDateTime value) { return formatDate(toQDate(value)); }

} // namespace host
