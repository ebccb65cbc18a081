#include "host/app/demo/filter_tables.h"

#include "host/app/demo/operators.h"
#include "host/core/exceptions.h"
#include "host/data/database.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <functional>

namespace host::demo {

namespace {

struct Table {
    const char* name;
    const char* columns; // %1: the type of a long text
    const char* rows;    // on a server, the rows an operator sees through the view
    const char* rights;  // on a server, what the operators' role may do through the view
    const char* names;   // the columns, as the view names them (a view WITH CHECK OPTION takes no "*")
};

// CDOPERADOR is as long as a server's login name may be: on a server it is CURRENT_USER.
const Table kTables[] = {
    {"FILTRO",
     "CDOPERADOR VARCHAR(63) NOT NULL, CDTELA VARCHAR(20) NOT NULL, NMFILTRO VARCHAR(60) NOT NULL, "
     "FLCOMPARTILHADO CHAR(1) NOT NULL, DSFILTRO %1, DTALTERACAO TIMESTAMP, PRIMARY KEY (CDOPERADOR, CDTELA, NMFILTRO)",
     "X.CDOPERADOR = CURRENT_USER OR X.FLCOMPARTILHADO = 'S'", "SELECT, INSERT, UPDATE, DELETE",
     "CDOPERADOR, CDTELA, NMFILTRO, FLCOMPARTILHADO, DSFILTRO, DTALTERACAO"},
    {"FILTROPADRAO",
     "CDOPERADOR VARCHAR(63) NOT NULL, CDTELA VARCHAR(20) NOT NULL, CDDONO VARCHAR(63) NOT NULL, "
     "NMFILTRO VARCHAR(60) NOT NULL, PRIMARY KEY (CDOPERADOR, CDTELA)",
     "X.CDOPERADOR = CURRENT_USER", "SELECT, INSERT, UPDATE, DELETE", "CDOPERADOR, CDTELA, CDDONO, NMFILTRO"},
    // The log is what was issued: an operator adds to it and reads its own, and changes nothing.
    {"EMISSAO",
     "CDEMISSAO VARCHAR(11) NOT NULL PRIMARY KEY, CDOPERADOR VARCHAR(63) NOT NULL, CDTELA VARCHAR(20) NOT NULL, "
     "NMRELATORIO VARCHAR(200), DTEMISSAO TIMESTAMP, DSFILTRO %1, DSVALORES %1",
     "X.CDOPERADOR = CURRENT_USER", "SELECT, INSERT",
     "CDEMISSAO, CDOPERADOR, CDTELA, NMRELATORIO, DTEMISSAO, DSFILTRO, DSVALORES"},
};

constexpr char kForeignRow[] = "CAIXA_LINHA_ALHEIA";

bool isFirebird(const QSqlDatabase& db) { return db.driver() && db.driver()->dbmsType() == QSqlDriver::Interbase; }

bool exists(QSqlDatabase& db, const QString& sql, const QString& name)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(sql);
    q.addBindValue(name);
    return q.exec() && q.next();
}

bool relationExists(QSqlDatabase& db, const QString& name)
{
    if (!isFirebird(db))
        return exists(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE UPPER(name) = ?"), name);
    return exists(db, QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?"), name);
}

// A statement of the schema. Another desktop may have made the same object a moment before:
// then it is there, and that is what was asked.
void make(QSqlDatabase& db, const QString& statement, const QString& what, const std::function<bool()>& thereNow)
{
    QSqlQuery q(db);
    if (q.exec(statement))
        return;
    const QSqlError error = q.lastError();
    if (thereNow && thereNow())
        return;
    QString words = error.databaseText().trimmed();
    throw EDatabaseError(QStringLiteral("%1: %2").arg(what, words.isEmpty() ? error.text() : words));
}

// Before a write of an operator's: the row stays its operator's. The owner's login (and SYSDBA)
// administers every row.
QString ownerTriggers(const QString& table)
{
    return QStringLiteral(
               "IF (CURRENT_USER <> 'SYSDBA' AND CURRENT_USER IS DISTINCT FROM (SELECT TRIM(RDB$OWNER_NAME) FROM "
               "RDB$RELATIONS WHERE RDB$RELATION_NAME = '%1')) THEN")
        .arg(table);
}

} // namespace

void ensureFilterTables(QSqlDatabase& db)
{
    const bool firebird = isFirebird(db);
    const bool server = isServer(db);
    const QString longText = firebird ? QStringLiteral("BLOB SUB_TYPE TEXT CHARACTER SET UTF8") : QStringLiteral("TEXT");
    for (const Table& t : kTables) {
        const QString name = QString::fromLatin1(t.name);
        const QString stored = storedTable(db, name);
        if (!relationExists(db, stored))
            make(db, QStringLiteral("CREATE TABLE %1 (%2)").arg(stored, QString::fromLatin1(t.columns).replace(QStringLiteral("%1"), longText)),
                 QStringLiteral("Não foi possível criar a tabela %1").arg(name), [&] { return relationExists(db, stored); });
    }
    if (!server)
        return;
    // A database of an earlier layout has no operators' role: nothing to grant on it.
    if (!exists(db, QStringLiteral("SELECT 1 FROM RDB$ROLES WHERE RDB$ROLE_NAME = ?"), QString::fromLatin1(kReadRole)))
        return;
    const auto exceptionThere = [&] {
        return exists(db, QStringLiteral("SELECT 1 FROM RDB$EXCEPTIONS WHERE RDB$EXCEPTION_NAME = ?"), QString::fromLatin1(kForeignRow));
    };
    if (!exceptionThere())
        make(db,
             QStringLiteral("CREATE EXCEPTION %1 'Esta linha é de outro operador: somente ele a altera.'").arg(QLatin1String(kForeignRow)),
             QStringLiteral("Não foi possível criar a exceção %1").arg(QLatin1String(kForeignRow)), exceptionThere);
    for (const Table& t : kTables) {
        const QString name = QString::fromLatin1(t.name);
        const QString stored = storedTable(db, name);
        const QString guard = ownerTriggers(stored);
        const struct {
            const char* suffix;
            const char* when;
            QString body;
        } triggers[] = {
            {"_INS", "BEFORE INSERT", QStringLiteral("%1 NEW.CDOPERADOR = CURRENT_USER;").arg(guard)},
            {"_UPD", "BEFORE UPDATE",
             QStringLiteral("%1 BEGIN IF (OLD.CDOPERADOR IS DISTINCT FROM CURRENT_USER) THEN EXCEPTION %2; "
                            "NEW.CDOPERADOR = CURRENT_USER; END")
                 .arg(guard, QLatin1String(kForeignRow))},
            {"_DEL", "BEFORE DELETE",
             QStringLiteral("%1 IF (OLD.CDOPERADOR IS DISTINCT FROM CURRENT_USER) THEN EXCEPTION %2;").arg(guard, QLatin1String(kForeignRow))},
        };
        for (const auto& tr : triggers) {
            const QString trigger = stored + QLatin1String(tr.suffix);
            const auto there = [&] {
                return exists(db, QStringLiteral("SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ?"), trigger);
            };
            if (!there())
                make(db, QStringLiteral("CREATE TRIGGER %1 FOR %2 ACTIVE %3 POSITION 0 AS BEGIN %4 END")
                             .arg(trigger, stored, QLatin1String(tr.when), tr.body),
                     QStringLiteral("Não foi possível criar o gatilho %1").arg(trigger), there);
            // A trigger raises the exception with rights of its own.
            make(db, QStringLiteral("GRANT USAGE ON EXCEPTION %1 TO TRIGGER %2").arg(QLatin1String(kForeignRow), trigger),
                 QStringLiteral("Não foi possível dar ao gatilho %1 a exceção %2").arg(trigger, QLatin1String(kForeignRow)), {});
        }
        if (!relationExists(db, name))
            make(db, QStringLiteral("CREATE VIEW %1 (%4) AS SELECT %4 FROM %2 X WHERE %3 WITH CHECK OPTION")
                         .arg(name, stored, QLatin1String(t.rows), QLatin1String(t.names)),
                 QStringLiteral("Não foi possível criar a visão %1").arg(name), [&] { return relationExists(db, name); });
        make(db, QStringLiteral("GRANT %1 ON %2 TO ROLE %3").arg(QLatin1String(t.rights), name, QLatin1String(kReadRole)),
             QStringLiteral("Não foi possível dar ao papel %1 os direitos sobre %2").arg(QLatin1String(kReadRole), name), {});
    }
}

} // namespace host::demo
