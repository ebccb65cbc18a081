#pragma once
// Who may sign in, and what the database lets each operator read.
//
// On a database file (SQLite, embedded Firebird) an operator's password is kept as an Argon2id
// hash in OPERADOR.DSSENHA, and the host checks it. On a Firebird server every operator is a
// server user: the server checks the password at connection, and the operator reads views that
// carry the tables' names and return only the rows of the operator's companies (and branch, in
// per-branch mode), through a role that grants SELECT alone; the tables themselves are kept
// under other names that only their owner may read (docs/engines.md).
#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <cstddef>

namespace host::demo {

// Argon2id limits of the hashes we make, chosen by measurement: one hash takes about 0.13 s and
// 64 MiB on the machines we build on (bench_sign_in). A hash holds its own limits, so hashes
// made with other limits still verify.
inline constexpr unsigned long long kPasswordOpsLimit = 3;
inline constexpr std::size_t kPasswordMemLimit = std::size_t(64) << 20;

// The password of every operator of a demo database.
inline constexpr char kDemoPassword[] = "demo";

// The role an operator's connection to a server takes: SELECT on the operators' views alone.
inline constexpr char kReadRole[] = "CAIXA_LEITURA";
// The role the owner's connection takes to create server users and grant them the read role.
inline constexpr char kAdminRole[] = "RDB$ADMIN";

// "$argon2id$v=19$m=…,t=…,p=1$salt$hash"; fails with host::Exception when memory runs out.
QByteArray hashPassword(const QString& password);
// Whether password matches hash; false for anything that is no hash of ours. Takes as long for
// an empty hash as for a real one, so that an unknown operator cannot be told from a wrong password.
bool passwordMatches(const QByteArray& hash, const QString& password);
// One hash of the demo password per process: the demo's operators share it.
QByteArray demoPasswordHash();

// Whether the connection is to a Firebird server (not a file).
bool isServer(const QSqlDatabase& db);
// The name a table of the host is stored under: itself on a file, "BASE_" + name on a server,
// where the name is the operators' view.
QString storedTable(const QSqlDatabase& db, const QString& table);

// What the problem with a code or a new password is; empty when there is none.
QString operatorCodeProblem(const QString& code);
QString newPasswordProblem(const QString& password);

struct OperatorRecord {
    QString code, name;
    QStringList companies;
    QString branch;              // per-branch mode when not empty: the one branch the operator works on
    bool administrator = false;  // may run the administration commands on a database file
};

// On a server, for the owner's connection: the server's administrator role is granted in the
// database to its owner when the connection does not hold it (Firebird gives it to a user with
// the security database's admin role only where it is granted). True when it was granted now:
// it takes effect on the next connection.
bool grantOwnerAdminRole(QSqlDatabase& db);

// On a server: makes the tables' views, the read role and its grants (the owner's connection,
// with kAdminRole). Objects that exist are left as they are.
void createServerLayout(QSqlDatabase& db);
// On a server: the server user of an operator, created when missing (an existing one keeps its
// password unless replacePassword), granted the read role.
void createServerUser(QSqlDatabase& db, const QString& code, const QString& password, bool replacePassword);

// Administration, on every engine; each change whole or not at all. Fails with host::Exception
// saying why (unknown operator or company, a branch of no company of the operator, a code in
// use, the server's refusal).
void createOperator(QSqlDatabase& db, const OperatorRecord& record, const QString& password);
void setOperatorCompanies(QSqlDatabase& db, const QString& code, const QStringList& companies);
void resetOperatorPassword(QSqlDatabase& db, const QString& code, const QString& password);
void removeOperator(QSqlDatabase& db, const QString& code);

// On a database file: whether the operator exists and password matches its hash. Fails with
// host::Exception when the database keeps no passwords (made by an earlier version).
bool checkOperatorPassword(QSqlDatabase& db, const QString& code, const QString& password);
// Whether the operator is marked administrator (a database file).
bool isAdministrator(QSqlDatabase& db, const QString& code);
// The signed-in operator's new password: a new hash on a file, the server user's password on a
// server (the connection's own user).
void changeOwnPassword(QSqlDatabase& db, const QString& code, const QString& newPassword);

} // namespace host::demo
