#include "host/data/firebird.h"

#include "host/core/exceptions.h"

#include <QSqlDatabase>

namespace host::firebird {

bool available() { return QSqlDatabase::isDriverAvailable(QStringLiteral("QIBASE")); }

QSqlDatabase open(const ConnectionSettings& settings, const QString&)
{
    throw EDatabaseError(QStringLiteral("Firebird ainda não é suportado: %1").arg(settings.describe()));
}

void setupSchema(QSqlDatabase&) {}

} // namespace host::firebird
