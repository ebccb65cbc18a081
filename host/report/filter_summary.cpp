/*
 * Puts the filter chosen for a report into one Portuguese line. filterSummaryParams makes an empty
 * collection with the expected names, the caller fills it, and describeFilter reads it back
 * through valueOf and joins the phrases with "; ". Selections are texts of keys separated by "_",
 * with "T" standing for all. A parameter that is missing is treated as an empty one, so
 * describeFilter always returns a full line.
 */
#include "host/report/filter_summary.h"

#include <QStringList>

namespace host {

// The list is built once and shared, so the reference stays valid. describeFilter spells the same
// names in its own literals: a name changed in one place only raises no error, it just reads as
// empty there.
const QStringList& filterSummaryParamNames()
{
    static const QStringList names{
        QStringLiteral("P_DTINICIAL"),   QStringLiteral("P_DTFINAL"),      QStringLiteral("P_DTBAIXAINI"),
        QStringLiteral("P_DTBAIXAFIN"),  QStringLiteral("P_TIPOFLUXO"),    QStringLiteral("P_STATUS"),
        QStringLiteral("P_SALDOINI"),    QStringLiteral("P_CDEMPRESA"),    QStringLiteral("P_CDFILIAL"),
        QStringLiteral("P_TCDFILIAL"),   QStringLiteral("P_CDCLASSFINA"),  QStringLiteral("P_CDTPBAIXAREC"),
        QStringLiteral("P_CDTPBAIXAPAG")};
    return names;
}

TParams filterSummaryParams()
{
    TParams params;
    for (const QString& name : filterSummaryParamNames())
        params.CreateParam(TFieldType::ftUnknown, name);
    return params;
}

// Empty parts do not count, so separators at the ends are harmless: "_01_02_" is 2 and "" is 0. A
// repeated key counts each time.
int countSelectionKeys(const QString& selection)
{
    return int(selection.split(u'_', Qt::SkipEmptyParts).size());
}

namespace {

QString valueOf(const TParams& params, const char* name)
{
    const TParam* p = params.FindParam(QString::fromLatin1(name));
    return p ? p->AsString().trimmed() : QString();
}

// An open end changes the wording: only from gives "a partir de", only to gives "até", and none is
// used when both are empty. The dates are shown as the text they arrive in.
QString range(const QString& from, const QString& to, const QString& none)
{
    if (from.isEmpty() && to.isEmpty())
        return none;
    if (to.isEmpty())
        return QStringLiteral("a partir de %1").arg(from);
    if (from.isEmpty())
        return QStringLiteral("até %1").arg(to);
    return QStringLiteral("%1 a %2").arg(from, to);
}

// "T" means all; otherwise the number of keys chosen.
QString chosen(const QString& value, bool all, const QString& allWord, const QString& noneWord)
{
    if (all || value == u"T")
        return allWord;
    const int n = countSelectionKeys(value);
    return n == 0 ? noneWord : QString::number(n);
}

} // namespace

QString describeFilter(const TParams& params, const QString& operatorCompanies)
{
    QStringList parts;
    parts << QStringLiteral("Período: %1")
                 .arg(range(valueOf(params, "P_DTINICIAL"), valueOf(params, "P_DTFINAL"), QStringLiteral("não informado")));
    parts << QStringLiteral("Baixa: %1")
                 .arg(range(valueOf(params, "P_DTBAIXAINI"), valueOf(params, "P_DTBAIXAFIN"), QStringLiteral("qualquer data")));

    QStringList kinds;
    // Whole parts are compared, so "_R_E_" names two kinds while "RE" names none. The kinds come
    // out in the fixed order of the tests below: "Empenho, Real".
    const QStringList letters = valueOf(params, "P_TIPOFLUXO").split(u'_', Qt::SkipEmptyParts);
    if (letters.contains(QStringLiteral("E")))
        kinds << QStringLiteral("Empenho");
    if (letters.contains(QStringLiteral("P")))
        kinds << QStringLiteral("Previsto");
    if (letters.contains(QStringLiteral("R")))
        kinds << QStringLiteral("Real");
    parts << QStringLiteral("Fluxos: %1").arg(kinds.isEmpty() ? QStringLiteral("nenhum") : kinds.join(QStringLiteral(", ")));

    const QString status = valueOf(params, "P_STATUS");
    // Any other status, the empty one included, reads as "Todas".
    parts << QStringLiteral("Situação: %1")
                 .arg(status == u"B"   ? QStringLiteral("Baixada")
                      : status == u"A" ? QStringLiteral("Em Aberto")
                      : status == u"P" ? QStringLiteral("Planejada")
                                       : QStringLiteral("Todas"));

    const QString saldo = valueOf(params, "P_SALDOINI");
    // Values other than "2" and "3" read as "Zero".
    parts << QStringLiteral("Saldo inicial: %1")
                 .arg(saldo == u"2"   ? QStringLiteral("Total das Contas Correntes")
                      : saldo == u"3" ? QStringLiteral("Total das Contas Correntes + Limite de Crédito")
                                      : QStringLiteral("Zero"));

    const QString empresas = valueOf(params, "P_CDEMPRESA");
    // The text is trimmed because valueOf trimmed the other side. The empty test is needed:
    // without it, no companies chosen and no operator text would be equal and read as "todas"
    // instead of "nenhuma".
    const bool allCompanies = !operatorCompanies.isEmpty() && empresas == operatorCompanies.trimmed();
    parts << QStringLiteral("Empresas: %1")
                 .arg(chosen(empresas, allCompanies, QStringLiteral("todas"), QStringLiteral("nenhuma")));
    // Here "all" can come from a parameter of its own, P_TCDFILIAL, as well as from "T" in the
    // selection.
    parts << QStringLiteral("Filiais: %1")
                 .arg(chosen(valueOf(params, "P_CDFILIAL"), valueOf(params, "P_TCDFILIAL") == u"T",
                             QStringLiteral("todas"), QStringLiteral("nenhuma")));
    parts << QStringLiteral("Classificações: %1")
                 .arg(chosen(valueOf(params, "P_CDCLASSFINA"), false, QStringLiteral("todas"), QStringLiteral("nenhuma")));
    // Receivable and payable settlement types come from one choice; their keys are counted once.
    const QString rec = valueOf(params, "P_CDTPBAIXAREC");
    const QString pag = valueOf(params, "P_CDTPBAIXAPAG");
    QString tipos;
    // "T" on either side is enough for the whole choice to read as all.
    if (rec == u"T" || pag == u"T")
        tipos = QStringLiteral("todos");
    else {
        QStringList keys = rec.split(u'_', Qt::SkipEmptyParts) + pag.split(u'_', Qt::SkipEmptyParts);
        // "_01_02_" and "_02_03_" together make 3, not 4.
        keys.removeDuplicates();
        tipos = keys.isEmpty() ? QStringLiteral("nenhum") : QString::number(keys.size());
    }
    parts << QStringLiteral("Tipos de baixa: %1").arg(tipos);
    return parts.join(QStringLiteral("; "));
}

} // namespace host
