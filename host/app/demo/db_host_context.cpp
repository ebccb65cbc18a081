#include "host/app/demo/db_host_context.h"

#include "host/app/demo/operators.h"
#include "host/core/exceptions.h"
#include "host/data/bounded_read.h"
#include "host/data/database.h"
#include "host/data/engine.h"

#include <QVariant>
#include <vector>

namespace host::demo {

namespace {

// Reads the rows of a statement on the host's connection, through the bounded reader: a server
// that stops answering while the host reads its context (at start, or when the screen asks) is
// waited for no longer than the host's limits, and the window shows the wait meanwhile. Each
// ":NAME" of the text receives the value of that name. what names the query in messages.
std::vector<QVariantList> select(const QString& sql, const QString& what, const QVariantMap& values = {})
{
    TParams params;
    for (auto it = values.begin(); it != values.end(); ++it)
        params.CreateParam(TFieldType::ftString, it.key()).AsVariant(it.value());
    BoundedRead reader(BoundedRead::Local::OnTheCallingThread); // rows by key: quick on a file of this machine
    return reader.run<std::vector<QVariantList>>(
        QStringLiteral("Lendo %1 no banco de dados…").arg(what), [sql, params, what](ReadSession& session) {
            std::vector<QVariantList> rows;
            const std::unique_ptr<ReadCursor> cursor = session.execute(sql, params, what);
            const int columns = int(cursor->columnNames().size());
            while (cursor->next()) {
                QVariantList row;
                row.reserve(columns);
                for (int c = 0; c < columns; ++c)
                    row << cursor->value(c);
                rows.push_back(std::move(row));
            }
            return rows;
        });
}

QString text(const QVariant& value) { return value.toString().trimmed(); }

} // namespace

DbHostContext::~DbHostContext() = default;

std::unique_ptr<DbHostContext> DbHostContext::create(const QString& operatorId, const QString& branchOverride,
                                                     ShowMessage show)
{
    if (!dtmDBGeral().isOpen())
        throw EDatabaseError(QStringLiteral("Não há conexão com o banco de dados."));
    std::unique_ptr<DbHostContext> context(new DbHostContext);
    context->show_ = std::move(show);

    const QString what = QStringLiteral("do operador e da filial de trabalho");
    // On a server the signed-in operator is the connection's user, whatever was typed.
    QString wanted = operatorId.trimmed().toUpper();
    if (QSqlDatabase db = dtmDBGeral().database(); isServer(db)) {
        const auto user = select(QStringLiteral("SELECT CURRENT_USER FROM RDB$DATABASE"), what);
        wanted = user.empty() ? QString() : text(user.front()[0]);
    }
    if (wanted.isEmpty())
        throw Exception(QStringLiteral("Nenhum operador informado."));
    const auto operators = select(QStringLiteral("SELECT CDOPERADOR, NMOPERADOR, FLMODUFILI, CDFILIAL FROM OPERADOR "
                                                 "WHERE CDOPERADOR = :CDOPERADOR"),
                                  what, {{QStringLiteral("CDOPERADOR"), wanted}});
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
        && select(QStringLiteral("SELECT 1 FROM FILIAL F, OPERADOREMPRESA O WHERE F.CDFILIAL = :CDFILIAL AND "
                                 "O.CDOPERADOR = :CDOPERADOR AND O.CDEMPRESA = F.CDEMPRESA"),
                  what, {{QStringLiteral("CDFILIAL"), branch}, {QStringLiteral("CDOPERADOR"), context->operator_}})
               .empty())
        throw Exception(QStringLiteral("A filial '%1' não é de nenhuma empresa do operador %2.").arg(branch, context->operator_));
    if (branch.isEmpty())
        branch = own;
    if (branch.isEmpty()) {
        const auto first = select(QStringLiteral("SELECT F.CDFILIAL FROM FILIAL F, OPERADOREMPRESA O "
                                                 "WHERE O.CDOPERADOR = :CDOPERADOR AND F.CDEMPRESA = O.CDEMPRESA "
                                                 "ORDER BY O.CDEMPRESA, F.CDFILIAL"),
                                  what, {{QStringLiteral("CDOPERADOR"), context->operator_}});
        if (!first.empty())
            branch = text(first.front()[0]);
    }
    if (!branch.isEmpty()) {
        const auto rows = select(QStringLiteral("SELECT F.NMFILIAL, E.NMEMPRESA FROM FILIAL F "
                                                "LEFT JOIN EMPRESA E ON E.CDEMPRESA = F.CDEMPRESA "
                                                "WHERE F.CDFILIAL = :CDFILIAL"),
                                 what, {{QStringLiteral("CDFILIAL"), branch}});
        if (rows.empty())
            throw Exception(QStringLiteral("Filial '%1' não encontrada.").arg(branch));
        context->branchName_ = text(rows.front()[0]);
        context->companyName_ = text(rows.front()[1]);
    }
    context->branch_ = branch;
    return context;
}

QString DbHostContext::operador() { return operator_; }

void DbHostContext::listaEmpresaOper(const QString& operador, QString& empresas)
{
    // Read afresh: the companies an operator may use can change while the host runs.
    const auto rows = select(QStringLiteral("SELECT CDEMPRESA FROM OPERADOREMPRESA WHERE CDOPERADOR = :CDOPERADOR "
                                            "ORDER BY CDEMPRESA"),
                             QStringLiteral("das empresas do operador"), {{QStringLiteral("CDOPERADOR"), operador.trimmed()}});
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
    const auto rows = select(QStringLiteral("SELECT DTPROC FROM FILIAL WHERE CDFILIAL = :CDFILIAL"),
                             QStringLiteral("da data de processamento da filial"), {{QStringLiteral("CDFILIAL"), filial.trimmed()}});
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
