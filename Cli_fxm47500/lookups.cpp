// The scope boxes: enabling of the lookup buttons, F9 on a list option, and the four lookups.
#include "Cli_fxm47500/fxm47500.h"

#include "host/core/services.h"
#include "host/widgets/button_flat.h"

namespace Cli_fxm47500 {

namespace {

// The Windows virtual-key code of F9, which the four key handlers below compare with the code they
// receive.
constexpr quint16 VK_F9 = 120;

// One lookup's fixed parts, filled by position in the four click handlers, so a new field in the
// middle shifts their values. The pointers own nothing: query and source belong to the screen, and
// selection points at a module-level text.
struct Lookup {
    host::TADOIBQuery* query;
    host::TDataSource* source;
    const char* keyField;
    const char* emptyKey;   // nullptr: the picker opens on an empty list
    const char* captionKey;
    QWidget* focusTarget;   // nullptr: no guarded stretch
    QString* selection;
};

// Reopens the query with fresh parameters and hands its rows to the picker together with the
// selection text. The parameter step is a callback because the lookups differ there: two set a
// text, one sets NULL and one sets nothing.
void runLookup(TfrmEntradSai& screen, const Lookup& l, const std::function<void(host::TADOIBQuery&)>& setParameter)
{
    auto steps = [&] {
        // The query stays open after a lookup, so it is closed first; the new parameter value then
        // takes effect at Open.
        l.query->Close();
        setParameter(*l.query);
        l.query->Open();
        if (l.emptyKey && l.query->IsEmpty())
            host::MensErro(screen.msgPadrao->Msg(QString::fromLatin1(l.emptyKey)), true);
        host::PesquisaLista(l.source, QString::fromLatin1(l.keyField), screen.msgPadrao->Msg(QString::fromLatin1(l.captionKey)),
                            false, *l.selection);
    };
    // Without a focus target an exception leaves directly, with the focus where it was.
    if (!l.focusTarget) {
        steps();
        return;
    }
    // On an exception the focus goes to the list option, and the bare throw passes the same
    // exception on to the caller.
    try {
        steps();
    } catch (...) {
        l.focusTarget->setFocus();
        throw;
    }
}

} // namespace

// These handlers read the button's state instead of assuming it, so either option of a pair gives
// the same result: with "Todas" checked the lookup button is off, with "Lista" checked it is on.
void TfrmEntradSai::rdgTodosClick(QObject*) { sbtLista->setEnabled(!rdgTodos->isChecked()); }
void TfrmEntradSai::rdgListaClick(QObject*) { sbtLista->setEnabled(rdgLista->isChecked()); }
void TfrmEntradSai::rdgTodasFilialClick(QObject*) { sbtListaFilial->setEnabled(!rdgTodasFilial->isChecked()); }
void TfrmEntradSai::rdgListaFilialClick(QObject*) { sbtListaFilial->setEnabled(rdgListaFilial->isChecked()); }
void TfrmEntradSai::rdgTClassFinancClick(QObject*) { sbtListaClass->setEnabled(!rdgTClassFinanc->isChecked()); }
void TfrmEntradSai::rdgLClassFinancClick(QObject*) { sbtListaClass->setEnabled(rdgLClassFinanc->isChecked()); }
void TfrmEntradSai::rdgTTpBaixaClick(QObject*) { sbtListaTpBaixa->setEnabled(!rdgTTpBaixa->isChecked()); }
void TfrmEntradSai::rgdLTpBaixaClick(QObject*) { sbtListaTpBaixa->setEnabled(rgdLTpBaixa->isChecked()); }

void TfrmEntradSai::rdgListaKeyDown(QObject*, quint16& Key, host::TShiftState)
{
    if (Key == VK_F9)
        sbtListaClick(rdgLista);
}

void TfrmEntradSai::rdgListaFilialKeyDown(QObject*, quint16& Key, host::TShiftState)
{
    if (Key == VK_F9)
        sbtListaFilialClick(rdgListaFilial);
}

void TfrmEntradSai::rdgLClassFinancKeyDown(QObject*, quint16& Key, host::TShiftState)
{
    if (Key == VK_F9)
        sbtListaClassClick(rdgLClassFinanc);
}

void TfrmEntradSai::rgdLTpBaixaKeyDown(QObject*, quint16& Key, host::TShiftState)
{
    if (Key == VK_F9)
        sbtListaTpBaixaClick(rgdLTpBaixa);
}

void TfrmEntradSai::sbtListaClick(QObject*)
{
    runLookup(*this, {qryEmpresa, dtsEmpresa__, "CDEMPRESA", "Empr_nCad", "Empresa", rdgLista, &stEmpresas},
              [](host::TADOIBQuery& q) { q.ParamByName(u"P_CDEMPRESA").AsString(stEmpresasOper); });
}

void TfrmEntradSai::sbtListaFilialClick(QObject*)
{
    // Branches come from the operator's companies as soon as either box stands on "Todas". Only
    // with both on "Lista" does the company selection narrow them: "_01_" then offers just the
    // branches of company 01.
    const bool operatorCompanies = rdgTodasFilial->isChecked() || rdgTodos->isChecked();
    runLookup(*this, {qryFilial, dtsFilial__, "CDFILIAL", nullptr, "Filial", nullptr, &stFiliais},
              [operatorCompanies](host::TADOIBQuery& q) {
                  q.ParamByName(u"P_CDEMPRESA").AsVariant(operatorCompanies ? stEmpresasOper : stEmpresas);
              });
}

void TfrmEntradSai::sbtListaClassClick(QObject*)
{
    // A cleared parameter is NULL, and the query then compares the code with itself, so the
    // classifications are not narrowed.
    runLookup(*this, {qryClassFinanc, dtsClassFinanc__, "CDCLASSFINA", "Class_nCad", "Class", rdgLClassFinanc, &stClassFinanc},
              [](host::TADOIBQuery& q) { q.ParamByName(u"P_CDCLASSFINA").Clear(); });
}

void TfrmEntradSai::sbtListaTpBaixaClick(QObject*)
{
    runLookup(*this, {qryTpBaixa, dtsTpBaixa__, "CHAVE", "TpBaixa_nCad", "TpBaixa", rgdLTpBaixa, &stTpBaixa},
              [](host::TADOIBQuery&) {});
}

} // namespace Cli_fxm47500
