/*
 * Runs the queries of a report and serves their results. For each query, start() picks the text
 * for the current database, builds its parameters, lets the designer dialog fill them, checks that
 * the query only reads, then binds and executes it. A Values query is read at once into named
 * values; the other kind stays open as the row cursor behind next(), field() and rewind(). The
 * bound parameters are kept and hashed at the end into a short code.
 */
#include "host/report/report_run.h"

#include "host/core/services.h"
#include "host/data/database.h"
#include "host/report/filter_summary.h"
#include "host/report/report_designer_dialog.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <sqlite3.h>

namespace host {

QString activeQueryText(const ReportQuery& query)
{
    return chooseText(dtmDBGeral().dialect(), query.sql, query.sqlOracle, query.sqlMssql, query.sqlIb).join(u'\n');
}

// The names declared in the text decide which parameters exist: a stored one the text does not
// mention is left out, and a declared one with nothing stored gets ftUnknown and no value.
TParams freshQueryParams(const ReportQuery& query, const QString& text)
{
    TParams params;
    for (const QString& name : declaredParamNames(text)) {
        const StoredParam* stored = query.storedParam(name);
        TParam& p = params.CreateParam(stored ? stored->type : TFieldType::ftUnknown, name);
        if (stored && !stored->value.isNull()) {
            p.AsVariant(stored->value);
            p.DataType(stored->type); // the stored type wins over the one the variant suggests
        }
    }
    return params;
}

ReportRun::ReportRun(const ReportDefinition& definition, TReportDesignerDialog& rpdd, QString sourceName)
    : definition_(definition), rpdd_(rpdd), sourceName_(std::move(sourceName))
{
}

ReportRun::~ReportRun() = default;

namespace {

// The operator's companies, which the screen sends when all companies are chosen; unknown
// (empty) when no host context is installed or it cannot tell.
QString operatorCompanies()
{
    try {
        QString companies;
        ListaEmpresaOper(Operador(), companies);
        return companies;
    } catch (const std::exception&) {
        return {};
    }
}

// Null gets a mark of its own so that it hashes differently from an empty string, and dates use
// ISO form so that the locale cannot change the code.
QString canonicalValue(const QVariant& v)
{
    if (v.isNull())
        return QStringLiteral("\u2400");
    switch (v.metaType().id()) {
    case QMetaType::QDate: return v.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime: return v.toDateTime().toString(Qt::ISODate);
    default: return v.toString();
    }
}

} // namespace

// Hashes name, type and value of each parameter, in order. The separator bytes keep neighbours
// apart: without them "ab" then "c" would hash like "a" then "bc". Only 8 hex digits are kept, so
// the code identifies a filter in practice but is not guaranteed unique.
QString ReportRun::fingerprintOf(const std::vector<BoundQuery>& bound)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const BoundQuery& q : bound) {
        for (int i = 0; i < q.params.Count(); ++i) {
            const TParam& p = q.params[i];
            hash.addData(p.Name().toUtf8());
            hash.addData(QByteArrayView("\x1f"));
            hash.addData(fieldTypeName(p.DataType()).toUtf8());
            hash.addData(QByteArrayView("\x1f"));
            hash.addData(canonicalValue(p.Value()).toUtf8());
            hash.addData(QByteArrayView("\x1e"));
        }
        hash.addData(QByteArrayView("\x1d"));
    }
    return QString::fromLatin1(hash.result().toHex().left(8)).toUpper();
}

void ReportRun::execute(QSqlQuery& query, const QString& queryName)
{
    if (!query.exec())
        throw EDatabaseError(QStringLiteral("Erro ao executar a consulta \"%1\" do relatório \"%2\": %3")
                                 .arg(queryName, definition_.title, query.lastError().text()));
}

void ReportRun::requireReadOnly(const QSqlQuery& query, const QString& queryName) const
{
    QString why;
    bool readOnly = true;
    // SQLite can tell for certain, from the prepared statement itself.
    const QVariant handle = query.result() ? query.result()->handle() : QVariant();
    // For another driver the type name differs, or is null, which qstrcmp accepts; the query then
    // passes here and the text check in start() is what decides.
    if (qstrcmp(handle.typeName(), "sqlite3_stmt*") == 0) {
        sqlite3_stmt* statement = *static_cast<sqlite3_stmt* const*>(handle.constData());
        if (statement && !sqlite3_stmt_readonly(statement)) {
            readOnly = false;
            why = QStringLiteral("o comando altera o banco de dados");
        }
    }
    if (!readOnly)
        throw EReportError(QStringLiteral("A consulta \"%1\" do relatório \"%2\" não foi executada: %3; uma consulta de "
                                          "relatório só pode ler dados.")
                               .arg(queryName, definition_.title, why));
}

// Meant to run once per object, as fieldNames_ and bound_ are appended to and not cleared.
void ReportRun::start()
{
    TParams summary = filterSummaryParams();
    rpdd_.DoBeforeGetQueryParams(summary);
    summary_ = describeFilter(summary, operatorCompanies());

    QSqlDatabase db = dtmDBGeral().database();
    for (const ReportQuery& q : definition_.queries) {
        BoundQuery b;
        b.name = q.name;
        b.text = activeQueryText(q);
        if (b.text.trimmed().isEmpty())
            throw EReportError(QStringLiteral("A consulta \"%1\" do relatório \"%2\" não tem texto para o banco %3.")
                                   .arg(q.name, definition_.title, engineName(dtmDBGeral().engine())));
        b.params = freshQueryParams(q, b.text);
        rpdd_.DoBeforeGetQueryParams(b.params);

        QString why;
        if (!isReadOnlyQueryText(b.text, why))
            throw EReportError(QStringLiteral("A consulta \"%1\" do relatório \"%2\" não foi executada: %3; uma consulta "
                                              "de relatório só pode ler dados.")
                                   .arg(q.name, definition_.title, why));
        auto query = std::make_unique<QSqlQuery>(db);
        // Must be set before the query executes. Rows can then only be read forwards, which is why
        // rewind() executes again.
        query->setForwardOnly(true);
        try {
            prepareAndBind(*query, b.text, b.params);
        } catch (const EDatabaseError& e) {
            throw EDatabaseError(QStringLiteral("Erro na consulta \"%1\" do relatório \"%2\": %3")
                                     .arg(q.name, definition_.title, e.Message()));
        }
        // Sits between preparing and executing: the check needs the prepared statement, and must
        // come before it can have any effect.
        requireReadOnly(*query, q.name);
        execute(*query, q.name);
        const QSqlRecord record = query->record();
        if (q.role == ReportQuery::Role::Values) {
            // Only the first row counts. Keys are upper case, so field Valor of query Tot becomes
            // "TOT.VALOR"; with no row the keys still exist, holding null.
            const bool any = query->next();
            for (int i = 0; i < record.count(); ++i)
                values_.insert((q.name + u'.' + record.fieldName(i)).toUpper(), any ? query->value(i) : QVariant());
            query->finish();
        } else {
            for (int i = 0; i < record.count(); ++i)
                fieldNames_ << record.fieldName(i).toUpper();
            rowsQueryName_ = q.name;
            rows_ = std::move(query);
            rowsFresh_ = true;
        }
        bound_.push_back(std::move(b));
    }
    fingerprint_ = fingerprintOf(bound_);
}

int ReportRun::fieldIndex(const QString& name) const { return int(fieldNames_.indexOf(name.toUpper())); }

// A false from the driver means either the end or a failure; lastError() tells them apart, so a
// broken read does not pass for a shorter report.
bool ReportRun::next()
{
    if (!rows_)
        return false;
    rowsFresh_ = false;
    if (rows_->next())
        return true;
    if (rows_->lastError().isValid())
        throw EDatabaseError(QStringLiteral("Erro ao ler a consulta \"%1\" do relatório \"%2\": %3")
                                 .arg(rowsQueryName_, definition_.title, rows_->lastError().text()));
    return false;
}

QVariant ReportRun::field(int index) const { return rows_ ? rows_->value(index) : QVariant(); }

// Does nothing while no row has been asked for, which spares a second execution. Otherwise the
// query runs again, and its rows may differ from the earlier reading.
void ReportRun::rewind()
{
    if (!rows_ || rowsFresh_)
        return;
    execute(*rows_, rowsQueryName_);
    rowsFresh_ = true;
}

} // namespace host
