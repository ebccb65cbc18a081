#pragma once
#include "host/core/params.h"
#include "params/filter_state.h"

#include <QStringList>

namespace params {

// Fills every parameter of a report query whose name the convention recognises, from the filter:
//   P_CDEMPRESA, P_CDFILIAL (+ its companion P_TCDFILIAL), P_CDCLASSFINA, P_CDTPBAIXAREC,
//   P_CDTPBAIXAPAG, P_DTINICIAL, P_DTFINAL and P_TIPOFLUXO, each also with a suffix 1 to 8;
//   P_DTPERIODOINI, P_DTPERIODOFIN, P_DTBAIXAINI, P_DTBAIXAFIN, DTMOVFLUXO, P_SALDOINI, P_STATUS.
// Names outside the convention are left alone. A branch parameter whose companion of the same
// suffix is missing fails with the collection's not-found failure; what was assigned before it
// keeps its new value.
void BindReportParams(const FilterState& filter, host::TParams& params);

// Every name the binding may assign, in the order it assigns them (families: base, 1 … 8).
const QStringList& recognisedParamNames();

} // namespace params
