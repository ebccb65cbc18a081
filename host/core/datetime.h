#pragma once
#include "host/core/host_global.h"

#include <QDate>
#include <QString>
#include <QStringView>
#include <optional>

namespace host {

// A date value: whole days counted from 30 December 1899 (day 0); a fraction would be the time
// of day. The date editors use the sign as well: above 0 a date, 0 empty, below 0 no valid date.
using TDateTime = double;

HOST_EXPORT QDate epochDate();
// The calendar date of a day number; an invalid QDate when the value is not finite or out of
// QDate's range. Negative day numbers are dates before the epoch (the arithmetic is total).
HOST_EXPORT QDate toQDate(TDateTime value);
// The day number of a date; 0 for an invalid QDate.
HOST_EXPORT TDateTime fromQDate(const QDate& date);
// 1 = Sunday … 7 = Saturday; 0 when the value is no date at all (not finite).
HOST_EXPORT int DayOfWeek(TDateTime value);

// Strict "dd/mm/yyyy": exactly two digits, "/", two digits, "/", four digits, and a real
// calendar day (31/02/2026, 00/01/2026, 12/03/20 and "  /  /    " are not dates).
HOST_EXPORT std::optional<QDate> parseDate(QStringView text);
HOST_EXPORT QString formatDate(const QDate& date);  // "dd/mm/yyyy"; "" for an invalid date
HOST_EXPORT QString formatDate(TDateTime value);    // the same for a day number

} // namespace host
