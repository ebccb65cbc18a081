// The report as an XLSX workbook: the report's sheet streamed row by row into the package as its
// lines come (one pass over the rows, nothing held but the piece being deflated), the chart's
// sheet with its chart after it, and the file read back against what was written before it
// replaces anything.
#include "host/report/layout/report_files.h"

#include "host/core/atomic_output.h"
#include "host/report/layout/sheet_xml.h"
#include "host/report/layout/zip_package.h"
#include "host/report/layout/report_chart.h"
#include "host/report/layout/report_lines.h"
#include "host/report/layout/report_pages.h"

#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

namespace host {

namespace {

// Text for an XML element or attribute: escaped, and without the control characters XML cannot hold.
QByteArray xmlText(const QString& s)
{
    QString t;
    t.reserve(s.size());
    for (const QChar c : s)
        if (c.unicode() >= 0x20 || c == u'\t' || c == u'\n')
            t += c;
    return t.toHtmlEscaped().toUtf8();
}

QByteArray number(double v) { return QByteArray::number(v, 'g', 15); }

constexpr const char* kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr int kCategoryLabelSize = 9; // points, the chart's category labels

// ---------------------------------------------------------------- the cell styles

// The workbook's cell formats, each made once when first asked for: a font, a number format and
// an alignment.
class Styles {
public:
    enum Font { Regular, Bold, Title, Small };

    int of(Font font, const QByteArray& numberFormat = {}, ColumnAlign align = ColumnAlign::Left, bool aligned = false)
    {
        int format = 0;
        if (!numberFormat.isEmpty()) {
            auto it = formats_.find(numberFormat);
            if (it == formats_.end())
                it = formats_.emplace(numberFormat, 164 + int(formats_.size())).first;
            format = it->second;
        }
        const Xf xf{font, format, aligned ? int(align) + 1 : 0};
        const auto at = std::find(xfs_.begin(), xfs_.end(), xf);
        if (at != xfs_.end())
            return int(at - xfs_.begin());
        xfs_.push_back(xf);
        return int(xfs_.size()) - 1;
    }

    QByteArray xml() const
    {
        QByteArray x = kXmlHead;
        x += "<styleSheet xmlns=\"";
        x += kMainNs;
        x += "\">";
        if (!formats_.empty()) {
            x += "<numFmts count=\"" + QByteArray::number(qsizetype(formats_.size())) + "\">";
            for (const auto& [code, id] : formats_)
                x += "<numFmt numFmtId=\"" + QByteArray::number(id) + "\" formatCode=\"" + xmlText(QString::fromUtf8(code)) + "\"/>";
            x += "</numFmts>";
        }
        x += "<fonts count=\"4\">"
             "<font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
             "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
             "<font><b/><sz val=\"14\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
             "<font><sz val=\"8\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
             "</fonts>"
             "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
             "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
             "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
        x += "<cellXfs count=\"" + QByteArray::number(qsizetype(xfs_.size())) + "\">";
        static const char* const horizontal[] = {"", "left", "center", "right"};
        for (const Xf& xf : xfs_) {
            x += "<xf numFmtId=\"" + QByteArray::number(xf.format) + "\" fontId=\"" + QByteArray::number(int(xf.font)) +
                 "\" fillId=\"0\" borderId=\"0\" xfId=\"0\"";
            if (xf.format)
                x += " applyNumberFormat=\"1\"";
            if (xf.font != Regular)
                x += " applyFont=\"1\"";
            if (xf.align)
                x += QByteArray(" applyAlignment=\"1\"><alignment horizontal=\"") + horizontal[xf.align] + "\"/></xf>";
            else
                x += "/>";
        }
        x += "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
             "<dxfs count=\"0\"/><tableStyles count=\"0\"/></styleSheet>";
        return x;
    }

private:
    struct Xf {
        Font font;
        int format; // 0: General
        int align;  // 0: as the value goes, else ColumnAlign + 1
        bool operator==(const Xf&) const = default;
    };
    std::vector<Xf> xfs_{Xf{Regular, 0, 0}};
    std::map<QByteArray, int> formats_;
};

// "#,##0.00": the sheet's format of an amount or a number with so many decimals.
QByteArray numberPattern(int decimals)
{
    return decimals > 0 ? "#,##0." + QByteArray(std::min(decimals, 18), '0') : QByteArray("#,##0");
}
constexpr const char* kDatePattern = "dd/mm/yyyy";

// A column's width in the sheet's units (characters of the default font) for its widest text.
double columnWidth(qsizetype characters)
{
    return std::clamp(std::ceil(double(characters) * 1.1) + 2, 4.0, 80.0);
}

QByteArray colsXml(const std::vector<qsizetype>& widest)
{
    QByteArray x = "<cols>";
    for (std::size_t i = 0; i < widest.size(); ++i) {
        const QByteArray n = QByteArray::number(qsizetype(i) + 1);
        x += "<col min=\"" + n + "\" max=\"" + n + "\" width=\"" + number(columnWidth(widest[i])) + "\" customWidth=\"1\"/>";
    }
    return x + "</cols>";
}

// What goes before a sheet's rows: its extent, its view (the rows above frozenRows kept in sight)
// and its columns.
QByteArray sheetHead(const SheetXml& sheet, int frozenRows, bool selected)
{
    QByteArray x = kXmlHead;
    x += "<worksheet xmlns=\"";
    x += kMainNs;
    x += "\" xmlns:r=\"";
    x += kRelNs;
    x += "\"><sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr>";
    const int lastRow = std::max(sheet.lastRow(), 0), lastCol = std::max(sheet.lastColumn(), 0);
    x += "<dimension ref=\"" + (lastRow == 0 && lastCol == 0 ? QByteArray("A1") : SheetXml::range(0, 0, lastRow, lastCol)) + "\"/>";
    x += QByteArray("<sheetViews><sheetView ") + (selected ? "tabSelected=\"1\" " : "") + "workbookViewId=\"0\"";
    if (frozenRows > 0) {
        const QByteArray top = "A" + QByteArray::number(frozenRows + 1);
        x += "><pane ySplit=\"" + QByteArray::number(frozenRows) + "\" topLeftCell=\"" + top +
             "\" activePane=\"bottomLeft\" state=\"frozen\"/><selection pane=\"bottomLeft\" activeCell=\"" + top +
             "\" sqref=\"" + top + "\"/></sheetView>";
    } else {
        x += "/>";
    }
    x += "</sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
    x += colsXml(sheet.widest());
    return x;
}
// Room enough for sheetHead() of a sheet of so many columns.
qsizetype sheetHeadRoom(int columns) { return 1024 + 96 * qsizetype(columns); }

// A4, the orientation, one page wide; the margins and the foot when given.
QByteArray pageSetupXml(bool landscape, const QByteArray& footer)
{
    constexpr double margin = 10 / 25.4; // inches
    QByteArray x = "<pageMargins left=\"" + number(margin) + "\" right=\"" + number(margin) + "\" top=\"" + number(margin) +
                   "\" bottom=\"" + number(margin * 1.5) + "\" header=\"0.3\" footer=\"" + number(margin / 2) + "\"/>";
    x += QByteArray("<pageSetup paperSize=\"9\" orientation=\"") + (landscape ? "landscape" : "portrait") + "\" fitToHeight=\"0\"/>";
    if (!footer.isEmpty())
        x += "<headerFooter><oddFooter>" + footer + "</oddFooter></headerFooter>";
    return x;
}

constexpr const char* kChartSheet = "Gráfico";


// The chart's cells: the category in column A, each series beside it, a caption row above.
struct ChartCells {
    std::size_t count = 0; // categories, one row each from the second
    bool dates = false;    // the categories are date cells (every one a date), text otherwise
    int labelEvery = 1;    // a category label every so many, so that each fits on one line
    bool slanted = false;  // the labels turned 45 degrees, where level ones would not fit

    static QString column(std::size_t col)
    {
        QString name;
        for (std::size_t c = col + 1; c > 0; c = (c - 1) / 26)
            name.prepend(QChar(u'A' + char16_t((c - 1) % 26)));
        return name;
    }
    // "'Gráfico'!$B$2:$B$9", the values of a column; the caption's cell alone with captionOnly.
    QString range(std::size_t col, bool captionOnly = false) const
    {
        const QString c = u'$' + column(col) + u'$';
        const QString sheet = u'\'' + QString::fromUtf8(kChartSheet) + QStringLiteral("'!");
        return captionOnly ? sheet + c + u'1' : sheet + c + u'2' + u':' + c + QString::number(count + 1);
    }
};

// The chart's plot area: a group of bars and a group of lines for the left axis, the same for
// the right one, each series over its cells of the chart's sheet with the values they hold
// (a spreadsheet that does not recalculate still draws them), greys for the bars and black for
// the lines, as on the printed page.
QByteArray plotAreaXml(const ChartData& data, const ChartCells& cells)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    const auto empty = [&](const char* name, const QString& value) {
        w.writeEmptyElement(QLatin1String(name));
        w.writeAttribute(QStringLiteral("val"), value);
    };
    const auto number = [](double v) { return QString::number(v, 'g', 15); };
    const auto rgb = [](double gray) {
        const int g = std::clamp(int(std::lround(gray * 255)), 0, 255);
        return QStringLiteral("%1%1%1").arg(g, 2, 16, QLatin1Char('0')).toUpper();
    };
    const auto solid = [&](const QString& color) {
        w.writeStartElement(QStringLiteral("a:solidFill"));
        empty("a:srgbClr", color);
        w.writeEndElement();
    };
    const auto line = [&](int width, const QString& color, bool dashed) {
        w.writeStartElement(QStringLiteral("a:ln"));
        w.writeAttribute(QStringLiteral("w"), QString::number(width));
        solid(color);
        if (dashed)
            empty("a:prstDash", QStringLiteral("dash"));
        w.writeEndElement();
    };
    const auto lineOnly = [&](int width, const QString& color) {
        w.writeStartElement(QStringLiteral("c:spPr"));
        line(width, color, false);
        w.writeEndElement();
    };
    const QString black = QStringLiteral("000000");

    bool left = false, right = false;
    for (const ChartSeries& s : data.series)
        (s.axis == ChartValue::Axis::Right ? right : left) = true;
    // A second pair of axes only when both sides are used; a chart all on the right keeps one
    // pair, its values standing on the right.
    const bool twoAxes = left && right;
    const bool onRight = right && !left;
    const auto secondary = [&](const ChartSeries& s) { return twoAxes && s.axis == ChartValue::Axis::Right; };
    constexpr int catId = 50010001, valId = 50010002, catId2 = 50010003, valId2 = 50010004;

    // The page's scale: the same steps, the same zero for both axes. A chart all on the right
    // draws its one pair of axes from the right axis's steps.
    const ChartScale scale = chartScale(data);
    const int below = scale.below, above = scale.above;
    const ChartAxis* scales[2] = {&scale.axes[onRight ? 1 : 0], &scale.axes[1]};
    QString formats[2];
    for (int side = 0; side < 2; ++side)
        formats[side] = QString::fromLatin1(numberPattern(scales[side]->labelDecimals)); // as the page's axis reads
    // The dates under the axis as the page writes them: the day and month, and the year when
    // the categories span more than one.
    const QString axisDates = data.spansYears() ? QStringLiteral("dd/mm/yy") : QStringLiteral("dd/mm");

    const auto categories = [&]() {
        w.writeStartElement(QStringLiteral("c:cat"));
        w.writeStartElement(cells.dates ? QStringLiteral("c:numRef") : QStringLiteral("c:strRef"));
        w.writeTextElement(QStringLiteral("c:f"), cells.range(0));
        w.writeStartElement(cells.dates ? QStringLiteral("c:numCache") : QStringLiteral("c:strCache"));
        if (cells.dates)
            w.writeTextElement(QStringLiteral("c:formatCode"), QStringLiteral("dd/mm/yyyy"));
        empty("c:ptCount", QString::number(cells.count));
        for (std::size_t i = 0; i < cells.count; ++i) {
            w.writeStartElement(QStringLiteral("c:pt"));
            w.writeAttribute(QStringLiteral("idx"), QString::number(i));
            w.writeTextElement(QStringLiteral("c:v"), cells.dates ? QString::number(SheetXml::serial(data.categories[i].date))
                                                                  : data.categoryText(i).left(32767));
            w.writeEndElement();
        }
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
    };
    const auto values = [&](std::size_t j) {
        const ChartSeries& s = data.series[j];
        w.writeStartElement(QStringLiteral("c:val"));
        w.writeStartElement(QStringLiteral("c:numRef"));
        w.writeTextElement(QStringLiteral("c:f"), cells.range(j + 1));
        w.writeStartElement(QStringLiteral("c:numCache"));
        w.writeTextElement(QStringLiteral("c:formatCode"), QString::fromLatin1(numberPattern(s.decimals)));
        empty("c:ptCount", QString::number(cells.count));
        for (std::size_t i = 0; i < cells.count; ++i) {
            w.writeStartElement(QStringLiteral("c:pt"));
            w.writeAttribute(QStringLiteral("idx"), QString::number(i));
            const qint64 v = i < s.values.size() ? s.values[i] : 0;
            w.writeTextElement(QStringLiteral("c:v"), formatScaled(v, s.decimals, false).replace(u',', u'.'));
            w.writeEndElement();
        }
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
    };
    const auto caption = [&](std::size_t j) {
        w.writeStartElement(QStringLiteral("c:tx"));
        w.writeStartElement(QStringLiteral("c:strRef"));
        w.writeTextElement(QStringLiteral("c:f"), cells.range(j + 1, true));
        w.writeStartElement(QStringLiteral("c:strCache"));
        empty("c:ptCount", QStringLiteral("1"));
        w.writeStartElement(QStringLiteral("c:pt"));
        w.writeAttribute(QStringLiteral("idx"), QStringLiteral("0"));
        w.writeTextElement(QStringLiteral("c:v"), data.series[j].label.left(32767));
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
    };

    w.writeStartElement(QStringLiteral("c:plotArea"));
    w.writeEmptyElement(QStringLiteral("c:layout"));
    // The greys and dashes of the printed chart.
    const std::vector<ChartStyle> styles = chartStyles(data);
    const bool markers = cells.count <= 60;
    for (const ChartValue::Shape shape : {ChartValue::Shape::Bars, ChartValue::Shape::Line}) {
        for (const bool onSecond : {false, true}) {
            std::vector<std::size_t> group;
            for (std::size_t j = 0; j < data.series.size(); ++j)
                if (data.series[j].shape == shape && secondary(data.series[j]) == onSecond)
                    group.push_back(j);
            if (group.empty())
                continue;
            const bool isBars = shape == ChartValue::Shape::Bars;
            w.writeStartElement(isBars ? QStringLiteral("c:barChart") : QStringLiteral("c:lineChart"));
            if (isBars)
                empty("c:barDir", QStringLiteral("col"));
            empty("c:grouping", isBars ? QStringLiteral("clustered") : QStringLiteral("standard"));
            empty("c:varyColors", QStringLiteral("0"));
            for (const std::size_t j : group) {
                w.writeStartElement(QStringLiteral("c:ser"));
                empty("c:idx", QString::number(j));
                empty("c:order", QString::number(j));
                caption(j);
                w.writeStartElement(QStringLiteral("c:spPr"));
                if (isBars) {
                    solid(rgb(styles[j].gray));
                    line(3175, black, false);
                } else {
                    line(22225, rgb(styles[j].gray), styles[j].dashed);
                }
                w.writeEndElement();
                if (isBars) {
                    empty("c:invertIfNegative", QStringLiteral("0"));
                } else {
                    w.writeStartElement(QStringLiteral("c:marker"));
                    empty("c:symbol", markers ? QStringLiteral("square") : QStringLiteral("none"));
                    if (markers) {
                        empty("c:size", QStringLiteral("4"));
                        w.writeStartElement(QStringLiteral("c:spPr"));
                        solid(QStringLiteral("FFFFFF"));
                        line(9525, black, false);
                        w.writeEndElement();
                    }
                    w.writeEndElement();
                }
                categories();
                values(j);
                if (!isBars)
                    empty("c:smooth", QStringLiteral("0"));
                w.writeEndElement();
            }
            if (isBars)
                empty("c:gapWidth", QStringLiteral("60"));
            else
                empty("c:marker", QStringLiteral("1"));
            empty("c:axId", QString::number(onSecond ? catId2 : catId));
            empty("c:axId", QString::number(onSecond ? valId2 : valId));
            w.writeEndElement();
        }
    }

    const auto categoryAxis = [&](int id, int cross, bool hidden) {
        w.writeStartElement(QStringLiteral("c:catAx"));
        empty("c:axId", QString::number(id));
        w.writeStartElement(QStringLiteral("c:scaling"));
        empty("c:orientation", QStringLiteral("minMax"));
        w.writeEndElement();
        empty("c:delete", hidden ? QStringLiteral("1") : QStringLiteral("0"));
        empty("c:axPos", QStringLiteral("b"));
        if (cells.dates) {
            w.writeEmptyElement(QStringLiteral("c:numFmt"));
            w.writeAttribute(QStringLiteral("formatCode"), axisDates);
            w.writeAttribute(QStringLiteral("sourceLinked"), QStringLiteral("0"));
        }
        empty("c:majorTickMark", QStringLiteral("out"));
        empty("c:minorTickMark", QStringLiteral("none"));
        // Under the plot even where the values go below zero.
        empty("c:tickLblPos", QStringLiteral("low"));
        lineOnly(9525, black);
        // Labels of the size the thinning below was reckoned for: level, or slanted where level
        // ones would not fit (a spreadsheet wraps a level label that does not, a line a word).
        w.writeStartElement(QStringLiteral("c:txPr"));
        w.writeEmptyElement(QStringLiteral("a:bodyPr"));
        w.writeAttribute(QStringLiteral("rot"), cells.slanted ? QStringLiteral("-2700000") : QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("vert"), QStringLiteral("horz"));
        w.writeEmptyElement(QStringLiteral("a:lstStyle"));
        w.writeStartElement(QStringLiteral("a:p"));
        w.writeStartElement(QStringLiteral("a:pPr"));
        w.writeEmptyElement(QStringLiteral("a:defRPr"));
        w.writeAttribute(QStringLiteral("sz"), QString::number(kCategoryLabelSize * 100));
        w.writeEndElement();
        w.writeEmptyElement(QStringLiteral("a:endParaRPr"));
        w.writeAttribute(QStringLiteral("lang"), QStringLiteral("pt-BR"));
        w.writeEndElement();
        w.writeEndElement();
        empty("c:crossAx", QString::number(cross));
        empty("c:crosses", QStringLiteral("autoZero"));
        // One place for each category, in the order they came, as the page has them: a time
        // scale would leave the weeks without movement as gaps and make the bars thin.
        empty("c:auto", QStringLiteral("0"));
        empty("c:lblAlgn", QStringLiteral("ctr"));
        empty("c:lblOffset", QStringLiteral("100"));
        if (cells.labelEvery > 1) {
            empty("c:tickLblSkip", QString::number(cells.labelEvery));
            empty("c:tickMarkSkip", QString::number(cells.labelEvery));
        }
        empty("c:noMultiLvlLbl", QStringLiteral("0"));
        w.writeEndElement();
    };
    const auto valueAxis = [&](int id, int cross, int side) {
        const ChartAxis& a = *scales[side];
        w.writeStartElement(QStringLiteral("c:valAx"));
        empty("c:axId", QString::number(id));
        w.writeStartElement(QStringLiteral("c:scaling"));
        empty("c:orientation", QStringLiteral("minMax"));
        if (twoAxes) {
            empty("c:max", number(above * a.step));
            empty("c:min", number(-below * a.step));
        }
        w.writeEndElement();
        empty("c:delete", QStringLiteral("0"));
        const bool rightSide = side == 1 || onRight;
        empty("c:axPos", rightSide ? QStringLiteral("r") : QStringLiteral("l"));
        if (side == 0) {
            w.writeStartElement(QStringLiteral("c:majorGridlines"));
            lineOnly(3175, rgb(0.78));
            w.writeEndElement();
        }
        w.writeEmptyElement(QStringLiteral("c:numFmt"));
        w.writeAttribute(QStringLiteral("formatCode"), formats[side]);
        w.writeAttribute(QStringLiteral("sourceLinked"), QStringLiteral("0"));
        empty("c:majorTickMark", QStringLiteral("out"));
        empty("c:minorTickMark", QStringLiteral("none"));
        empty("c:tickLblPos", QStringLiteral("nextTo"));
        lineOnly(9525, black);
        empty("c:crossAx", QString::number(cross));
        empty("c:crosses", rightSide ? QStringLiteral("max") : QStringLiteral("autoZero"));
        empty("c:crossBetween", QStringLiteral("between"));
        if (twoAxes)
            empty("c:majorUnit", number(a.step));
        w.writeEndElement();
    };
    categoryAxis(catId, valId, false);
    valueAxis(valId, catId, 0);
    if (twoAxes) {
        categoryAxis(catId2, valId2, true);
        valueAxis(valId2, catId2, 1);
    }
    w.writeEndElement(); // plotArea
    return out;
}

// How the category's column is headed: the caption of a column of the report that shows the
// field, or the field's name as a word ("SEMANA": "Semana").
QString categoryCaption(const ReportLayout& layout)
{
    const QString field = layout.chart ? layout.chart->category : QString();
    for (const ReportColumn& c : layout.columns)
        if (!c.field.isEmpty() && c.field.compare(field, Qt::CaseInsensitive) == 0 && !c.caption.trimmed().isEmpty())
            return c.caption;
    QString word = field.toLower().replace(u'_', u' ').trimmed();
    if (word.isEmpty())
        return QStringLiteral("Categoria");
    word[0] = word[0].toUpper();
    return word;
}

// The chart's own part: its title, the plot area above, the legend under it.
QByteArray chartXml(const ChartData& data, const ChartCells& cells)
{
    QByteArray x = kXmlHead;
    x += "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:r=\"";
    x += kRelNs;
    x += "\"><c:roundedCorners val=\"0\"/><c:chart>";
    const QString title = data.title.left(255);
    if (title.isEmpty()) {
        x += "<c:autoTitleDeleted val=\"1\"/>";
    } else {
        x += "<c:title><c:tx><c:rich><a:bodyPr/><a:lstStyle/><a:p><a:pPr><a:defRPr sz=\"1200\" b=\"1\"/></a:pPr><a:r>"
             "<a:rPr lang=\"pt-BR\" sz=\"1200\" b=\"1\"/><a:t>" +
             xmlText(title) + "</a:t></a:r></a:p></c:rich></c:tx><c:overlay val=\"0\"/></c:title><c:autoTitleDeleted val=\"0\"/>";
    }
    x += plotAreaXml(data, cells);
    x += "<c:legend><c:legendPos val=\"b\"/><c:overlay val=\"0\"/></c:legend><c:plotVisOnly val=\"1\"/>"
         "<c:dispBlanksAs val=\"gap\"/></c:chart></c:chartSpace>";
    return x;
}

// Where the chart stands on its sheet: from the top of a column, so wide, so high (pixels).
QByteArray drawingXml(const ChartData& data, int column, int width, int height)
{
    constexpr qint64 emu = 9525; // a pixel at 96 dpi
    const QString name = data.title.isEmpty() ? QStringLiteral("Gráfico") : data.title.left(255);
    QByteArray x = kXmlHead;
    x += "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><xdr:oneCellAnchor><xdr:from><xdr:col>" +
         QByteArray::number(column) +
         "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>0</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx=\"" +
         QByteArray::number(width * emu) + "\" cy=\"" + QByteArray::number(height * emu) +
         "\"/><xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"2\" name=\"Gráfico 1\" descr=\"" + xmlText(name) +
         "\"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/>"
         "</xdr:xfrm><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
         "<c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" xmlns:r=\"";
    x += kRelNs;
    x += "\" r:id=\"rId1\"/></a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:oneCellAnchor></xdr:wsDr>";
    return x;
}

QByteArray relationships(const std::vector<std::pair<QByteArray, QByteArray>>& typeAndTarget)
{
    QByteArray x = kXmlHead;
    x += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    int id = 0;
    for (const auto& [type, target] : typeAndTarget)
        x += "<Relationship Id=\"rId" + QByteArray::number(++id) + "\" Type=\"" + type + "\" Target=\"" + target + "\"/>";
    return x + "</Relationships>";
}
constexpr const char* kOfficeRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// The chart's sheet: the chart's cells and, beside them, the chart drawn from them by the
// spreadsheet; "Sem movimento no período" alone when the chart has no category (a chart over
// no cells is one that spreadsheets refuse). Returns whether it drew a chart.
bool writeChartSheet(ZipPackage& zip, Styles& styles, const ChartData& data, const ReportLayout& layout)
{
    const int columns = int(data.series.size()) + 1;
    SheetXml sheet(zip, "xl/worksheets/sheet2.xml", columns, sheetHeadRoom(columns));
    const QByteArray page = pageSetupXml(true, {});
    if (data.empty()) {
        sheet.text(0, noChartDataText(), 0);
        sheet.end(sheetHead(sheet, 0, false), page);
        return false;
    }
    ChartCells cells;
    cells.count = data.categories.size();
    cells.dates = std::all_of(data.categories.begin(), data.categories.end(), [](const ReportCell& c) {
        return c.format == ColumnFormat::Date && !c.null && SheetXml::serial(c.date) >= 0;
    });
    const int bold = styles.of(Styles::Bold);
    const int date = styles.of(Styles::Regular, kDatePattern);
    std::vector<int> formats;
    for (const ChartSeries& s : data.series)
        formats.push_back(styles.of(Styles::Regular, numberPattern(s.decimals)));

    sheet.text(0, categoryCaption(layout), bold);
    for (std::size_t j = 0; j < data.series.size(); ++j)
        sheet.text(int(j) + 1, data.series[j].label, bold);
    qsizetype widestLabel = 0;
    for (std::size_t i = 0; i < cells.count; ++i) {
        sheet.nextRow();
        if (cells.dates) {
            sheet.date(0, data.categories[i].date, date);
        } else {
            const QString text = data.categoryText(i);
            widestLabel = std::max(widestLabel, std::min<qsizetype>(text.size(), 40));
            sheet.text(0, text, 0);
        }
        for (std::size_t j = 0; j < data.series.size(); ++j) {
            const ChartSeries& s = data.series[j];
            sheet.number(int(j) + 1, i < s.values.size() ? s.values[i] : 0, s.decimals, formats[j]);
        }
    }

    // Wide enough for its categories, within a screen or two. Each label under the axis stays on
    // one line: level when it fits its category's share of the axis, else slanted (a slanted
    // one needs little more than its height), and thinned as the page does where even that
    // does not fit.
    const int width = std::clamp(int(cells.count) * 28, 720, 1440), height = 403;
    if (cells.dates)
        widestLabel = data.spansYears() ? 8 : 5;
    constexpr double pixelsPerPoint = 96.0 / 72;
    const double level = double(widestLabel) * kCategoryLabelSize * 0.55 * pixelsPerPoint + 6; // digits are 0.55 em
    const double slanted = kCategoryLabelSize * 1.25 * 1.414 * pixelsPerPoint + 4;
    bool left = false, right = false;
    for (const ChartSeries& s : data.series)
        (s.axis == ChartValue::Axis::Right ? right : left) = true;
    const double share = std::max(1.0, (width - (left && right ? 140 : 80)) / double(cells.count));
    cells.slanted = level > share;
    cells.labelEvery = std::max(1, int(std::ceil((cells.slanted ? slanted : level) / share)));

    QByteArray tail = page + "<drawing r:id=\"rId1\"/>";
    sheet.end(sheetHead(sheet, 0, false), tail);
    if (data.series.empty())
        return false; // the definition's checks ask for one value at least; nothing to draw without
    zip.add("xl/worksheets/_rels/sheet2.xml.rels",
            relationships({{QByteArray(kOfficeRel) + "drawing", "../drawings/drawing1.xml"}}));
    zip.add("xl/drawings/drawing1.xml", drawingXml(data, columns + 1, width, height));
    zip.add("xl/drawings/_rels/drawing1.xml.rels", relationships({{QByteArray(kOfficeRel) + "chart", "../charts/chart1.xml"}}));
    zip.add("xl/charts/chart1.xml", chartXml(data, cells));
    return true;
}

// The foot of every printed page: the operator, the filter's code, "Página x de y".
QByteArray footerXml(const PageContext& context)
{
    // "&" opens a code in a footer; the section's text is at most 255 characters.
    const auto literal = [](const QString& s) { return QString(s).replace(u'&', QStringLiteral("&&")); };
    const QString footer = QStringLiteral("&L&8Operador: ") + literal(context.operatorName.left(60)) +
                           QStringLiteral("&C&8Código do filtro: ") + literal(context.fingerprint) +
                           QStringLiteral("&R&8Página &P de &N");
    return xmlText(footer);
}

} // namespace

void writeReportXlsx(ReportLines& lines, const PageContext& context, const QString& file)
{
    AtomicOutput out(file);
    ZipPackage zip(out);
    Styles styles;
    const int title = styles.of(Styles::Title), small = styles.of(Styles::Small), bold = styles.of(Styles::Bold);
    const auto& cols = lines.layout().columns;
    const int columns = std::max<int>(1, int(cols.size()));
    // Each column as the definition aligns it, plain and bold (for the totals); its caption too.
    std::vector<int> plain, strong, caption;
    for (const ReportColumn& c : cols) {
        QByteArray format;
        if (c.format == ColumnFormat::Date)
            format = kDatePattern;
        else if (c.format == ColumnFormat::Money || c.format == ColumnFormat::Number)
            format = numberPattern(c.format == ColumnFormat::Money ? 2 : c.decimals);
        plain.push_back(styles.of(Styles::Regular, format, c.align, true));
        strong.push_back(styles.of(Styles::Bold, format, c.align, true));
        caption.push_back(styles.of(Styles::Bold, {}, c.align, true));
    }

    SheetXml sheet(zip, "xl/worksheets/sheet1.xml", columns, sheetHeadRoom(columns));
    // What heads the sheet runs over the columns beside it: it does not size the first one.
    sheet.measure(false);
    sheet.text(0, context.title, title);
    sheet.nextRow();
    if (!context.heading.isEmpty()) {
        sheet.text(0, context.heading, 0);
        sheet.nextRow();
    }
    for (const QString& line : context.filter) {
        sheet.text(0, line, small);
        sheet.nextRow();
    }
    sheet.text(0,
               QStringLiteral("Emissão: %1 — Operador: %2 — Código do filtro: %3")
                   .arg(context.issued.toString(QStringLiteral("dd/MM/yyyy HH:mm")), context.operatorName, context.fingerprint),
               small);
    sheet.nextRow();

    int frozen = 0; // the rows above the first line, the captions' included
    const auto captions = [&]() {
        if (frozen > 0)
            return;
        sheet.nextRow();
        sheet.measure(true);
        for (qsizetype i = 0; i < lines.captions().size(); ++i)
            sheet.text(int(i), lines.captions()[i], caption[std::size_t(i)]);
        frozen = sheet.row() + 1;
        sheet.nextRow();
    };
    lines.walk([&](const ReportLine& line) {
        if (line.kind != ReportLine::Kind::Header)
            captions();
        const bool isStrong = line.kind != ReportLine::Kind::Row;
        switch (line.kind) {
        case ReportLine::Kind::Header:
        case ReportLine::Kind::Footer:
        case ReportLine::Kind::Empty:
        case ReportLine::Kind::GroupHeader:
            sheet.measure(false);
            sheet.text(0, line.text, line.kind == ReportLine::Kind::GroupHeader ? bold : 0);
            sheet.measure(frozen > 0);
            sheet.nextRow();
            return;
        case ReportLine::Kind::Row:
        case ReportLine::Kind::GroupFooter:
        case ReportLine::Kind::Totals:
            for (std::size_t i = 0; i < line.cells.size() && i < plain.size(); ++i) {
                const ReportCell& c = line.cells[i];
                const int col = int(i);
                const int style = isStrong ? strong[i] : plain[i];
                if (c.null) {
                    if (i == 0 && isStrong && c.text.isEmpty()) {
                        // The caption of a total runs over the blank cells beside it.
                        sheet.measure(false);
                        sheet.text(col, line.text, strong[i]);
                        sheet.measure(true);
                    } else {
                        sheet.text(col, c.text, style);
                    }
                    continue;
                }
                switch (c.format) {
                case ColumnFormat::Text: sheet.text(col, c.text, style); break;
                case ColumnFormat::Date: sheet.date(col, c.date, style); break;
                case ColumnFormat::Money:
                case ColumnFormat::Number: sheet.number(col, c.scaled, c.decimals, style); break;
                }
            }
            sheet.nextRow();
            return;
        }
    });
    const bool landscape = lines.layout().landscape;
    sheet.end(sheetHead(sheet, frozen, true), pageSetupXml(landscape, footerXml(context)));

    // A chart of the rows is whole now, after the one pass; its sheet follows the report's.
    const bool chartSheet = lines.hasChart();
    const bool chart = chartSheet && writeChartSheet(zip, styles, lines.collectChart(), lines.layout());

    QByteArray book = kXmlHead;
    book += "<workbook xmlns=\"";
    book += kMainNs;
    book += "\" xmlns:r=\"";
    book += kRelNs;
    book += "\"><workbookPr/><bookViews><workbookView/></bookViews><sheets>"
            "<sheet name=\"Relatório\" sheetId=\"1\" r:id=\"rId1\"/>";
    if (chartSheet)
        book += "<sheet name=\"Gráfico\" sheetId=\"2\" r:id=\"rId2\"/>";
    book += "</sheets>";
    if (frozen > 0)
        book += "<definedNames><definedName name=\"_xlnm.Print_Titles\" localSheetId=\"0\">'Relatório'!$1:$" +
                QByteArray::number(frozen) + "</definedName></definedNames>";
    book += "<calcPr calcId=\"0\"/></workbook>";
    zip.add("xl/workbook.xml", book);

    std::vector<std::pair<QByteArray, QByteArray>> bookRels{{QByteArray(kOfficeRel) + "worksheet", "worksheets/sheet1.xml"}};
    if (chartSheet)
        bookRels.push_back({QByteArray(kOfficeRel) + "worksheet", "worksheets/sheet2.xml"});
    bookRels.push_back({QByteArray(kOfficeRel) + "styles", "styles.xml"});
    zip.add("xl/_rels/workbook.xml.rels", relationships(bookRels));
    zip.add("xl/styles.xml", styles.xml());

    QByteArray core = kXmlHead;
    core += "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
            "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:title>" +
            xmlText(context.title) + "</dc:title><dc:creator>" + xmlText(context.operatorName) +
            "</dc:creator><dcterms:created xsi:type=\"dcterms:W3CDTF\">" +
            context.issued.toUTC().toString(Qt::ISODate).toLatin1() + "</dcterms:created></cp:coreProperties>";
    zip.add("docProps/core.xml", core);
    zip.add("docProps/app.xml", QByteArray(kXmlHead) +
                                    "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
                                    "<Application>Entradas e Saídas do Caixa</Application></Properties>");
    zip.add("_rels/.rels",
            relationships({{QByteArray(kOfficeRel) + "officeDocument", "xl/workbook.xml"},
                           {"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties", "docProps/core.xml"},
                           {QByteArray(kOfficeRel) + "extended-properties", "docProps/app.xml"}}));

    QByteArray types = kXmlHead;
    types += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
    const auto part = [&](const char* name, const char* type) {
        types += QByteArray("<Override PartName=\"") + name + "\" ContentType=\"application/vnd.openxmlformats-" + type + "\"/>";
    };
    part("/xl/workbook.xml", "officedocument.spreadsheetml.sheet.main+xml");
    part("/xl/worksheets/sheet1.xml", "officedocument.spreadsheetml.worksheet+xml");
    if (chartSheet)
        part("/xl/worksheets/sheet2.xml", "officedocument.spreadsheetml.worksheet+xml");
    if (chart) {
        part("/xl/drawings/drawing1.xml", "officedocument.drawing+xml");
        part("/xl/charts/chart1.xml", "officedocument.drawingml.chart+xml");
    }
    part("/xl/styles.xml", "officedocument.spreadsheetml.styles+xml");
    part("/docProps/core.xml", "package.core-properties+xml");
    part("/docProps/app.xml", "officedocument.extended-properties+xml");
    types += "</Types>";
    zip.add("[Content_Types].xml", types);

    zip.finish();
    out.commit();
}

} // namespace host
