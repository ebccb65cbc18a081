#pragma once
// A column's or a chart value's value as the layout reads it from the rows of its query.
#include "host/core/host_global.h"
#include "host/report/definition/report_definition.h"

#include <QString>
#include <QStringList>

namespace host {

class ReportSource;

// The value resolved once against the columns its query gives: the column each row is read
// from, and for a running balance the start it runs from, as the exact scaled integers the
// cells hold.
struct RowValue {
    int field = -1;       // in the query's columns
    bool balance = false; // field is the one the balance accumulates
    qint64 start = 0;     // running balance: its start
    int decimals = 0;     // of the scaled integers: 2 for money

    // names: the query's columns, upper case. A field the query lacks, or a start that names a
    // field no values query gives, is an EReportError that begins with owner ("O relatório",
    // "O gráfico do relatório") and names the report and the query.
    static RowValue resolve(const ReportValue& value, const QStringList& names, const ReportSource& source,
                            const QString& owner, const QString& queryName);
};

} // namespace host
