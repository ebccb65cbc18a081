// Creation, activation and close of the screen, the date editors' events, and the adjustments to
// the chosen report.
#include "Cli_fxm47500/fxm47500.h"

#include "host/core/services.h"
#include "host/widgets/button_flat.h"
#include "host/widgets/colors.h"
#include "host/widgets/date_edit_plus.h"

namespace Cli_fxm47500 {

namespace {

const QString kTituloClassificacao = QStringLiteral("Movimentações por Classificação Financeira (Consolidado) - Zelquora");
const QString kTituloConsolidado = QStringLiteral("Consolidado (A pagar/Pagos, A Receber/Recebidos)- Mirvantel");

// Hiding or closing the window also moves the focus out of an editor: that is no leaving, and a
// check that put the focus back would fight the hiding without end. (The focus moves of a
// handler, a report action's rules among them, are no exits at all: the event guard tells.)
bool userLeftEditor(const TfrmEntradSai& s) { return s.isVisible(); }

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
    if (userLeftEditor(*this))
        Vd_DataBaixaFin();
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

} // namespace Cli_fxm47500
