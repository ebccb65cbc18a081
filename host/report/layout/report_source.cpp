/*
 * Defines the interface's virtual destructor out of line, giving its vtable one home.
 */
#include "host/report/layout/report_source.h"

namespace host {

ReportSource::~ReportSource() = default;

} // namespace host
