/*
 * Turns the rows of a report run into a stream of lines: headers, groups, rows, totals and
 * footers. The constructor resolves column and template names against the run and throws on
 * unknown ones, so that the walk can work by index. A walk rewinds the run, resets the sums,
 * balances and cut count, and hands each line to the caller as soon as it is made. Sums are scaled
 * integers, so adding them never rounds. The run has a single position, shared by the walk and by
 * the chart's own pass, so the two must not be interleaved.
 */
#include "host/report/layout/report_lines.h"

#include "host/report/layout/report_chart.h"
#include "host/report/layout/report_source.h"
#include "host/report/layout/report_value.h"
#include "host/data/engine.h"

#include <QLocale>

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

// Holds the place of a column without a total, so that a line's cells keep the same indexes as the
// columns.
ReportCell blankCell(ColumnFormat format)
{
    ReportCell c;
    c.format = format;
    return c;
}

} // namespace

// The values queries must have run before this: the page texts and the filter conditions read
// their values here. The columns are resolved first because expanding a text looks them up.
ReportLines::ReportLines(ReportSource& run) : run_(run)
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

    // reportTotal is an index into reportSums_, while groupTotal only marks a column as summed:
    // walk keeps its group sums by column index. With columns A, B and C, of which B and C are in
    // the totals, B gets reportTotal 0, C gets 1, and reportSums_ holds two sums.
    int groupSums = 0, reportSums = 0;
    for (const ReportColumn& c : l.columns) {
        Column col;
        col.format = c.format;
        const RowValue value = RowValue::resolve(c, run.fieldNames(), run, QStringLiteral("O relatório"), rowsName);
        col.decimals = value.decimals;
        // A balance column reads the field it accumulates and starts from the resolved start
        // value. It gets no group or report sum, because the footers show its running balance
        // instead.
        if (value.balance) {
            col.balanceOf = value.field;
            col.balanceStart = value.start;
            col.name = run.fieldNames().value(col.balanceOf);
        } else {
            col.field = value.field;
            col.name = run.fieldNames().value(col.field);
            if (l.group && l.group->totals.contains(c.field, Qt::CaseInsensitive))
                col.groupTotal = groupSums++;
            if (l.totals.contains(c.field, Qt::CaseInsensitive))
                col.reportTotal = reportSums++;
        }
        captions_ << normalizedText(c.caption);
        columns_.push_back(col);
    }
    reportSums_.assign(std::size_t(reportSums), 0);
    // One slot for each column, used or not, so that a balance is found by its column's index.
    balances_.assign(columns_.size(), 0);
    const ReportQuery& rows = d.rowsQuery();
    if (!rows.keyField.isEmpty())
        keyField_ = requireField(rows.keyField);
    for (const ReportField& f : rows.fields)
        checked_.push_back({requireField(f.name), f.format});

    // The order of the tests matters. "total.X" also contains a dot and would otherwise be looked
    // up as a values query, and "balance" has none and would be taken for a row field. A plain
    // field name passes only where rowFields is true, that is in the group texts, which are
    // expanded while a row is current.
    const auto checkTemplate = [&](const QList<TemplatePart>& parts, bool rowFields) {
        for (const TemplatePart& p : parts) {
            if (p.name.isEmpty())
                continue;
            if (p.name.compare(u"balance", Qt::CaseInsensitive) == 0)
                continue;
            if (p.name.startsWith(QLatin1String("total."), Qt::CaseInsensitive)) {
                // Six is the length of "total.": "total.VALOR" leaves "VALOR".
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
        // A conditional filter line is dropped when its value is null or holds nothing but white
        // space; a zero keeps it.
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
    // Cuts made in the page texts happen only once, so each walk starts counting from this number
    // and not from 0. With one cut here and two in the rows, every full walk ends at three;
    // without the reset the second would end at five.
    cutBeforeWalks_ = cutValues_;

    if (l.chart) {
        const ReportChart& c = *l.chart;
        // A chart over the report's own rows waits for a pass over them. One over another query is
        // filled at once from the rows that the run already holds.
        chartFromRows_ = c.query.compare(rowsName, Qt::CaseInsensitive) == 0;
        if (chartFromRows_) {
            chart_ = std::make_unique<ChartCollector>(c, run, run.fieldNames());
        } else {
            const ReportSource::Table* table = run.table(c.query);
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

// Makes a pass of its own only when the chart is not complete yet. That pass moves the run, so
// this must not be called from inside a walk's callback.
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

// Speaks of the page texts and the latest walk, so it is worth asking only after a walk has ended.
// Numbers are written the Brazilian way: 1200 becomes "1.200".
QString ReportLines::cutWarning() const
{
    if (cutValues_ == 0)
        return {};
    const QString limit = QLocale(QLocale::Portuguese, QLocale::Brazil).toString(valueLengthLimit());
    const QString& title = run_.definition().title;
    // The strings are passed in one arg call, which replaces all markers in a single pass: a title
    // that contains "%3" is not expanded again.
    if (cutValues_ == 1)
        return QStringLiteral("Um valor com mais de %1 caracteres foi cortado no relatório \"%2\" e termina com \"%3\": "
                              "%4.")
            .arg(limit, title, cutMark().trimmed(), firstCut_);
    return QStringLiteral("%1 valores com mais de %2 caracteres foram cortados no relatório \"%3\" e terminam com "
                          "\"%4\"; o primeiro: %5.")
        .arg(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(cutValues_), limit, title, cutMark().trimmed(),
             firstCut_);
}

void ReportLines::noteCut(const QString& where)
{
    // Tests the count before it is raised, so the place is kept for the first cut only.
    if (cutValues_++ == 0)
        firstCut_ = where;
}

// Names the row the run stands on, for messages. It relies on rowNumber_, which walk advances
// right after each successful next; without a key field the key is passed as a null value.
QString ReportLines::currentRow() const
{
    const ReportQuery& q = run_.definition().rowsQuery();
    return rowText(q.keyField, q.keyLabel, keyField_ >= 0 ? run_.field(keyField_) : QVariant(), rowNumber_);
}

void ReportLines::refuseRow(int field, const QVariant& value, CellFault fault, int decimals) const
{
    throw EReportError(refusedValueText(run_.definition().title, run_.definition().rowsQuery().name, currentRow(),
                                        run_.fieldNames().value(field), value, fault, decimals));
}

// The builtin reports overflow instead of leaving it undefined, and the throw comes before the
// wrapped sum can be shown. With two decimals a qint64 reaches about 92 quadrillion.
void ReportLines::add(qint64& sum, qint64 value, const QString& column, int decimals) const
{
    if (__builtin_add_overflow(sum, value, &sum))
        throw EReportError(overflowText(run_.definition().title, run_.definition().rowsQuery().name, currentRow(), column,
                                        decimals));
}

// A fault ends the report with a message naming the row and field, whereas a value that was merely
// cut is counted and stays in the report.
ReportCell ReportLines::readRowCell(int field, ColumnFormat format, int decimals)
{
    const QVariant& value = run_.field(field);
    ReportCell cell = ReportCell::fromValue(value, format, decimals);
    if (cell.fault != CellFault::None)
        refuseRow(field, value, cell.fault, cell.decimals);
    if (cell.cut)
        noteCut(currentRow() + QStringLiteral(", em ") + run_.fieldNames().value(field));
    return cell;
}

// Joins literals and placeholder values in order. With withRow false a plain row field gives an
// empty text; with it true the run must stand on a row.
QString ReportLines::expand(const QList<TemplatePart>& parts, bool withRow)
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
        // The last column with this field decides. Its scale is taken even when the placeholder
        // has a format of its own, so a Money placeholder uses the column's decimals and not the 2
        // set above.
        for (qsizetype i = 0; i < l.columns.size(); ++i) {
            if (l.columns[i].field.compare(field, Qt::CaseInsensitive) == 0) {
                if (!p.format)
                    format = l.columns[i].format;
                decimals = l.columns[i].scale();
            }
        }
        if (p.name.compare(u"balance", Qt::CaseInsensitive) == 0) {
            // The first balance column is the one shown. Its own decimals must go with the scaled
            // number: 12345 with two decimals is 123.45.
            for (std::size_t i = 0; i < columns_.size(); ++i) {
                if (columns_[i].balanceOf >= 0) {
                    out += displayText(ReportCell::ofScaled(balances_[i], p.format.value_or(columns_[i].format),
                                                            columns_[i].decimals));
                    break;
                }
            }
            continue;
        }
        // Shows the sum as it stands when the text is expanded; in a full walk it is final once
        // the rows have ended, as in the totals caption and the footers.
        if (isTotal) {
            for (const Column& c : columns_)
                if (c.reportTotal >= 0 && run_.fieldNames().value(c.field).compare(field, Qt::CaseInsensitive) == 0)
                    out += displayText(ReportCell::ofScaled(reportSums_[std::size_t(c.reportTotal)], format, c.decimals));
            continue;
        }
        if (!p.name.contains(u'.')) {
            out += withRow ? displayText(readRowCell(run_.fieldIndex(p.name), format, decimals)) : QString();
            continue;
        }
        const QVariant v = run_.value(p.name);
        const ReportCell cell = ReportCell::fromValue(v, format, decimals);
        // For messages the name is split at its first dot into the query and the field.
        const qsizetype dot = p.name.indexOf(u'.');
        if (cell.fault != CellFault::None)
            throw EReportError(refusedValueText(run_.definition().title, p.name.left(dot), QString(),
                                                p.name.mid(dot + 1).toUpper(), v, cell.fault, cell.decimals));
        if (cell.cut)
            noteCut(QStringLiteral("%1 da consulta \"%2\"").arg(p.name.mid(dot + 1).toUpper(), p.name.left(dot)));
        out += displayText(cell);
    }
    // The definition's own words may come decomposed too, from another system's editor.
    return normalizedText(std::move(out));
}

// With kindsOnly the caller gets the same sequence of line kinds, but row cells, sums and group
// texts are not made and figures_ is left alone. The line passed to out is reused for the next
// one, so a callback that wants to keep it must copy it.
void ReportLines::walk(const std::function<void(const ReportLine&)>& out, bool kindsOnly)
{
    // Gathered locally and moved to figures_ at the very end: a walk that throws leaves the
    // earlier figures untouched.
    Figures tally;
    const auto sink = [&](const ReportLine& line) {
        if (!kindsOnly && line.kind == ReportLine::Kind::Row)
            ++tally.rows;
        // A total is paired with its caption by column index; null cells are left out.
        if (!kindsOnly && line.kind == ReportLine::Kind::Totals)
            for (std::size_t i = 0; i < line.cells.size() && i < std::size_t(captions_.size()); ++i)
                if (!line.cells[i].null)
                    tally.totals.append({captions_.at(qsizetype(i)), displayText(line.cells[i])});
        out(line);
    };
    run_.rewind();
    ChartCollector* chart = chartFromRows_ ? chart_.get() : nullptr;
    if (chart)
        chart->begin();
    const std::function<QVariant(int)> chartField = [this](int i) { return run_.field(i); }; // made once, used a row
    // Must come before the headers are expanded, which may show a balance, and makes a repeated
    // walk give the same figures as the first.
    std::fill(reportSums_.begin(), reportSums_.end(), 0);
    for (std::size_t i = 0; i < columns_.size(); ++i)
        balances_[i] = columns_[i].balanceStart;
    rowNumber_ = 0;
    cutValues_ = cutBeforeWalks_;

    ReportLine line;
    line.kind = ReportLine::Kind::Header;
    for (const auto& parts : std::as_const(header_)) {
        line.text = expand(parts, false);
        sink(line);
    }

    std::vector<qint64> groupSums(columns_.size(), 0);
    bool inGroup = false;
    QVariant groupKey;
    // Kept from the group's first row, because by the time a change of key is noticed the run
    // already stands on a row of the next group.
    QString groupFooterText;
    bool any = false;

    // Clears the group sums for the next group but lets the balances run on across groups.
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
        ++rowNumber_;
        any = true;
        // The fields the query says it holds are read first, in every pass: a value the report
        // cannot count is named where it is stored, before any sum takes it.
        for (const Checked& f : checked_)
            readRowCell(f.field, f.format, 0);
        if (chart)
            chart->add(chartField);
        if (groupField_ >= 0) {
            const QVariant key = run_.field(groupField_);
            // Compares with the previous row only, so the query must deliver the rows ordered by
            // group: keys A, B, A make three groups. inGroup is tested as well because a first key
            // that is null could equal the initial groupKey.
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
        // In a kindsOnly pass rows go out without cells and nothing is added, so an overflowing
        // sum shows up only in a full walk.
        for (std::size_t i = 0; i < columns_.size() && !kindsOnly; ++i) {
            const Column& c = columns_[i];
            if (c.balanceOf >= 0) {
                // A null amount leaves the balance as it is, yet the row still shows it: from
                // 1000, the amounts -250, null and 400 give 750, 750 and 1150.
                const ReportCell amount = readRowCell(c.balanceOf, c.format, c.decimals);
                if (!amount.null)
                    add(balances_[i], amount.scaled, c.name, c.decimals);
                line.cells.push_back(ReportCell::ofScaled(balances_[i], c.format, c.decimals));
                continue;
            }
            ReportCell cell = readRowCell(c.field, c.format, c.decimals);
            if (!cell.null) { // a cell's decimals are its column's
                if (c.groupTotal >= 0)
                    add(groupSums[i], cell.scaled, c.name, c.decimals);
                if (c.reportTotal >= 0)
                    add(reportSums_[std::size_t(c.reportTotal)], cell.scaled, c.name, c.decimals);
            }
            line.cells.push_back(std::move(cell));
        }
        sink(line);
    }
    // The last group has no following key to close it.
    if (inGroup)
        closeGroup();
    if (chart)
        chart->end();

    // Stands in for the rows; the totals and footers still follow it.
    if (!any) {
        ReportLine empty;
        empty.kind = ReportLine::Kind::Empty;
        empty.text = noRowsText();
        sink(empty);
    }

    const ReportLayout& l = layout();
    // A caption alone is enough for a totals line. Balance columns show their closing balance in
    // it.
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

    // Starts afresh so that the cells of the last row do not travel with the footers.
    line = ReportLine{};
    line.kind = ReportLine::Kind::Footer;
    for (const auto& parts : std::as_const(footer_)) {
        line.text = expand(parts, false);
        sink(line);
    }
    if (!kindsOnly) {
        tally.complete = true;
        figures_ = std::move(tally);
    }
}

} // namespace host
