/*
 * Binds a value of the definition to a column index of its query and, for a running balance, works
 * out the scaled start; whatever cannot be resolved throws, so a returned RowValue has a valid
 * column.
 */
#include "host/report/layout/report_value.h"

#include "host/report/layout/report_source.h"

namespace host {

RowValue RowValue::resolve(const ReportValue& value, const QStringList& names, const ReportSource& source,
                           const QString& owner, const QString& queryName)
{
    const ReportDefinition& d = source.definition();
    RowValue v;
    v.balance = value.isBalance();
    v.decimals = value.scale();
    // The names are upper case, so the field is raised to match; indexOf gives -1 when it is
    // missing.
    v.field = int(names.indexOf(value.readsField().toUpper()));
    if (v.field < 0)
        throw EReportError(QStringLiteral("%1 \"%2\" (%3) usa o campo \"%4\", que a consulta \"%5\" não retorna.")
                               .arg(owner, d.title, source.sourceName(), value.readsField(), queryName));
    if (v.balance && !value.balanceStart.isEmpty()) {
        bool isNumber = false;
        const double number = value.balanceStart.toDouble(&isNumber);
        // Text that parses as a number is the start itself: "100.50" is an amount, while
        // "saldos.INICIAL" must exist in a values query.
        if (!isNumber && !source.hasValue(value.balanceStart))
            throw EReportError(QStringLiteral("%1 \"%2\" (%3) começa o saldo de \"%4\", campo que não existe.")
                                   .arg(owner, d.title, source.sourceName(), value.balanceStart));
        // Read by the rule of every value: a values query without a row starts from zero, a start
        // that is no amount ends the run naming it.
        const QVariant start = isNumber ? QVariant(number) : source.value(value.balanceStart);
        qint64 scaled = 0;
        const CellFault fault = start.isNull() ? CellFault::None : readScaled(start, v.decimals, scaled);
        if (fault != CellFault::None) {
            // For a field, "saldos.inicial" is reported as query "saldos" and field "INICIAL"; a
            // literal has no query and is quoted whole.
            const qsizetype dot = value.balanceStart.indexOf(u'.');
            throw EReportError(refusedValueText(d.title, isNumber ? QString() : value.balanceStart.left(dot), QString(),
                                                isNumber ? value.balanceStart : value.balanceStart.mid(dot + 1).toUpper(),
                                                start, fault, v.decimals));
        }
        // Scaled by decimals: with 2, a start of 100.50 is held as 10050.
        v.start = scaled;
    }
    return v;
}

} // namespace host
