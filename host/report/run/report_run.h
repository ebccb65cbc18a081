#pragma once
#include "host/core/exceptions.h"
#include "host/core/host_global.h"
#include "host/core/params.h"
#include "host/report/definition/report_definition.h"
#include "host/report/layout/report_source.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace host {

class ReadCursor;
class ReadSession;
class TReportDesignerDialog;

// A query of a run that the engine failed: the message names the query and the report and then
// gives the engine's; query() and engineMessage() give the two apart, for a window that shows
// them on lines of their own.
class HOST_EXPORT EReportQueryError : public EDatabaseError {
public:
    EReportQueryError(QString message, QString query, QString engineMessage);
    ~EReportQueryError() override;
    const QString& query() const noexcept { return query_; }
    const QString& engineMessage() const noexcept { return engineMessage_; }

private:
    QString query_, engineMessage_;
};

// One run of a definition, in two phases. prepare(), on the user-interface thread where the
// screen reads its controls, builds for every query in order a fresh collection from the names
// its dialect text declares (with their stored values) and raises BeforeGetQueryParams with it
// (bindQueries); a run made from queries bound already holds nothing of the screen's and may go
// to another thread whole. Nothing else asks the screen for its filter, and what the pages say of it comes from the
// definition's own queries and texts. execute(), on any thread, runs the
// bound queries in one read-only snapshot of the database (one ReadSession, held until the run
// goes), so that totals, values and rows agree and nothing a definition says can change the
// database. Values queries are read at once (their first row); the rows query is read forward
// only, and rewind() executes it again in the same snapshot, which is how a printer counts its
// pages before painting them. Each query stops at the host's query time limit.
class HOST_EXPORT ReportRun final : public ReportSource {
public:
    struct BoundQuery {
        QString name;
        QString text; // the dialect text that ran
        TParams params;
        bool check = false; // of a query of role Check, which only reads what others count
    };

    ReportRun(const ReportDefinition& definition, TReportDesignerDialog& rpdd, QString sourceName);
    // Prepared already: the queries as bindQueries gave them, in the definition's order (an
    // earlier run's, run again): prepare() raises nothing.
    ReportRun(const ReportDefinition& definition, std::vector<BoundQuery> bound, QString sourceName);
    ~ReportRun() override;
    ReportRun(const ReportRun&) = delete;
    ReportRun& operator=(const ReportRun&) = delete;

    // User-interface thread: raises the event for every query, in order, each with its fresh
    // collection, and returns what the handler filled. Touches no database. A failure of the
    // handler (or a query without a text for the host connection's engine) passes on.
    static std::vector<BoundQuery> bindQueries(const ReportDefinition& definition, TReportDesignerDialog& rpdd);
    // bindQueries for this run; nothing for a run made from bound queries.
    void prepare();
    // Any thread, after prepare(): runs the bound queries in the given session, for instance one
    // begun on a connection of a worker thread's own (TdtmDBGeral::openAnother); the run keeps
    // it until it goes.
    void execute(std::unique_ptr<ReadSession> session);
    // prepare() and execute() in one go, in a session begun on the host's connection.
    void start();
    void start(std::unique_ptr<ReadSession> session);
    // Thread-safe: the running or next query of the run ends with EQueryInterrupted, and so does
    // reading its next row.
    void interrupt() noexcept;
    Progress& progress() noexcept override { return *progress_; }
    // Counts into progress held elsewhere (by a job that outlives the run); before prepare().
    void countInto(Progress& progress) noexcept { progress_ = &progress; }

    const ReportDefinition& definition() const noexcept override { return definition_; }
    const QString& sourceName() const noexcept override { return sourceName_; }
    const QString& fingerprint() const noexcept override { return fingerprint_; }
    const std::vector<BoundQuery>& boundQueries() const noexcept { return bound_; }

    // "query.FIELD" of a values query; null when it returned no row. hasValue tells the field exists.
    QVariant value(const QString& qualifiedName) const override { return values_.value(qualifiedName.toUpper()); }
    bool hasValue(const QString& qualifiedName) const override { return values_.contains(qualifiedName.toUpper()); }

    // The rows of a query of role Chart, read whole when the run executes.
    const Table* table(const QString& queryName) const override;

    // The rows query's columns, known after start().
    int fieldIndex(const QString& name) const override;
    const QStringList& fieldNames() const noexcept override { return fieldNames_; }
    bool next() override;
    QVariant field(int index) const override;
    void rewind() override;

    // Short hash over the names, types and values of every bound parameter of every query, in
    // order; the checks' are left out, so that a check of the data changes no printed code.
    static QString fingerprintOf(const std::vector<BoundQuery>& bound);

private:
    QString label(const QString& queryName) const; // how messages name a query of the run
    bool next(ReadCursor& cursor, const QString& queryName);
    const ReportDefinition& definition_;
    TReportDesignerDialog* rpdd_ = nullptr; // none for a run bound already
    QString sourceName_;
    QString fingerprint_;
    std::vector<BoundQuery> bound_;
    QHash<QString, QVariant> values_;
    QHash<QString, Table> tables_;
    QStringList fieldNames_;
    QString rowsQueryName_;
    std::mutex sessionMutex_; // guards session_ and interrupted_ against interrupt()
    bool interrupted_ = false;
    std::unique_ptr<ReadSession> session_;
    std::unique_ptr<ReadCursor> rows_;
    bool rowsFresh_ = false;
    bool prepared_ = false;
    Progress ownProgress_;
    Progress* progress_ = &ownProgress_;
};

// The fresh collection a query of the definition starts a run from, for the given text.
HOST_EXPORT TParams freshQueryParams(const ReportQuery& query, const QString& text);
// The dialect text of a query that runs on the host's connection, lines joined by "\n".
HOST_EXPORT QString activeQueryText(const ReportQuery& query);

} // namespace host
