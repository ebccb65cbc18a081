/*
 * Turns report rows into chart data and draws it. ChartCollector resolves its columns once, then
 * begin, one add per row and end build a sum for each category and series. These sums stay exact
 * scaled integers and become doubles only for placing things on the plot. drawChart takes greys
 * and dashes from chartStyles and the axes from chartScale, and issues boxes, paths and texts to a
 * PageBackEnd. chartSvg runs that same drawing with a back end that appends SVG elements to a
 * string.
 */
#include "host/report/layout/report_chart.h"

#include "host/report/layout/report_fonts.h"
#include "host/report/layout/page_back_end.h"
#include "host/report/layout/report_source.h"
#include "host/report/layout/report_value.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace host {

QString noChartDataText() { return QStringLiteral("Sem movimento no período"); }

// Undoes the scaling, so 12345 with 2 decimals reads 123.45. An index past the values reads as 0
// and not as an error.
double ChartSeries::value(std::size_t i) const
{
    double unit = 1;
    for (int d = 0; d < decimals; ++d)
        unit *= 10;
    return i < values.size() ? double(values[i]) / unit : 0;
}

QString ChartData::categoryText(std::size_t i) const
{
    if (i >= categories.size())
        return {};
    const QString t = displayText(categories[i]);
    return t.isEmpty() ? QStringLiteral("(vazio)") : t;
}

// Compares each valid date with the first one found and stops at the first differing year. Zero
// can stand for "none yet" because QDate has no year 0. Null cells and cells that are not dates
// are skipped.
bool ChartData::spansYears() const
{
    int first = 0;
    for (const ReportCell& c : categories) {
        if (c.format != ColumnFormat::Date || c.null || !c.date.isValid())
            continue;
        if (first == 0)
            first = c.date.year();
        else if (c.date.year() != first)
            return true;
    }
    return false;
}

// The caller passes years in, normally from spansYears, so that all labels of one axis share a
// format. Anything but a valid date falls back to the full category text.
QString ChartData::axisText(std::size_t i, bool years) const
{
    if (i >= categories.size())
        return {};
    const ReportCell& c = categories[i];
    if (c.format != ColumnFormat::Date || c.null || !c.date.isValid())
        return categoryText(i);
    return c.date.toString(years ? QStringLiteral("dd/MM/yy") : QStringLiteral("dd/MM"));
}

// Resolves each field name to a column index once, so add works with indexes alone. The chart is
// kept by reference and must outlive the collector.
ChartCollector::ChartCollector(const ReportChart& chart, const ReportSource& run, const QStringList& names)
    : chart_(chart), reportTitle_(run.definition().title), names_(names)
{
    const ReportDefinition& d = run.definition();
    const auto require = [&](const QString& name) {
        const int index = int(names.indexOf(name.toUpper()));
        if (index < 0)
            throw EReportError(QStringLiteral("O gráfico do relatório \"%1\" (%2) usa o campo \"%3\", que a consulta \"%4\" "
                                              "não retorna.")
                                   .arg(d.title, run.sourceName(), name, chart.query));
        return index;
    };
    category_ = require(chart.category);
    // The key serves only to name a row in error messages; without one key_ stays -1 and rowName
    // falls back on the row count.
    if (const ReportQuery* q = d.query(chart.query); q && !q->keyField.isEmpty()) {
        keyField_ = q->keyField;
        keyLabel_ = q->keyLabel;
        key_ = require(q->keyField);
    }
    data_.title = normalizedText(chart.title);
    data_.kind = chart.kind;
    // values_ and data_.series grow together, and add relies on entry j of one belonging to entry
    // j of the other.
    for (const ChartValue& v : chart.values) {
        ChartSeries s;
        s.label = normalizedText(v.label);
        s.shape = v.shape;
        s.axis = v.axis;
        s.format = v.format;
        const RowValue read = RowValue::resolve(v, names, run, QStringLiteral("O gráfico do relatório"), chart.query);
        s.decimals = read.decimals;
        Value value;
        value.field = read.field;
        value.balance = read.balance;
        value.start = read.start;
        values_.push_back(value);
        data_.series.push_back(std::move(s));
    }
}

// Readies a new pass over the rows. The series and their labels stay, only their values go, and
// balances return to their starting amount; without this call a balance would run from zero.
void ChartCollector::begin()
{
    data_.categories.clear();
    for (ChartSeries& s : data_.series)
        s.values.clear();
    for (Value& v : values_)
        v.running = v.start;
    index_.clear();
    lastKey_ = QVariant();
    any_ = false;
    complete_ = false;
    rows_ = 0;
}

void ChartCollector::refuse(const QString& message) const { throw EReportError(message); }

QString ChartCollector::rowName(const std::function<QVariant(int)>& field) const
{
    return rowText(keyField_, keyLabel_, key_ >= 0 ? field(key_) : QVariant(), rows_);
}

// Finds or creates the row's category, then adds each value to it. A value that can't be read or a
// sum that overflows throws, which leaves the pass incomplete.
void ChartCollector::add(const std::function<QVariant(int)>& field)
{
    // Counted before anything can be refused, so a message about the first row says 1.
    ++rows_;
    const QVariant key = field(category_);
    // Rows of one category often come together, and this spares them the conversion and the
    // lookup. any_ is needed since an invalid first key would compare equal to the empty lastKey_.
    if (!any_ || key != lastKey_) {
        ReportCell cell = ReportCell::fromValue(key, chart_.categoryFormat, 0);
        if (cell.fault != CellFault::None)
            refuse(refusedValueText(reportTitle_, chart_.query, rowName(field), names_.value(category_), key, cell.fault, 0));
        // Dates are keyed in ISO form, independent of how they are displayed. A null category and
        // an empty text both give an empty key and so share one category.
        const QString k = cell.null ? QString() : cell.format == ColumnFormat::Date ? cell.date.toString(Qt::ISODate) : cell.text;
        const auto it = index_.constFind(k);
        if (it != index_.constEnd()) {
            current_ = *it;
        } else {
            // Checked before inserting, so exactly maxChartRows categories are still accepted.
            if (data_.categories.size() >= std::size_t(ReportSource::maxChartRows))
                throw EReportError(QStringLiteral("O gráfico \"%1\" teria mais de %2 categorias; agrupe-as por um período "
                                                  "maior.")
                                       .arg(chart_.title.isEmpty() ? chart_.category : chart_.title,
                                            QLocale(QLocale::Portuguese, QLocale::Brazil).toString(ReportSource::maxChartRows)));
            // The size before the push is the index the new category will have.
            current_ = data_.categories.size();
            index_.insert(k, current_);
            data_.categories.push_back(std::move(cell));
            // Each series gets an entry for the new category, which keeps the values as long as
            // the categories. A sum starts at zero, a balance at what it has reached so far.
            for (std::size_t j = 0; j < values_.size(); ++j)
                data_.series[j].values.push_back(values_[j].balance ? values_[j].running : 0);
        }
        lastKey_ = key;
        any_ = true;
    }
    for (std::size_t j = 0; j < values_.size(); ++j) {
        Value& v = values_[j];
        ChartSeries& s = data_.series[j];
        qint64 amount = 0;
        const QVariant value = field(v.field);
        // A null adds nothing: amount stays 0, and a balance simply repeats its last level.
        const CellFault fault = value.isNull() ? CellFault::None : readScaled(value, s.decimals, amount);
        if (fault != CellFault::None)
            refuse(refusedValueText(reportTitle_, chart_.query, rowName(field), names_.value(v.field), value, fault, s.decimals));
        // A balance accumulates across categories, a plain value only within its own. Starting at
        // 1000, rows A +500, B -200, A +100 leave the balance at A 1400 and B 1300, while plain
        // sums give A 600 and B -200.
        qint64& sum = v.balance ? v.running : s.values[current_];
        // The sum is checked in the 64-bit integer itself, so a total too large is reported
        // instead of wrapping into a plausible wrong figure.
        if (__builtin_add_overflow(sum, amount, &sum))
            refuse(overflowText(reportTitle_, chart_.query, rowName(field), names_.value(v.field), s.decimals));
        if (v.balance)
            s.values[current_] = v.running;
    }
}

void ChartCollector::end() { complete_ = true; }

namespace {

// Rounds a step up to 1, 2, 2.5, 5 or 10 times a power of ten, which keeps axis labels short: 180
// becomes 200, 730 becomes 1000. Zero, negative, infinite and NaN input give 1; the negated
// comparison is what catches NaN.
double niceStep(double raw)
{
    if (!(raw > 0) || !std::isfinite(raw))
        return 1;
    const double e = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / e;
    const double n = f <= 1 ? 1 : f <= 2 ? 2 : f <= 2.5 ? 2.5 : f <= 5 ? 5 : 10;
    return n * e;
}

} // namespace

// Bars and lines are counted apart, so adding a line does not change the grey of a bar. The result
// has one style per series in the same order, and drawChart indexes it that way. Bar greys repeat
// after the eighth; lines from the third on are grey, alternating solid and dashed.
std::vector<ChartStyle> chartStyles(const ChartData& data)
{
    static constexpr double barGrays[] = {0.80, 0.30, 0.58, 0.92, 0.45, 0.68, 0.18, 0.52};
    std::vector<ChartStyle> styles;
    int bars = 0, lines = 0;
    for (const ChartSeries& s : data.series) {
        if (s.shape == ChartValue::Shape::Bars) {
            styles.push_back({barGrays[bars++ % 8], false});
        } else {
            styles.push_back({lines >= 2 ? 0.45 : 0.0, lines % 2 == 1});
            ++lines;
        }
    }
    return styles;
}

// Goes through a rounded scaled integer to share the report's number formatting: 7.5 with one
// label decimal is handed on as 75.
QString ChartAxis::label(double v) const
{
    double unit = 1;
    for (int d = 0; d < labelDecimals; ++d)
        unit *= 10;
    return formatScaled(qint64(std::llround(v * unit)), labelDecimals, true);
}

// Picks a step for each axis, then one count of steps below and above zero that suits both. With
// the left axis from -100 to 900 the step is 250, needing 1 below and 4 above; a right axis from 0
// to 40 has step 10, needing 0 and 4. Both then get 1 below and 4 above.
ChartScale chartScale(const ChartData& data)
{
    ChartScale scale;
    // Starting at zero keeps zero within the range, so bars have a base line even when all values
    // are far from it.
    double lo[2] = {0, 0}, hi[2] = {0, 0};
    for (const ChartSeries& s : data.series) {
        const int side = s.axis == ChartValue::Axis::Right ? 1 : 0;
        scale.axes[side].used = true;
        for (std::size_t i = 0; i < s.values.size(); ++i) {
            lo[side] = std::min(lo[side], s.value(i));
            hi[side] = std::max(hi[side], s.value(i));
        }
    }
    for (int side = 0; side < 2; ++side) {
        ChartAxis& a = scale.axes[side];
        if (!a.used)
            continue;
        a.step = niceStep((hi[side] - lo[side]) / 4);
        // The small tolerance stops rounding noise from adding an empty step when a value lies
        // exactly on a gridline.
        scale.below = std::max(scale.below, int(std::ceil(-lo[side] / a.step - 1e-9)));
        scale.above = std::max(scale.above, int(std::ceil(hi[side] / a.step - 1e-9)));
        // Shifts the step by tens until it is whole, counting the decimals its labels need: 2.5
        // takes one, 0.25 two. The cap of six ends the loop for a step that never gets there.
        for (double st = a.step; a.labelDecimals < 6 && std::fabs(st - std::round(st)) > 1e-9; st *= 10)
            ++a.labelDecimals;
    }
    // With all values zero, or no series, there would be no steps, and drawChart divides by their
    // number.
    if (scale.below + scale.above == 0)
        scale.above = 1;
    return scale;
}

// Takes 36% of the height within fixed limits: 500 gives 180, while 300 is raised to 140 and 800
// held at 230.
double chartBandHeight(double areaHeight) { return std::clamp(areaHeight * 0.36, 140.0, 230.0); }

namespace {

// Formats the stored integer rather than the double used for placing, so the note shows the exact
// amount.
QString noteOf(const ChartData& data, const ChartSeries& s, std::size_t i)
{
    return QStringLiteral("%1, %2: %3")
        .arg(s.label, data.categoryText(i), formatScaled(i < s.values.size() ? s.values[i] : 0, s.decimals, true));
}

// An SVG drawing of what the chart's layout hands a page back end.
class SvgBackEnd final : public PageBackEnd {
public:
    explicit SvgBackEnd(QString& out) : out_(out) {}
    void beginPage(int) override {}
    void endPage() override {}
    void pageNumber(PageFont, double, double, int) override {}
    void text(PageFont font, double x, double baseline, QStringView text) override
    {
        // The values go in through a single arg call, so a percent sign inside the text is not
        // mistaken for a placeholder.
        out_ += QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"%3\"%4>%5</text>\n")
                    .arg(n(x), n(baseline), n(ReportFonts::size(font)),
                         font == PageFont::Bold || font == PageFont::Title ? QStringLiteral(" font-weight=\"bold\"")
                                                                           : QString(),
                         text.toString().toHtmlEscaped());
    }
    void rule(double x1, double x2, double y, double thickness) override { path({{x1, y}, {x2, y}}, thickness, 0, false); }
    void box(double x, double y, double w, double h, double gray, double outline, QStringView note) override
    {
        out_ += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"%6>")
                    .arg(n(x), n(y), n(w), n(h), color(gray),
                         outline > 0 ? QStringLiteral(" stroke=\"#000\" stroke-width=\"%1\"").arg(n(outline)) : QString());
        // A title child is what browsers show as a tooltip over the shape.
        if (!note.isEmpty())
            out_ += QStringLiteral("<title>%1</title>").arg(note.toString().toHtmlEscaped());
        out_ += QStringLiteral("</rect>\n");
    }
    void path(const std::vector<QPointF>& points, double thickness, double gray, bool dashed) override
    {
        // A line needs two points; for a chart of one category only the marker box remains.
        if (points.size() < 2)
            return;
        QString pts;
        for (const QPointF& p : points)
            pts += n(p.x()) + u',' + n(p.y()) + u' ';
        pts.chop(1);
        out_ += QStringLiteral("<polyline points=\"%1\" fill=\"none\" stroke=\"%2\" stroke-width=\"%3\"%4/>\n")
                    .arg(pts, color(gray), n(thickness), dashed ? QStringLiteral(" stroke-dasharray=\"3 2\"") : QString());
    }

private:
    // QString::number ignores the locale and writes a decimal point, which SVG requires whatever
    // language the report is in.
    static QString n(double v) { return QString::number(v, 'f', 2); }
    static QString color(double gray)
    {
        const int g = std::clamp(int(std::lround(gray * 255)), 0, 255);
        return QStringLiteral("rgb(%1,%1,%1)").arg(g);
    }
    QString& out_;
};

} // namespace

// Works from the top down, and later shapes cover earlier ones: title and legend, gridlines, bars,
// zero line, line series, category labels. It returns early when the space left for the plot is
// too small.
void drawChart(const ChartData& data, const ReportFonts& fonts, double x, double y, double width, double height,
               PageBackEnd& out)
{
    const double small = fonts.lineSpacing(PageFont::Small);
    const double rowH = std::max(fonts.lineSpacing(PageFont::Bold), small) * 1.3;
    const double thin = 0.4;

    // Title on the left, legend on the right of the same row (a row of its own when they do not fit).
    struct Item {
        const ChartSeries* series;
        double width;
        double gray;
        bool dashed;
    };
    std::vector<Item> legend;
    double legendW = 0;
    int bars = 0;
    const std::vector<ChartStyle> styles = chartStyles(data);
    for (std::size_t si = 0; si < data.series.size(); ++si) {
        const ChartSeries& s = data.series[si];
        const bool isBars = s.shape == ChartValue::Shape::Bars;
        const double swatch = isBars ? 8 : 16;
        bars += isBars;
        Item item{&s, swatch + 3 + fonts.width(PageFont::Small, s.label), styles[si].gray, styles[si].dashed};
        legendW += item.width + (legend.empty() ? 0 : 12);
        legend.push_back(item);
    }
    const QString title = fonts.elided(PageFont::Bold, data.title, width);
    const double titleW = title.isEmpty() ? 0 : fonts.width(PageFont::Bold, title);
    // 16 points must remain between title and legend. A legend wider than the whole chart also
    // ends up here, starting at the left edge.
    const bool ownRow = titleW + 16 + legendW > width;
    if (!title.isEmpty())
        out.text(PageFont::Bold, x, y + fonts.ascent(PageFont::Bold), title);
    double lx = ownRow ? x : x + width - legendW;
    const double ly = y + (ownRow && !title.isEmpty() ? rowH : 0);
    // The swatches are centred on the middle of the small letters. Adding the same 0.35 ascent
    // back for the text below puts the legend on the bold title's baseline.
    const double lmid = ly + fonts.ascent(PageFont::Bold) - fonts.ascent(PageFont::Small) * 0.35;
    for (const Item& item : legend) {
        const bool isBars = item.series->shape == ChartValue::Shape::Bars;
        if (isBars) {
            out.box(lx, lmid - 4, 8, 8, item.gray, thin, {});
        } else {
            out.path({{lx, lmid}, {lx + 16, lmid}}, 1.4, item.gray, item.dashed);
            out.box(lx + 6.25, lmid - 1.75, 3.5, 3.5, 1, 0.8, {});
        }
        const double tx = lx + (isBars ? 8 : 16) + 3;
        out.text(PageFont::Small, tx, lmid + fonts.ascent(PageFont::Small) * 0.35, fonts.elided(PageFont::Small, item.series->label, x + width - tx));
        lx += item.width + 12;
    }
    const double top = ly + rowH + 2;
    const double bottom = y + height - small * 1.5;
    if (bottom - top < 20)
        return; // no room for a plot; the layout gives a band its height

    // Has to be settled before the slot width, which is divided by the number of categories.
    if (data.empty()) {
        out.box(x, top, width, bottom - top, 1, thin, {});
        const QString t = noChartDataText();
        out.text(PageFont::Body, x + (width - fonts.width(PageFont::Body, t)) / 2,
                 (top + bottom) / 2 + fonts.ascent(PageFont::Body) / 2, t);
        return;
    }

    // Both axes share their gridlines and their zero: each has as many steps below and above it.
    const ChartScale scale = chartScale(data);
    const ChartAxis* axes = scale.axes;
    const int below = scale.below, above = scale.above;
    const int steps = below + above;
    // Measures all labels of an axis, since with a minus sign the widest need not be the top one.
    // An unused axis takes no width.
    const auto labelWidth = [&](const ChartAxis& a) {
        double w = 0;
        for (int k = -below; k <= above && a.used; ++k)
            w = std::max(w, fonts.width(PageFont::Small, a.label(k * a.step)));
        return a.used ? w + 4 : 0.0;
    };
    const double left = x + std::max(labelWidth(axes[0]), axes[0].used ? 0.0 : 4.0);
    const double right = x + width - std::max(labelWidth(axes[1]), 4.0);
    const double plotW = right - left, plotH = bottom - top;
    if (plotW < 20)
        return;
    // Maps a value to a height by counting steps from the top. With 4 steps above, 1 below and a
    // step of 250, the value 500 lies (4 - 2) / 5 = 0.4 of the way down.
    const auto yOf = [&](const ChartAxis& a, double v) { return top + (above - v / a.step) / steps * plotH; };
    // Either axis serves for the gridlines and for zero, because both have equal step counts; only
    // the labels differ.
    const ChartAxis& grid = axes[0].used ? axes[0] : axes[1];

    const double asc = fonts.ascent(PageFont::Small);
    for (int k = -below; k <= above; ++k) {
        const double gy = yOf(grid, k * grid.step);
        if (k != 0)
            out.path({{left, gy}, {right, gy}}, 0.3, 0.78, false);
        if (axes[0].used) {
            const QString t = axes[0].label(k * axes[0].step);
            out.text(PageFont::Small, left - 3 - fonts.width(PageFont::Small, t), gy + asc * 0.35, t);
        }
        if (axes[1].used) {
            const QString t = axes[1].label(k * axes[1].step);
            out.text(PageFont::Small, right + 3, gy + asc * 0.35, t);
        }
    }

    const std::size_t n = data.categories.size();
    const double slot = plotW / double(n);
    // Bars fill at most 78% of a slot and 28 points each. With 4 categories and 2 bar series on
    // 400 points, the slot is 100, the group 56 and each bar 28, leaving 22 on either side.
    const double groupW = std::min(slot * 0.78, 28.0 * std::max(1, bars));
    const double barW = bars > 0 ? groupW / bars : 0;
    const double zero = yOf(grid, 0);
    // Position within the group, counting bar series only; si also counts the lines and would
    // leave gaps.
    int b = 0;
    for (std::size_t si = 0; si < data.series.size(); ++si) {
        const ChartSeries& s = data.series[si];
        if (s.shape != ChartValue::Shape::Bars)
            continue;
        const ChartAxis& a = axes[s.axis == ChartValue::Axis::Right ? 1 : 0];
        for (std::size_t i = 0; i < n; ++i) {
            const double bx = left + slot * double(i) + (slot - groupW) / 2 + barW * b;
            const double vy = yOf(a, s.value(i));
            // Negative bars hang from zero, so the upper edge is the smaller y and the height an
            // absolute difference. Bars under 3 points lose their outline, which would otherwise
            // swallow the fill.
            out.box(bx, std::min(vy, zero), barW, std::fabs(vy - zero), legend[si].gray, barW >= 3 ? thin : 0,
                    noteOf(data, s, i));
        }
        ++b;
    }
    // The zero line over the bars, so that what is below it reads as negative.
    out.path({{left, zero}, {right, zero}}, 0.9, 0, false);
    for (std::size_t si = 0; si < data.series.size(); ++si) {
        const ChartSeries& s = data.series[si];
        if (s.shape != ChartValue::Shape::Line)
            continue;
        const ChartAxis& a = axes[s.axis == ChartValue::Axis::Right ? 1 : 0];
        std::vector<QPointF> points;
        points.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            points.emplace_back(left + slot * (double(i) + 0.5), yOf(a, s.value(i)));
        out.path(points, 1.4, legend[si].gray, legend[si].dashed);
        // Points marked where there is room; every one carries its value for a back end that shows notes.
        const double m = slot >= 6 ? 3.5 : 0;
        for (std::size_t i = 0; i < n; ++i)
            out.box(points[i].x() - m / 2, points[i].y() - m / 2, m, m, 1, m > 0 ? 0.8 : 0, noteOf(data, s, i));
    }

    // Category labels under the plot, every k-th so that none overlaps the one before.
    double widest = 0;
    std::vector<QString> labels(n);
    const bool years = data.spansYears();
    for (std::size_t i = 0; i < n; ++i) {
        labels[i] = data.axisText(i, years);
        widest = std::max(widest, fonts.width(PageFont::Small, labels[i]));
    }
    // With labels up to 30 points wide and slots of 12, (30 + 6) / 12 = 3, so every third category
    // is labelled.
    const std::size_t every = std::max<std::size_t>(1, std::size_t(std::ceil((widest + 6) / slot)));
    double lastRight = -1e9;
    const double baseline = bottom + 2 + asc;
    for (std::size_t i = 0; i < n; i += every) {
        const double w = fonts.width(PageFont::Small, labels[i]);
        const double cx = left + slot * (double(i) + 0.5);
        // Labels near the edges are pushed inwards to stay in the rectangle. That can bring one up
        // against its neighbour, which is why the distance is tested again below.
        const double tx = std::clamp(cx - w / 2, x, x + width - w);
        if (tx < lastRight + 4)
            continue;
        out.path({{cx, bottom}, {cx, bottom + 2}}, 0.4, 0, false);
        out.text(PageFont::Small, tx, baseline, labels[i]);
        lastRight = tx + w;
    }
}

QString chartSvg(const ChartData& data, const ReportFonts& fonts, double width, double height)
{
    // The string has to open with "<svg": writeReportHtml inserts an id right after those four
    // characters. One point equals one viewBox unit, so drawChart's coordinates need no
    // conversion.
    QString out = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1pt\" height=\"%2pt\" viewBox=\"0 0 %1 "
                                 "%2\" font-family=\"'Liberation Sans',Arial,sans-serif\" role=\"img\" aria-label=\"%3\">\n")
                      .arg(QString::number(width, 'f', 0), QString::number(height, 'f', 0),
                           (data.title.isEmpty() ? QStringLiteral("Gráfico") : data.title).toHtmlEscaped());
    SvgBackEnd svg(out);
    drawChart(data, fonts, 0, 0, width, height, svg);
    out += QStringLiteral("</svg>\n");
    return out;
}

} // namespace host
