/*
 * Builds the starting filter over the member defaults in the header.
 */
#include "params/filter_state.h"

namespace params {

FilterState FilterState::initial(host::TDateTime processingDate, const QString& empresasOper)
{
    FilterState s;
    s.dataIni = processingDate;
    s.dataFin = processingDate;
    // Sent as the company parameter while empresa stays Scope::All.
    s.textEmpresasOper = empresasOper;
    return s;
}

} // namespace params
