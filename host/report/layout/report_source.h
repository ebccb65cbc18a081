#pragma once
// What the layout reads of a report: the run hands it this, and the layout knows nothing else of
// how the rows were read.
#include "host/core/host_global.h"
#include "host/report/definition/report_definition.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <atomic>
#include <vector>

namespace host {

// The definition being laid out with what its queries gave: the values queries' first rows, the
// rows of a query of role Chart read whole, and the rows query read forward one row at a time,
// from its start again after rewind().
class HOST_EXPORT ReportSource {
public:
    // How far a run has come, and whether it is to stop; read and set from any thread.
    struct Progress {
        std::atomic<qint64> rows{0};  // rows of the rows query read so far (every pass)
        std::atomic<int> pages{0};    // pages the output has finished
        std::atomic<bool> cancelled{false};
    };

    // The rows of a query of role Chart: a chart has some hundreds of categories; a query that
    // returns more than maxChartRows rows is refused.
    struct Table {
        QStringList names; // upper case
        std::vector<QVariantList> rows;
    };
    static constexpr int maxChartRows = 20000;

    virtual ~ReportSource();

    virtual const ReportDefinition& definition() const noexcept = 0;
    // What messages name the report by (its file).
    virtual const QString& sourceName() const noexcept = 0;
    // Short hash over the bound parameters, printed on every page.
    virtual const QString& fingerprint() const noexcept = 0;
    virtual Progress& progress() noexcept = 0;

    // "query.FIELD" of a values query; null when it returned no row. hasValue tells the field exists.
    virtual QVariant value(const QString& qualifiedName) const = 0;
    virtual bool hasValue(const QString& qualifiedName) const = 0;
    virtual const Table* table(const QString& queryName) const = 0; // null when no such query ran

    // The rows query's columns.
    virtual int fieldIndex(const QString& name) const = 0; // -1 when the query has no such column
    virtual const QStringList& fieldNames() const noexcept = 0;
    virtual bool next() = 0;
    virtual QVariant field(int index) const = 0;
    virtual void rewind() = 0;
};

} // namespace host
