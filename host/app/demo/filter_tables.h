#pragma once
// The host's tables of remembered filters and issued reports (host/data/filter_store.h), made
// with every database and added to one made before them.
#include <QSqlDatabase>

namespace host::demo {

// Creates what is missing: the tables; on a server also the views that carry their names
// (an operator's own rows and the shared ones), the triggers that keep each row its operator's,
// and the operators' role's rights on the views. Needs the right to create tables: on a server
// the owner's login. Idempotent; another desktop doing the same at the same time is no failure.
void ensureFilterTables(QSqlDatabase& db);

} // namespace host::demo
