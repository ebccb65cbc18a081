#pragma once
// The designer's layout page: the report's columns, its group and totals, and the texts printed
// before the first line and after the totals.
#include "host/core/host_global.h"
#include "host/report/windows/designer_page.h"

class QLineEdit;
class QPlainTextEdit;

namespace host {

class DesignerValueGrid;

class HOST_EXPORT DesignerLayoutPage final : public DesignerPage {
    Q_OBJECT
public:
    explicit DesignerLayoutPage(DesignerContext& designer);
    ~DesignerLayoutPage() override;

    void load(const ReportDefinition& definition) override;
    // The columns, group, totals and texts as edited; a width or decimals that are no number are
    // an EReportError naming the column.
    void store(ReportDefinition& definition) override;

    DesignerValueGrid* columnsTable() const { return columns_; }

private:
    DesignerValueGrid* columns_ = nullptr;
    QLineEdit* groupField_ = nullptr;
    QLineEdit* groupHeader_ = nullptr;
    QLineEdit* groupFooter_ = nullptr;
    QLineEdit* groupTotals_ = nullptr;
    QLineEdit* totalsCaption_ = nullptr;
    QLineEdit* totals_ = nullptr;
    QPlainTextEdit* header_ = nullptr;
    QPlainTextEdit* footer_ = nullptr;
};

} // namespace host
