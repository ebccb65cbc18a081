#pragma once
#include "host/core/host_global.h"
#include "host/core/params.h"

#include <QObject>
#include <functional>

namespace host {

// The report pack's designer dialog component of a report-filter form. Before the pack opens one
// of a report's queries it raises BeforeGetQueryParams with that query's parameter collection,
// so the form can fill the values; the Boolean is passed by reference and left to the handler.
class HOST_EXPORT TReportDesignerDialog : public QObject {
    Q_OBJECT
public:
    explicit TReportDesignerDialog(QObject* owner = nullptr);
    ~TReportDesignerDialog() override;

    std::function<void(TParams& params, bool& handled)> BeforeGetQueryParams;

    // Raises the event once; a failure of the handler passes to the caller, which abandons the run.
    void DoBeforeGetQueryParams(TParams& params);
};

} // namespace host
