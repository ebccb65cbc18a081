#pragma once
#include "host/core/host_global.h"
#include "host/report/definition/report_definition.h"
#include "host/report/definition/report_format.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace host {

class ChartCollector;
struct ChartData;
class ReportSource;

// One line of a report as every output sees it: the printed pages, the sheet, the CSV, the HTML.
struct ReportLine {
    enum class Kind { Header, GroupHeader, Row, GroupFooter, Totals, Footer, Empty };
    Kind kind = Kind::Row;
    QString text;                 // Header, GroupHeader, Footer, Empty; the caption of footers and totals
    std::vector<ReportCell> cells; // Row, GroupFooter, Totals: one per column (blank where no total)
};

// Turns a run's rows into report lines: header texts, rows with group headers and group totals,
// the running balance, the report totals and the footer texts. Rows are taken one at a time, so
// nothing but the current line is held.
class HOST_EXPORT ReportLines {
public:
    // Checks the layout against the rows query's columns; a missing field is an EReportError.
    explicit ReportLines(ReportSource& run);
    ~ReportLines();

    // One pass over the rows; a second call executes the rows query again. With kindsOnly the
    // lines carry their kind alone (no texts, no cells): enough to count pages.
    void walk(const std::function<void(const ReportLine&)>& sink, bool kindsOnly = false);

    const QStringList& captions() const noexcept { return captions_; }
    // What every page says above the lines, from the definition and its values queries: the
    // heading (what the report covers) and the filter lines whose condition holds.
    const QString& heading() const noexcept { return heading_; }
    const QStringList& filterLines() const noexcept { return filterLines_; }
    const ReportLayout& layout() const;
    ReportSource& run() const noexcept { return run_; }
    // After a walk: the one warning of the run when values were longer than valueLengthLimit()
    // and were cut (naming how many, and where the first one is); empty when none was.
    QString cutWarning() const;

    // What the last whole walk with texts gave, as the outputs show it: the rows and the totals
    // line's cells ("Entradas" → "1.234,56"). complete is false until one walk has ended.
    struct Figures {
        bool complete = false;
        qint64 rows = 0;
        QList<QPair<QString, QString>> totals; // column caption, cell as shown; cells with a value only
    };
    const Figures& figures() const noexcept { return figures_; }

    bool hasChart() const noexcept { return chart_ != nullptr; }
    // The definition's chart once it is known: at once when it reads a query of its own, after a
    // whole walk when it reads the rows (every walk collects it); null before, or without a chart.
    const ChartData* chart() const;
    // The chart, reading the rows once more when no walk has collected it yet.
    const ChartData& collectChart();

private:
    struct Column {
        int field = -1;   // index in the rows query; -1 for a balance
        int balanceOf = -1;
        ColumnFormat format = ColumnFormat::Text;
        int decimals = 0;
        qint64 balanceStart = 0;
        int groupTotal = -1; // index into the running sums, -1 when not summed
        int reportTotal = -1;
        QString name; // the field it shows or accumulates, as messages name it
    };
    struct Checked { // a field of the rows query read by the rule in every row
        int field = -1;
        ColumnFormat format = ColumnFormat::Money;
    };
    QString expand(const QList<TemplatePart>& parts, bool withRow);
    // A cell of the current row; a value that is not what the format says ends the run.
    ReportCell readRowCell(int field, ColumnFormat format, int decimals);
    [[noreturn]] void refuseRow(int field, const QVariant& value, CellFault fault, int decimals) const;
    void add(qint64& sum, qint64 value, const QString& column, int decimals) const;
    QString currentRow() const; // how messages name the row being read
    void noteCut(const QString& where);

    ReportSource& run_;
    QStringList captions_;
    QString heading_;
    QStringList filterLines_;
    std::vector<Column> columns_;
    std::vector<Checked> checked_;
    int keyField_ = -1;
    qint64 rowNumber_ = 0;
    int cutValues_ = 0, cutBeforeWalks_ = 0;
    QString firstCut_;

    int groupField_ = -1;
    QList<TemplatePart> groupHeader_, groupFooter_, totalsCaption_;
    QList<QList<TemplatePart>> header_, footer_;
    std::vector<qint64> balances_;   // per column; only balance columns use theirs
    std::vector<qint64> reportSums_;
    std::unique_ptr<ChartCollector> chart_;
    bool chartFromRows_ = false;
    Figures figures_;
};

HOST_EXPORT QString noRowsText();

} // namespace host
