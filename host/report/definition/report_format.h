#pragma once
#include "host/core/host_global.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

namespace host {

// How a value reads: as it is, as a calendar date, as an amount, as a number of some decimals.
enum class ColumnFormat { Text, Date, Money, Number };

// Why a database value is not what its column says it is.
enum class CellFault {
    None,
    NotNumber, // a text such as "1.234,56", NaN, an infinity, a date, a blob
    NotDate,   // a text that is no "aaaa-mm-dd" date (with or without a time), a day that does not exist
    TooLarge,  // an amount beyond what the report's exact sums hold at the column's decimals
};

// One cell's value as the outputs need it: an exact scaled integer for money and numbers (sums
// stay exact), a calendar date, or a text.
struct ReportCell {
    ColumnFormat format = ColumnFormat::Text;
    bool null = true;
    bool cut = false; // a text longer than valueLengthLimit(), cut there and ended with cutMark()
    CellFault fault = CellFault::None; // the value is not what the format says: the cell is null
    qint64 scaled = 0; // money: cents; number: value × 10^decimals
    int decimals = 0;
    QDate date;
    QString text;

    // The one rule of what a value is, whatever the engine's storage class: an integer, a finite
    // real or a decimal text ("1234.56", "-1.5e3") is an amount; a date, a date with a time of
    // day (its day), an ISO text "aaaa-mm-dd" with or without a time, or a number, read as the
    // Julian day SQLite's date functions read it, is a date; anything is a text. A value that is
    // not what the format says gives a null cell with its fault. A text never holds a NUL (it
    // becomes U+FFFD) nor more than valueLengthLimit() characters.
    static ReportCell fromValue(const QVariant& value, ColumnFormat format, int decimals);
    static ReportCell ofScaled(qint64 scaled, ColumnFormat format, int decimals);
    double toDouble() const;
};

// What ends a text cut at valueLengthLimit(): " […]".
HOST_EXPORT QString cutMark();
// A text as a cell or a line holds it: NUL characters become U+FFFD, and a text longer than
// valueLengthLimit() is cut there (never inside a surrogate pair) and ends with cutMark();
// cut tells whether it was.
HOST_EXPORT QString boundedText(QString text, bool* cut = nullptr);
// The amount of a value that is not null, scaled to the decimals; CellFault::None when it is one.
HOST_EXPORT CellFault readScaled(const QVariant& value, int decimals, qint64& scaled);
// The date of a value that is not null; CellFault::None when it is one.
HOST_EXPORT CellFault readDate(const QVariant& value, QDate& date);
// The largest amount the report's sums hold at the decimals, as the report shows it.
HOST_EXPORT QString largestAmountText(int decimals);
// A value as a message quotes it: between single quotes, at most 60 characters.
HOST_EXPORT QString quotedValue(const QVariant& value);
// The refusal of a value the report cannot count, naming where it came from:
// "Na consulta "movimento" do relatório "X", o lançamento 4475 tem em VLLANCAMENTO o valor
// '1.234,56', que não é um número." row names the row ("o lançamento 4475"); without one the
// column alone is named (a values query's only row).
HOST_EXPORT QString refusedValueText(const QString& title, const QString& query, const QString& row,
                                     const QString& column, const QVariant& value, CellFault fault, int decimals);
// A sum that would pass what the report's sums hold: "Na consulta "movimento" do relatório
// "X", a soma de VLENTRADA passa de 92.233.720.368.547.758,07, o maior valor que o relatório
// soma, ao somar o lançamento 4475."
HOST_EXPORT QString overflowText(const QString& title, const QString& query, const QString& row, const QString& column,
                                 int decimals);
// How a message names a row of a query: "o lançamento 4475" (the key's label and value), "a
// linha de NRLANCAMENTO 4475" (a key without a label), or "a linha 17" (no key, or an empty one).
HOST_EXPORT QString rowText(const QString& keyField, const QString& keyLabel, const QVariant& key, qint64 rowNumber);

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
// readDate's date of a value; invalid when it is null or no date.
HOST_EXPORT QDate toReportDate(const QVariant& value);
// readScaled's amount of a value (rounded half away from zero); false when it is null or no amount.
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
HOST_EXPORT QString columnFormatName(ColumnFormat format);

} // namespace host
