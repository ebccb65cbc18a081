#include "host/data/database.h"

#include "host/core/exceptions.h"
#include "host/data/engine.h"
#include "host/data/sql_text.h"

#include <QMetaType>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <vector>

namespace host {

// ---------------------------------------------------------------------------------------------
// Engine set-up

void setupSchema(QSqlDatabase& db, Engine engine)
{
    if (const DatabaseEngine* e = DatabaseEngine::forKind(engine))
        e->setUpSchema(db);
}

// ---------------------------------------------------------------------------------------------
// Data module

TdtmDBGeral::TdtmDBGeral()
    : adcGeral(new TADOConnection(this)), dtbGeral(new TIBDatabase(this)), ibtGeral(new TIBTransaction(this))
{
    setObjectName(QStringLiteral("dtmDBGeral"));
    adcGeral->setObjectName(QStringLiteral("adcGeral"));
    dtbGeral->setObjectName(QStringLiteral("dtbGeral"));
    ibtGeral->setObjectName(QStringLiteral("ibtGeral"));
}

TdtmDBGeral::~TdtmDBGeral() = default;

TdtmDBGeral& TdtmDBGeral::instance()
{
    // Never destroyed: Qt's connection registry may already be gone when statics are torn down.
    static TdtmDBGeral* const module = new TdtmDBGeral;
    return *module;
}

TdtmDBGeral& dtmDBGeral() { return TdtmDBGeral::instance(); }

void TdtmDBGeral::open(const ConnectionSettings& settings)
{
    close();
    connection_ = Connection::open(settings);
    engine_ = settings.engine;
    settings_ = settings;
}

void TdtmDBGeral::abandonConnection() noexcept
{
    if (!connection_)
        return;
    connection_->abandon();
    // Never destroyed: the call left on it may still be using Qt's connection and its handles.
    // Kept where it can be found, so that it is held on purpose, not lost.
    static auto* const abandoned = new std::vector<std::unique_ptr<Connection>>;
    abandoned->push_back(std::move(connection_));
    abandoned_ = true;
}

void TdtmDBGeral::ensureOpen()
{
    if (connection_ || !abandoned_)
        return;
    ConnectionSettings again = settings_;
    again.createIfMissing = false;
    connection_ = Connection::open(again);
    abandoned_ = false;
}

void TdtmDBGeral::close()
{
    abandoned_ = false;
    connection_.reset();
    engine_ = Engine::None;
    settings_ = ConnectionSettings{};
}

bool TdtmDBGeral::isOpen() const
{
    if (!connection_)
        return false;
    try {
        return connection_->database().isOpen();
    } catch (const EDatabaseError&) {
        return false;
    }
}

QSqlDatabase TdtmDBGeral::database() const
{
    if (!connection_)
        throw EDatabaseError(QStringLiteral("Não há conexão com o banco de dados."));
    return connection_->database();
}

const DatabaseEngine& TdtmDBGeral::databaseEngine() const
{
    if (!connection_)
        throw EDatabaseError(QStringLiteral("Não há conexão com o banco de dados."));
    return connection_->engine();
}

std::unique_ptr<ReadSession> TdtmDBGeral::beginRead() const { return beginRead(ReadOptions{}); }

std::unique_ptr<ReadSession> TdtmDBGeral::beginRead(const ReadOptions& options) const
{
    if (!connection_)
        throw EDatabaseError(QStringLiteral("Não há conexão com o banco de dados."));
    return connection_->beginRead(options);
}

std::unique_ptr<Connection> TdtmDBGeral::openAnother() const
{
    if (!connection_)
        throw EDatabaseError(QStringLiteral("Não há conexão com o banco de dados."));
    ConnectionSettings again = settings_;
    again.createIfMissing = false; // it exists: this connection is open on it
    return Connection::open(again);
}

// ---------------------------------------------------------------------------------------------
// Dialect texts and parameters

const QStringList& chooseText(Dialect dialect, const QStringList& sql, const QStringList& oracle,
                              const QStringList& mssql, const QStringList& ib)
{
    const QStringList* chosen = &sql;
    switch (dialect) {
    case Dialect::InterBase: chosen = &ib; break;
    case Dialect::Oracle: chosen = &oracle; break;
    case Dialect::MSSQL: chosen = &mssql; break;
    case Dialect::Default: break;
    }
    // A query that carries no text for this dialect runs its default text.
    for (const QString& line : *chosen)
        if (!line.trimmed().isEmpty())
            return *chosen;
    return sql;
}

namespace {

// Calls found(name) for every ":NAME" outside literals, quoted identifiers and comments.
template <typename Found>
void scanParams(const QString& sqlText, Found found)
{
    internal::lexSql(sqlText, internal::SqlLexOptions{}, [&](const internal::SqlToken& t) {
        if (t.kind == internal::SqlToken::Kind::Param)
            found(sqlText.mid(t.start + 1, t.end - t.start - 1));
    });
}

} // namespace

QStringList declaredParamNames(const QString& sqlText)
{
    QStringList names;
    scanParams(sqlText, [&names](const QString& name) {
        if (!names.contains(name, Qt::CaseInsensitive))
            names.append(name);
    });
    return names;
}

namespace {

QMetaType metaTypeOf(TFieldType type)
{
    switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftWideString: return QMetaType(QMetaType::QString);
    case TFieldType::ftInteger: return QMetaType(QMetaType::Int);
    case TFieldType::ftFloat: return QMetaType(QMetaType::Double);
    case TFieldType::ftBoolean: return QMetaType(QMetaType::Bool);
    case TFieldType::ftDate: return QMetaType(QMetaType::QDate);
    case TFieldType::ftDateTime: return QMetaType(QMetaType::QDateTime);
    case TFieldType::ftUnknown: break;
    }
    return QMetaType(QMetaType::QString);
}

Engine kindOf(const QSqlDriver* driver)
{
    switch (driver ? driver->dbmsType() : QSqlDriver::UnknownDbms) {
    case QSqlDriver::SQLite: return Engine::SQLite;
    case QSqlDriver::Interbase: return Engine::Firebird;
    case QSqlDriver::Oracle: return Engine::Oracle;
    case QSqlDriver::MSSqlServer: return Engine::MSSQL;
    case QSqlDriver::PostgreSQL: return Engine::PostgreSQL;
    default: return Engine::Other;
    }
}

// The engine and database a query's driver belongs to, for error messages.
QString describeConnectionOf(const QSqlDriver* driver)
{
    const TdtmDBGeral& module = dtmDBGeral();
    if (module.isOpen() && module.database().driver() == driver)
        return module.settings().describe();
    for (const QString& name : QSqlDatabase::connectionNames()) {
        const QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.driver() == driver)
            return engineName(kindOf(driver)) + QLatin1Char(' ') + db.databaseName();
    }
    return engineName(Engine::Other);
}

} // namespace

QString databaseErrorText(const QSqlQuery& query)
{
    const QSqlError error = query.lastError();
    const DatabaseEngine* engine = DatabaseEngine::forKind(kindOf(query.driver()));
    QString words = engine ? engine->errorWords(error) : error.databaseText().trimmed();
    if (words.isEmpty())
        words = error.driverText().trimmed();
    if (words.isEmpty())
        words = QStringLiteral("erro desconhecido");
    return QStringLiteral("Erro no banco de dados (%1): %2").arg(describeConnectionOf(query.driver()), words);
}

void prepareAndBind(QSqlQuery& query, const QString& sqlText, const TParams& params)
{
    // Every spelling a name takes in the text: the engines tell ":P_A" and ":p_a" apart, the
    // parameter collection does not.
    QStringList spellings;
    scanParams(sqlText, [&spellings](const QString& name) {
        if (!spellings.contains(name, Qt::CaseSensitive))
            spellings.append(name);
    });
    // Look every name up before touching the engine: a missing one is the caller's fault.
    std::vector<const TParam*> found;
    found.reserve(static_cast<std::size_t>(spellings.size()));
    for (const QString& name : spellings) {
        // Qt's placeholder scan ends a name at '$' while the engines do not: such a name would
        // silently receive no value.
        if (name.contains(QLatin1Char('$')))
            throw EDatabaseError(
                QStringLiteral("Parâmetro '%1': nomes de parâmetro com '$' não são suportados.").arg(name));
        const TParam* p = params.FindParam(name);
        if (!p)
            throw EDatabaseError(QStringLiteral("Parâmetro '%1' não encontrado.").arg(name));
        found.push_back(p);
    }
    if (!query.prepare(sqlText))
        throw EDatabaseError(databaseErrorText(query));
    for (qsizetype i = 0; i < spellings.size(); ++i) {
        const TParam& p = *found[static_cast<std::size_t>(i)];
        const QVariant value = p.IsNull() ? QVariant(metaTypeOf(p.DataType())) : p.Value();
        query.bindValue(QLatin1Char(':') + spellings[i], value);
    }
}

} // namespace host
