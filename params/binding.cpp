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

void BindReportParams(const FilterReader& filter, TParams& params)
{
    const Names& n = names();

    // 1. Companies: the operator's when all are chosen, the picked ones otherwise.
    setVariantText(params, n.empresa, filter.rdgTodos() ? filter.stEmpresasOper() : filter.stEmpresas());

    // 2. Branches with their companion: "" and "T" for all, the list and "" otherwise. Only the
    //    branch parameter is tested; the companion must be there.
    {
        const bool all = filter.rdgTodasFilial();
        const QVariant branch(all ? QString() : filter.stFiliais());
        const QVariant companion(all ? n.allMarker : QString());
        eachVariant(params, n.filial, [&](TParam& p, std::size_t i) {
            p.AsVariant(branch);
            TParam* c = params.FindParam(n.tFilial[i]);
            if (!c)
                params.ParamByName(n.tFilial[i].name()); // the collection's not-found failure
            c->AsVariant(companion);
        });
    }

    // 3–5. Classifications and settlement types (one text serves receivable and payable).
    setVariantText(params, n.classFina, filter.rdgTClassFinanc() ? n.allMarker : filter.stClassFinanc());
    setVariantText(params, n.tpBaixaRec, filter.rdgTTpBaixa() ? n.allMarker : filter.stTpBaixa());
    setVariantText(params, n.tpBaixaPag, filter.rdgTTpBaixa() ? n.allMarker : filter.stTpBaixa());

    // 6–9. The period and its whole weeks.
    setDate(params, n.dtInicial, filter.depDataIni());
    setDate(params, n.dtFinal, filter.depDataFin());
    setSingle(params, n.dtPeriodoIni, [&](TParam& p) { p.AsDate(weekStart(filter.depDataIni())); });
    setSingle(params, n.dtPeriodoFin, [&](TParam& p) { p.AsDate(weekEnd(filter.depDataFin())); });

    // 10–12. Settlement dates when entered; the movement date always empty.
    setOptionalDate(params, n.dtBaixaIni, filter.depDataBaixaIni());
    setOptionalDate(params, n.dtBaixaFin, filter.depDataBaixaFin());
    setSingle(params, n.dtMovFluxo, [](TParam& p) { p.AsString(QString()); });

    // 13. Opening-balance basis.
    setSingle(params, n.saldoIni, [&](TParam& p) {
        p.AsString(filter.rbtZero() ? QStringLiteral("1") : filter.rbtTotCCor() ? QStringLiteral("2") : QStringLiteral("3"));
    });

    // 14. Kinds of flow: "E", then "_P" and "_R" appended to what the parameter holds.
    eachVariant(params, n.tipoFluxo, [&](TParam& p, std::size_t) {
        // The same result as assigning after each step, with one assignment.
        if (!filter.chbEmpenho() && !filter.chbPrevisto() && !filter.chbReal())
            return;
        QString value = filter.chbEmpenho() ? QStringLiteral("E") : p.AsString();
        if (filter.chbPrevisto())
            value += QStringLiteral("_P");
        if (filter.chbReal())
            value += QStringLiteral("_R");
        p.AsString(value);
    });

    // 15. Entry status by the list's position.
    setSingle(params, n.status, [&](TParam& p) {
        static const QVariant codes[] = {QVariant(QStringLiteral("B")), QVariant(QStringLiteral("A")),
                                         QVariant(QStringLiteral("P")), QVariant(QStringLiteral("T"))};
        const int index = filter.cbbStatusItemIndex();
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
