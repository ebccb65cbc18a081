// Module state, the single screen instance, and the unit's load and unload.
#include "Cli_fxm47500/fxm47500.h"

#include "host/forms/application.h"

namespace Cli_fxm47500 {

QPointer<TfrmEntradSai> frmEntradSai;
bool bostCriado = false;
bool boPrimVez = false;
QString stEmpresas;
QString stFiliais;
QString stClassFinanc;
QString stTpBaixa;
QString stEmpresasOper;

namespace {
bool g_initialized = false;
bool g_finalized = false;
} // namespace

void CriaEntradaSaidaCaixa()
{
    host::Screen().setCursor(host::crHourGlass);
    // The cursor comes back also when the creation fails.
    struct RestoreCursor {
        ~RestoreCursor() { host::Screen().setCursor(host::crDefault); }
    } restore;
    // A screen destroyed without its close handler counts as gone too.
    if (!bostCriado || !frmEntradSai) {
        host::Application().CreateForm(frmEntradSai);
        bostCriado = true;
    }
    frmEntradSai->Show();
    frmEntradSai->setWindowState(host::wsNormal);
}

void initialization()
{
    if (g_initialized)
        return;
    g_initialized = true;
    bostCriado = false;
    stEmpresas.clear();
    stFiliais.clear();
    stClassFinanc.clear();
    stTpBaixa.clear();
}

void Finalization()
{
    if (g_finalized)
        return;
    g_finalized = true;
    stEmpresas.clear();
    stFiliais.clear();
    stClassFinanc.clear();
    stTpBaixa.clear();
    stEmpresasOper.clear();
}

} // namespace Cli_fxm47500
