/*
 * Holds the host's one shared connection and prepares statements with their parameters. open fills
 * the connection, engine and settings together; reads, further connections and the engine are then
 * drawn from them, and fail with EDatabaseError while no connection is held. abandonConnection
 * gives up the connection but keeps the settings, from which ensureOpen builds a new one, whereas
 * close forgets both. prepareAndBind finds the names in a statement through the SQL lexer, takes
 * their values from the parameters and reports engine failures through databaseErrorText. The
 * module takes no lock, so two threads must not change its state at once.
 */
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

// Every engine not listed gets Default, for which chooseText takes the default text.
Dialect dialectFor(Engine engine)
{
    switch (engine) {
    case Engine::Firebird: return Dialect::InterBase;
    case Engine::Oracle: return Dialect::Oracle;
    case Engine::MSSQL: return Dialect::MSSQL;
    default: return Dialect::Default;
    }
}

// The names go into messages shown to the user, through describe and the error texts below.
QString engineName(Engine engine)
{
    switch (engine) {
    case Engine::None: return QStringLiteral("nenhum");
    case Engine::SQLite: return QStringLiteral("SQLite");
    case Engine::Firebird: return QStringLiteral("Firebird");
    case Engine::Oracle: return QStringLiteral("Oracle");
    case Engine::MSSQL: return QStringLiteral("SQL Server");
    case Engine::PostgreSQL: return QStringLiteral("PostgreSQL");
    case Engine::Other: break;
    }
    return QStringLiteral("outro");
}

// ---------------------------------------------------------------------------------------------
// Connection settings

namespace {

// Does not return, so the checks in parse need no else branch. The first argument is quoted word
// for word, so anything secret has to be cut from it before the call.
[[noreturn]] void malformed(const QString& shown, const QString& why = {})
{
    QString text = QStringLiteral("Texto de conexão inválido: '%1'.").arg(shown);
    if (!why.isEmpty())
        text += QLatin1Char(' ') + why;
    throw EDatabaseError(text);
}

} // namespace

// Surrounding blanks are dropped before the prefixes are compared, and the prefixes match in
// either case. User, password, role and createIfMissing keep their defaults here, so the caller
// has to fill them in afterwards.
ConnectionSettings ConnectionSettings::parse(const QString& input)
{
    const QString text = input.trimmed();
    ConnectionSettings s;
    if (text.isEmpty())
        malformed(text, QStringLiteral("Informe o arquivo ou o endereço do banco de dados."));

    static const QString sqlitePrefix = QStringLiteral("sqlite:");
    static const QString serverPrefix = QStringLiteral("firebird://");
    static const QString embeddedPrefix = QStringLiteral("firebird:");

    // The longer prefix goes first: "firebird:" would also match a server text and take
    // "//srv/caixa" for a file.
    if (text.startsWith(serverPrefix, Qt::CaseInsensitive)) {
        const QString rest = text.mid(serverPrefix.size());
        // The first slash ends the server part. A '@' further on belongs to the path and is
        // accepted.
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        const QString authority = slash < 0 ? rest : rest.left(slash);
        if (authority.contains(QLatin1Char('@'))) {
            // Never echo what stood before '@': it may be a password.
            const QString hidden = serverPrefix + QStringLiteral("***@")
                                   + rest.mid(authority.lastIndexOf(QLatin1Char('@')) + 1);
            malformed(hidden, QStringLiteral("Usuário e senha não fazem parte do texto de conexão."));
        }
        if (slash < 0 || slash + 1 >= rest.size())
            malformed(text, QStringLiteral("Falta o caminho do banco de dados no servidor."));
        QString hostPart = authority;
        const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
        // Without a colon the port stays 0, the engine's default. With "srv:3051" the text after
        // the colon gives 3051 and the host is cut to "srv".
        if (colon >= 0) {
            bool ok = false;
            const int port = authority.mid(colon + 1).toInt(&ok);
            if (!ok || port <= 0 || port > 65535)
                malformed(text, QStringLiteral("A porta deve ser um número de 1 a 65535."));
            s.port = port;
            hostPart = authority.left(colon);
        }
        // Tested after the port is cut off, so that ":3051/caixa" is caught as well as "/caixa".
        if (hostPart.isEmpty())
            malformed(text, QStringLiteral("Falta o nome do servidor."));
        s.engine = Engine::Firebird;
        s.host = hostPart;
        s.path = rest.mid(slash + 1);
        // After one slash the server reads a path as its own relative one: an alias of its
        // databases.conf or a file of its folder. A path with folders in it ("srv/caixa.fdb")
        // was meant from the root, as it reads; a drive (C:/...) names the root already.
        const bool drive = s.path.size() >= 2 && s.path[0].isLetter() && s.path[1] == u':';
        if (!s.path.startsWith(u'/') && !drive && s.path.contains(u'/'))
            s.path.prepend(u'/');
        return s;
    }
    if (text.startsWith(embeddedPrefix, Qt::CaseInsensitive)) {
        s.engine = Engine::Firebird;
        s.path = text.mid(embeddedPrefix.size());
        if (s.path.isEmpty() || s.path.startsWith(QStringLiteral("//")))
            malformed(text, QStringLiteral("Falta o arquivo do banco de dados."));
        return s;
    }
    if (text.startsWith(sqlitePrefix, Qt::CaseInsensitive)) {
        s.path = text.mid(sqlitePrefix.size());
        if (s.path.isEmpty())
            malformed(text, QStringLiteral("Falta o arquivo do banco de dados."));
        return s;
    }
    // Any other "scheme://" is an engine we do not know, not a file name.
    const qsizetype scheme = text.indexOf(QStringLiteral("://"));
    if (scheme > 0) {
        const QString name = text.left(scheme);
        bool looksLikeScheme = true;
        for (QChar c : name)
            looksLikeScheme = looksLikeScheme && (c.isLetterOrNumber() || c == QLatin1Char('+'));
        if (looksLikeScheme)
            malformed(text.left(scheme + 3) + QStringLiteral("…"),
                      QStringLiteral("Use 'sqlite:ARQUIVO', 'firebird:ARQUIVO' ou 'firebird://SERVIDOR[:PORTA]/CAMINHO'."));
    }
    s.path = text;
    return s;
}

// Host and port appear only for a server, for example "Firebird srv:3051/caixa"; a local file
// gives "SQLite caixa.db". User and role are left out too.
QString ConnectionSettings::describe() const
{
    QString where = path;
    if (!host.isEmpty())
        where = host + (port > 0 ? QLatin1Char(':') + QString::number(port) : QString()) + QLatin1Char('/') + path;
    return engineName(engine) + QLatin1Char(' ') + where;
}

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
    // The three objects are children of this module, so QObject deletes them with it. Each object
    // name equals its field's name.
    setObjectName(QStringLiteral("dtmDBGeral"));
    adcGeral->setObjectName(QStringLiteral("adcGeral"));
    dtbGeral->setObjectName(QStringLiteral("dtbGeral"));
    ibtGeral->setObjectName(QStringLiteral("ibtGeral"));
}

// Defined here because the header only declares Connection, and unique_ptr needs the complete type
// to destroy it.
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
    // The old connection goes before the new one is tried. If Connection::open throws, the module
    // stays closed with default settings, and ensureOpen will not bring the old database back.
    // Engine and settings are stored only after success.
    close();
    connection_ = Connection::open(settings);
    engine_ = settings.engine;
    settings_ = settings;
}

// Leaves engine_ and settings_ as they were, so dialect() and settings() still answer, while
// isOpen() turns false and database() throws until ensureOpen has run.
void TdtmDBGeral::abandonConnection() noexcept
{
    if (!connection_)
        return;
    connection_->abandon();
    // Never destroyed: the call left on it may still be using Qt's connection and its handles.
    // Kept where it can be found, so that it is held on purpose, not lost.
    static auto* const abandoned = new std::vector<std::unique_ptr<Connection>>;
    abandoned->push_back(std::move(connection_));
    // Lets ensureOpen tell an abandoned connection from one that was closed or was not opened at
    // all.
    abandoned_ = true;
}

void TdtmDBGeral::ensureOpen()
{
    // Only an abandoned connection is replaced. After close() this returns quietly with nothing
    // open, so callers still meet the error of database() or beginRead().
    if (connection_ || !abandoned_)
        return;
    ConnectionSettings again = settings_;
    // The database existed when it was first opened. If its file has gone since, the call must
    // fail rather than create an empty one.
    again.createIfMissing = false;
    connection_ = Connection::open(again);
    // Reached only when the opening succeeded; after a failure the flag stays set and the next
    // call tries again.
    abandoned_ = false;
}

void TdtmDBGeral::close()
{
    // Cleared so that a later ensureOpen does not reopen a database that was closed on purpose.
    // The settings go as well, and the password with them.
    abandoned_ = false;
    connection_.reset();
    engine_ = Engine::None;
    settings_ = ConnectionSettings{};
}

bool TdtmDBGeral::isOpen() const
{
    if (!connection_)
        return false;
    // database() of the connection may throw; that counts as not open, so callers can ask without
    // a handler of their own.
    try {
        return connection_->database().isOpen();
    } catch (const EDatabaseError&) {
        return false;
    }
}

QSqlDatabase TdtmDBGeral::database() const
{
    // Tests only that a connection is held; whether it is still open is for isOpen() to tell.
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

// The new connection is not kept here: the caller owns it, and close() or abandonConnection() on
// the module leaves it alone. After an abandoned connection this fails until ensureOpen has
// succeeded.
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
    // The result refers to one of the four arguments, so the lists must outlive its use. With
    // InterBase and an ib of two blank lines, sql is returned; sql itself is returned even when it
    // is blank.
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
    // A token runs from its colon to just past its last character: ":P_A" from 10 to 14 yields the
    // 3 characters from 11, "P_A". Repeated names are reported each time, so the callers remove
    // duplicates.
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
        // The first spelling stands for the rest: a text with ":P_A" and later ":p_a" gives just
        // "P_A".
        if (!names.contains(name, Qt::CaseInsensitive))
            names.append(name);
    });
    return names;
}

namespace {

// Gives a null its type, since an empty QVariant would carry none to the driver. An unknown type
// is bound as a string.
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
    // A null driver counts as unknown and ends as Engine::Other.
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
    // The driver pointer is all a query tells about its connection, so it is compared with each
    // known one. The host's connection comes first because its settings also name the server and
    // port.
    const TdtmDBGeral& module = dtmDBGeral();
    if (module.isOpen() && module.database().driver() == driver)
        return module.settings().describe();
    for (const QString& name : QSqlDatabase::connectionNames()) {
        // The false keeps the lookup from opening a closed connection while an error is being
        // reported.
        const QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.driver() == driver)
            return engineName(kindOf(driver)) + QLatin1Char(' ') + db.databaseName();
    }
    return engineName(Engine::Other);
}

} // namespace

// Takes the first text that is not empty: the engine's words, the driver's, then a fixed phrase.
// Call it before the query is used again, since lastError() then changes.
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

// Works in a fixed order: collect the names, look them all up, prepare, bind. A missing parameter
// therefore fails before the query is touched. Parameters the text does not name are ignored.
void prepareAndBind(QSqlQuery& query, const QString& sqlText, const TParams& params)
{
    // Every spelling a name takes in the text: the engines tell ":P_A" and ":p_a" apart, the
    // parameter collection does not.
    QStringList spellings;
    scanParams(sqlText, [&spellings](const QString& name) {
        // Case matters here, unlike in declaredParamNames: ":P_A" and ":p_a" are two entries, and
        // both find the same parameter.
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
        // Keeps found in step with spellings, so that index i means the same name in both. The
        // pointers lead into params, which must not change before the binding ends.
        found.push_back(p);
    }
    if (!query.prepare(sqlText))
        throw EDatabaseError(databaseErrorText(query));
    for (qsizetype i = 0; i < spellings.size(); ++i) {
        const TParam& p = *found[static_cast<std::size_t>(i)];
        // A null takes its type from the parameter: a null ftDate is bound as a null QDate, not as
        // an untyped value.
        const QVariant value = p.IsNull() ? QVariant(metaTypeOf(p.DataType())) : p.Value();
        // Qt expects the colon as part of the placeholder's name. One call serves every place
        // where this exact spelling occurs.
        query.bindValue(QLatin1Char(':') + spellings[i], value);
    }
}

} // namespace host
