#pragma once
#include "host/core/host_global.h"
#include "host/report/report_definition.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

namespace host {

// One cell's value as the outputs need it: an exact scaled integer for money and numbers (sums
// stay exact), a calendar date, or a text.
struct ReportCell {
    ColumnFormat format = ColumnFormat::Text;
    bool null = true;
    qint64 scaled = 0; // money: cents; number: value × 10^decimals
    int decimals = 0;
    QDate date;
    QString text;

    static ReportCell fromValue(const QVariant& value, ColumnFormat format, int decimals);
    static ReportCell ofScaled(qint64 scaled, ColumnFormat format, int decimals);
    double toDouble() const;
};

// The text in Unicode's composed form (NFC), as every output shows it: "ç" typed as "c" and a
// combining cedilla becomes the one character. Quick when nothing could change.
HOST_EXPORT QString normalizedText(QString text);

// "1.234,56", "-1.234,56": the Brazilian display of an amount.
HOST_EXPORT QString formatMoney(qint64 cents);
// Grouped thousands with "." and decimals after ","; grouping false gives "1234,56" (CSV).
HOST_EXPORT QString formatScaled(qint64 scaled, int decimals, bool grouping);
// What the printed report and the HTML show of a cell ("" when null).
HOST_EXPORT QString displayText(const ReportCell& cell);
// What a spreadsheet reads from a CSV cell: numbers without thousands separators.
HOST_EXPORT QString csvText(const ReportCell& cell);
// Reads a database value as a date: QDate, QDateTime or ISO text "yyyy-mm-dd…"; invalid otherwise.
HOST_EXPORT QDate toReportDate(const QVariant& value);
// The scaled integer of a database value (rounded half away from zero); false when it is no number.
HOST_EXPORT bool toScaled(const QVariant& value, int decimals, qint64& scaled);

// A header, footer or group text: literal text with "{NAME}" or "{NAME:format}" placeholders;
// "{{" and "}}" are literal braces.
struct TemplatePart {
    QString literal;     // the literal text before the placeholder
    QString name;        // empty for a trailing literal
    std::optional<ColumnFormat> format;
};
// Parses a template; on a syntax error returns false with error in Portuguese.
HOST_EXPORT bool parseTemplate(const QString& text, QList<TemplatePart>& parts, QString& error);
HOST_EXPORT std::optional<ColumnFormat> columnFormatFromName(const QString& name);

} // namespace host
