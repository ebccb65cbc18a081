#pragma once
// The demo database grown to a volume, the report run over its whole year as hostapp's batch
// runs it, and whole-process timing under GNU time, for the benchmarks that time what a user
// waits for.

#include <QString>
#include <QStringList>
#include <vector>

namespace bench {

// The folder the grown databases and their reports are kept in between runs: --data=DIR, else
// "bench-data" beside the build's bin folder. Created when missing.
QString dataFolder(const QStringList& arguments);

// "--NAME=VALUE" of the arguments, or fallback.
QString option(const QStringList& arguments, const QString& name, const QString& fallback = {});

// The entry counts to measure: --sizes=10000,100000 or, by default, 10,000, 100,000 and 1,000,000.
std::vector<int> sizes(const QStringList& arguments);

// The demo database with that many entries in the folder, built when missing.
QString volumeDatabase(const QString& folder, int entries);

QString hostapp();
QString reportsFolder();

// The steps that cover every entry of the year: every company and branch (the screen's default),
// every kind of flow, status "Todas", the whole of 2026.
QStringList fullYearSteps();

// hostapp's batch on the database with the full-year steps, then --click button, writing out.
QStringList hostappArguments(const QString& database, const QString& out, const QString& button);

// A script for the sqlite3 command: the values hostapp binds (from --dump-params, dates as ISO
// text), then the main report's queries as its definition gives them.
QString sqliteScript(const QString& database);

struct Measure {
    double seconds = 0;
    long peakKb = 0; // the process's peak resident set, from GNU time
    bool ok = false;
    QString failure;
};

// Runs program to its end under GNU time (standard output discarded, standard input from
// stdinFile when given); wall seconds measured here, the peak from time's report.
Measure timed(const QString& program, const QStringList& arguments, const QString& stdinFile = {});

// Whether GNU time (the program, not the shell's keyword) is there; says what is missing if not.
bool haveGnuTime();

// Runs program to its end and returns its standard output.
QString output(const QString& program, const QStringList& arguments, const QString& stdinFile = {});

double median(std::vector<double> values);

// "atingida" or "NÃO atingida", for the lines that say which goals are met.
const char* verdict(bool met);

// name padded to width characters (not bytes: names hold accents), for printf's %s.
QByteArray padded(const char* name, int width);

// 1234567 as "1.234.567".
QString grouped(qint64 n);

} // namespace bench
