/*
 * Turns the text with which the user names a database into a ConnectionSettings, and a
 * ConnectionSettings back into words for messages. parse tests the known prefixes in turn and
 * returns at the first that fits; a text with none of them is taken as an SQLite file. Malformed
 * input leaves through malformed, which throws, so the caller gets no half-filled settings.
 * describe builds its text with engineName.
 */
#include "host/data/connection_settings.h"

#include "host/core/exceptions.h"

namespace host {

// Engines without a text of their own, SQLite and PostgreSQL among them, fall to Default.
Dialect dialectFor(Engine engine)
{
    switch (engine) {
    case Engine::Firebird: return Dialect::InterBase;
    case Engine::Oracle: return Dialect::Oracle;
    case Engine::MSSQL: return Dialect::MSSQL;
    default: return Dialect::Default;
    }
}

QString engineName(Engine engine)
{
    switch (engine) {
    case Engine::None: return QStringLiteral("nenhum");
    case Engine::SQLite: return QStringLiteral("SQLite");
    case Engine::Firebird: return QStringLiteral("Firebird");
    case Engine::Oracle: return QStringLiteral("Oracle");
    case Engine::MSSQL: return QStringLiteral("SQL Server");
    case Engine::PostgreSQL: return QStringLiteral("PostgreSQL");
    // Leaves the switch for the shared return below, which also serves a value outside the
    // enumeration.
    case Engine::Other: break;
    }
    return QStringLiteral("outro");
}

namespace {

// Being noreturn, it lets parse go on after a failed check without an else. The shown text enters
// the message as given, so the caller must mask it first.
[[noreturn]] void malformed(const QString& shown, const QString& why = {})
{
    QString text = QStringLiteral("Texto de conexão inválido: '%1'.").arg(shown);
    if (!why.isEmpty())
        text += QLatin1Char(' ') + why;
    throw EDatabaseError(text);
}

} // namespace

ConnectionSettings ConnectionSettings::parse(const QString& input)
{
    const QString text = input.trimmed();
    ConnectionSettings s;
    if (text.isEmpty())
        malformed(text, QStringLiteral("Informe o arquivo ou o endereço do banco de dados."));

    static const QString sqlitePrefix = QStringLiteral("sqlite:");
    static const QString serverPrefix = QStringLiteral("firebird://");
    static const QString embeddedPrefix = QStringLiteral("firebird:");

    if (text.startsWith(serverPrefix, Qt::CaseInsensitive)) {
        const QString rest = text.mid(serverPrefix.size());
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
        if (colon >= 0) {
            bool ok = false;
            const int port = authority.mid(colon + 1).toInt(&ok);
            // An empty port, as in "srv:/caixa", fails here too, because toInt rejects an empty
            // text.
            if (!ok || port <= 0 || port > 65535)
                malformed(text, QStringLiteral("A porta deve ser um número de 1 a 65535."));
            s.port = port;
            hostPart = authority.left(colon);
        }
        if (hostPart.isEmpty())
            malformed(text, QStringLiteral("Falta o nome do servidor."));
        s.engine = Engine::Firebird;
        s.host = hostPart;
        s.path = rest.mid(slash + 1);
        // After one slash the server reads a path as its own relative one: an alias of its
        // databases.conf or a file of its folder. A path with folders in it ("srv/caixa.fdb")
        // was meant from the root, as it reads; a drive (C:/...) names the root already.
        const bool drive = s.path.size() >= 2 && s.path[0].isLetter() && s.path[1] == u':';
        // So "caixa" stays an alias and "C:/dados/caixa.fdb" stays as written, while
        // "dados/caixa.fdb" becomes "/dados/caixa.fdb".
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
    // The engine is not set here because ConnectionSettings starts out as SQLite.
    if (text.startsWith(sqlitePrefix, Qt::CaseInsensitive)) {
        s.path = text.mid(sqlitePrefix.size());
        if (s.path.isEmpty())
            malformed(text, QStringLiteral("Falta o arquivo do banco de dados."));
        return s;
    }
    // Any other "scheme://" is an engine we do not know, not a file name.
    const qsizetype scheme = text.indexOf(QStringLiteral("://"));
    // A text that begins with "://" names no scheme and goes on as a file name.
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

QString ConnectionSettings::describe() const
{
    QString where = path;
    // A path from the root shows two slashes, "srv:3051//dados/caixa.fdb", and parse reads that
    // form back to the same path. Port 0 is left out.
    if (!host.isEmpty())
        where = host + (port > 0 ? QLatin1Char(':') + QString::number(port) : QString()) + QLatin1Char('/') + path;
    return engineName(engine) + QLatin1Char(' ') + where;
}

} // namespace host
