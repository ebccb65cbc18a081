#pragma once
#include "host/core/host_global.h"
#include "host/core/params.h"
#include "host/data/bounded_read.h"
#include "host/data/database.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <mutex>
#include <vector>

namespace host {

class ReadSession;
class TADOIBQuery;

enum TADOLockType { ltUnspecified, ltReadOnly, ltPessimistic, ltOptimistic, ltBatchOptimistic };
enum TADOCursorLocation { clUseServer, clUseClient };
enum TADOCursorType { ctUnspecified, ctOpenForwardOnly, ctKeyset, ctDynamic, ctStatic };

// A text field of a query: its column name, what the picker shows of it, its width in characters.
class HOST_EXPORT TADOIBStringField : public QObject {
    Q_OBJECT
public:
    explicit TADOIBStringField(QObject* owner = nullptr);
    QString FieldName;
    QString DisplayLabel; // empty: the picker shows the field name
    int Size = 20;        // width in characters
    bool Required = false;
    bool Visible = true;
    TADOIBQuery* DataSet() const;
    void setDataSet(TADOIBQuery* query); // appends it to the query's fields
    QString AsString() const;            // value in the query's current row; "" when closed
    ~TADOIBStringField() override;       // leaves its query's fields

private:
    friend class TADOIBQuery;
    QPointer<TADOIBQuery> dataSet_;
    bool generated_ = false; // made by Open for a query without declared fields
};

// Connects a query's rows to a consumer (the list picker).
class HOST_EXPORT TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject* owner = nullptr);
    TADOIBQuery* DataSet = nullptr;
};

// The host's multi-dialect query. Holds four texts; Open picks the one for the engine of
// dtmDBGeral's connection, hands it to the engine unchanged and binds the parameters by name.
// It only reads: Open runs the text in a read-only snapshot (ReadSession), refuses a text that
// could write, and stops at the host's query time limit. Rows are read whole on Open (a
// client-side cursor) and held until Close.
class HOST_EXPORT TADOIBQuery : public QObject {
    Q_OBJECT
public:
    explicit TADOIBQuery(QObject* owner = nullptr);
    ~TADOIBQuery() override;

    QStringList SQL, SQL_ORACLE, SQL_MSSQL, SQL_IB;
    TADOLockType ADOLockType = ltUnspecified;
    TADOCursorLocation ADOCursorLocation = clUseServer;
    TADOCursorType ADOCursorType = ctUnspecified;
    int ADOCacheSize = 1;
    TADOConnection* ADOConnection = nullptr;
    TIBDatabase* DataBase = nullptr;
    TIBTransaction* Transaction = nullptr;
    TDataSource* DataSource = nullptr;

    TParams& Params() noexcept { return params_; }
    const TParams& Params() const noexcept { return params_; }
    TParam& ParamByName(QStringView name) { return params_.ParamByName(name); }

    // Declared fields, in order; a query without declared fields gets one per result column.
    const std::vector<TADOIBStringField*>& Fields() const noexcept { return fields_; }
    TADOIBStringField* FindField(QStringView name) const;
    TADOIBStringField& FieldByName(QStringView name) const; // EDatabaseError when absent

    // The text Open runs on the current connection's dialect, lines joined by "\n".
    QString ActiveText() const;

    // Runs the text afresh (an open query is closed first) and reads every row. The engine's
    // work runs on a thread of its own while this one waits (BoundedRead): a server that stops
    // answering is waited for no longer than the silence limit (EServerLost), and the host's
    // connection is then left to the call that waits (the next Open opens a new one); in the
    // window the wait is shown after a moment, and Cancelar ends it with EAbort.
    // EDatabaseError with the engine's words on failure (EQueryRefused, EQueryInterrupted for a
    // text that would write and for the time limit); stays closed then.
    void Open();
    // Thread-safe: makes a running Open fail with EQueryInterrupted ("… foi cancelada.");
    // nothing when no Open is running.
    void interrupt() noexcept;
    void Close();
    bool Active() const noexcept { return active_; }
    bool IsEmpty() const noexcept { return rowCount_ == 0; }
    int RecordCount() const noexcept { return rowCount_; }
    int RecNo() const noexcept { return current_; } // 0-based current row, -1 when none
    void First();
    bool Next(); // false past the last row
    bool Eof() const noexcept { return current_ < 0 || current_ >= rowCount_; }

    // Row access for models: column c is Fields()[c].
    QString value(int row, int column) const;

private:
    friend class TADOIBStringField;
    QString label() const; // how messages name the query
    TParams params_;
    std::vector<TADOIBStringField*> fields_;
    std::vector<QString> cells_; // row-major, rowCount_ × fields_.size()
    std::size_t lastCells_ = 0;  // size of the last result, reserved up front on the next Open
    int rowCount_ = 0;
    int current_ = -1;
    bool active_ = false;
    BoundedRead reading_; // Open's read, which interrupt() reaches
};

} // namespace host
