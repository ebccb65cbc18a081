#pragma once
#include "host/core/exceptions.h"
#include "host/core/host_global.h"
#include "host/core/params.h"
#include "host/report/definition/report_format.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace host {

// A report definition that cannot be read, is malformed, or does not fit its query's columns;
// a report output that cannot be written. The message names the file and what is wrong.
class HOST_EXPORT EReportError : public Exception {
public:
    using Exception::Exception;
    ~EReportError() override;
};

enum class ColumnAlign { Left, Center, Right };

// A value a query's parameter starts from before the filter fills it.
struct StoredParam {
    QString name;
    TFieldType type = TFieldType::ftUnknown;
    QVariant value; // null when none is stored
};

// A field of a query whose values the run reads as a format says, whether the layout shows it or not.
struct ReportField {
    QString name;
    ColumnFormat format = ColumnFormat::Money; // Money, Number or Date
    bool operator==(const ReportField&) const = default;
};

// One query of a definition, with the four dialect texts of the query component.
struct ReportQuery {
    enum class Role { Rows, Values, Chart, Check };
    QString name;
    // Rows: the report's lines; Values: its first row feeds header/footer texts; Chart: every row
    // feeds the chart (one row a category, or several that are summed); Check: every row is read
    // for its fields only, before the rows: the values the other queries sum or compare in the
    // engine, where the report does not see them
    Role role = Role::Rows;
    QStringList sql, sqlOracle, sqlMssql, sqlIb;
    QList<StoredParam> params;
    // The field that tells which entry a row comes from, as a message about one of its values
    // names it: keyLabel and the key ("o lançamento 4475"), or "a linha de FIELD 4475" without a
    // label. Empty: a row is named by its number.
    QString keyField, keyLabel;
    QList<ReportField> fields;

    const StoredParam* storedParam(QStringView name) const; // case-insensitive
};

// What a column shows and a chart draws, read from each row of a query: a field as it comes, or
// the running balance of a field (its sum from a start up to the row), in a format.
struct ReportValue {
    QString field;        // column of the query; empty for a running balance
    QString balanceOf;    // running balance: the field it accumulates
    QString balanceStart; // running balance: "query.FIELD" of a values query, or a number; empty = 0
    ColumnFormat format = ColumnFormat::Text;
    int decimals = 0; // Number only
    bool isBalance() const { return !balanceOf.isEmpty(); }
    // The field the value reads from each row.
    const QString& readsField() const { return isBalance() ? balanceOf : field; }
    // The decimals of its exact scaled integer: 2 for money.
    int scale() const { return format == ColumnFormat::Money ? 2 : decimals; }
};

struct ReportColumn : ReportValue {
    QString caption;
    double width = 10; // in characters: the share of the line on paper (a sheet sizes its columns from their cells)
    ColumnAlign align = ColumnAlign::Left;
};

struct ReportGroup {
    QString field;      // a new group starts when its value changes
    QString header;     // text template, fields of the group's first row
    QString footer;     // text template, fields of the group's first row, like the header
    QStringList totals; // fields summed per group
};

// A line of the filter's description: a text template, shown only when `when` is empty or names
// a field of a values query ("query.FIELD") that holds a value (neither null nor an empty text).
struct FilterLine {
    QString text;
    QString when;
};

// A value the chart draws per category: the sum of a field over the category's rows, or a
// running balance of a field (its value at the category's last row), as bars or as a line, on
// the left or the right axis.
struct ChartValue : ReportValue {
    enum class Shape { Bars, Line };
    enum class Axis { Left, Right };
    ChartValue() { format = ColumnFormat::Money; } // Money or Number
    QString label; // the legend's
    Shape shape = Shape::Bars;
    Axis axis = Axis::Left;
};

// A chart band: categories along the bottom (a field of its query, one bar group a value),
// values as bars, lines, or bars with lines. It reads the rows query (summed per category as the
// report runs, costing no query of its own) or a query of role Chart, and stands after the
// heading of the first page or after the last line.
struct ReportChart {
    enum class Kind { Bars, Line, BarsAndLine };
    enum class Place { Heading, End };
    Kind kind = Kind::Bars;
    QString query;
    QString title;                                 // above the plot; may be empty
    QString category;                              // field of the query
    ColumnFormat categoryFormat = ColumnFormat::Text; // Text or Date
    QList<ChartValue> values;
    Place place = Place::Heading;
};

struct ReportLayout {
    bool landscape = false;
    QString heading;          // text template under the title on every page: what the report covers
    QList<FilterLine> filter; // text templates that describe the filter on every page, one a line
    QList<ReportColumn> columns;
    std::optional<ReportGroup> group;
    QString totalsCaption;
    QStringList totals;  // fields summed over the report
    QStringList header;  // text templates printed before the first line
    QStringList footer;  // text templates printed after the totals
    std::optional<ReportChart> chart;
};

struct HOST_EXPORT ReportDefinition {
    static constexpr int currentVersion = 1;
    QString code;
    QString title;
    QList<ReportQuery> queries;
    ReportLayout layout;

    const ReportQuery& rowsQuery() const; // the one query of role Rows
    const ReportQuery* query(QStringView name) const;
};

// Reads and checks a definition file. Every problem is an EReportError naming the file.
HOST_EXPORT ReportDefinition loadReportDefinition(const QString& file);
HOST_EXPORT ReportDefinition parseReportDefinition(const QByteArray& json, const QString& fileName);
// How many characters of the report's body text one printed line of an A4 page holds, less its
// margins; a column shares the line by its width and needs minColumnCharacters of it at least.
HOST_EXPORT int lineCharacters(bool landscape);
inline constexpr int minColumnCharacters = 3;

// Checks a definition held in memory (the designer's); fileName is what the messages name.
HOST_EXPORT void validateReportDefinition(const ReportDefinition& definition, const QString& fileName);
// The definition as a new file holds it.
HOST_EXPORT QByteArray serializeReportDefinition(const ReportDefinition& definition);
// The definition written over the text of its file: what did not change keeps its lines, order
// and indentation, so that changing one field changes the line that holds it. An original that
// is no readable JSON gives the text of a new file.
HOST_EXPORT QByteArray serializeReportDefinition(const ReportDefinition& definition, const QByteArray& original);
// Writes through a temporary file in the same folder and a rename, so the old file stays whole
// on any failure. An existing file keeps its layout (see above). Returns the bytes written.
HOST_EXPORT QByteArray saveReportDefinition(const ReportDefinition& definition, const QString& file);

HOST_EXPORT QString columnAlignName(ColumnAlign align);
HOST_EXPORT QString chartKindName(ReportChart::Kind kind);
HOST_EXPORT QString chartPlaceName(ReportChart::Place place);
HOST_EXPORT QString chartShapeName(ChartValue::Shape shape);
HOST_EXPORT QString chartAxisName(ChartValue::Axis axis);
HOST_EXPORT QString queryRoleName(ReportQuery::Role role);

} // namespace host
