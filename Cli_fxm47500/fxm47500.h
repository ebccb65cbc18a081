#pragma once
// The screen "Entradas e Saídas do Caixa": the filter of the cash-flow reports of code FXM475.

#include "host/core/params.h"
#include "host/data/query.h"
#include "host/forms/report_form.h"
#include "host/widgets/event_guard.h"
#include "params/filter_state.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <optional>

#define FXM_EXPORT Q_DECL_EXPORT

namespace host {
class TButtonFlat;
class TDateEditPlus;
} // namespace host

namespace Cli_fxm47500 {

class FXM_EXPORT TfrmEntradSai : public host::TfrmDadosGerRel {
public:
    TfrmEntradSai();
    ~TfrmEntradSai() override;

    // The components, created from the screen's definition.
    QGroupBox* grbEmpresa = nullptr;
    QGroupBox* grbFilial = nullptr;
    QRadioButton* rdgTodos = nullptr;
    QRadioButton* rdgLista = nullptr;
    host::TButtonFlat* sbtLista = nullptr;
    QRadioButton* rdgTodasFilial = nullptr;
    QRadioButton* rdgListaFilial = nullptr;
    host::TButtonFlat* sbtListaFilial = nullptr;
    host::TDataSource* dtsEmpresa__ = nullptr;
    host::TDataSource* dtsFilial__ = nullptr;
    QGroupBox* grbData = nullptr;
    QLabel* lblPeriDe = nullptr;
    host::TDateEditPlus* depDataIni = nullptr;
    QLabel* lblPeriAte = nullptr;
    host::TDateEditPlus* depDataFin = nullptr;
    QGroupBox* grbClassFinanc = nullptr;
    QRadioButton* rdgLClassFinanc = nullptr;
    QRadioButton* rdgTClassFinanc = nullptr;
    host::TButtonFlat* sbtListaClass = nullptr;
    host::TDataSource* dtsClassFinanc__ = nullptr;
    QGroupBox* grbConta = nullptr;
    QCheckBox* chbEmpenho = nullptr;
    QCheckBox* chbPrevisto = nullptr;
    QCheckBox* chbReal = nullptr;
    QLineEdit* edtDtIni = nullptr;
    QLineEdit* edtDtFin = nullptr;
    host::TADOIBQuery* qryClassFinanc = nullptr;
    host::TADOIBStringField* qryClassFinancCDCLASSFINA = nullptr;
    host::TADOIBStringField* qryClassFinancDSCLASSFINA = nullptr;
    host::TADOIBQuery* qryEmpresa = nullptr;
    host::TADOIBStringField* qryEmpresaCDEMPRESA = nullptr;
    host::TADOIBStringField* qryEmpresaNMEMPRESA = nullptr;
    host::TADOIBQuery* qryFilial = nullptr;
    host::TADOIBStringField* qryFilialCDFILIAL = nullptr;
    host::TADOIBStringField* qryFilialNMFILIAL = nullptr;
    QGroupBox* grbSaldoIni = nullptr;
    QRadioButton* rbtZero = nullptr;
    QRadioButton* rbtTotCCor = nullptr;
    QRadioButton* rbtTotCCorLimit = nullptr;
    QGroupBox* Status = nullptr;
    QComboBox* cbbStatus = nullptr;
    QGroupBox* grbTpBaixa = nullptr;
    QRadioButton* rdgTTpBaixa = nullptr;
    QRadioButton* rgdLTpBaixa = nullptr;
    host::TButtonFlat* sbtListaTpBaixa = nullptr;
    host::TADOIBQuery* qryTpBaixa = nullptr;
    host::TADOIBStringField* qryTpBaixaIDTIPO = nullptr;
    host::TDataSource* dtsTpBaixa__ = nullptr;
    host::TADOIBStringField* qryTpBaixaCHAVE = nullptr;
    host::TADOIBStringField* qryTpBaixaCODIGO = nullptr;
    host::TADOIBStringField* qryTpBaixaNOME = nullptr;
    QGroupBox* grbDataBaixa = nullptr;
    QLabel* lblDataBaixaDe = nullptr;
    QLabel* lblDataBaixaAte = nullptr;
    host::TDateEditPlus* depDataBaixaIni = nullptr;
    host::TDateEditPlus* depDataBaixaFin = nullptr;

    // Life cycle and report actions, in place of the frame's.
    void FormCreate(QObject* Sender) override;
    void FormActivate(QObject* Sender) override;
    void FormClose(QObject* Sender, host::TCloseAction& Action) override;
    void sbtPrintClick(QObject* Sender) override;
    void sbtPreviewClick(QObject* Sender) override;
    void sbtReportEditClick(QObject* Sender) override;
    void sbtSalvarComoClick(QObject* Sender) override;

    // Scope boxes and lookups.
    void rdgTodosClick(QObject* Sender);
    void rdgListaClick(QObject* Sender);
    void rdgListaKeyDown(QObject* Sender, quint16& Key, host::TShiftState Shift);
    void sbtListaClick(QObject* Sender);
    void rdgTodasFilialClick(QObject* Sender);
    void rdgListaFilialClick(QObject* Sender);
    void rdgListaFilialKeyDown(QObject* Sender, quint16& Key, host::TShiftState Shift);
    void sbtListaFilialClick(QObject* Sender);
    void rdgTClassFinancClick(QObject* Sender);
    void rdgLClassFinancClick(QObject* Sender);
    void rdgLClassFinancKeyDown(QObject* Sender, quint16& Key, host::TShiftState Shift);
    void sbtListaClassClick(QObject* Sender);
    void rdgTTpBaixaClick(QObject* Sender);
    void rgdLTpBaixaClick(QObject* Sender);
    void rgdLTpBaixaKeyDown(QObject* Sender, quint16& Key, host::TShiftState Shift);
    void sbtListaTpBaixaClick(QObject* Sender);

    // Dates and the chosen report.
    void depDataIniDateChange(QObject* Sender);
    void depDataFinDateChange(QObject* Sender);
    void depDataIniExit(QObject* Sender);
    void depDataFinExit(QObject* Sender);
    void depDataBaixaIniExit(QObject* Sender);
    void depDataBaixaFinExit(QObject* Sender);
    void cbbReportNamesChange(QObject* Sender);

    // Fills every parameter of a report query that the naming convention recognises.
    void rpddPadraoBeforeGetQueryParams(host::TParams& Params, bool& Handled);

    // Validations: each returns when its rules pass and ends the action otherwise.
    void Vd_PreparaImpressao();
    void Vd_PeridoIni(bool DataIniObrigatoria);
    void Vd_PeridoFin();
    void Vd_Fluxo();
    void Vd_DataBaixaIni();
    void Vd_DataBaixaFin();

private:
    // The filter that print, preview or save-as captured once its rules passed: every request of
    // that action for parameter values binds from it. None outside such an action.
    std::optional<params::FilterState> actionFilter_;
};

// Module state: the screen (not owned) and its two flags.
FXM_EXPORT extern QPointer<TfrmEntradSai> frmEntradSai;
FXM_EXPORT extern bool bostCriado;
FXM_EXPORT extern bool boPrimVez;

// The module-level selection texts; they outlive the screen and stay inside the module.
extern QString stEmpresas;
extern QString stFiliais;
extern QString stClassFinanc;
extern QString stTpBaixa;
extern QString stEmpresasOper;

FXM_EXPORT void CriaEntradaSaidaCaixa();
FXM_EXPORT void initialization();
FXM_EXPORT void Finalization();

} // namespace Cli_fxm47500
