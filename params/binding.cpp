#include "params/binding.h"

#include <QDate>

#include <algorithm>
#include <array>

namespace params {

namespace {

using host::TDateTime;
using host::TParam;
using host::TParams;

// The nine variants of a family: the base name, then the base name with 1 … 8.
using Family = std::array<host::ParamKey, 9>;
using host::ParamKey;

Family family(const char* base)
{
    Family f;
    const QString name = QString::fromLatin1(base);
    f[0] = ParamKey(name);
    for (int i = 1; i <= 8; ++i)
        f[static_cast<std::size_t>(i)] = ParamKey(name + QString::number(i));
    return f;
}

struct Names {
    Family empresa = family("P_CDEMPRESA");
    Family filial = family("P_CDFILIAL");
    Family tFilial = family("P_TCDFILIAL");
    Family classFina = family("P_CDCLASSFINA");
    Family tpBaixaRec = family("P_CDTPBAIXAREC");
    Family tpBaixaPag = family("P_CDTPBAIXAPAG");
    Family dtInicial = family("P_DTINICIAL");
    Family dtFinal = family("P_DTFINAL");
    Family tipoFluxo = family("P_TIPOFLUXO");
    ParamKey dtPeriodoIni = QStringLiteral("P_DTPERIODOINI");
    ParamKey dtPeriodoFin = QStringLiteral("P_DTPERIODOFIN");
    ParamKey dtBaixaIni = QStringLiteral("P_DTBAIXAINI");
    ParamKey dtBaixaFin = QStringLiteral("P_DTBAIXAFIN");
    ParamKey dtMovFluxo = QStringLiteral("DTMOVFLUXO");
    ParamKey saldoIni = QStringLiteral("P_SALDOINI");
    ParamKey status = QStringLiteral("P_STATUS");
    QString allMarker = QStringLiteral("T");
};

const Names& names()
{
    static const Names n;
    return n;
}

// Runs f on each variant the collection declares, in the order base, 1 … 8.
template <class F>
void eachVariant(TParams& params, const Family& f, F&& assign)
{
    for (std::size_t i = 0; i < f.size(); ++i)
        if (TParam* p = params.FindParam(f[i]))
            assign(*p, i);
}

void setVariantText(TParams& params, const Family& f, const QString& value)
{
    const QVariant v(value);
    eachVariant(params, f, [&](TParam& p, std::size_t) { p.AsVariant(v); });
}

void setDate(TParams& params, const Family& f, TDateTime value)
{
    eachVariant(params, f, [&](TParam& p, std::size_t) { p.AsDate(value); });
}

// The days the date editors hold: 31/12/1899 (day 1, a Sunday) to 31/12/9999. A week bound
// beyond them is a date no editor, and no four-digit year, can show.
constexpr TDateTime firstEditorDay = 1;
const TDateTime lastEditorDay = host::fromQDate(QDate(9999, 12, 31));

TDateTime withinEditors(TDateTime bound, TDateTime from)
{
    return from > 0 ? std::clamp(bound, firstEditorDay, lastEditorDay) : bound; // no date stays no date
}

// Sunday on or before; Saturday on or after; both kept within the editors' days.
TDateTime weekStart(TDateTime d) { return withinEditors(d - (host::DayOfWeek(d) - 1), d); }
TDateTime weekEnd(TDateTime d) { return withinEditors(d - (host::DayOfWeek(d) - 7), d); }

void setOptionalDate(TParams& params, const ParamKey& name, TDateTime value)
{
    if (TParam* p = params.FindParam(name)) {
        if (value > 0)
            p->AsDate(value);
        else
            p->AsString(QString());
    }
}

void setSingle(TParams& params, const ParamKey& name, auto&& assign)
{
    if (TParam* p = params.FindParam(name))
        assign(*p);
}

} // namespace

void BindReportParams(const FilterState& filter, TParams& params)
{
    const Names& n = names();
    const auto all = [](Scope scope) { return scope == Scope::All; };

    // Companies: the operator's when all are chosen, the picked ones otherwise.
    setVariantText(params, n.empresa, all(filter.empresa) ? filter.textEmpresasOper : filter.textEmpresas);

    // Branches, each with its companion of the same suffix: "" and "T" when all are chosen, the
    // picked list and "" otherwise. Only the branch parameter is tested; the companion must be there.
    {
        const bool allBranches = all(filter.filial);
        const QVariant branch(allBranches ? QString() : filter.textFiliais);
        const QVariant companion(allBranches ? n.allMarker : QString());
        eachVariant(params, n.filial, [&](TParam& p, std::size_t i) {
            p.AsVariant(branch);
            TParam* c = params.FindParam(n.tFilial[i]);
            if (!c)
                params.ParamByName(n.tFilial[i].name()); // the collection's not-found failure
            c->AsVariant(companion);
        });
    }

    // Financial classifications, then settlement types for receivables and for payables: the
    // all-marker, or the picked text (one text serves both kinds of settlement type).
    setVariantText(params, n.classFina, all(filter.classFinanc) ? n.allMarker : filter.textClassFinanc);
    setVariantText(params, n.tpBaixaRec, all(filter.tpBaixa) ? n.allMarker : filter.textTpBaixa);
    setVariantText(params, n.tpBaixaPag, all(filter.tpBaixa) ? n.allMarker : filter.textTpBaixa);

    // The period's two dates, then the Sunday that starts its first week and the Saturday that
    // ends its last.
    setDate(params, n.dtInicial, filter.dataIni);
    setDate(params, n.dtFinal, filter.dataFin);
    setSingle(params, n.dtPeriodoIni, [&](TParam& p) { p.AsDate(weekStart(filter.dataIni)); });
    setSingle(params, n.dtPeriodoFin, [&](TParam& p) { p.AsDate(weekEnd(filter.dataFin)); });

    // Settlement dates when entered, "" otherwise; the movement date is always "".
    setOptionalDate(params, n.dtBaixaIni, filter.dataBaixaIni);
    setOptionalDate(params, n.dtBaixaFin, filter.dataBaixaFin);
    setSingle(params, n.dtMovFluxo, [](TParam& p) { p.AsString(QString()); });

    // Opening-balance basis: "1" zero, "2" the current accounts, "3" with their credit limits.
    setSingle(params, n.saldoIni, [&](TParam& p) {
        p.AsString(filter.saldoIni == SaldoIni::Zero      ? QStringLiteral("1")
                   : filter.saldoIni == SaldoIni::TotCCor ? QStringLiteral("2")
                                                          : QStringLiteral("3"));
    });

    // Kinds of flow: "E", then "_P" and "_R" appended to what the parameter holds.
    eachVariant(params, n.tipoFluxo, [&](TParam& p, std::size_t) {
        // The same result as assigning after each step, with one assignment.
        if (!filter.empenho && !filter.previsto && !filter.real)
            return;
        QString value = filter.empenho ? QStringLiteral("E") : p.AsString();
        if (filter.previsto)
            value += QStringLiteral("_P");
        if (filter.real)
            value += QStringLiteral("_R");
        p.AsString(value);
    });

    // Entry status by the list's position: "B", "A", "P", and "T" for "Todas" or no item.
    setSingle(params, n.status, [&](TParam& p) {
        static const QVariant codes[] = {QVariant(QStringLiteral("B")), QVariant(QStringLiteral("A")),
                                         QVariant(QStringLiteral("P")), QVariant(QStringLiteral("T"))};
        const int index = filter.status;
        p.AsVariant(index >= 0 && index <= 2 ? codes[index] : codes[3]);
    });
}

const QStringList& recognisedParamNames()
{
    static const QStringList list = [] {
        const Names& n = names();
        QStringList out;
        auto addFamily = [&](const Family& f) {
            for (const ParamKey& k : f)
                out << k.name();
        };
        addFamily(n.empresa);
        for (std::size_t i = 0; i < 9; ++i)
            out << n.filial[i].name() << n.tFilial[i].name();
        addFamily(n.classFina);
        addFamily(n.tpBaixaRec);
        addFamily(n.tpBaixaPag);
        addFamily(n.dtInicial);
        addFamily(n.dtFinal);
        out << n.dtPeriodoIni.name() << n.dtPeriodoFin.name() << n.dtBaixaIni.name() << n.dtBaixaFin.name()
            << n.dtMovFluxo.name() << n.saldoIni.name();
        addFamily(n.tipoFluxo);
        out << n.status.name();
        return out;
    }();
    return list;
}

} // namespace params
