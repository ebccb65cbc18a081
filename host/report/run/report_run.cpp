/*
 * Binds the queries of a report, executes them in order in one read session and offers the results
 * to the code that writes the report. The filter comes either from the screen, through prepare(),
 * or already bound in the constructor. execute() then loads Values and Chart queries into memory,
 * reads Check queries through only to verify their fields, and leaves the remaining kind as an
 * open cursor for next(), field() and rewind(). That cursor reads in the session and has to be
 * released before it. interrupt() shares the cancelled flag and, under sessionMutex_, the session
 * with the executing code.
 */
#include "host/report/run/report_run.h"

#include "host/data/database.h"
#include "host/data/engine.h"
#include "host/report/run/report_designer_dialog.h"
#include "host/report/definition/report_format.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QLocale>

#include <functional>

namespace host {

EReportQueryError::EReportQueryError(QString message, QString query, QString engineMessage)
    : EDatabaseError(std::move(message)), query_(std::move(query)), engineMessage_(std::move(engineMessage))
{
}
EReportQueryError::~EReportQueryError() = default;

// The variant follows the dialect of the general connection, not the session in which the text is
// executed later.
QString activeQueryText(const ReportQuery& query)
{
    return chooseText(dtmDBGeral().dialect(), query.sql, query.sqlOracle, query.sqlMssql, query.sqlIb).join(u'\n');
}

// The text decides which parameters exist: a stored one the text does not declare is dropped, and
// a declared one with nothing stored starts as ftUnknown. A stored null passes on its type but
// sets no value.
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

// A run made this way has no filter yet: prepare() must come before execute(), which start() sees
// to.
ReportRun::ReportRun(const ReportDefinition& definition, TReportDesignerDialog& rpdd, QString sourceName)
    : definition_(definition), rpdd_(&rpdd), sourceName_(std::move(sourceName))
{
}

ReportRun::ReportRun(const ReportDefinition& definition, std::vector<BoundQuery> bound, QString sourceName)
    : definition_(definition), sourceName_(std::move(sourceName)), bound_(std::move(bound))
{
    // Taken from the member, because the argument has been moved from by now.
    fingerprint_ = fingerprintOf(bound_);
    prepared_ = true;
}

ReportRun::~ReportRun()
{
    rows_.reset(); // before the session it reads in
    // Keeps an interrupt() on another thread from using the session while it is being destroyed.
    std::lock_guard lock(sessionMutex_);
    session_.reset();
}

namespace {

// Gives a value the same text under any locale, for hashing. Null gets a symbol of its own, so
// that it differs from an empty string.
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

// Identifies the filter, not the queries: names, types and values of the parameters go in, but
// query names and texts do not, and Check queries are skipped. The separators keep neighbours
// apart, so that "ab" followed by "c" does not hash like "a" followed by "bc". A query without
// parameters still adds its closing separator, so its place counts.
QString ReportRun::fingerprintOf(const std::vector<BoundQuery>& bound)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const BoundQuery& q : bound) {
        if (q.check)
            continue;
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
    // Of the 40 hex digits of SHA-1 the first 8 are kept, that is 32 bits: short enough to print,
    // but two different filters can share it.
    return QString::fromLatin1(hash.result().toHex().left(8)).toUpper();
}

namespace {

// Engine failures get the query's and the report's names in front; a refusal, an interruption,
// a server lost or a fault the engine's code told names them already.
template <typename F>
auto naming(const QString& head, const QString& query, F&& f) -> decltype(f())
{
    // Handlers are tried from top to bottom, so the kinds that pass unchanged stand ahead of the
    // general one, which would name the query a second time.
    try {
        return f();
    } catch (const EQueryRefused&) {
        throw;
    } catch (const EQueryInterrupted&) {
        throw;
    } catch (const EServerLost&) {
        throw; // says what happened to the server, and names the query
    } catch (const EEngineFault&) {
        throw; // says what happened and what to do, and names the query
    } catch (const EDatabaseError& e) {
        throw EReportQueryError(head + e.Message(), query, e.Message());
    }
}

} // namespace

namespace {

// The fields a query declares, as indices into its columns; a field it does not return fails.
struct DeclaredFields {
    std::vector<std::pair<int, ColumnFormat>> fields;
    // Stays -1 when the query declares no key field; messages then identify a row by its number
    // alone.
    int key = -1;

    // Names are resolved once per query, before a row is read, so a missing column fails the run
    // even when the result is empty. Case is ignored, as engines differ in how they return names.
    DeclaredFields(const ReportQuery& q, const QStringList& names, const QString& title)
    {
        const auto index = [&](const QString& name) {
            const int i = int(names.indexOf(name, Qt::CaseInsensitive));
            if (i < 0)
                throw EReportError(QStringLiteral("A consulta \"%1\" do relatório \"%2\" diz ler o campo \"%3\", que ela "
                                                  "não retorna.")
                                       .arg(q.name, title, name));
            return i;
        };
        for (const ReportField& f : q.fields)
            fields.emplace_back(index(f.name), f.format);
        if (!q.keyField.isEmpty())
            key = index(q.keyField);
    }

    // Reads every declared field of a row by the rule; the first value that is not what its
    // field says ends the run.
    void check(const ReportQuery& q, const QStringList& names, const QString& title, qint64 rowNumber,
               const std::function<QVariant(int)>& value) const
    {
        for (const auto& [field, format] : fields) {
            const QVariant v = value(field);
            // Only the fault matters here; the converted cell is dropped.
            const ReportCell cell = ReportCell::fromValue(v, format, 0);
            if (cell.fault == CellFault::None)
                continue;
            // A Values query is read for one row, so naming the row would tell the reader nothing.
            const QString row = q.role == ReportQuery::Role::Values
                                    ? QString()
                                    : rowText(q.keyField, q.keyLabel, key >= 0 ? value(key) : QVariant(), rowNumber);
            throw EReportError(refusedValueText(title, q.name, row, names.value(field).toUpper(), v, cell.fault, cell.decimals));
        }
    }
};

} // namespace

QString ReportRun::label(const QString& queryName) const
{
    return QStringLiteral("\"%1\" do relatório \"%2\"").arg(queryName, definition_.title);
}

// The flag stops the loops between rows, and the session call stops a query already in the engine.
// interrupted_ covers a call that comes before there is a session: execute() looks at it, under
// the same lock, when it installs one. execute() clears neither mark, so an interrupted run stays
// interrupted.
void ReportRun::interrupt() noexcept
{
    progress_->cancelled.store(true, std::memory_order_relaxed);
    std::lock_guard lock(sessionMutex_);
    interrupted_ = true;
    if (session_)
        session_->interrupt();
}

void ReportRun::start() { start(dtmDBGeral().beginRead()); }

void ReportRun::start(std::unique_ptr<ReadSession> session)
{
    prepare();
    execute(std::move(session));
}

// Keeps the order of the definition, since execute() pairs queries and bindings by position. A
// missing text is refused before the screen is asked for that query's parameters.
std::vector<ReportRun::BoundQuery> ReportRun::bindQueries(const ReportDefinition& definition, TReportDesignerDialog& rpdd)
{
    std::vector<BoundQuery> bound;
    for (const ReportQuery& q : definition.queries) {
        BoundQuery b;
        b.name = q.name;
        b.check = q.role == ReportQuery::Role::Check;
        b.text = activeQueryText(q);
        if (b.text.trimmed().isEmpty())
            throw EReportError(QStringLiteral("A consulta \"%1\" do relatório \"%2\" não tem texto para o banco %3.")
                                   .arg(q.name, definition.title, engineName(dtmDBGeral().engine())));
        b.params = freshQueryParams(q, b.text);
        rpdd.DoBeforeGetQueryParams(b.params);
        bound.push_back(std::move(b));
    }
    return bound;
}

// Without a screen the filter came with the constructor and is left alone. With one, each call
// raises the event again and replaces the earlier bindings, so a second start() takes the controls
// as they are then.
void ReportRun::prepare()
{
    if (!rpdd_)
        return;
    bound_ = bindQueries(definition_, *rpdd_);
    fingerprint_ = fingerprintOf(bound_);
    prepared_ = true;
}

void ReportRun::execute(std::unique_ptr<ReadSession> session)
{
    if (!session)
        throw EDatabaseError(QStringLiteral("Não há conexão com o banco de dados."));
    if (!prepared_)
        throw EReportError(QStringLiteral("O relatório \"%1\" foi executado antes de receber o filtro.").arg(definition_.title));
    // Only the count is compared; that each binding belongs to the query at the same index is up
    // to the caller.
    if (bound_.size() != std::size_t(definition_.queries.size()))
        throw EReportError(QStringLiteral("O relatório \"%1\" recebeu o filtro de outra definição.").arg(definition_.title));
    rows_.reset(); // of an earlier execution, before its session goes
    values_.clear();
    tables_.clear();
    fieldNames_.clear();
    {
        // Held just while the session is swapped in. The queries below run without the lock,
        // otherwise interrupt() would wait for the very query it is meant to stop.
        std::lock_guard lock(sessionMutex_);
        session_ = std::move(session);
        if (interrupted_)
            session_->interrupt();
    }
    for (std::size_t i = 0; i < bound_.size(); ++i) {
        const ReportQuery& q = definition_.queries[qsizetype(i)];
        const BoundQuery& b = bound_[i];
        std::unique_ptr<ReadCursor> cursor =
            naming(QStringLiteral("Erro na consulta \"%1\" do relatório \"%2\": ").arg(q.name, definition_.title), q.name,
                   [&] { return session_->execute(b.text, b.params, label(q.name)); });
        const QStringList& names = cursor->columnNames();
        const DeclaredFields declared(q, names, definition_.title);
        // Refers to the local cursor pointer, so it must not be used once the cursor has been
        // moved into rows_.
        const auto valueOf = [&cursor](int c) { return cursor->value(c); };
        if (q.role == ReportQuery::Role::Values) {
            // Only the first row counts. With no row the columns are still entered, as nulls, so a
            // lookup finds the name; column "valor" of query "tot" is kept as "TOT.VALOR".
            const bool any = next(*cursor, q.name);
            if (any)
                declared.check(q, names, definition_.title, 1, valueOf);
            for (int c = 0; c < names.size(); ++c)
                values_.insert((q.name + u'.' + names[c]).toUpper(), any ? cursor->value(c) : QVariant());
        } else if (q.role == ReportQuery::Role::Check) {
            // The rows are thrown away: the query is read to its end so that a value that does not
            // fit its declared field stops the report.
            for (qint64 row = 1; next(*cursor, q.name); ++row) {
                if (progress_->cancelled.load(std::memory_order_relaxed))
                    throw EQueryInterrupted(QStringLiteral("O relatório \"%1\" foi cancelado.").arg(definition_.title), false);
                declared.check(q, names, definition_.title, row, valueOf);
            }
        } else if (q.role == ReportQuery::Role::Chart) {
            // Created before the first row is read, so a chart query that returns nothing still
            // has a table with its column names.
            Table& t = tables_[q.name.toUpper()];
            for (const QString& name : names)
                t.names << name.toUpper();
            while (next(*cursor, q.name)) {
                if (progress_->cancelled.load(std::memory_order_relaxed))
                    throw EQueryInterrupted(QStringLiteral("O relatório \"%1\" foi cancelado.").arg(definition_.title), false);
                // Tested after a row was fetched and before it is stored: exactly maxChartRows
                // rows pass, and one more fails the run.
                if (t.rows.size() >= std::size_t(maxChartRows))
                    throw EReportError(QStringLiteral("A consulta \"%1\" do gráfico do relatório \"%2\" retornou mais de %3 "
                                                      "linhas; um gráfico lê uma linha por categoria (some os valores na "
                                                      "consulta).")
                                           .arg(q.name, definition_.title, QLocale(QLocale::Portuguese, QLocale::Brazil).toString(maxChartRows)));
                declared.check(q, names, definition_.title, qint64(t.rows.size()) + 1, valueOf);
                QVariantList row;
                row.reserve(names.size());
                for (int c = 0; c < names.size(); ++c)
                    row << cursor->value(c);
                t.rows.push_back(std::move(row));
            }
        } else {
            // These rows are not loaded: the cursor stays open and next() fetches them as they are
            // needed. Here the declared fields are only checked to exist; their values are not.
            for (const QString& name : names)
                fieldNames_ << name.toUpper();
            rowsQueryName_ = q.name;
            rows_ = std::move(cursor);
            rowsFresh_ = true;
        }
    }
}

// An engine can fail while rows are fetched as well as on execution, so each fetch gets the names
// put in its message too.
bool ReportRun::next(ReadCursor& cursor, const QString& queryName)
{
    return naming(QStringLiteral("Erro ao ler a consulta \"%1\" do relatório \"%2\": ").arg(queryName, definition_.title), queryName,
                  [&] { return cursor.next(); });
}

// Null when the name is not that of an executed Chart query. The pointer goes into tables_, which
// the next execute() clears.
const ReportRun::Table* ReportRun::table(const QString& queryName) const
{
    const auto it = tables_.constFind(queryName.toUpper());
    return it == tables_.constEnd() ? nullptr : &*it;
}

int ReportRun::fieldIndex(const QString& name) const { return int(fieldNames_.indexOf(name.toUpper())); }

bool ReportRun::next()
{
    if (!rows_)
        return false;
    // Cleared before anything can throw, so that rewind() starts the query over even after a
    // failed or cancelled read.
    rowsFresh_ = false;
    if (progress_->cancelled.load(std::memory_order_relaxed))
        throw EQueryInterrupted(QStringLiteral("O relatório \"%1\" foi cancelado.").arg(definition_.title), false);
    if (!next(*rows_, rowsQueryName_))
        return false;
    // Counts rows fetched, not distinct rows: rewind() does not reset it, so a second pass over
    // 100 rows brings it to 200.
    progress_->rows.fetch_add(1, std::memory_order_relaxed);
    return true;
}

QVariant ReportRun::field(int index) const { return rows_ ? rows_->value(index) : QVariant(); }

// Does nothing while no row has been read, which spares the engine a repeated execution before the
// first pass.
void ReportRun::rewind()
{
    if (!rows_ || rowsFresh_)
        return;
    naming(QStringLiteral("Erro ao executar a consulta \"%1\" do relatório \"%2\": ").arg(rowsQueryName_, definition_.title),
           rowsQueryName_, [&] {
               rows_->rewind();
               return 0;
           });
    rowsFresh_ = true;
}

} // namespace host
