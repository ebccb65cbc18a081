/*
 * Turns the rows of a ReportRun into an ordered stream of report lines and keeps the sums, running
 * balances and chart that go with them. The constructor resolves field names to indexes and checks
 * the templates, so a definition that does not match the queries fails before a line goes out.
 * walk() then rewinds the run and hands line after line to a sink; expand() fills the texts from
 * the current row, the values queries, reportSums_ and balances_ as they stand at that moment.
 * walk() and collectChart() move the same cursor, so a pass of one must not start within the
 * other's.
 */
#include "host/report/report_lines.h"

#include "host/report/report_chart.h"
#include "host/report/report_run.h"

namespace host {

QString noRowsText() { return QStringLiteral("Nenhum registro atende ao filtro informado."); }

namespace {

QList<TemplatePart> parsed(const QString& text)
{
    QList<TemplatePart> parts;
    QString error;
    if (!parseTemplate(text, parts, error)) // validated on load; a definition built in code may not be
        throw EReportError(error);
    return parts;
}

// Null with no text: the mark by which the CSV and HTML writers know that a caption may take the
// first column.
ReportCell blankCell(ColumnFormat format)
{
    ReportCell c;
    c.format = format;
    return c;
}

int scaleOf(const ReportColumn& c) { return c.format == ColumnFormat::Money ? 2 : c.decimals; }

// 1250 at 2 decimals is 12500 at 3 and 12 at 0: digits cut off are dropped, not rounded.
qint64 rescale(qint64 value, int from, int to)
{
    while (from < to) {
        value *= 10;
        ++from;
    }
    while (from > to) {
        value /= 10;
        --from;
    }
    return value;
}

} // namespace

// The order matters: the columns with their sums and balances come first, because the page texts
// are expanded in here and expand() reads them. The values queries must have run before, since
// their fields are checked and read at once.
ReportLines::ReportLines(ReportRun& run) : run_(run)
{
    const ReportDefinition& d = run.definition();
    const ReportLayout& l = d.layout;
    const QString rowsName = d.rowsQuery().name;
    const auto requireField = [&](const QString& name) {
        const int index = run.fieldIndex(name);
        if (index < 0)
            throw EReportError(QStringLiteral("O relatório \"%1\" (%2) usa o campo \"%3\", que a consulta \"%4\" não "
                                              "retorna.")
                                   .arg(d.title, run.sourceName(), name, rowsName));
        return index;
    };

    // Summed columns are numbered as they come. reportTotal is the column's place in reportSums_;
    // groupTotal only marks the column, as the group sums in walk() are kept by column index.
    int groupSums = 0, reportSums = 0;
    for (const ReportColumn& c : l.columns) {
        Column col;
        col.format = c.format;
        col.decimals = scaleOf(c);
        if (c.isBalance()) {
            col.balanceOf = requireField(c.balanceOf);
            if (!c.balanceStart.isEmpty()) {
                bool isNumber = false;
                // The start is a number as written or else the name of a value: "150.5" at 2
                // decimals starts at 15050, any other text is looked up in the run. A value that
                // is null or no number leaves the column's default start.
                const double number = c.balanceStart.toDouble(&isNumber);
                QVariant start = isNumber ? QVariant(number) : run.value(c.balanceStart);
                if (!isNumber && !run.hasValue(c.balanceStart))
                    throw EReportError(QStringLiteral("O relatório \"%1\" (%2) começa o saldo de \"%3\", campo que "
                                                      "não existe.")
                                           .arg(d.title, run.sourceName(), c.balanceStart));
                qint64 s = 0;
                if (toScaled(start, col.decimals, s))
                    col.balanceStart = s;
            }
        } else {
            col.field = requireField(c.field);
            // Totals name fields, not captions, in any letter case. A balance column gets no sum:
            // the totals line shows its last balance instead.
            if (l.group && l.group->totals.contains(c.field, Qt::CaseInsensitive))
                col.groupTotal = groupSums++;
            if (l.totals.contains(c.field, Qt::CaseInsensitive))
                col.reportTotal = reportSums++;
        }
        captions_ << normalizedText(c.caption);
        columns_.push_back(col);
    }
    reportSums_.assign(std::size_t(reportSums), 0);
    balances_.assign(columns_.size(), 0);

    // The order of the tests decides: "total." must be caught before the general dotted name, or
    // it would be looked up as a field of a query called total. A plain name is a field of the
    // current row and passes only where a row is at hand, in the group texts.
    const auto checkTemplate = [&](const QList<TemplatePart>& parts, bool rowFields) {
        for (const TemplatePart& p : parts) {
            if (p.name.isEmpty())
                continue;
            if (p.name.compare(u"balance", Qt::CaseInsensitive) == 0)
                continue;
            if (p.name.startsWith(QLatin1String("total."), Qt::CaseInsensitive)) {
                const QString f = p.name.mid(6);
                if (!l.totals.contains(f, Qt::CaseInsensitive))
                    throw EReportError(QStringLiteral("O relatório \"%1\" (%2) mostra \"%3\", que não está nos totais.")
                                           .arg(d.title, run.sourceName(), p.name));
                continue;
            }
            if (p.name.contains(u'.')) {
                if (!run.hasValue(p.name))
                    throw EReportError(QStringLiteral("O relatório \"%1\" (%2) mostra \"%3\", campo que a consulta não "
                                                      "retorna.")
                                           .arg(d.title, run.sourceName(), p.name));
                continue;
            }
            if (!rowFields)
                throw EReportError(QStringLiteral("O relatório \"%1\" (%2) mostra o campo \"%3\" fora de um grupo; use "
                                                  "consulta.CAMPO.")
                                       .arg(d.title, run.sourceName(), p.name));
            requireField(p.name);
        }
    };
    if (l.group) {
        groupField_ = requireField(l.group->field);
        groupHeader_ = parsed(l.group->header);
        groupFooter_ = parsed(l.group->footer);
        checkTemplate(groupHeader_, true);
        checkTemplate(groupFooter_, true);
    }
    totalsCaption_ = parsed(l.totalsCaption);
    checkTemplate(totalsCaption_, false);
    for (const QString& t : l.header) {
        header_ << parsed(t);
        checkTemplate(header_.last(), false);
    }
    for (const QString& t : l.footer) {
        footer_ << parsed(t);
        checkTemplate(footer_.last(), false);
    }

    // The page texts are known once the values queries have run: the same on every page.
    const auto pageText = [&](const QString& text) {
        const QList<TemplatePart> parts = parsed(text);
        // Page texts are expanded once, before a row is walked, so plain names, "balance" and
        // "total." fields are refused; a dotted name such as "{q.NAME}" passes.
        for (const TemplatePart& p : parts)
            if (!p.name.isEmpty() && (!p.name.contains(u'.') || p.name.startsWith(QLatin1String("total."), Qt::CaseInsensitive)))
                throw EReportError(QStringLiteral("O relatório \"%1\" (%2) mostra \"%3\" no cabeçalho das páginas, que só "
                                                  "mostra campos de consultas de valores.")
                                       .arg(d.title, run.sourceName(), p.name));
        checkTemplate(parts, false);
        return expand(parts, false);
    };
    heading_ = pageText(l.heading);
    for (const FilterLine& f : l.filter) {
        // A filter line with a condition is left out when that value is null or blank. The
        // condition must still name a known value, while the text of a line left out is not
        // parsed.
        if (!f.when.isEmpty()) {
            if (!run.hasValue(f.when))
                throw EReportError(QStringLiteral("O relatório \"%1\" (%2) mostra uma linha do filtro conforme \"%3\", "
                                                  "campo que a consulta não retorna.")
                                       .arg(d.title, run.sourceName(), f.when));
            const QVariant v = run.value(f.when);
            if (v.isNull() || v.toString().trimmed().isEmpty())
                continue;
        }
        filterLines_ << pageText(f.text);
    }

    if (l.chart) {
        const ReportChart& c = *l.chart;
        // A chart over the rows query is filled later, as the rows go by. One over another query
        // is filled here in the constructor, since that query's rows are already held in a table.
        chartFromRows_ = c.query.compare(rowsName, Qt::CaseInsensitive) == 0;
        if (chartFromRows_) {
            chart_ = std::make_unique<ChartCollector>(c, run, run.fieldNames());
        } else {
            const ReportRun::Table* table = run.table(c.query);
            if (!table)
                throw EReportError(QStringLiteral("O gráfico do relatório \"%1\" (%2) lê a consulta \"%3\", que não foi "
                                                  "executada.")
                                       .arg(d.title, run.sourceName(), c.query));
            chart_ = std::make_unique<ChartCollector>(c, run, table->names);
            chart_->begin();
            for (const QVariantList& row : table->rows)
                chart_->add([&row](int i) { return row.value(i); });
            chart_->end();
        }
    }
}

ReportLines::~ReportLines() = default;

const ChartData* ReportLines::chart() const { return chart_ && chart_->complete() ? &chart_->data() : nullptr; }

// Returns at once when the chart is complete; otherwise it makes a pass of its own over the rows
// and leaves the run at its end.
const ChartData& ReportLines::collectChart()
{
    if (!chart_)
        throw EReportError(QStringLiteral("O relatório \"%1\" não tem gráfico.").arg(run_.definition().title));
    if (!chart_->complete()) {
        run_.rewind();
        chart_->begin();
        const std::function<QVariant(int)> field = [this](int i) { return run_.field(i); };
        while (run_.next())
            chart_->add(field);
        chart_->end();
    }
    return chart_->data();
}

const ReportLayout& ReportLines::layout() const { return run_.definition().layout; }

// withRow tells whether a row is current; without one a plain field name expands to nothing.
// Totals and balances show what has been added up so far, so they are whole only after the last
// row.
QString ReportLines::expand(const QList<TemplatePart>& parts, bool withRow) const
{
    const ReportLayout& l = layout();
    QString out;
    for (const TemplatePart& p : parts) {
        out += p.literal;
        if (p.name.isEmpty())
            continue;
        // The format of a placeholder: its own, else the column's of that field, else as text.
        ColumnFormat format = p.format.value_or(ColumnFormat::Text);
        int decimals = format == ColumnFormat::Money ? 2 : 0;
        QString field = p.name;
        const bool isTotal = p.name.startsWith(QLatin1String("total."), Qt::CaseInsensitive);
        if (isTotal)
            field = p.name.mid(6);
        // The column showing this field gives the decimals even when the placeholder names its own
        // format: "{V:number}" on a money column keeps 2.
        for (qsizetype i = 0; i < l.columns.size(); ++i) {
            if (l.columns[i].field.compare(field, Qt::CaseInsensitive) == 0) {
                if (!p.format)
                    format = l.columns[i].format;
                decimals = scaleOf(l.columns[i]);
            }
        }
        if (p.name.compare(u"balance", Qt::CaseInsensitive) == 0) {
            for (std::size_t i = 0; i < columns_.size(); ++i) {
                if (columns_[i].balanceOf >= 0) {
                    out += displayText(ReportCell::ofScaled(balances_[i], p.format.value_or(columns_[i].format),
                                                            columns_[i].decimals));
                    break;
                }
            }
            continue;
        }
        if (isTotal) {
            for (const Column& c : columns_)
                if (c.reportTotal >= 0 && run_.fieldNames().value(c.field).compare(field, Qt::CaseInsensitive) == 0)
                    out += displayText(ReportCell::ofScaled(reportSums_[std::size_t(c.reportTotal)], format, c.decimals));
            continue;
        }
        const QVariant v = p.name.contains(u'.') ? run_.value(p.name)
                                                 : (withRow ? run_.field(run_.fieldIndex(p.name)) : QVariant());
        out += displayText(ReportCell::fromValue(v, format, decimals));
    }
    // The definition's own words may come decomposed too, from another system's editor.
    return normalizedText(std::move(out));
}

ReportCell ReportLines::cellOf(const Column& c, qint64 balance) const
{
    if (c.balanceOf >= 0)
        return ReportCell::ofScaled(balance, c.format, c.decimals);
    return ReportCell::fromValue(run_.field(c.field), c.format, c.decimals);
}

// Sends the header lines, then the rows with group headers and footers around them, an Empty line
// when there were none, the totals and the footer lines. With kindsOnly the rows come without
// cells, the group texts stay empty and nothing is added to sums or balances; the order and number
// of lines are the same. The line passed lasts only for the call, so a sink must copy what it
// wants to keep.
void ReportLines::walk(const std::function<void(const ReportLine&)>& sink, bool kindsOnly)
{
    run_.rewind();
    ChartCollector* chart = chartFromRows_ ? chart_.get() : nullptr;
    if (chart)
        chart->begin();
    const std::function<QVariant(int)> chartField = [this](int i) { return run_.field(i); }; // made once, used a row
    // Reset on each walk, or a second output from the same object would add to the first one's
    // sums.
    std::fill(reportSums_.begin(), reportSums_.end(), 0);
    for (std::size_t i = 0; i < columns_.size(); ++i)
        balances_[i] = columns_[i].balanceStart;

    ReportLine line;
    line.kind = ReportLine::Kind::Header;
    for (const auto& parts : std::as_const(header_)) {
        line.text = expand(parts, false);
        sink(line);
    }

    std::vector<qint64> groupSums(columns_.size(), 0);
    bool inGroup = false;
    QVariant groupKey;
    QString groupFooterText;
    bool any = false;

    // Called before the amounts of the next group's first row are added, so balance columns show
    // the balance after the group's last row. The sums start again at zero; the balances run on.
    const auto closeGroup = [&]() {
        ReportLine footer;
        footer.kind = ReportLine::Kind::GroupFooter;
        footer.text = groupFooterText;
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            const Column& c = columns_[i];
            if (c.groupTotal >= 0)
                footer.cells.push_back(ReportCell::ofScaled(groupSums[i], c.format, c.decimals));
            else if (c.balanceOf >= 0)
                footer.cells.push_back(ReportCell::ofScaled(balances_[i], c.format, c.decimals));
            else
                footer.cells.push_back(blankCell(c.format));
        }
        sink(footer);
        std::fill(groupSums.begin(), groupSums.end(), 0);
    };

    line.kind = ReportLine::Kind::Row;
    while (run_.next()) {
        any = true;
        if (chart)
            chart->add(chartField);
        if (groupField_ >= 0) {
            const QVariant key = run_.field(groupField_);
            // Groups are runs of equal keys, so the rows must come ordered by the group field:
            // keys A, A, B, A make three groups. inGroup is tested apart from the key because the
            // first key may itself be null.
            if (!inGroup || key != groupKey) {
                if (inGroup)
                    closeGroup();
                inGroup = true;
                groupKey = key;
                ReportLine head;
                head.kind = ReportLine::Kind::GroupHeader;
                if (!kindsOnly) {
                    head.text = expand(groupHeader_, true);
                    // Both texts of a group show its first row: the key's fields are the same throughout.
                    groupFooterText = expand(groupFooter_, true);
                }
                sink(head);
            }
        }
        line.cells.clear();
        for (std::size_t i = 0; i < columns_.size() && !kindsOnly; ++i) {
            const Column& c = columns_[i];
            if (c.balanceOf >= 0) {
                qint64 amount = 0;
                // An amount that is null or no number leaves the balance as it was: from 10000,
                // the amounts 25.00, null and -5.00 at 2 decimals give 12500, 12500 and 12000.
                if (toScaled(run_.field(c.balanceOf), c.decimals, amount))
                    balances_[i] += amount;
            }
            ReportCell cell = cellOf(c, balances_[i]);
            if (!cell.null) {
                const qint64 v = rescale(cell.scaled, cell.decimals, c.decimals);
                if (c.groupTotal >= 0)
                    groupSums[i] += v;
                if (c.reportTotal >= 0)
                    reportSums_[std::size_t(c.reportTotal)] += v;
            }
            line.cells.push_back(std::move(cell));
        }
        sink(line);
    }
    // No further row comes to close the last group.
    if (inGroup)
        closeGroup();
    if (chart)
        chart->end();

    // The totals still follow, with sums of zero and the starting balances.
    if (!any) {
        ReportLine empty;
        empty.kind = ReportLine::Kind::Empty;
        empty.text = noRowsText();
        sink(empty);
    }

    const ReportLayout& l = layout();
    if (!l.totals.isEmpty() || !l.totalsCaption.isEmpty()) {
        ReportLine totals;
        totals.kind = ReportLine::Kind::Totals;
        totals.text = expand(totalsCaption_, false);
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            const Column& c = columns_[i];
            if (c.reportTotal >= 0)
                totals.cells.push_back(ReportCell::ofScaled(reportSums_[std::size_t(c.reportTotal)], c.format, c.decimals));
            else if (c.balanceOf >= 0)
                totals.cells.push_back(ReportCell::ofScaled(balances_[i], c.format, c.decimals));
            else
                totals.cells.push_back(blankCell(c.format));
        }
        sink(totals);
    }

    // A fresh line, since the reused one still holds the last row's cells.
    line = ReportLine{};
    line.kind = ReportLine::Kind::Footer;
    for (const auto& parts : std::as_const(footer_)) {
        line.text = expand(parts, false);
        sink(line);
    }
}

} // namespace host
