// The screen's answer to a report's request for parameter values: the filter, captured once per
// report action, handed to the binding.
#include "Cli_fxm47500/fxm47500.h"
#include "Cli_fxm47500/screen_internal.h"

#include "host/widgets/date_edit_plus.h"
#include "params/binding.h"

namespace fxm47500 {

params::FilterState captureFilter(const Cli_fxm47500::TfrmEntradSai& s)
{
    using params::SaldoIni;
    using params::Scope;
    const auto scope = [](const QRadioButton* all) { return all->isChecked() ? Scope::All : Scope::List; };
    params::FilterState f;
    f.empresa = scope(s.rdgTodos);
    f.filial = scope(s.rdgTodasFilial);
    f.classFinanc = scope(s.rdgTClassFinanc);
    f.tpBaixa = scope(s.rdgTTpBaixa);
    f.dataIni = s.depDataIni->Date();
    f.dataFin = s.depDataFin->Date();
    f.dataBaixaIni = s.depDataBaixaIni->Date();
    f.dataBaixaFin = s.depDataBaixaFin->Date();
    f.empenho = s.chbEmpenho->isChecked();
    f.previsto = s.chbPrevisto->isChecked();
    f.real = s.chbReal->isChecked();
    f.status = s.cbbStatus->currentIndex();
    f.saldoIni = s.rbtZero->isChecked() ? SaldoIni::Zero : s.rbtTotCCor->isChecked() ? SaldoIni::TotCCor : SaldoIni::TotCCorLimit;
    f.textEmpresas = Cli_fxm47500::stEmpresas;
    f.textFiliais = Cli_fxm47500::stFiliais;
    f.textClassFinanc = Cli_fxm47500::stClassFinanc;
    f.textTpBaixa = Cli_fxm47500::stTpBaixa;
    f.textEmpresasOper = Cli_fxm47500::stEmpresasOper;
    return f;
}

} // namespace fxm47500

namespace Cli_fxm47500 {

void TfrmEntradSai::rpddPadraoBeforeGetQueryParams(host::TParams& Params, bool&)
{
    // Outside a report action (the designer's live values, a batch's dump) the filter as it is now.
    if (actionFilter_)
        params::BindReportParams(*actionFilter_, Params);
    else
        params::BindReportParams(fxm47500::captureFilter(*this), Params);
}

} // namespace Cli_fxm47500
