#pragma once
#include "host/core/host_global.h"
#include "host/core/params.h"

#include <QString>

namespace host {

// The filter parameters a printed report describes in words, in the order the summary names them.
HOST_EXPORT const QStringList& filterSummaryParamNames();
// A fresh collection holding those names, empty, for the screen to fill.
HOST_EXPORT TParams filterSummaryParams();
// One line in words: period, settlement dates, kinds of flow, status, opening-balance basis and
// how many companies, branches, classifications and settlement types were chosen (or all).
// operatorCompanies, when not empty, is the text the screen sends for "all companies".
HOST_EXPORT QString describeFilter(const TParams& params, const QString& operatorCompanies = {});
// How many keys a selection text holds: its parts between "_" ("_01_02_" and "0101" alike).
HOST_EXPORT int countSelectionKeys(const QString& selection);

} // namespace host
