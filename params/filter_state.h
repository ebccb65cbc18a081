#pragma once
#include "host/core/datetime.h"

#include <QString>

namespace params {

enum class Scope { All, List };
enum class SaldoIni { Zero, TotCCor, TotCCorLimit };

// The filter as the report queries honour it, as plain values: one field for each of the
// nineteen controls the binding reads and one for each of the five module-level texts. The
// screen captures one from its controls for each report action (and one for every request
// outside an action); the binding reads it and nothing else.
struct FilterState {
    Scope empresa = Scope::All;      // rdgTodos / rdgLista
    Scope filial = Scope::All;       // rdgTodasFilial / rdgListaFilial
    Scope classFinanc = Scope::All;  // rdgTClassFinanc / rdgLClassFinanc
    Scope tpBaixa = Scope::All;      // rdgTTpBaixa / rgdLTpBaixa
    host::TDateTime dataIni = 0;     // depDataIni
    host::TDateTime dataFin = 0;     // depDataFin
    host::TDateTime dataBaixaIni = 0; // depDataBaixaIni: 0 when empty
    host::TDateTime dataBaixaFin = 0; // depDataBaixaFin: 0 when empty
    bool empenho = true;             // chbEmpenho
    bool previsto = false;           // chbPrevisto
    bool real = false;               // chbReal
    int status = 3;                  // cbbStatus's item index, -1 when none is selected; 3 is "Todas"
    SaldoIni saldoIni = SaldoIni::Zero; // rbtZero / rbtTotCCor / rbtTotCCorLimit
    // stEmpresas, stFiliais, stClassFinanc, stTpBaixa, stEmpresasOper
    QString textEmpresas, textFiliais, textClassFinanc, textTpBaixa, textEmpresasOper;

    // A new screen after its first activation: every scope on all, nothing picked, "Empenho"
    // alone, status "Todas", opening balance zero, both period dates the processing date.
    static FilterState initial(host::TDateTime processingDate, const QString& empresasOper);
};

} // namespace params
