#include "host/app/demo/db_host_context.h"

#include "host/app/demo/operators.h"
#include "host/core/exceptions.h"
#include "host/data/database.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <vector>

namespace host::demo {

namespace {

// Runs a statement with positional values; every row as a list of values.
std::vector<QVariantList> select(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {})
{
    std::vector<QVariantList> rows;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw EDatabaseError(databaseErrorText(query));
    for (qsizetype i = 0; i < values.size(); ++i)
        query.bindValue(static_cast<int>(i), values[i]);
    if (!query.exec())
        throw EDatabaseError(databaseErrorText(query));
    const int columns = query.record().count();
    while (query.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row << query.value(c);
        rows.push_back(std::move(row));
    }
    return rows;
}

QString text(const QVariant& value) { return value.toString().trimmed(); }

} // namespace

DbHostContext::~DbHostContext() = default;

std::unique_ptr<DbHostContext> DbHostContext::create(QSqlDatabase db, const QString& operatorId,
                                                     const QString& branchOverride, ShowMessage show)
{
    if (!db.isOpen())
        throw EDatabaseError(QStringLiteral("Não há conexão com o banco de dados."));
    std::unique_ptr<DbHostContext> context(new DbHostContext);
    context->connectionName_ = db.connectionName();
    context->show_ = std::move(show);

    // On a server the signed-in operator is the connection's user, whatever was typed.
    const QString wanted = isServer(db) ? text(select(db, QStringLiteral("SELECT CURRENT_USER FROM RDB$DATABASE")).front()[0])
                                        : operatorId.trimmed().toUpper();
    if (wanted.isEmpty())
        throw Exception(QStringLiteral("Nenhum operador informado."));
    const auto operators = select(db,
                                  QStringLiteral("SELECT CDOPERADOR, NMOPERADOR, FLMODUFILI, CDFILIAL FROM OPERADOR "
                                                 "WHERE CDOPERADOR = ?"),
                                  {wanted});
    if (operators.empty())
        throw Exception(QStringLiteral("Operador '%1' não encontrado.").arg(wanted));
    const QVariantList& op = operators.front();
    context->operator_ = text(op[0]);
    context->operatorName_ = text(op[1]);
    context->perBranch_ = text(op[2]).compare(QStringLiteral("S"), Qt::CaseInsensitive) == 0;

    // A branch chosen for the run must be one the operator holds: its own in per-branch mode,
    // else one of its companies'.
    const QString own = text(op[3]);
    QString branch = branchOverride.trimmed();
    if (!branch.isEmpty() && context->perBranch_ && branch != own)
        throw Exception(QStringLiteral("O operador %1 trabalha somente na filial %2: a filial '%3' não pode ser escolhida.")
                            .arg(context->operator_, own, branch));
    if (!branch.isEmpty() && !context->perBranch_
        && select(db,
                  QStringLiteral("SELECT 1 FROM FILIAL F, OPERADOREMPRESA O WHERE F.CDFILIAL = ? AND O.CDOPERADOR = ? "
                                 "AND O.CDEMPRESA = F.CDEMPRESA"),
                  {branch, context->operator_})
               .empty())
        throw Exception(QStringLiteral("A filial '%1' não é de nenhuma empresa do operador %2.").arg(branch, context->operator_));
    if (branch.isEmpty())
        branch = own;
    if (branch.isEmpty()) {
        const auto first = select(db,
                                  QStringLiteral("SELECT F.CDFILIAL FROM FILIAL F, OPERADOREMPRESA O "
                                                 "WHERE O.CDOPERADOR = ? AND F.CDEMPRESA = O.CDEMPRESA "
                                                 "ORDER BY O.CDEMPRESA, F.CDFILIAL"),
                                  {context->operator_});
        if (!first.empty())
            branch = text(first.front()[0]);
    }
    if (!branch.isEmpty()) {
        const auto rows = select(db,
                                 QStringLiteral("SELECT F.NMFILIAL, E.NMEMPRESA FROM FILIAL F "
                                                "LEFT JOIN EMPRESA E ON E.CDEMPRESA = F.CDEMPRESA "
                                                "WHERE F.CDFILIAL = ?"),
                                 {branch});
        if (rows.empty())
            throw Exception(QStringLiteral("Filial '%1' não encontrada.").arg(branch));
        context->branchName_ = text(rows.front()[0]);
        context->companyName_ = text(rows.front()[1]);
    }
    context->branch_ = branch;
    return context;
}

QSqlDatabase DbHostContext::database() const
{
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    if (!db.isOpen())
        throw EDatabaseError(QStringLiteral("Não há conexão com o banco de dados."));
    return db;
}

QString DbHostContext::operador() { return operator_; }

void DbHostContext::listaEmpresaOper(const QString& operador, QString& empresas)
{
    // Read afresh: the companies an operator may use can change while the host runs.
    const auto rows = select(database(),
                             QStringLiteral("SELECT CDEMPRESA FROM OPERADOREMPRESA WHERE CDOPERADOR = ? "
                                            "ORDER BY CDEMPRESA"),
                             {operador.trimmed()});
    QString list;
    for (const QVariantList& row : rows)
        list += QLatin1Char('_') + text(row[0]);
    if (!list.isEmpty())
        list += QLatin1Char('_');
    empresas = list;
}

bool DbHostContext::moduFili() { return perBranch_; }

QString DbHostContext::filiProc() { return branch_; }

TDateTime DbHostContext::dataProc(const QString& filial)
{
    const auto rows =
        select(database(), QStringLiteral("SELECT DTPROC FROM FILIAL WHERE CDFILIAL = ?"), {filial.trimmed()});
    if (rows.empty())
        return 0;
    const QVariant& value = rows.front()[0];
    if (value.isNull())
        return 0;
    // SQLite gives the ISO text it stores (a time of day after it belongs to that day), Firebird a date.
    QDate day;
    switch (value.metaType().id()) {
    case QMetaType::QDate: day = value.toDate(); break;
    case QMetaType::QDateTime: day = value.toDateTime().date(); break;
    default: {
        const QString t = text(value);
        if (t.size() == 10 || (t.size() > 10 && (t[10] == u' ' || t[10] == u'T')))
            day = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
        break;
    }
    }
    // An empty period would be all the operator saw of it: the data is said to be wrong, and where.
    if (!day.isValid()) {
        QString shown = value.metaType().id() == QMetaType::QDateTime ? value.toDateTime().toString(Qt::ISODate)
                                                                       : value.toString();
        if (shown.size() > 40)
            shown = shown.left(40) + u'\u2026';
        throw Exception(QStringLiteral("A data de processamento da filial %1 no banco de dados, '%2', não é uma data "
                                       "válida (FILIAL.DTPROC). Corrija-a no cadastro da filial.")
                            .arg(filial.trimmed(), shown.replace(QChar(u'\0'), QChar(0xFFFD))));
    }
    return fromQDate(day);
}

void DbHostContext::showMessage(host::MessageKind kind, const QString& message)
{
    if (show_)
        show_(kind, message);
}

} // namespace host::demo
