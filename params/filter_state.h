#pragma once
#include "host/core/datetime.h"

#include <QString>

namespace params {

// What the parameter binding reads of the filter: the "all" option of each scope pair, the kinds
// of flow, the status index, the opening-balance options, the four date values and the five
// selection texts. The screen implements it over its controls; FilterState over plain fields.
class FilterReader {
public:
    virtual ~FilterReader() = default;
    virtual bool rdgTodos() const = 0;        // companies: all
    virtual bool rdgTodasFilial() const = 0;  // branches: all
    virtual bool rdgTClassFinanc() const = 0; // classifications: all
    virtual bool rdgTTpBaixa() const = 0;     // settlement types: all
    virtual bool chbEmpenho() const = 0;
    virtual bool chbPrevisto() const = 0;
    virtual bool chbReal() const = 0;
    virtual int cbbStatusItemIndex() const = 0; // -1 when no item is selected
    virtual bool rbtZero() const = 0;
    virtual bool rbtTotCCor() const = 0;
    virtual host::TDateTime depDataIni() const = 0;
    virtual host::TDateTime depDataFin() const = 0;
    virtual host::TDateTime depDataBaixaIni() const = 0;
    virtual host::TDateTime depDataBaixaFin() const = 0;
    virtual QString stEmpresas() const = 0;
    virtual QString stEmpresasOper() const = 0;
    virtual QString stFiliais() const = 0;
    virtual QString stClassFinanc() const = 0;
    virtual QString stTpBaixa() const = 0;
};

enum class Scope { All, List };
enum class SaldoIni { Zero, TotCCor, TotCCorLimit };

// The filter as plain values: one field per element (nineteen control states, five texts).
struct FilterState final : FilterReader {
    Scope empresa = Scope::All;      // rdgTodos / rdgLista
    Scope filial = Scope::All;       // rdgTodasFilial / rdgListaFilial
    Scope classFinanc = Scope::All;  // rdgTClassFinanc / rdgLClassFinanc
    Scope tpBaixa = Scope::All;      // rdgTTpBaixa / rgdLTpBaixa
    host::TDateTime dataIni = 0;     // depDataIni
    host::TDateTime dataFin = 0;     // depDataFin
    host::TDateTime dataBaixaIni = 0;
    host::TDateTime dataBaixaFin = 0;
    bool empenho = true;
    bool previsto = false;
    bool real = false;
    int status = 3;                  // "Todas"
    SaldoIni saldoIni = SaldoIni::Zero;
    QString textEmpresas, textFiliais, textClassFinanc, textTpBaixa, textEmpresasOper; // the five texts

    // A new screen after its first activation: every scope on all, nothing picked, "Empenho"
    // alone, status "Todas", opening balance zero, both period dates the processing date.
    static FilterState initial(host::TDateTime processingDate, const QString& empresasOper);

    bool rdgTodos() const override { return empresa == Scope::All; }
    bool rdgTodasFilial() const override { return filial == Scope::All; }
    bool rdgTClassFinanc() const override { return classFinanc == Scope::All; }
    bool rdgTTpBaixa() const override { return tpBaixa == Scope::All; }
    bool chbEmpenho() const override { return empenho; }
    bool chbPrevisto() const override { return previsto; }
    bool chbReal() const override { return real; }
    int cbbStatusItemIndex() const override { return status; }
    bool rbtZero() const override { return saldoIni == SaldoIni::Zero; }
    bool rbtTotCCor() const override { return saldoIni == SaldoIni::TotCCor; }
    host::TDateTime depDataIni() const override { return dataIni; }
    host::TDateTime depDataFin() const override { return dataFin; }
    host::TDateTime depDataBaixaIni() const override { return dataBaixaIni; }
    host::TDateTime depDataBaixaFin() const override { return dataBaixaFin; }
    QString stEmpresas() const override { return textEmpresas; }
    QString stEmpresasOper() const override { return textEmpresasOper; }
    QString stFiliais() const override { return textFiliais; }
    QString stClassFinanc() const override { return textClassFinanc; }
    QString stTpBaixa() const override { return textTpBaixa; }
};

} // namespace params
