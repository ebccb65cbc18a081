#pragma once
#include "host/core/host_global.h"
#include "host/report/definition/report_definition.h"
#include "host/report/definition/report_format.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

namespace host {

class PageBackEnd;
class ReportFonts;
class ReportSource;

// One value of the chart per category, as exact scaled integers like the report's cells.
struct ChartSeries {
    QString label;
    ChartValue::Shape shape = ChartValue::Shape::Bars;
    ChartValue::Axis axis = ChartValue::Axis::Left;
    ColumnFormat format = ColumnFormat::Money;
    int decimals = 2; // of the scaled values: 2 for money
    std::vector<qint64> values;
    double value(std::size_t i) const;
};

// What a chart shows: its categories in the order they came, and one series per value.
struct HOST_EXPORT ChartData {
    QString title;
    ReportChart::Kind kind = ReportChart::Kind::Bars;
    std::vector<ReportCell> categories; // Text or Date cells
    std::vector<ChartSeries> series;

    bool empty() const noexcept { return categories.empty(); }
    // How a category reads beside its values ("01/12/2026").
    QString categoryText(std::size_t i) const;
    // Whether the categories are dates of more than one year.
    bool spansYears() const;
    // How it reads under the axis, short: "01/12", or "01/12/26" when the dates span years.
    QString axisText(std::size_t i, bool years) const;
};

// Sums the chart's values per category, one row at a time: rows of the same category (in a
// row, or apart) add up; a running balance holds its value at the category's last row.
class HOST_EXPORT ChartCollector {
public:
    // The chart's fields are looked up in names (upper case); a missing one is an EReportError
    // naming the report and the field. A balance's start is read from the run's values.
    ChartCollector(const ReportChart& chart, const ReportSource& run, const QStringList& names);

    void begin();
    // field(i) is the value of column i of the current row.
    void add(const std::function<QVariant(int)>& field);
    // Ends a complete pass: what was collected is the chart's.
    void end();
    bool complete() const noexcept { return complete_; }
    const ChartData& data() const noexcept { return data_; }

private:
    struct Value {
        int field = -1;
        bool balance = false;
        qint64 start = 0;
        qint64 running = 0;
    };
    [[noreturn]] void refuse(const QString& message) const;
    QString rowName(const std::function<QVariant(int)>& field) const;

    const ReportChart& chart_;
    QString title_;
    QString reportTitle_;
    QStringList names_;
    QString keyField_, keyLabel_;
    int key_ = -1;
    qint64 rows_ = 0;
    int category_ = -1;
    std::vector<Value> values_;
    ChartData data_;
    QHash<QString, std::size_t> index_;
    QVariant lastKey_;
    std::size_t current_ = 0;
    bool any_ = false;
    bool complete_ = false;
};

// How a series is drawn in every output: bars in greys from light to dark, lines in black (the
// second dashed, the later ones grey), so that a grey-scale print tells them apart.
struct ChartStyle {
    double gray = 0; // 0 black, 1 white
    bool dashed = false;
};
HOST_EXPORT std::vector<ChartStyle> chartStyles(const ChartData& data);

// The value axes: the left one (0) and the right one (1) share their gridlines and their zero,
// each having `below` steps under zero and `above` over it; an axis no series uses is not used.
struct ChartAxis {
    bool used = false;
    double step = 1;
    int labelDecimals = 0; // what its steps need
    QString label(double value) const;
};
struct ChartScale {
    ChartAxis axes[2];
    int below = 0, above = 0;
};
HOST_EXPORT ChartScale chartScale(const ChartData& data);

// The chart's height on a page of the given printable height, in points.
HOST_EXPORT double chartBandHeight(double areaHeight);

// Draws the chart into the rectangle (points, y downwards) through a page back end: the plot,
// both axes in the Brazilian number format with zero on one line, the legend, the category
// labels thinned so that none overlaps; "Sem movimento no período" when there is no category.
HOST_EXPORT void drawChart(const ChartData& data, const ReportFonts& fonts, double x, double y, double width,
                           double height, PageBackEnd& out);

// The chart as an inline SVG element of the given size in points, every bar and point titled
// with its series, category and value.
HOST_EXPORT QString chartSvg(const ChartData& data, const ReportFonts& fonts, double width, double height);

HOST_EXPORT QString noChartDataText();

} // namespace host
