// Creation, activation and close of the screen, the date editors' events, the adjustments to
// the chosen report, and the answer to the report's request for parameter values.
#include "Cli_fxm47500/fxm47500.h"
#include "Cli_fxm47500/screen_internal.h"

#include "host/core/services.h"
#include "host/widgets/button_flat.h"
#include "host/widgets/colors.h"
#include "host/widgets/date_edit_plus.h"
#include "params/binding.h"

namespace Cli_fxm47500 {

namespace {

const QString kTituloClassificacao = QStringLiteral("Movimentações por Classificação Financeira (Consolidado) - Zelquora");
const QString kTituloConsolidado = QStringLiteral("Consolidado (A pagar/Pagos, A Receber/Recebidos)- Mirvantel");

// The filter as the binding reads it: the screen's controls and the module's texts.
class ScreenFilter final : public params::FilterReader {
public:
    explicit ScreenFilter(const TfrmEntradSai& s) : s_(s) {}
    bool rdgTodos() const override { return s_.rdgTodos->isChecked(); }
    bool rdgTodasFilial() const override { return s_.rdgTodasFilial->isChecked(); }
    bool rdgTClassFinanc() const override { return s_.rdgTClassFinanc->isChecked(); }
    bool rdgTTpBaixa() const override { return s_.rdgTTpBaixa->isChecked(); }
    bool chbEmpenho() const override { return s_.chbEmpenho->isChecked(); }
    bool chbPrevisto() const override { return s_.chbPrevisto->isChecked(); }
    bool chbReal() const override { return s_.chbReal->isChecked(); }
    int cbbStatusItemIndex() const override { return s_.cbbStatus->currentIndex(); }
    bool rbtZero() const override { return s_.rbtZero->isChecked(); }
    bool rbtTotCCor() const override { return s_.rbtTotCCor->isChecked(); }
    host::TDateTime depDataIni() const override { return s_.depDataIni->Date(); }
    host::TDateTime depDataFin() const override { return s_.depDataFin->Date(); }
    host::TDateTime depDataBaixaIni() const override { return s_.depDataBaixaIni->Date(); }
    host::TDateTime depDataBaixaFin() const override { return s_.depDataBaixaFin->Date(); }
    QString stEmpresas() const override { return Cli_fxm47500::stEmpresas; }
    QString stEmpresasOper() const override { return Cli_fxm47500::stEmpresasOper; }
    QString stFiliais() const override { return Cli_fxm47500::stFiliais; }
    QString stClassFinanc() const override { return Cli_fxm47500::stClassFinanc; }
    QString stTpBaixa() const override { return Cli_fxm47500::stTpBaixa; }

private:
    const TfrmEntradSai& s_;
};

// Hiding or closing the window also moves the focus out of an editor: that is no leaving, and a
// check that put the focus back would fight the hiding without end. Nor is a report action's
// own focus move, which must not add a second message.
bool userLeftEditor(const TfrmEntradSai& s) { return s.isVisible() && !fxm47500::ActionScope::active(); }

} // namespace

void TfrmEntradSai::FormCreate(QObject* Sender)
{
    TfrmDadosGerRel::FormCreate(Sender);
    rdgTodos->setChecked(true);
    rdgTodasFilial->setChecked(true);
    rdgTClassFinanc->setChecked(true);
    rdgTTpBaixa->setChecked(true);
    rbtZero->setChecked(true);
    cbbStatus->setCurrentIndex(3);
    boPrimVez = true;
    host::ListaEmpresaOper(host::Operador(), stEmpresasOper);
    if (host::ModuFili()) {
        rdgListaFilial->setChecked(true);
        rdgListaFilial->setEnabled(false);
        rdgTodasFilial->setEnabled(false);
        sbtListaFilial->setEnabled(false);
        grbFilial->setEnabled(false);
        stFiliais = host::FiliProc();
    }
}

void TfrmEntradSai::FormActivate(QObject* Sender)
{
    TfrmDadosGerRel::FormActivate(Sender);
    if (host::ModuFili()) {
        host::SetChildEnabled(grbFilial, false);
        rdgListaFilial->setChecked(true);
        sbtListaFilial->setEnabled(false);
        stFiliais = QLatin1Char('_') + host::FiliProc() + QLatin1Char('_');
    }
    Refresh();
    if (boPrimVez) {
        cbbReportNamesChange(cbbReportNames);
        depDataIni->setDate(host::DataProc(host::FiliProc()));
        depDataFin->setDate(host::DataProc(host::FiliProc()));
        depDataIniDateChange(depDataIni);
        depDataFinDateChange(depDataFin);
        boPrimVez = false;
    }
}

void TfrmEntradSai::FormClose(QObject* Sender, host::TCloseAction& Action)
{
    TfrmDadosGerRel::FormClose(Sender, Action);
    bostCriado = false;
    stEmpresas.clear();
    stFiliais.clear();
    stClassFinanc.clear();
    stTpBaixa.clear();
}

void TfrmEntradSai::depDataIniDateChange(QObject* Sender)
{
    auto* editor = qobject_cast<host::TDateEditPlus*>(Sender);
    edtDtIni->setText(host::NomeSemana((editor ? editor : depDataIni)->Date()));
}

void TfrmEntradSai::depDataFinDateChange(QObject* Sender)
{
    auto* editor = qobject_cast<host::TDateEditPlus*>(Sender);
    edtDtFin->setText(host::NomeSemana((editor ? editor : depDataFin)->Date()));
}

void TfrmEntradSai::depDataIniExit(QObject*)
{
    if (userLeftEditor(*this))
        depDataIni->CheckValidDate();
}

void TfrmEntradSai::depDataFinExit(QObject*)
{
    if (userLeftEditor(*this))
        depDataFin->CheckValidDate();
}

void TfrmEntradSai::depDataBaixaIniExit(QObject*)
{
    if (userLeftEditor(*this))
        depDataBaixaIni->CheckValidDate();
}

void TfrmEntradSai::depDataBaixaFinExit(QObject*)
{
    // Its rules move the focus themselves; those moves are not the user leaving another editor.
    if (userLeftEditor(*this)) {
        fxm47500::ActionScope scope;
        Vd_DataBaixaFin();
    }
}

void TfrmEntradSai::cbbReportNamesChange(QObject*)
{
    // Settlement types: only the classification report filters by them.
    const QString tituloTipos = cbbReportNames->currentText();
    rdgTTpBaixa->setChecked(true);
    const bool tipos = tituloTipos == kTituloClassificacao;
    rdgTTpBaixa->setEnabled(tipos);
    rgdLTpBaixa->setEnabled(tipos);
    sbtListaTpBaixa->setEnabled(tipos);
    grbTpBaixa->setEnabled(tipos);

    // Settlement dates: only the consolidated report filters by them.
    const bool datas = cbbReportNames->currentText() == kTituloConsolidado;
    for (host::TDateEditPlus* editor : {depDataBaixaIni, depDataBaixaFin}) {
        editor->setColor(datas ? host::clWindow : host::clBtnFace);
        editor->setEnabled(datas);
        editor->Clear();
    }
    grbDataBaixa->setEnabled(datas);
    lblDataBaixaDe->setEnabled(datas);
    lblDataBaixaAte->setEnabled(datas);
}

void TfrmEntradSai::rpddPadraoBeforeGetQueryParams(host::TParams& Params, bool&)
{
    params::BindReportParams(ScreenFilter(*this), Params);
}

} // namespace Cli_fxm47500
