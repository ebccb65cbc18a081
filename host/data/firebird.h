#pragma once
#include "host/core/host_global.h"
#include "host/data/database.h"

#include <QSqlDatabase>
#include <QString>

namespace host::firebird {

// True when Qt's InterBase/Firebird driver can be loaded.
HOST_EXPORT bool available();

// Opens a Firebird database with Qt's QIBASE driver: embedded (a local .fdb file, no server) when
// settings.host is empty, else the server at host:port. Creates the file when createIfMissing and
// it does not exist. Fails with EDatabaseError naming the database, never the password.
HOST_EXPORT QSqlDatabase open(const ConnectionSettings& settings, const QString& connectionName);

// Creates the selectable procedure PARAM and the functions INSTR and NVLSTR when missing.
HOST_EXPORT void setupSchema(QSqlDatabase& db);

} // namespace host::firebird
