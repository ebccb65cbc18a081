// The rules a filter must pass before a report runs, and the four report actions.
#include "Cli_fxm47500/fxm47500.h"
#include "Cli_fxm47500/screen_internal.h"

#include "host/core/services.h"
#include "host/widgets/date_edit_plus.h"

namespace Cli_fxm47500 {

namespace {

// Runs a stretch of rules; any failure moves the focus to the target, then passes on unchanged.
template <class F>
void guardedStretch(QWidget* focusTarget, F&& rules)
{
    // The catch takes every exception type and the bare throw passes on the original object, so
    // the caller still sees the first failure. The focus set here comes last and overrides one
    // that a rule set itself.
    try {
        rules();
    } catch (...) {
        focusTarget->setFocus();
        throw;
    }
}

bool isEmpty(const host::TDateEditPlus* editor) { return host::EmptyString(editor->Text()); }

} // namespace

// Checks the four list options, then the text of both period dates. An unchecked option passes
// whatever its selection holds; a checked one needs a non-empty text in the module variable its
// row points at.
void TfrmEntradSai::Vd_PreparaImpressao()
{
    struct ListRule {
        QRadioButton* option;
        const QString* selection;
        const char* key;
    };
    // Rows are tried in order, so with several lists empty the message is that of the first such
    // row.
    const ListRule rules[] = {
        {rdgLista, &stEmpresas, "Empresa_ni"},
        {rdgListaFilial, &stFiliais, "Filial_ni"},
        {rdgLClassFinanc, &stClassFinanc, "Class_ni"},
        {rgdLTpBaixa, &stTpBaixa, "TpBaixa_ni"},
    };
    for (const ListRule& r : rules) {
        if (r.option->isChecked() && r.selection->isEmpty()) {
            // No guardedStretch wraps this loop, so the focus has to move before MensErro ends the
            // method.
            r.option->setFocus();
            host::MensErro(msgPadrao->Msg(QString::fromLatin1(r.key)), true);
        }
    }
    depDataIni->CheckValidDate();
    depDataFin->CheckValidDate();
}

// Print, preview and save-as pass true, so an empty start date is refused; the report editor
// passes false and lets it through.
void TfrmEntradSai::Vd_PeridoIni(bool DataIniObrigatoria)
{
    guardedStretch(depDataIni, [&] {
        depDataIni->CheckValidDate();
        const bool inicioVazio = isEmpty(depDataIni);
        if (inicioVazio && DataIniObrigatoria)
            host::MensErro(msgPadrao->Msg(QStringLiteral("DataIni_ni")), true);
        // An empty end date skips the comparison and is left to Vd_PeridoFin. The test is strict:
        // 10 May to 10 May passes, 10 May to 9 May fails.
        if (!inicioVazio && !isEmpty(depDataFin)) {
            const host::TDateTime inicio = depDataIni->Date();
            const host::TDateTime fim = depDataFin->Date();
            if (fim < inicio)
                host::MensErro(msgPadrao->Msg(QStringLiteral("DataInicial_mai")), true);
        }
        if (depDataIni->Date() < 0) {
            depDataIni->setFocus();
            host::MensErro(QLatin1Char('\'') + depDataIni->EditText() + QStringLiteral("' ") +
                               msgPadrao->Msg(QStringLiteral("Data_Inv")),
                           true);
        }
    });
}

// The end date is required on every call, unlike the start. Its order against the start is not
// tested here, because Vd_PeridoIni does that and fullAction calls it first.
void TfrmEntradSai::Vd_PeridoFin()
{
    guardedStretch(depDataFin, [&] {
        depDataFin->CheckValidDate();
        if (isEmpty(depDataFin))
            host::MensErro(msgPadrao->Msg(QStringLiteral("DataFin_ni")), true);
        if (depDataFin->Date() < 0) {
            depDataFin->setFocus();
            host::MensErro(QLatin1Char('\'') + depDataFin->EditText() + QStringLiteral("' ") +
                               msgPadrao->Msg(QStringLiteral("Data_Inv")),
                           true);
        }
    });
}

void TfrmEntradSai::Vd_Fluxo()
{
    // One checked box of the three is enough.
    guardedStretch(chbEmpenho, [&] {
        if (!chbEmpenho->isChecked() && !chbPrevisto->isChecked() && !chbReal->isChecked())
            host::MensErro(msgPadrao->Msg(QStringLiteral("Fluxo_ini")), true);
    });
}

// These two dates are optional as a pair: both empty passes both stretches, while a start without
// an end fails in the first.
void TfrmEntradSai::Vd_DataBaixaIni()
{
    guardedStretch(depDataBaixaFin, [&] {
        depDataBaixaIni->CheckValidDate();
        if (!isEmpty(depDataBaixaIni) && isEmpty(depDataBaixaFin))
            host::MensErro(msgPadrao->Msg(QStringLiteral("DataBaixaFin_Vazio")), true);
    });
    guardedStretch(depDataBaixaFin, [&] {
        if (!isEmpty(depDataBaixaIni) && !isEmpty(depDataBaixaFin) && depDataBaixaFin->Date() < depDataBaixaIni->Date())
            host::MensErro(msgPadrao->Msg(QStringLiteral("DataBaixaFin_Menor")), true);
    });
}

// The other half of the pair's rule: an end without a start fails, and the focus goes to the
// editor still to be filled.
void TfrmEntradSai::Vd_DataBaixaFin()
{
    guardedStretch(depDataBaixaIni, [&] {
        depDataBaixaFin->CheckValidDate();
        if (!isEmpty(depDataBaixaFin) && isEmpty(depDataBaixaIni))
            host::MensErro(msgPadrao->Msg(QStringLiteral("DataBaixaIni_Vazio")), true);
    });
    guardedStretch(depDataBaixaFin, [&] {
        if (!isEmpty(depDataBaixaIni) && !isEmpty(depDataBaixaFin) && depDataBaixaIni->Date() > depDataBaixaFin->Date())
            host::MensErro(msgPadrao->Msg(QStringLiteral("DataBaixaFin_Menor")), true);
    });
}

namespace {

// Print, preview and save-as: every rule, the first that fails ends the action; then the frame's
// own action runs on the filter captured once the rules passed.
template <class Frame>
void fullAction(TfrmEntradSai& s, std::optional<params::FilterState>& actionFilter, Frame&& frameAction)
{
    // Checking the dates here makes an invalid one end the action before a missing list selection
    // does, although Vd_PreparaImpressao looks at the lists first.
    s.depDataIni->CheckValidDate();
    s.depDataFin->CheckValidDate();
    s.Vd_PreparaImpressao();
    s.Vd_PeridoIni(true);
    s.Vd_PeridoFin();
    s.Vd_Fluxo();
    s.Vd_DataBaixaIni();
    s.Vd_DataBaixaFin();
    // Must stay a named local: its destructor hands the slot back after frameAction, also when
    // that throws. An unnamed temporary would be gone before the action ran.
    const fxm47500::ActionFilter filter(actionFilter, fxm47500::captureFilter(s));
    frameAction();
}

} // namespace

void TfrmEntradSai::sbtPrintClick(QObject* Sender)
{
    // The qualified name calls the frame's version directly; an unqualified call would come back
    // to this method.
    fullAction(*this, actionFilter_, [&] { TfrmDadosGerRel::sbtPrintClick(Sender); });
}

void TfrmEntradSai::sbtPreviewClick(QObject* Sender)
{
    fullAction(*this, actionFilter_, [&] { TfrmDadosGerRel::sbtPreviewClick(Sender); });
}

void TfrmEntradSai::sbtSalvarComoClick(QObject* Sender)
{
    fullAction(*this, actionFilter_, [&] { TfrmDadosGerRel::sbtSalvarComoClick(Sender); });
}

void TfrmEntradSai::sbtReportEditClick(QObject* Sender)
{
    // Lighter than fullAction: the end date may be empty, and neither the flow boxes nor the
    // DataBaixa pair are checked.
    Vd_PreparaImpressao();
    Vd_PeridoIni(false);
    // The designer is a session of its own: what it shows and previews is the filter as it is
    // when it asks.
    TfrmDadosGerRel::sbtReportEditClick(Sender);
}

} // namespace Cli_fxm47500
