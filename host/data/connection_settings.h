#pragma once
// Which database the host opens, on which engine, and the dialect its texts are written in.
#include "host/core/host_global.h"

#include <QString>

namespace host {

// The engine behind the host's connection, and the dialect text the query component picks for it.
enum class Engine { None, SQLite, Firebird, Oracle, MSSQL, PostgreSQL, Other };
enum class Dialect { Default, Oracle, MSSQL, InterBase };

HOST_EXPORT Dialect dialectFor(Engine engine); // Firebird → InterBase, Oracle, MSSQL; else Default
HOST_EXPORT QString engineName(Engine engine);

// Which database to open, as the user names it:
//   "FILE" or "sqlite:FILE"               an SQLite file
//   "firebird:PATH"                       embedded Firebird, a local .fdb file, no server
//   "firebird://HOST[:PORT]/PATH"         a Firebird server
// The user name comes from an option or setting; the password never from the command line
// (see passwordSource), and it is never printed, logged or stored in the clear.
struct HOST_EXPORT ConnectionSettings {
    Engine engine = Engine::SQLite;
    QString path;     // file or database path
    QString host;     // server only
    int port = 0;     // server only; 0 = the engine's default
    QString user;
    QString password; // filled from the environment or an owner-only settings file, never logged
    QString role;     // server only: the SQL role the connection takes (an operator's reading role)
    bool createIfMissing = false;

    // Parses the forms above; fails with EDatabaseError on a malformed text.
    static ConnectionSettings parse(const QString& text);
    // What the user is told: the engine and the database, never the password.
    QString describe() const;
};

} // namespace host
