// Where the focus ends after a check fails, and that each failure shows one message: on a real
// display with a window manager, keys typed through the X server, message boxes closed with
// Return as the operator closes them.
#include "tests/display/display_fixture.h"

#include <QComboBox>
#include <QRadioButton>

namespace display_tests {

// Static members need one definition in the whole program. It stands here and serves the fixtures
// of the other test files that derive from HostWindow too, so a second one elsewhere would not
// link.
QTemporaryDir* HostWindow::dir_ = nullptr;
QString HostWindow::database_;

namespace {

// Looked up with findText, which by default wants the whole text, case included. The missing space
// before the hyphen in this title therefore counts. With no match it returns -1, and
// setCurrentIndex(-1) would leave no report selected.
const char* const kConsolidado = "Consolidado (A pagar/Pagos, A Receber/Recebidos)- Mirvantel";
const char* const kClassificacao = "Movimentações por Classificação Financeira (Consolidado) - Zelquora";

// What a case changes in the screen before any key is sent; a default member leaves its control as
// SetUp left it. It stays an aggregate so that rows can fill it by position or by designated
// names, which must follow the order of declaration here.
struct Filter {
    const char* report = nullptr;   // title to select; nullptr keeps the first report
    // Null and "" differ: null skips the editor, while "" empties it, as the cases of an empty
    // period date need.
    const char* dataIni = nullptr;  // texts put in the editors before the keys (nullptr: as they are)
    const char* dataFin = nullptr;
    const char* baixaIni = nullptr;
    const char* baixaFin = nullptr;
    const char* listOn = nullptr;   // a "Lista" option turned on with nothing picked
    bool noFlow = false;            // every kind of flow off
};

class FocusOnDisplay : public HostWindow {
protected:
    // Sets the screen through the controls' setters, not through keys. It leaves the focus to the
    // caller, which places it afterwards so that the setup does not decide where a case starts.
    void apply(const Filter& s)
    {
        if (s.report) {
            auto* reports = control<QComboBox>("cbbReportNames");
            reports->setCurrentIndex(reports->findText(QString::fromUtf8(s.report)));
        }
        const std::pair<const char*, const char*> texts[] = {
            {"depDataIni", s.dataIni}, {"depDataFin", s.dataFin}, {"depDataBaixaIni", s.baixaIni}, {"depDataBaixaFin", s.baixaFin}};
        for (const auto& [name, text] : texts)
            if (text)
                control<host::TDateEditPlus>(name)->setText(QString::fromUtf8(text));
        if (s.listOn)
            control<QRadioButton>(s.listOn)->setChecked(true);
        if (s.noFlow)
            for (const char* name : {"chbEmpenho", "chbPrevisto", "chbReal"})
                control<QAbstractButton>(name)->setChecked(false);
        settle();
    }

    // Checks the message first and the focus after it. A failed ASSERT in here returns from this
    // helper alone, so the caller's loop still goes on to its next case.
    void expectOutcome(const char* message, const char* focusEnds)
    {
        if (message) {
            ASSERT_TRUE(waitForMessages(1)) << "no message";
            settle(400); // a second message, if the fault is back, comes within this
            // The whole list is compared, so a repeated message fails as surely as a wrong text.
            EXPECT_EQ(messages(), QStringList{QString::fromUtf8(message)});
        } else {
            // Silence has no event to wait for, so the case gives a late message this long to show
            // up.
            settle(400);
            EXPECT_EQ(messages(), QStringList{});
        }
        // The wait ends as soon as the focus matches, which may be only a passing stop; hence the
        // second look after the pause below.
        ASSERT_TRUE(QTest::qWaitFor([&] { return focusedName() == QLatin1String(focusEnds); }, 3000))
            << "focus on " << focusedName().toStdString() << ", expected " << focusEnds;
        settle(300);
        EXPECT_EQ(focusedName(), QLatin1String(focusEnds)) << "the focus moved again";
    }
};

} // namespace

// Leaving a date editor with Tab, as typed.
TEST_F(FocusOnDisplay, LeavingADateEditor)
{
    struct Case {
        const char* name;
        Filter setup;
        const char* editor; // typed into, then Tab
        const char* typed;
        const char* message; // nullptr: none
        const char* focusEnds;
    };
    // Digits are typed without separators: "32122026" is reported as '32/12/2026'. The focus does
    // not simply stay on a failing editor: that invalid end date sends it to depDataBaixaIni,
    // while 10/12 against a start of 11/12 keeps it on depDataBaixaFin. A start date with an empty
    // end passes here without a message; the report action below refuses the same pair.
    const Case cases[] = {
        {"fim da baixa sem início", {kConsolidado}, "depDataBaixaFin", "10122026",
         "Favor informar a Data de Baixa Inicial.", "depDataBaixaIni"},
        {"fim da baixa antes do início, o último controle", {kConsolidado, nullptr, nullptr, "11/12/2026"},
         "depDataBaixaFin", "10122026", "A Data Final da Baixa não pode ser menor que a Data Inicial da Baixa.",
         "depDataBaixaFin"},
        {"fim da baixa inválido", {kConsolidado}, "depDataBaixaFin", "32122026",
         "'32/12/2026' não é uma data válida.", "depDataBaixaIni"},
        {"fim da baixa vazio, início com data", {kConsolidado, nullptr, nullptr, "01/12/2026"},
         "depDataBaixaFin", "", nullptr, "cbbReportNames"},
        {"início da baixa inválido", {kConsolidado}, "depDataBaixaIni", "31112026",
         "'31/11/2026' não é uma data válida.", "depDataBaixaIni"},
        {"início da baixa com data, fim vazio", {kConsolidado}, "depDataBaixaIni", "01122026",
         nullptr, "depDataBaixaFin"},
        {"início do período inválido", {}, "depDataIni", "31022026", "'31/02/2026' não é uma data válida.", "depDataIni"},
        {"fim do período inválido", {}, "depDataFin", "31022026", "'31/02/2026' não é uma data válida.", "depDataFin"},
        {"fim do período válido", {}, "depDataFin", "31122026", nullptr, "chbEmpenho"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once for the test, so each case closes that screen
        // and opens another. The messages and focus of one case then cannot count for the next,
        // and the framework's own TearDown closes the last screen.
        TearDown();
        SetUp();
        apply(c.setup);
        focusOn(c.editor);
        auto* editor = control<host::TDateEditPlus>(c.editor);
        // The selection makes the typed digits replace the editor's present text; for an empty
        // case, Delete removes it instead.
        editor->lineEdit()->selectAll();
        // Tests the first character: "" begins with its terminator, which is zero. A failed ASSERT
        // here leaves the test itself, and the remaining cases do not run.
        if (*c.typed)
            ASSERT_TRUE(testing_support::typeText(QString::fromLatin1(c.typed)));
        else
            keys({QStringLiteral("Delete")});
        settle();
        keys({QStringLiteral("Tab")});
        expectOutcome(c.message, c.focusEnds);
    }
}

// A report action started from the keyboard with a filter that breaks one rule.
TEST_F(FocusOnDisplay, ReportActionOnABrokenRule)
{
    struct Case {
        const char* name;
        Filter setup;
        const char* shortcut;
        const char* message;
        const char* focusEnds;
    };
    // An empty and an invalid date end differently: "" in depDataIni brings the focus to that
    // editor, while 31/02/2026 leaves it on cbbStatus, where the case began. An invalid settlement
    // date ends on the other editor of its pair. The last row repeats the dates 10/12 and 09/12
    // with ctrl+e and expects the same message and focus as with ctrl+p.
    const Case cases[] = {
        {"empresas em lista, nenhuma escolhida", {.listOn = "rdgLista"}, "ctrl+p", "Empresa deve ser informada", "rdgLista"},
        {"filiais em lista, nenhuma escolhida", {.listOn = "rdgListaFilial"}, "ctrl+r", "Filial deve ser informada",
         "rdgListaFilial"},
        {"classificações em lista", {.listOn = "rdgLClassFinanc"}, "ctrl+s", "Classificação financeira deve ser informada.",
         "rdgLClassFinanc"},
        {"tipos de baixa em lista", {.report = kClassificacao, .listOn = "rgdLTpBaixa"}, "ctrl+p",
         "Tipo de baixa deve ser informado.", "rgdLTpBaixa"},
        {"início do período inválido", {.dataIni = "31/02/2026"}, "ctrl+p", "'31/02/2026' não é uma data válida.", "cbbStatus"},
        {"início do período vazio", {.dataIni = ""}, "ctrl+r", "Data inicial do período deve ser informada.", "depDataIni"},
        {"fim antes do início", {.dataIni = "10/12/2026", .dataFin = "09/12/2026"}, "ctrl+p",
         "A Data Final do Período não pode ser menor que a Data Inicial do Período.", "depDataIni"},
        {"fim do período vazio", {.dataFin = ""}, "ctrl+s", "Data final do período deve ser informada.", "depDataFin"},
        {"nenhum tipo de fluxo", {.noFlow = true}, "ctrl+p", "Tipo de fluxo deve ser informado.", "chbEmpenho"},
        {"início da baixa inválido", {.report = kConsolidado, .baixaIni = "31/11/2026"}, "ctrl+p",
         "'31/11/2026' não é uma data válida.", "depDataBaixaFin"},
        {"início da baixa sem fim", {.report = kConsolidado, .baixaIni = "01/12/2026"}, "ctrl+r",
         "Favor informar a Data de Baixa Final.", "depDataBaixaFin"},
        {"fim da baixa antes do início", {.report = kConsolidado, .baixaIni = "05/12/2026", .baixaFin = "04/12/2026"},
         "ctrl+p", "A Data Final da Baixa não pode ser menor que a Data Inicial da Baixa.", "depDataBaixaFin"},
        {"fim da baixa inválido", {.report = kConsolidado, .baixaFin = "32/12/2026"}, "ctrl+p",
         "'32/12/2026' não é uma data válida.", "depDataBaixaIni"},
        {"fim da baixa sem início", {.report = kConsolidado, .baixaFin = "05/12/2026"}, "ctrl+s",
         "Favor informar a Data de Baixa Inicial.", "depDataBaixaIni"},
        {"designer: fim antes do início", {.dataIni = "10/12/2026", .dataFin = "09/12/2026"}, "ctrl+e",
         "A Data Final do Período não pode ser menor que a Data Inicial do Período.", "depDataIni"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        apply(c.setup);
        // A common starting point outside the controls being checked, so an expected end on one of
        // them shows that the failed check moved the focus there.
        focusOn("cbbStatus");
        keys({QString::fromLatin1(c.shortcut)});
        expectOutcome(c.message, c.focusEnds);
    }
}

} // namespace display_tests
