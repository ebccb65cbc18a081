#pragma once
#include "host/core/host_global.h"
#include "host/core/params.h"
#include "host/report/report_definition.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>
#include <mutex>
#include <vector>

namespace host {

class ReadCursor;
class ReadSession;
class TReportDesignerDialog;

// One run of a definition on the host's connection. start() raises BeforeGetQueryParams once for
// the filter summary and then, for every query in order, builds a fresh collection from the
// names its dialect text declares (with their stored values), raises the event with it, binds
// by name and executes. Values queries are read at once (their first row); the rows query is
// read forward only, and rewind() executes it again with the same bound values, which is how
// the printed outputs count their pages before painting them.
//
// All the queries of a run read one read-only snapshot of the database (one ReadSession, held
// until the run goes), so that totals, values and rows agree, and nothing a definition says can
// change the database. Each query stops at the host's query time limit.
class HOST_EXPORT ReportRun {
public:
    struct BoundQuery {
        QString name;
        QString text; // the dialect text that ran
        TParams params;
    };

    ReportRun(const ReportDefinition& definition, TReportDesignerDialog& rpdd, QString sourceName);
    ~ReportRun();
    ReportRun(const ReportRun&) = delete;
    ReportRun& operator=(const ReportRun&) = delete;

    // Reads in a session begun on the host's connection.
    void start();
    // Reads in the given session, for instance one begun on a connection of a worker thread's own
    // (TdtmDBGeral::openAnother); the run keeps it until it goes.
    void start(std::unique_ptr<ReadSession> session);
    // Thread-safe: the running or next query of the run ends with EQueryInterrupted.
    void interrupt() noexcept;

    const ReportDefinition& definition() const noexcept { return definition_; }
    const QString& sourceName() const noexcept { return sourceName_; }
    const QString& filterSummary() const noexcept { return summary_; }
    const QString& fingerprint() const noexcept { return fingerprint_; }
    const std::vector<BoundQuery>& boundQueries() const noexcept { return bound_; }

    // "query.FIELD" of a values query; null when it returned no row. hasValue tells the field exists.
    QVariant value(const QString& qualifiedName) const { return values_.value(qualifiedName.toUpper()); }
    bool hasValue(const QString& qualifiedName) const { return values_.contains(qualifiedName.toUpper()); }

    // The rows query's columns, known after start().
    int fieldIndex(const QString& name) const; // -1 when the query has no such column
    const QStringList& fieldNames() const noexcept { return fieldNames_; }
    bool next();
    QVariant field(int index) const;
    void rewind();

    // Short hash over the names, types and values of every bound parameter of every query, in order.
    static QString fingerprintOf(const std::vector<BoundQuery>& bound);

private:
    QString label(const QString& queryName) const; // how messages name a query of the run
    bool next(ReadCursor& cursor, const QString& queryName);
    const ReportDefinition& definition_;
    TReportDesignerDialog& rpdd_;
    QString sourceName_;
    QString summary_, fingerprint_;
    std::vector<BoundQuery> bound_;
    QHash<QString, QVariant> values_;
    QStringList fieldNames_;
    QString rowsQueryName_;
    std::mutex sessionMutex_; // guards session_ and interrupted_ against interrupt()
    bool interrupted_ = false;
    std::unique_ptr<ReadSession> session_;
    std::unique_ptr<ReadCursor> rows_;
    bool rowsFresh_ = false;
};

// The fresh collection a query of the definition starts a run from, for the given text.
HOST_EXPORT TParams freshQueryParams(const ReportQuery& query, const QString& text);
// The dialect text of a query that runs on the host's connection, lines joined by "\n".
HOST_EXPORT QString activeQueryText(const ReportQuery& query);

} // namespace host
