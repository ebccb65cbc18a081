/*
 * Passes a query's parameters to the form's handler; with none set they stay untouched, and the
 * handled flag is dropped.
 */
#include "host/report/run/report_designer_dialog.h"

namespace host {

TReportDesignerDialog::TReportDesignerDialog(QObject* owner) : QObject(owner) {}
TReportDesignerDialog::~TReportDesignerDialog() = default;

void TReportDesignerDialog::DoBeforeGetQueryParams(TParams& params)
{
    bool handled = false;
    if (BeforeGetQueryParams)
        BeforeGetQueryParams(params, handled);
}

} // namespace host
