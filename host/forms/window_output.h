#pragma once
// The window's output policy: the operator is asked where each action's output goes, a progress
// dialog shows a run, the preview opens in its window and the status bar says where a file went.
#include "host/core/host_global.h"
#include "host/forms/report_output.h"

#include <memory>

namespace host {

HOST_EXPORT std::unique_ptr<ReportOutput> windowReportOutput();

} // namespace host
