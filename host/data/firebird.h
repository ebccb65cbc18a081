#pragma once
#include "host/core/host_global.h"
#include "host/data/database.h"

#include <QSqlDatabase>
#include <QString>

class QSqlQuery;

namespace host::firebird {

// True when Qt's InterBase/Firebird driver can be loaded and the Firebird client library is there.
HOST_EXPORT bool available();

// Opens a Firebird database with Qt's QIBASE driver: embedded (a local .fdb file, no server) when
// settings.host is empty, else the server at host:port. Creates the file (UTF8, dialect 3) when
// createIfMissing and it does not exist. Fails with EDatabaseError naming the database
// (settings.describe()) and carrying the engine's words, never the password. The returned
// connection does not keep the password.
//
// Embedded databases need a lock directory the user may write; when FIREBIRD_LOCK is unset and
// the engine's shared one (/tmp/firebird, owned by the server's account) is not writable, a
// private one is used (FIREBIRD_LOCK is set for this process).
HOST_EXPORT QSqlDatabase open(const ConnectionSettings& settings, const QString& connectionName);

// Creates, when missing, what the InterBase texts call, in PSQL:
//   procedure PARAM(TEXTO)          one row, column PARAM = TEXTO (a blob of octets: no length
//                                   limit, handed to INSTR as it is, with no copy per row)
//   function  INSTR(TEXTO, PARTE)   1-based byte position of PARTE in TEXTO, 0 when absent; NULL
//                                   when either is NULL; PARTE up to 8191 bytes
//   function  NVLSTR(A, B)          A when not NULL, else B (texts up to 8191 characters)
// An object that an earlier version of the host created is replaced by today's definition; other
// objects of those names are left as they are. Fails with EDatabaseError naming the database
// when one is missing and cannot be created (read-only database, no rights).
HOST_EXPORT void setupSchema(QSqlDatabase& db);

// The database password kept in an owner-only settings file: a line "password=VALUE" at the top
// or in a [database] or [General] group (surrounding blanks ignored; VALUE may be in double
// quotes, with \" and \\ inside). Read only when the file, not followed through a link, is a
// regular file of the current user that grants nothing to group or others (mode 0600 or 0400);
// otherwise fails with EDatabaseError telling why. An empty result: the file holds no password.
HOST_EXPORT QString readPassword(const QString& settingsFile);

} // namespace host::firebird
