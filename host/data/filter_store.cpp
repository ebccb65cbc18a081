/*
 * Keeps named filters per screen and operator, each operator's default filter, and a record of
 * issued reports in three tables of the application's database. Apart from the probe in
 * available(), statements go through run, which throws on failure; atOnce makes several of them
 * one transaction. Filter rows come back through filterOf, which evens out how drivers return text
 * blobs and timestamps. The functions that read or write do not ask available() first, so a
 * missing table reaches their caller as EDatabaseError.
 */
#include "host/data/filter_store.h"

#include "host/core/exceptions.h"
#include "host/data/database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>

namespace host::filters {

namespace {

// Binds values to the ? marks by position, so their order must follow the text. The query comes
// back before its first row: a caller that reads must call next().
QSqlQuery run(const QString& text, const QVariantList& values)
{
    QSqlQuery q(dtmDBGeral().database());
    q.setForwardOnly(true);
    if (!q.prepare(text))
        throw EDatabaseError(QStringLiteral("Não foi possível ler os filtros guardados: %1").arg(q.lastError().text()));
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw EDatabaseError(QStringLiteral("Os filtros guardados não puderam ser lidos ou gravados: %1").arg(q.lastError().text()));
    return q;
}

// A text blob comes as text from one driver and as bytes from another.
QByteArray bytesOf(const QVariant& v)
{
    // Text is encoded as UTF-8 so that both cases give the same bytes, matching save, which
    // decodes its content from UTF-8.
    return v.metaType().id() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
}

QDateTime timeOf(const QVariant& v)
{
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime();
    return QDateTime::fromString(v.toString(), Qt::ISODate);
}

// A timestamp as the engines take it alike: local time, no fraction of a second.
QVariant timestamp(const QDateTime& t)
{
    QDateTime whole = t;
    // Rebuilt from hour, minute and second, the time loses its milliseconds: 14:03:27.812 becomes
    // 14:03:27.
    whole.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
    return whole;
}

// Reads by position from the row q stands on, so the numbers must follow the order of kColumns.
// Owner and flag are trimmed because blank padding would defeat later comparisons; the name is
// kept as stored.
StoredFilter filterOf(const QSqlQuery& q)
{
    StoredFilter f;
    f.owner = q.value(0).toString().trimmed();
    f.name = q.value(1).toString();
    f.shared = q.value(2).toString().trimmed() == QLatin1String("S");
    f.content = bytesOf(q.value(3));
    f.changed = timeOf(q.value(4));
    return f;
}

const QString kColumns = QStringLiteral("CDOPERADOR, NMFILTRO, FLCOMPARTILHADO, DSFILTRO, DTALTERACAO");

// Several statements as one change.
template <typename F>
void atOnce(F&& f)
{
    QSqlDatabase db = dtmDBGeral().database();
    if (!db.transaction())
        throw EDatabaseError(QStringLiteral("Os filtros guardados não puderam ser gravados: %1").arg(db.lastError().text()));
    // A failed commit throws into the same catch as a failed statement, so either way a rollback
    // is made before the original exception goes on to the caller.
    try {
        f();
        if (!db.commit())
            throw EDatabaseError(QStringLiteral("Os filtros guardados não puderam ser gravados: %1").arg(db.lastError().text()));
    } catch (...) {
        db.rollback();
        throw;
    }
}

QString g_checkedFor;
bool g_available = false;

} // namespace

bool available()
{
    TdtmDBGeral& data = dtmDBGeral();
    if (!data.isOpen())
        return false;
    const QString key = data.database().connectionName() + u'|' + data.settings().describe() + u'|' + data.settings().user;
    if (key == g_checkedFor)
        return g_available;
    // Does not use run, because a missing table is an answer here, not an exception. WHERE 1 = 0
    // matches no row, yet the statement still fails when the table does not exist.
    QSqlQuery q(data.database());
    g_available = q.exec(QStringLiteral("SELECT COUNT(*) FROM FILTRO WHERE 1 = 0")) &&
                  q.exec(QStringLiteral("SELECT COUNT(*) FROM EMISSAO WHERE 1 = 0")) &&
                  q.exec(QStringLiteral("SELECT COUNT(*) FROM FILTROPADRAO WHERE 1 = 0"));
    g_checkedFor = key;
    return g_available;
}

QString unavailableText()
{
    return QStringLiteral("Este banco de dados ainda não guarda filtros nem emissões: peça ao administrador que o "
                          "atualize (hostapp --database BANCO --upgrade-database).");
}

QList<StoredFilter> visible(const QString& screen, const QString& op)
{
    QSqlQuery q = run(QStringLiteral("SELECT %1 FROM FILTRO WHERE CDTELA = ? AND (CDOPERADOR = ? OR FLCOMPARTILHADO = 'S') "
                                     "ORDER BY NMFILTRO, CDOPERADOR")
                          .arg(kColumns),
                      {screen, op});
    QList<StoredFilter> all;
    while (q.next())
        all << filterOf(q);
    // By name; the operator's own before another's shared one of the same name.
    std::stable_sort(all.begin(), all.end(), [&op](const StoredFilter& a, const StoredFilter& b) {
        if (a.name != b.name)
            return a.name < b.name;
        // Rows of other owners compare equal, and the stable sort keeps them in the query's order:
        // for operator OP2, one name owned by OP1, OP2 and OP3 comes out as OP2, OP1, OP3.
        return a.owner == op && b.owner != op;
    });
    return all;
}

std::optional<StoredFilter> find(const QString& screen, const QString& op, const QString& name)
{
    QSqlQuery q = run(QStringLiteral("SELECT %1 FROM FILTRO WHERE CDTELA = ? AND NMFILTRO = ? "
                                     "AND (CDOPERADOR = ? OR FLCOMPARTILHADO = 'S') ORDER BY CDOPERADOR")
                          .arg(kColumns),
                      {screen, name, op});
    std::optional<StoredFilter> found;
    while (q.next()) {
        StoredFilter f = filterOf(q);
        if (f.owner == op)
            return f;
        // Only the first shared filter is kept, as a fallback; the loop goes on because the
        // operator's own row may come later and wins.
        if (!found)
            found = std::move(f);
    }
    return found;
}

void save(const QString& screen, const QString& op, const QString& name, bool shared, const QByteArray& content)
{
    atOnce([&] {
        // Delete and insert together serve a new name and an existing one alike; in one
        // transaction, a failed insert leaves the old filter in place.
        run(QStringLiteral("DELETE FROM FILTRO WHERE CDOPERADOR = ? AND CDTELA = ? AND NMFILTRO = ?"), {op, screen, name});
        run(QStringLiteral("INSERT INTO FILTRO (CDOPERADOR, CDTELA, NMFILTRO, FLCOMPARTILHADO, DSFILTRO, DTALTERACAO) "
                           "VALUES (?, ?, ?, ?, ?, ?)"),
            {op, screen, name, shared ? QStringLiteral("S") : QStringLiteral("N"), QString::fromUtf8(content),
             timestamp(QDateTime::currentDateTime())});
    });
}

bool remove(const QString& screen, const QString& op, const QString& name)
{
    bool had = false;
    atOnce([&] {
        had = run(QStringLiteral("SELECT 1 FROM FILTRO WHERE CDOPERADOR = ? AND CDTELA = ? AND NMFILTRO = ?"), {op, screen, name})
                  .next();
        run(QStringLiteral("DELETE FROM FILTRO WHERE CDOPERADOR = ? AND CDTELA = ? AND NMFILTRO = ?"), {op, screen, name});
        // Clears only the operator's own default. Another operator's default that points at this
        // filter stays as a row, and defaultFilter then finds no filter for it.
        run(QStringLiteral("DELETE FROM FILTROPADRAO WHERE CDOPERADOR = ? AND CDTELA = ? AND CDDONO = ? AND NMFILTRO = ?"),
            {op, screen, op, name});
    });
    return had;
}

std::optional<StoredFilter> defaultFilter(const QString& screen, const QString& op)
{
    QSqlQuery q = run(QStringLiteral("SELECT CDDONO, NMFILTRO FROM FILTROPADRAO WHERE CDOPERADOR = ? AND CDTELA = ?"), {op, screen});
    if (!q.next())
        return std::nullopt;
    const QString owner = q.value(0).toString().trimmed(), name = q.value(1).toString();
    // Sharing is tested on each read: once the owner has deleted the filter or stopped sharing it,
    // the default yields nothing for others, though its row remains.
    QSqlQuery f = run(QStringLiteral("SELECT %1 FROM FILTRO WHERE CDOPERADOR = ? AND CDTELA = ? AND NMFILTRO = ? "
                                     "AND (CDOPERADOR = ? OR FLCOMPARTILHADO = 'S')")
                          .arg(kColumns),
                      {owner, screen, name, op});
    if (!f.next())
        return std::nullopt;
    return filterOf(f);
}

void setDefault(const QString& screen, const QString& op, const StoredFilter& filter)
{
    atOnce([&] {
        // Clearing first leaves one default per operator and screen. Only owner and name are
        // stored, so content saved later under that name is what the default gives.
        run(QStringLiteral("DELETE FROM FILTROPADRAO WHERE CDOPERADOR = ? AND CDTELA = ?"), {op, screen});
        run(QStringLiteral("INSERT INTO FILTROPADRAO (CDOPERADOR, CDTELA, CDDONO, NMFILTRO) VALUES (?, ?, ?, ?)"),
            {op, screen, filter.owner, filter.name});
    });
}

void clearDefault(const QString& screen, const QString& op)
{
    run(QStringLiteral("DELETE FROM FILTROPADRAO WHERE CDOPERADOR = ? AND CDTELA = ?"), {op, screen});
}

void record(const IssuedReport& issue)
{
    run(QStringLiteral("INSERT INTO EMISSAO (CDEMISSAO, CDOPERADOR, CDTELA, NMRELATORIO, DTEMISSAO, DSFILTRO, DSVALORES) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {issue.code, issue.issuedBy, issue.screen, issue.report, timestamp(issue.issued), QString::fromUtf8(issue.filter),
         QString::fromUtf8(issue.figures)});
}

bool codeTaken(const QString& code)
{
    // Another operator's code is no row of ours on a server: the key refuses it at record time.
    return run(QStringLiteral("SELECT 1 FROM EMISSAO WHERE CDEMISSAO = ?"), {code}).next();
}

std::optional<IssuedReport> issue(const QString& code, const QString& op)
{
    // Both code and operator must match, so a code issued by someone else looks the same as one
    // that does not exist.
    QSqlQuery q = run(QStringLiteral("SELECT CDEMISSAO, CDOPERADOR, CDTELA, NMRELATORIO, DTEMISSAO, DSFILTRO, DSVALORES "
                                     "FROM EMISSAO WHERE CDEMISSAO = ? AND CDOPERADOR = ?"),
                      {code, op});
    if (!q.next())
        return std::nullopt;
    IssuedReport r;
    r.code = q.value(0).toString().trimmed();
    r.issuedBy = q.value(1).toString().trimmed();
    r.screen = q.value(2).toString().trimmed();
    r.report = q.value(3).toString();
    r.issued = timeOf(q.value(4));
    r.filter = bytesOf(q.value(5));
    r.figures = bytesOf(q.value(6));
    return r;
}

} // namespace host::filters
