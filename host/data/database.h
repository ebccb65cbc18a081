#pragma once
#include "host/core/host_global.h"
#include "host/core/params.h"
#include "host/data/connection_settings.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <memory>

class QSqlQuery;

namespace host {

class Connection;
class DatabaseEngine;
class ReadSession;
struct ReadOptions;

// The designators of the host's one connection, as the query components name them.
class HOST_EXPORT TADOConnection : public QObject { Q_OBJECT public: using QObject::QObject; };
class HOST_EXPORT TIBDatabase : public QObject { Q_OBJECT public: using QObject::QObject; };
class HOST_EXPORT TIBTransaction : public QObject { Q_OBJECT public: using QObject::QObject; };

// The host's shared data module: one connection, known engine, schema set-up done on open.
class HOST_EXPORT TdtmDBGeral : public QObject {
    Q_OBJECT
public:
    static TdtmDBGeral& instance();

    TADOConnection* adcGeral;
    TIBDatabase* dtbGeral;
    TIBTransaction* ibtGeral;

    // Opens (and for SQLite with createIfMissing, creates) the database and runs the engine's
    // schema set-up; an open connection is closed first. A missing SQLite file without
    // createIfMissing, or a file that is no database, fails: nothing is created silently.
    // Fails with EDatabaseError naming the database (never the password).
    void open(const ConnectionSettings& settings);
    void close();
    bool isOpen() const;
    QSqlDatabase database() const; // fails with EDatabaseError when not open
    Engine engine() const { return engine_; }
    Dialect dialect() const { return dialectFor(engine_); }
    const ConnectionSettings& settings() const { return settings_; }
    // After the server's password of the connection's user changed: the connections opened from
    // now on (openAnother, ensureOpen) log in with the new one.
    void setPassword(const QString& password) { settings_.password = password; }

    // The engine of the open connection; EDatabaseError when none is open.
    const DatabaseEngine& databaseEngine() const;
    // A read-only snapshot on the host's connection (see ReadSession); EDatabaseError when none
    // is open. The connection must stay open until the session has ended.
    std::unique_ptr<ReadSession> beginRead() const;
    std::unique_ptr<ReadSession> beginRead(const ReadOptions& options) const;
    // Another connection to the same database, with the same settings, owned by the calling
    // thread: for reading on a worker thread. EDatabaseError when none is open or it fails.
    std::unique_ptr<Connection> openAnother() const;

    // Leaves the connection to an engine call that was abandoned on it (its server went silent):
    // it is neither used nor closed again. The settings stay: ensureOpen() opens a new one.
    void abandonConnection() noexcept;
    // After abandonConnection(), opens a new connection with the same settings (waiting for the
    // server at most connectTimeLimit); nothing when the connection is open. EDatabaseError
    // (EServerLost) when it cannot.
    void ensureOpen();

private:
    TdtmDBGeral();
    ~TdtmDBGeral() override;
    std::unique_ptr<Connection> connection_;
    bool abandoned_ = false;
    Engine engine_ = Engine::None;
    ConnectionSettings settings_;
};

HOST_EXPORT TdtmDBGeral& dtmDBGeral();

// One place for dialect decisions: the text of the four that runs on this dialect; a dialect
// whose text is empty (blank lines only) runs the default text.
HOST_EXPORT const QStringList& chooseText(Dialect dialect, const QStringList& sql, const QStringList& oracle,
                                          const QStringList& mssql, const QStringList& ib);

// The names a statement declares as ":NAME", in order of first appearance, each once; string
// literals, quoted identifiers and comments are skipped, and "::" is no parameter.
HOST_EXPORT QStringList declaredParamNames(const QString& sqlText);

// For statements through Qt's driver (set-up, demo data, the host context); reports and lookups
// read through a ReadSession instead. Prepares the text unchanged and binds every declared name from params (matched without regard
// to case); a declared name that params lacks fails with EDatabaseError naming it.
// Fails with EDatabaseError carrying the engine's own words when the text does not prepare.
// Each spelling of a name in the text (":P_A", ":p_a") receives the value; a null parameter binds
// a null of its type. A name with '$' fails: Qt's binding cannot reach it.
HOST_EXPORT void prepareAndBind(QSqlQuery& query, const QString& sqlText, const TParams& params);

// "Erro no banco de dados (ENGINE DATABASE): <the engine's words>" for the query's last error.
HOST_EXPORT QString databaseErrorText(const QSqlQuery& query);

// Engine set-up run once per opened connection (DatabaseEngine::setUpSchema); nothing for an
// engine the host cannot open.
HOST_EXPORT void setupSchema(QSqlDatabase& db, Engine engine);

} // namespace host
