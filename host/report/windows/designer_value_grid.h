#pragma once
// The designer's one grid of values: the report's columns and the chart's values alike.
#include "host/core/host_global.h"
#include "host/report/definition/report_definition.h"
#include "host/report/windows/designer_page.h"

#include <QTableWidget>

#include <array>

namespace host {

// A row a value: its field, three cells of what holds the value (a column's caption, width and
// alignment; a chart value's label, shape and axis), its format and decimals, and for a running
// balance the field it accumulates and where it starts. A cell is a text, or a choice with the
// file's words behind the shown ones. Tab leaves the grid; a grid of few rows can have Tab go
// through the choices of its rows first, row by row.
class HOST_EXPORT DesignerValueGrid final : public QTableWidget {
    Q_OBJECT
public:
    enum Cell { cField, cOwn1, cOwn2, cOwn3, cFormat, cDecimals, cBalanceOf, cBalanceStart };
    struct OwnCell {
        QString header;
        const designer::Choices* choices = nullptr; // a text cell when null
    };
    enum class ChoiceTabs { Skipped, Walked };
    // rowName names a row in messages: "da coluna %1", "do valor %1 do gráfico".
    DesignerValueGrid(const std::array<OwnCell, 3>& own, const designer::Choices& formats, QString rowName,
                      ChoiceTabs tabs, QWidget* parent = nullptr);

    // Appends a row; own holds each own cell's text, or the file's word of its choice.
    int appendValue(const ReportValue& value, const std::array<QString, 3>& own);
    // A new row at the end, its field being edited.
    void addValue(const ReportValue& value, const std::array<QString, 3>& own);
    void removeCurrent();

    // The value of a row; an EReportError when its decimals are no whole number.
    ReportValue value(int row) const;
    // An own cell's text (trimmed), or the file's word of its choice.
    QString own(int row, int index) const;
    QString rowName(int row) const { return rowName_.arg(row + 1); }

private:
    QString text(int row, int col) const;
    std::array<OwnCell, 3> own_;
    const designer::Choices& formats_;
    QString rowName_;
    ChoiceTabs tabs_;
};

} // namespace host
