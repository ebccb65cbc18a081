// The checks that guard print, preview, save-as and designer edit, and the check on leaving
// the settlement-date editors.
#include "tests/screen/screen_fixture.h"

#include "host/report/run/report_designer_dialog.h"

using namespace screen_tests;

namespace {

// Rows that type settlement dates run on the first report; the row for an empty settlement-type
// list runs on the second.
const QString kMirvantel = QStringLiteral("Consolidado (A pagar/Pagos, A Receber/Recebidos)- Mirvantel");
const QString kZelquora = QStringLiteral("Movimentações por Classificação Financeira (Consolidado) - Zelquora");

using Action = host::ReportAction;
using Editor = host::TDateEditPlus* TfrmEntradSai::*;
using Control = QWidget* (*)(TfrmEntradSai&);

// Opens the screen with a recorder in place of the report run, so a test can tell whether the
// rules let an action through. The record belongs to the fixture, not to a screen, and so carries
// over from one opened screen to the next until a test clears it.
class Validation : public ScreenFixture {
public:
    // The rows' setups drive the screen through these.
    using ScreenFixture::scriptPicker;
    using ScreenFixture::selectReport;

protected:
    // Clears the fake host's records last, so that calls and messages made while the screen opens
    // are not counted against the check under test. It leaves the list of recorded actions alone.
    TfrmEntradSai& openScreen()
    {
        TfrmEntradSai& s = open();
        activate();
        // The hook keeps a pointer to the fixture, so it must not be called once the test is over.
        s.reportActionHook = [this](Action a, QObject*) { ran.push_back(a); };
        fake.clearRecords();
        return s;
    }

    // Every value the binding sends, to show that a check changed nothing.
    QStringList filterValues(TfrmEntradSai& s)
    {
        QStringList out;
        for (const char* n : {"P_CDEMPRESA", "P_CDFILIAL", "P_TCDFILIAL", "P_CDCLASSFINA", "P_CDTPBAIXAREC", "P_DTINICIAL",
                              "P_DTFINAL", "P_DTBAIXAINI", "P_DTBAIXAFIN", "P_TIPOFLUXO", "P_STATUS", "P_SALDOINI"})
            out << bound(s, n);
        // The raw texts are compared as well as the bound values, so a check that clears or
        // rewrites a typed date is noticed even where the parameter would come out the same.
        out << s.depDataIni->Text() << s.depDataFin->Text() << s.depDataBaixaIni->Text() << s.depDataBaixaFin->Text();
        return out;
    }

    // Goes through the real buttons, so the screen's own handlers and rules run. The focus checks
    // rely on a click made from code leaving the focus where it was, unlike a click with the
    // mouse.
    void click(TfrmEntradSai& s, Action a)
    {
        switch (a) {
        case Action::Print: s.sbtPrint->click(); return;
        case Action::Preview: s.sbtPreview->click(); return;
        case Action::SaveAs: s.sbtSalvarComo->click(); return;
        case Action::Edit: s.sbtReportEdit->click(); return;
        }
    }

    std::vector<Action> ran;
};

const char* actionName(Action a)
{
    // Without a default branch, a compiler that checks enum switches can point here when an action
    // is added; the return below is for a value outside the enum.
    switch (a) {
    case Action::Print: return "imprimir";
    case Action::Preview: return "visualizar";
    case Action::SaveAs: return "salvar como";
    case Action::Edit: return "editar";
    }
    return "";
}

// How a row leaves the filter; it may use the fixture to run lookups.
using Setup = std::function<void(Validation&, TfrmEntradSai&)>;

void nothing(Validation&, TfrmEntradSai&) {}

// These functions name a control before any screen exists: the tables are built once, and each row
// looks its control up on the screen opened for it.
QWidget* unchanged(TfrmEntradSai& s) { return s.cbbStatus; } // where the focus is before the action
QWidget* depDataIni(TfrmEntradSai& s) { return s.depDataIni; }
QWidget* depDataFin(TfrmEntradSai& s) { return s.depDataFin; }
QWidget* depDataBaixaIni(TfrmEntradSai& s) { return s.depDataBaixaIni; }
QWidget* depDataBaixaFin(TfrmEntradSai& s) { return s.depDataBaixaFin; }
QWidget* rdgLista(TfrmEntradSai& s) { return s.rdgLista; }
QWidget* rdgListaFilial(TfrmEntradSai& s) { return s.rdgListaFilial; }
QWidget* rdgLClassFinanc(TfrmEntradSai& s) { return s.rdgLClassFinanc; }
QWidget* rgdLTpBaixa(TfrmEntradSai& s) { return s.rgdLTpBaixa; }
QWidget* chbEmpenho(TfrmEntradSai& s) { return s.chbEmpenho; }

// One click on one button: the state of the filter before it, and the message, focus and run
// expected after it.
struct Scenario {
    const char* name;
    Setup setup;
    Action action;
    const char* message; // nullptr: none; "" with quoted set: the editor's own date check
    Control focus;
    bool actionRuns;
    // When this is set the expected text is built from the editor and the message's content is
    // ignored, but the message must still not be nullptr, or the row would expect no message at
    // all.
    Editor quoted = nullptr; // the editor whose text the message quotes
};

// The lambda keeps the two pointers, not copies of the texts, so pass string literals or something
// else that outlives the table. An empty text leaves that end of the period blank.
Setup dates(const char* ini, const char* fin)
{
    return [ini, fin](Validation&, TfrmEntradSai& s) {
        s.depDataIni->setText(QString::fromLatin1(ini));
        s.depDataFin->setText(QString::fromLatin1(fin));
    };
}

// Selects a report first, then types the pair; the period dates stay as the screen opened with
// them. For example, settlement("01/12/2026", "") gives a start with no end, which stops Print but
// not Edit.
Setup settlement(const char* ini, const char* fin)
{
    return [ini, fin](Validation& f, TfrmEntradSai& s) {
        f.selectReport(s, kMirvantel);
        s.depDataBaixaIni->setText(QString::fromLatin1(ini));
        s.depDataBaixaFin->setText(QString::fromLatin1(fin));
    };
}

// Switches the list options on without picking anything, which leaves the lists empty. With both
// switched on, the rows expect only the company message, as that rule comes first.
Setup lists(bool companies, bool branches)
{
    return [companies, branches](Validation&, TfrmEntradSai& s) {
        if (companies)
            s.rdgLista->setChecked(true);
        if (branches)
            s.rdgListaFilial->setChecked(true);
    };
}

// Fills the company list but not the branch list, so the company rule passes and the branch rule
// is the one that fails. The picker's answer must be scripted before the click, because the click
// runs the lookup.
Setup companiesPicked()
{
    return [](Validation& f, TfrmEntradSai& s) {
        s.rdgLista->setChecked(true);
        s.rdgListaFilial->setChecked(true);
        f.scriptPicker(QStringLiteral("_01_"));
        s.sbtLista->click();
    };
}

// The texts are spelled out here, so a change of wording on the screen fails the rows. They hold
// accented letters and must be read with fromUtf8, while the dates are plain ASCII and can use
// fromLatin1.
const char* const kMai = "A Data Final do Período não pode ser menor que a Data Inicial do Período.";
const char* const kDataIniNi = "Data inicial do período deve ser informada.";
const char* const kDataFinNi = "Data final do período deve ser informada.";
const char* const kFluxo = "Tipo de fluxo deve ser informado.";
const char* const kBaixaFinVazio = "Favor informar a Data de Baixa Final.";
const char* const kBaixaIniVazio = "Favor informar a Data de Baixa Inicial.";
const char* const kBaixaMenor = "A Data Final da Baixa não pode ser menor que a Data Inicial da Baixa.";

// Edit is held to fewer rules than the other actions. It still stops on an empty company list, on
// an end before its start and on a period text that is no date, but it runs with a blank period
// date, no flow type or a lone settlement date. The bad dates fail for different reasons:
// 29/02/2026 is not in a leap year, April has no 31st, and "1" is incomplete. In the last row the
// unreadable end has a start beside it, and the order message is expected instead of the quoted
// text.
const Scenario kScenarios[] = {
    {"tela nova", nothing, Action::Print, nullptr, unchanged, true},
    {"tela nova", nothing, Action::Preview, nullptr, unchanged, true},
    {"tela nova", nothing, Action::SaveAs, nullptr, unchanged, true},
    {"tela nova", nothing, Action::Edit, nullptr, unchanged, true},
    {"início igual ao fim", dates("10/12/2026", "10/12/2026"), Action::Print, nullptr, unchanged, true},
    {"fim um dia antes", dates("10/12/2026", "09/12/2026"), Action::Print, kMai, depDataIni, false},
    {"fim um dia antes", dates("10/12/2026", "09/12/2026"), Action::Edit, kMai, depDataIni, false},
    {"listas de empresas e filiais vazias", lists(true, true), Action::Print, "Empresa deve ser informada", rdgLista, false},
    {"listas de empresas e filiais vazias", lists(true, true), Action::Edit, "Empresa deve ser informada", rdgLista, false},
    {"empresas escolhidas, filiais não", companiesPicked(), Action::Preview, "Filial deve ser informada", rdgListaFilial, false},
    {"lista de classificações vazia", [](Validation&, TfrmEntradSai& s) { s.rdgLClassFinanc->setChecked(true); },
     Action::SaveAs, "Classificação financeira deve ser informada.", rdgLClassFinanc, false},
    {"lista de tipos de baixa vazia",
     [](Validation& f, TfrmEntradSai& s) {
         f.selectReport(s, kZelquora);
         s.rgdLTpBaixa->setChecked(true);
     },
     Action::Print, "Tipo de baixa deve ser informado.", rgdLTpBaixa, false},
    {"lista desligada não é conferida",
     [](Validation&, TfrmEntradSai& s) {
         // Turns the list option on and then chooses the other one, with nothing picked. The list
         // is still empty, but it must not be reported when it is not the option in force.
         s.rdgLista->setChecked(true);
         s.rdgTodos->setChecked(true);
     },
     Action::Print, nullptr, unchanged, true},
    {"início vazio", dates("", "10/12/2026"), Action::Print, kDataIniNi, depDataIni, false},
    {"início vazio", dates("", "10/12/2026"), Action::Preview, kDataIniNi, depDataIni, false},
    {"início vazio", dates("", "10/12/2026"), Action::SaveAs, kDataIniNi, depDataIni, false},
    {"início vazio", dates("", "10/12/2026"), Action::Edit, nullptr, unchanged, true},
    {"fim vazio", dates("10/12/2026", ""), Action::Print, kDataFinNi, depDataFin, false},
    {"fim vazio", dates("10/12/2026", ""), Action::Edit, nullptr, unchanged, true},
    {"nenhum tipo de fluxo", [](Validation&, TfrmEntradSai& s) { s.chbEmpenho->setChecked(false); }, Action::Print, kFluxo,
     chbEmpenho, false},
    {"nenhum tipo de fluxo", [](Validation&, TfrmEntradSai& s) { s.chbEmpenho->setChecked(false); }, Action::SaveAs, kFluxo,
     chbEmpenho, false},
    {"nenhum tipo de fluxo", [](Validation&, TfrmEntradSai& s) { s.chbEmpenho->setChecked(false); }, Action::Edit, nullptr,
     unchanged, true},
    {"baixa: ambas vazias", settlement("", ""), Action::Print, nullptr, unchanged, true},
    {"baixa: só o início", settlement("01/12/2026", ""), Action::Print, kBaixaFinVazio, depDataBaixaFin, false},
    {"baixa: só o início", settlement("01/12/2026", ""), Action::Edit, nullptr, unchanged, true},
    {"baixa: só o fim", settlement("", "05/12/2026"), Action::Preview, kBaixaIniVazio, depDataBaixaIni, false},
    {"baixa: datas iguais", settlement("05/12/2026", "05/12/2026"), Action::SaveAs, nullptr, unchanged, true},
    {"baixa: fim antes do início", settlement("05/12/2026", "04/12/2026"), Action::Print, kBaixaMenor, depDataBaixaFin, false},
    // Texts that are no date: the editor's own check reports them, quoting what was typed.
    {"início não é data", dates("32/12/2026", "10/12/2026"), Action::Print, "", unchanged, false, &TfrmEntradSai::depDataIni},
    {"início não é data", dates("32/12/2026", "10/12/2026"), Action::Edit, "", unchanged, false, &TfrmEntradSai::depDataIni},
    {"início incompleto", dates("1", "10/12/2026"), Action::Preview, "", unchanged, false, &TfrmEntradSai::depDataIni},
    {"fim não é data", dates("10/12/2026", "29/02/2026"), Action::Print, "", unchanged, false, &TfrmEntradSai::depDataFin},
    {"fim não é data", dates("10/12/2026", "29/02/2026"), Action::Edit, "", unchanged, false, &TfrmEntradSai::depDataFin},
    {"baixa: início não é data", settlement("31/04/2026", "05/12/2026"), Action::Print, "", depDataBaixaFin, false,
     &TfrmEntradSai::depDataBaixaIni},
    {"baixa: fim não é data, sem início", settlement("", "00/12/2026"), Action::Print, "", depDataBaixaIni, false,
     &TfrmEntradSai::depDataBaixaFin},
    {"baixa: fim não é data, com início", settlement("01/12/2026", "00/12/2026"), Action::Print, kBaixaMenor, depDataBaixaFin,
     false},
};

} // namespace

// Runs each row on a screen of its own and checks four things after the click: the messages, the
// focus, the recorded action and the untouched filter. A blocked action must fail on all its
// signs, not just by showing a message.
TEST_F(Validation, ReportActionsRunOnlyOnAValidFilter)
{
    for (const Scenario& sc : kScenarios) {
        SCOPED_TRACE(std::string(sc.name) + " / " + actionName(sc.action));
        TfrmEntradSai& s = openScreen();
        // Starts from a control that is no date editor, so leaving it sets off no date check, and
        // "unchanged" has a known place to mean.
        s.cbbStatus->setFocus();
        sc.setup(*this, s);
        // If the setup had moved the focus, the focus check after the click would prove nothing,
        // so the test stops here.
        ASSERT_TRUE(focusIsOn(s, s.cbbStatus)) << focusName(s).toStdString();
        // The setup may have run lookups, and the previous row may have recorded an action; from
        // here on only the click counts.
        fake.clearRecords();
        ran.clear();
        const QStringList before = filterValues(s);

        click(s, sc.action);

        if (!sc.message) {
            EXPECT_TRUE(fake.messages.empty()) << fake.messageTexts().join(QStringLiteral(" / ")).toStdString();
        } else {
            // A row with 32/12/2026 in the quoted editor expects '32/12/2026' in quotes, followed
            // by the fixed ending. The text is read from the editor itself, so it is compared as
            // the editor gives it.
            const QString expected = sc.quoted ? u'\'' + (s.*sc.quoted)->EditText() + QStringLiteral("' não é uma data válida.")
                                               : QString::fromUtf8(sc.message);
            // Comparing the whole list also fails the row when a second rule reports something
            // after the first.
            EXPECT_EQ(fake.messageTexts(), QStringList{expected});
            for (const auto& m : fake.messages)
                EXPECT_EQ(m.kind, host::MessageKind::Error);
        }
        EXPECT_TRUE(focusIsOn(s, sc.focus(s))) << "foco em " << focusName(s).toStdString();
        // The list must hold the action exactly once, so a run started twice fails too.
        if (sc.actionRuns)
            EXPECT_EQ(ran, std::vector<Action>{sc.action});
        else
            EXPECT_TRUE(ran.empty());
        EXPECT_EQ(filterValues(s), before);

        host::Application().closeAllForms();
        settle();
        // This flag is not part of the screen object, so it is put back by hand to let the next
        // row open its screen from the same state.
        Cli_fxm47500::bostCriado = false;
    }
}

// Prints three times on the same screen, filling one list between the clicks, to show that the
// rules stop at the first failure and move on once it is mended.
TEST_F(Validation, CompanyListIsReportedBeforeTheBranchListThenTheBranchList)
{
    TfrmEntradSai& s = openScreen();
    s.rdgLista->setChecked(true);
    s.rdgListaFilial->setChecked(true);
    s.sbtPrint->click();
    EXPECT_EQ(fake.messageTexts(), QStringList{QStringLiteral("Empresa deve ser informada")});
    EXPECT_TRUE(focusIsOn(s, s.rdgLista));
    fake.clearRecords();
    scriptPicker(QStringLiteral("_02_"));
    s.sbtLista->click();
    s.sbtPrint->click();
    EXPECT_EQ(fake.messageTexts(), QStringList{QStringLiteral("Filial deve ser informada")});
    EXPECT_TRUE(focusIsOn(s, s.rdgListaFilial));
    fake.clearRecords();
    // A branch is picked only now, after the company, and this last missing list was all that held
    // the print back.
    scriptPicker(QStringLiteral("_0201_"));
    s.sbtListaFilial->click();
    s.sbtPrint->click();
    EXPECT_TRUE(fake.messages.empty());
    // The record was not cleared between the three clicks, so a single Print also proves that the
    // first two ran nothing.
    EXPECT_EQ(ran, std::vector<Action>{Action::Print});
}

// Leaving an editor by moving the focus, as the user does.
TEST_F(Validation, LeavingTheSettlementEditorsChecksThePairOnlyFromTheEnd)
{
    // The two texts go into the settlement editors in every row, including the rows that leave a
    // period editor.
    struct Case {
        const char* name;
        Editor left;
        const char* ini;
        const char* fin;
        const char* message; // nullptr: none; "" quotes the editor left
        Control focus;       // where the focus ends; nullptr: where it was moved to
    };
    // The same wrong pair, 05/12/2026 to 04/12/2026, is reported on leaving the end and passed
    // over on leaving the start, since the operator may still be about to type the end. A text
    // that is no date is reported from either editor. For an unreadable end with no start, the
    // focus goes to the start although the message quotes the end.
    const Case cases[] = {
        {"fim com data, início vazio", &TfrmEntradSai::depDataBaixaFin, "", "05/12/2026", kBaixaIniVazio, depDataBaixaIni},
        {"fim vazio, início com data", &TfrmEntradSai::depDataBaixaFin, "01/12/2026", "", nullptr, nullptr},
        {"fim antes do início", &TfrmEntradSai::depDataBaixaFin, "05/12/2026", "04/12/2026", kBaixaMenor, depDataBaixaFin},
        {"fim não é data", &TfrmEntradSai::depDataBaixaFin, "", "32/12/2026", "", depDataBaixaIni},
        {"datas em ordem", &TfrmEntradSai::depDataBaixaFin, "01/12/2026", "05/12/2026", nullptr, nullptr},
        {"início com data, fim vazio", &TfrmEntradSai::depDataBaixaIni, "01/12/2026", "", nullptr, nullptr},
        {"início depois do fim", &TfrmEntradSai::depDataBaixaIni, "05/12/2026", "04/12/2026", nullptr, nullptr},
        // A failed check that moves no focus aborts the leave: the operator stays on the date.
        {"início não é data", &TfrmEntradSai::depDataBaixaIni, "31/11/2026", "", "", depDataBaixaIni},
        {"período: início não é data", &TfrmEntradSai::depDataIni, "", "", "", depDataIni},
        {"período: fim não é data", &TfrmEntradSai::depDataFin, "", "", "", depDataFin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmEntradSai& s = openScreen();
        selectReport(s, kMirvantel);
        s.depDataBaixaIni->setText(QString::fromLatin1(c.ini));
        s.depDataBaixaFin->setText(QString::fromLatin1(c.fin));
        host::TDateEditPlus* left = s.*c.left;
        // The period rows carry no text of their own, so the invalid date is typed here; February
        // has no 30th.
        if (left == s.depDataIni || left == s.depDataFin)
            left->setText(QStringLiteral("30/02/2026"));
        // The editor must really hold the focus first, or moving away from it would be no exit.
        // The records are cleared after this, so only the exit itself is counted.
        left->setFocus();
        settle();
        ASSERT_TRUE(focusIsOn(s, left)) << focusName(s).toStdString();
        fake.clearRecords();
        const QStringList before = filterValues(s);

        // This move is the exit under test. The results are read after settle(), so that a focus
        // change made in answer to the exit is seen as well.
        s.cbbStatus->setFocus();
        settle();

        // Three outcomes: nullptr expects silence, an empty text expects the quoted-date message
        // for the editor left, and other texts are compared as they stand.
        if (!c.message)
            EXPECT_TRUE(fake.messages.empty()) << fake.messageTexts().join(QStringLiteral(" / ")).toStdString();
        else if (!*c.message)
            EXPECT_EQ(fake.messageTexts(), QStringList{u'\'' + left->EditText() + QStringLiteral("' não é uma data válida.")});
        else
            EXPECT_EQ(fake.messageTexts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_TRUE(focusIsOn(s, c.focus ? c.focus(s) : s.cbbStatus)) << "foco em " << focusName(s).toStdString();
        EXPECT_EQ(filterValues(s), before);

        host::Application().closeAllForms();
        settle();
        Cli_fxm47500::bostCriado = false;
    }
}

// The rules' own focus moves out of a date editor are no exits: still one message.
TEST_F(Validation, FocusMovedByAFailingRuleRunsNoExitCheck)
{
    struct Case {
        const char* name;
        std::function<void(TfrmEntradSai&)> setup;
        Editor start;
        const char* message;
        Control focus;
    };
    // Each row starts in a settlement end that would complain if it were left by hand, while Print
    // fails on a rule that sends the focus elsewhere. In the second and third rows the expected
    // message comes from a different rule, so an exit check that ran by mistake would show up as
    // an extra text.
    const Case cases[] = {
        {"fim da baixa sozinho, foco nele",
         [](TfrmEntradSai& s) { s.depDataBaixaFin->setText(QStringLiteral("05/12/2026")); }, &TfrmEntradSai::depDataBaixaFin,
         kBaixaIniVazio, depDataBaixaIni},
        {"lista de empresas vazia, foco no fim da baixa sozinho",
         [](TfrmEntradSai& s) {
             s.depDataBaixaFin->setText(QStringLiteral("05/12/2026"));
             s.rdgLista->setChecked(true);
         },
         &TfrmEntradSai::depDataBaixaFin, "Empresa deve ser informada", rdgLista},
        {"início vazio, foco no fim da baixa antes do início",
         [](TfrmEntradSai& s) {
             s.depDataBaixaIni->setText(QStringLiteral("05/12/2026"));
             s.depDataBaixaFin->setText(QStringLiteral("04/12/2026"));
             // A blank period start is reported ahead of the settlement pair, which is also wrong
             // here: its end, 04/12/2026, lies before its start, 05/12/2026.
             s.depDataIni->Clear();
         },
         &TfrmEntradSai::depDataBaixaFin, kDataIniNi, depDataIni},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmEntradSai& s = openScreen();
        selectReport(s, kMirvantel);
        c.setup(s);
        (s.*c.start)->setFocus();
        settle();
        ASSERT_TRUE(focusIsOn(s, s.*c.start));
        fake.clearRecords();
        s.sbtPrint->click();
        settle();
        // One entry only: the failing rule's message, with none added by the editor the focus was
        // taken from.
        EXPECT_EQ(fake.messageTexts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_TRUE(focusIsOn(s, c.focus(s))) << "foco em " << focusName(s).toStdString();
        EXPECT_TRUE(ran.empty());
        host::Application().closeAllForms();
        settle();
        Cli_fxm47500::bostCriado = false;
    }
}

// A lookup that fails moves the focus to its list option: no exit check of the editor left.
TEST_F(Validation, FailedLookupRunsNoExitCheck)
{
    TfrmEntradSai& s = openScreen();
    selectReport(s, kMirvantel);
    s.depDataBaixaFin->setText(QStringLiteral("05/12/2026")); // a lone end date: leaving it would complain
    s.rdgLClassFinanc->setChecked(true);
    // Emptying the table makes the lookup fail with its own message, before any picker is needed.
    exec({"DELETE FROM CLASSFINANC"});
    // The focus goes to the lone end date last, so that nothing in the setup leaves the editor
    // before the lookup does.
    s.depDataBaixaFin->setFocus();
    settle();
    ASSERT_TRUE(focusIsOn(s, s.depDataBaixaFin));
    fake.clearRecords();
    s.sbtListaClass->click();
    settle();
    EXPECT_EQ(fake.messageTexts(), QStringList{QStringLiteral("Não há classificação financeira cadastrada.")});
    EXPECT_TRUE(focusIsOn(s, s.rdgLClassFinanc)) << "foco em " << focusName(s).toStdString();
}

// Print, preview and save-as bind every query of their run from the filter as it was when their
// rules passed, whatever changes on the screen meanwhile; the designer, and any request outside
// an action, read the screen as it is when they ask.
TEST_F(Validation, AReportActionBindsEveryQueryFromTheFilterItsRulesPassed)
{
    struct Case {
        Action action;
        QStringList flows; // P_TIPOFLUXO of a query before and after the operator ticks "Real"
    };
    // A new screen binds "E", and ticking "Real" makes it "E_R". The first three actions must give
    // "E" both times, because the tick comes after their rules passed; Edit must show the change
    // at once.
    const Case cases[] = {
        {Action::Print, {QStringLiteral("E"), QStringLiteral("E")}},
        {Action::Preview, {QStringLiteral("E"), QStringLiteral("E")}},
        {Action::SaveAs, {QStringLiteral("E"), QStringLiteral("E")}},
        {Action::Edit, {QStringLiteral("E"), QStringLiteral("E_R")}},
    };
    // Asks for the value as a query would: it offers an empty parameter and lets the screen's
    // handler fill it in.
    const auto flowOfAQuery = [](TfrmEntradSai& s) {
        host::TParams p;
        p.CreateParam(host::TFieldType::ftUnknown, QStringLiteral("P_TIPOFLUXO"));
        s.rpddPadrao->DoBeforeGetQueryParams(p);
        return p.ParamByName(u"P_TIPOFLUXO").AsString();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(actionName(c.action));
        TfrmEntradSai& s = openScreen();
        QStringList flows;
        // Takes the place of the recorder set by openScreen, so these runs are not recorded. It
        // ticks the box in the middle of the action, between two queries. It refers to locals of
        // this loop turn, and the screen is closed before they go.
        s.reportActionHook = [&](Action, QObject*) {
            flows << flowOfAQuery(s);
            s.chbReal->setChecked(true);
            flows << flowOfAQuery(s);
        };
        click(s, c.action);
        // An action that never reached the hook would leave this list empty, so the comparison
        // also proves that it ran, and only once.
        EXPECT_EQ(flows, c.flows);
        EXPECT_EQ(flowOfAQuery(s), QStringLiteral("E_R")); // the action over: the screen as it is
        EXPECT_TRUE(fake.messages.empty()) << fake.messageTexts().join(QStringLiteral(" / ")).toStdString();
        host::Application().closeAllForms();
        settle();
        Cli_fxm47500::bostCriado = false;
    }
}
