#pragma once
#include "host/core/host_global.h"

#include <QString>

namespace host {

// The code printed at the foot of a report's pages, under which the run is recorded: nine
// symbols of an alphabet without look-alike letters (the digits and the capitals less I, L, O
// and U, 5 bits each: 45 bits) and a check symbol, shown as two groups of five ("7K3MQ-9TDXR").
// The check catches any one symbol typed wrong and any two neighbours swapped, but for a
// 0 and a Z side by side (Luhn's scheme over 32 symbols).
HOST_EXPORT QString newIssueCode();

// What was typed, in the code's own form: blanks and dashes dropped, letters in capitals, and
// the look-alikes read as what they look like (O as 0, I and L as 1). Empty when the text is no
// code, with why said in problem (too short or long, a symbol not of the alphabet, the check
// does not match).
HOST_EXPORT QString normalizedIssueCode(const QString& typed, QString* problem = nullptr);

} // namespace host
