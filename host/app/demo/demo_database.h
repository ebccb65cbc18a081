#pragma once
#include "host/data/database.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>

namespace host::demo {

// What the demo database holds; the same options and seed always give the same content.
struct DemoOptions {
    quint32 seed = 4750;
    int entries = 6000;                  // cash-flow entries
    QDate firstDay = QDate(2026, 1, 1);  // entries fall due from this day on ...
    int days = 365;                      // ... over this many days
    int companies = 4;                   // 1 to 99
    int branchesPerCompany = 3;          // 1 to 99
};

// Creates the tables and fills them, all or nothing; the same statements run on SQLite and
// Firebird. Demo tables that exist but are empty (Firebird commits the tables before filling
// them, so a start that died in between leaves them so) are filled as they are. Fails with
// EDatabaseError (with the engine's words) when a demo table holds a row or a statement fails,
// and then leaves no table or row of its own behind.
void createDemoDatabase(QSqlDatabase& db, const DemoOptions& options = {});

// A database of the host for real use: the tables, empty, and on a file the administrator
// "ADMIN" with adminPassword (hashed); on a server the operators' views and role, the owner's
// login administering. All or nothing, as createDemoDatabase.
void createHostDatabase(QSqlDatabase& db, const QString& adminPassword);

// Whether a table of the demo exists and holds a row: such a database is not filled again.
bool hasDemoData(QSqlDatabase& db);

// Brings a demo database made by an earlier version up to what this one makes: on SQLite, the
// entries' index that holds every column the reports read (in place of the narrower one). True
// when it changed the database; a database it cannot change (read-only, busy) stays as it is.
bool upgradeDemoDatabase(QSqlDatabase& db);

// Makes sure the file of `settings` (SQLite, or embedded Firebird) holds the demo database,
// building it when missing. The file appears whole or not at all: it is built under a hidden
// temporary name beside it and renamed into place when complete; a start that waits for
// another's build takes that one's file (see buildFileOnce). An existing file is left as it is.
// True when this call built it. Fails with EDatabaseError naming the file.
bool ensureDemoDatabaseFile(const ConnectionSettings& settings, const DemoOptions& options = {});

// Creates a new SQLite file holding the demo database, as above; fails when the file exists.
void createDemoDatabaseFile(const QString& sqliteFile, const DemoOptions& options = {});

// The same tables filled with volume for measurements: companies (up to 1,296) with two-character
// codes of digits and letters, branches spread over them with four-character codes that begin
// with their company's code, and cash-flow entries. One operator, "ADMIN", may use every company.
void createVolumeDatabase(QSqlDatabase& db, int companies, int branches, int entries, quint32 seed);

// The two-character code of company index (0 to 1,295): "00", "01", …, "0Z", "10", …, "ZZ".
QString volumeCode(int index);

} // namespace host::demo
