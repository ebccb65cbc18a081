// The four scope boxes: lookup buttons, F9, the rows each lookup offers and what it leaves.
#include "tests/screen/screen_fixture.h"

#include <QKeyEvent>

using namespace screen_tests;

namespace {

// openScreen() selects this report because it enables the settlement-type lookup button even while
// "Todas" is on. The settlement-type test and the button-state test both rely on that.
const QString kZelquora = QStringLiteral("Movimentações por Classificação Financeira (Consolidado) - Zelquora");

// One scope box as the tests drive it.
struct Box {
    const char* name;
    // Members are named by pointer, not by widget, so a Box can be a constant that exists before
    // any screen does. Each test applies it to its own screen, as in (s.*b.list).
    QRadioButton* TfrmEntradSai::*all;
    QRadioButton* TfrmEntradSai::*list;
    host::TButtonFlat* TfrmEntradSai::*button;
    const char* param; // what the binding sends from the box's selection
};

const Box kCompanies{"empresas", &TfrmEntradSai::rdgTodos, &TfrmEntradSai::rdgLista, &TfrmEntradSai::sbtLista, "P_CDEMPRESA"};
const Box kBranches{"filiais", &TfrmEntradSai::rdgTodasFilial, &TfrmEntradSai::rdgListaFilial, &TfrmEntradSai::sbtListaFilial,
                    "P_CDFILIAL"};
const Box kClasses{"classificações", &TfrmEntradSai::rdgTClassFinanc, &TfrmEntradSai::rdgLClassFinanc,
                   &TfrmEntradSai::sbtListaClass, "P_CDCLASSFINA"};
// This box feeds two parameters. The table names the receivable one; its payable twin,
// P_CDTPBAIXAPAG, is checked separately after the loop of the picker test.
const Box kTypes{"tipos de baixa", &TfrmEntradSai::rdgTTpBaixa, &TfrmEntradSai::rgdLTpBaixa, &TfrmEntradSai::sbtListaTpBaixa,
                 "P_CDTPBAIXAREC"};
// The array holds copies of the four constants, so a box is recognised by comparing its member
// pointers, as in b.button == kTypes.button, and not by its address.
const Box kBoxes[] = {kCompanies, kBranches, kClasses, kTypes};

// Tests script what the picker will leave, click a lookup button, then read the picker calls, the
// rows offered, the messages and the parameter the binding sends. The script stays in force over
// several clicks, and offered gains one list per picker run until a test clears it.
class Lookups : public ScreenFixture {
protected:
    // The screen after its first activation; the settlement-type box enabled by its report.
    TfrmEntradSai& openScreen()
    {
        TfrmEntradSai& s = open();
        selectReport(s, kZelquora);
        activate();
        // Drops whatever opening and activation recorded, so a test's counts of picker calls and
        // messages start at zero.
        fake.clearRecords();
        return s;
    }

    // Switches the box to its list and runs its lookup with the given pick.
    void pick(TfrmEntradSai& s, const Box& b, const QString& keys)
    {
        (s.*b.list)->setChecked(true);
        // The list option goes on first because click() does nothing on a disabled button. The
        // script must be in place before the click, since the picker has already run when click()
        // returns.
        scriptPicker(keys);
        (s.*b.button)->click();
    }
};

} // namespace

TEST_F(Lookups, EachLookupOffersItsRowsInOrderUnderItsCaption)
{
    // Keys stand between underscores in one text. Code 99 must show up neither among the companies
    // nor, through its branch, in any branch list below.
    fake.empresasOper = QStringLiteral("_01_02_03_99_"); // 99 has a branch but no company row
    TfrmEntradSai& s = openScreen();
    struct Case {
        const char* name;
        // Runs inside the loop, not when the table is built, so it acts on the state the previous
        // case left behind.
        std::function<void()> setup;
        const Box& box;
        const char* keyField;
        const char* caption;
        QStringList keys;
    };
    // All cases share one screen and their order matters. The third leaves companies 02 and 03
    // picked, so the fourth can show that rdgTodos brings back all four branches although that
    // pick was made before.
    const Case cases[] = {
        {"empresas do operador", [] {}, kCompanies, "CDEMPRESA", "Empresa", {"01", "02", "03"}},
        {"filiais com todas as empresas", [&] { s.rdgTodos->setChecked(true); }, kBranches, "CDFILIAL",
         "Filial | Não há filial cadastrada para a empresa informada.", {"0101", "0102", "0201", "0301"}},
        {"filiais das empresas escolhidas", [&] { pick(s, kCompanies, QStringLiteral("_02_03_")); }, kBranches, "CDFILIAL",
         "Filial | Não há filial cadastrada para a empresa informada.", {"0201", "0301"}},
        {"filiais de todas as empresas, mesmo com empresas escolhidas", [&] { s.rdgTodos->setChecked(true); }, kBranches,
         "CDFILIAL", "Filial | Não há filial cadastrada para a empresa informada.", {"0101", "0102", "0201", "0301"}},
        {"todas as classificações", [] {}, kClasses, "CDCLASSFINA", "Classificação Financeira.", {"101001", "101002", "201001"}},
        {"tipos a pagar antes dos a receber", [] {}, kTypes, "CHAVE", "Tipo de Baixa", {"B01", "B02", "R01", "R04"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup();
        (s.*c.box.list)->setChecked(true);
        scriptPicker();
        // setup() may itself have run a lookup through pick(). Without these two resets the third
        // case would count two picker calls and two lists of rows.
        offered.clear();
        fake.clearRecords();
        (s.*c.box.button)->click();
        ASSERT_EQ(fake.pickerCalls.size(), 1u);
        EXPECT_EQ(fake.pickerCalls[0].keyField, QString::fromLatin1(c.keyField));
        // The captions contain accents in UTF-8; fromLatin1 would turn each accented letter into
        // two characters and the comparison would fail.
        EXPECT_EQ(fake.pickerCalls[0].caption, QString::fromUtf8(c.caption));
        ASSERT_EQ(offered.size(), 1u);
        EXPECT_EQ(offered[0], c.keys);
        EXPECT_TRUE(fake.messages.empty());
    }
}

TEST_F(Lookups, WhatThePickerLeavesIsTheSelectionWhateverItReturns)
{
    TfrmEntradSai& s = openScreen();
    struct Case {
        const Box& box;
        const char* first;
        // What the picker returns, as opposed to what it leaves in the selection. True and false
        // are mixed over the cases, and no expectation depends on them.
        bool firstResult;
        const char* second; // what the picker leaves the second time
        bool secondResult;
    };
    // In the branch case the first run returns false yet "_0101_" is sent. The second run leaves
    // an empty text, so P_CDFILIAL is then sent empty and the earlier pick does not come back.
    const Case cases[] = {
        {kCompanies, "_01_03_", true, "_02_", false},
        {kBranches, "_0101_", false, "", true}, // nothing marked: the selection is emptied
        {kClasses, "_101002_", true, "_101001_201001_", true},
        {kTypes, "_B01_R01_", false, "_R04_", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box.name);
        (s.*c.box.list)->setChecked(true);
        scriptPicker(QString::fromLatin1(c.first), c.firstResult);
        (s.*c.box.button)->click();
        EXPECT_EQ(bound(s, c.box.param), QString::fromLatin1(c.first));
        fake.clearRecords();
        scriptPicker(QString::fromLatin1(c.second), c.secondResult);
        (s.*c.box.button)->click();
        ASSERT_EQ(fake.pickerCalls.size(), 1u);
        // The text handed to the picker before it changes anything. The second run must start from
        // the first pick, even for branches and types, whose first run returned false.
        EXPECT_EQ(fake.pickerCalls[0].selectionOnEntry, QString::fromLatin1(c.first));
        EXPECT_EQ(bound(s, c.box.param), QString::fromLatin1(c.second));
        EXPECT_TRUE(fake.messages.empty());
    }
    // A receivable and a payable type with the same code are two keys, sent to both parameters.
    EXPECT_EQ(bound(s, "P_CDTPBAIXAPAG"), QStringLiteral("_R04_"));
}

TEST_F(Lookups, SettlementTypeLookupRunsWhileAllIsOnButTheBindingSendsAll)
{
    TfrmEntradSai& s = openScreen();
    // Both preconditions matter: with "Todas" off, or with the button disabled, the click below
    // would show nothing about a lookup made while all types are in force.
    ASSERT_TRUE(s.rdgTTpBaixa->isChecked());
    ASSERT_TRUE(s.sbtListaTpBaixa->isEnabled());
    scriptPicker(QStringLiteral("_B02_"));
    s.sbtListaTpBaixa->click();
    EXPECT_EQ(fake.pickerCalls.size(), 1u);
    // The pick is stored but hidden: "T" is sent while "Todas" is on. Switching to the list, with
    // no further lookup, is enough to make "_B02_" appear in the same parameter.
    EXPECT_EQ(bound(s, "P_CDTPBAIXAREC"), QStringLiteral("T"));
    s.rgdLTpBaixa->setChecked(true);
    EXPECT_EQ(bound(s, "P_CDTPBAIXAREC"), QStringLiteral("_B02_"));
}

TEST_F(Lookups, EveryLookupReadsTheDatabaseAfresh)
{
    // Company 04 belongs to the operator from the start but has no row until the INSERT below, so
    // the first lookup offers three companies and the second four.
    fake.empresasOper = QStringLiteral("_01_02_03_04_");
    TfrmEntradSai& s = openScreen();
    s.rdgLista->setChecked(true);
    scriptPicker();
    s.sbtLista->click();
    // The rows go in between two clicks on the same button. A result kept from the first click
    // would still show the old three companies.
    exec({"INSERT INTO EMPRESA VALUES ('04', 'Quarta Nova Ltda.')", "INSERT INTO CLASSFINANC VALUES ('101500', 'Juros')"});
    s.sbtLista->click();
    s.rdgLClassFinanc->setChecked(true);
    s.sbtListaClass->click();
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_EQ(offered[0], QStringList({"01", "02", "03"}));
    EXPECT_EQ(offered[1], QStringList({"01", "02", "03", "04"}));
    // 101500 was inserted last but is offered between 101002 and 201001, so the order comes from
    // the code and not from the order of insertion.
    EXPECT_EQ(offered[2], QStringList({"101001", "101002", "101500", "201001"}));
}

TEST_F(Lookups, NoRowsShowsTheBoxMessageKeepsTheSelectionAndFocusesTheList)
{
    struct Case {
        const Box& box;
        const char* empresasOper;
        std::vector<const char*> emptying; // statements run after the first pick
        const char* message;
    };
    // The type case empties two tables because that lookup offers payable and receivable types
    // together; a row left in either one would open the picker instead of showing the message.
    const Case cases[] = {
        {kCompanies, "_01_02_03_", {"DELETE FROM EMPRESA"}, "Não há empresa cadastrada."},
        {kCompanies, "_77_88_", {}, "Não há empresa cadastrada."}, // the operator's companies have no row
        {kClasses, "_01_02_03_", {"DELETE FROM CLASSFINANC"}, "Não há classificação financeira cadastrada."},
        {kTypes, "_01_02_03_", {"DELETE FROM TIPOBAIXAREC", "DELETE FROM TIPOBAIXAPAG"}, "Não há tipo de baixa cadastrado."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box.name + std::string(" ") + c.empresasOper);
        // Must be set before the screen opens, because the screen takes over the operator's
        // companies while it is being created.
        fake.empresasOper = QString::fromLatin1(c.empresasOper);
        TfrmEntradSai& s = openScreen();
        (s.*c.box.list)->setChecked(true);
        // A case without statements has no rows from the beginning, so there can be no first pick
        // to keep.
        const bool hasRows = !c.emptying.empty();
        // Stays null when there was no first pick. A null QString equals an empty one, so the
        // parameter is then expected to be empty.
        QString before;
        if (hasRows) {
            // "_xx_" matches no row. It only has to be recognisable later, since the selection
            // takes whatever the picker leaves.
            pick(s, c.box, QStringLiteral("_xx_"));
            before = QStringLiteral("_xx_");
            for (const char* statement : c.emptying)
                exec({statement});
        }
        fake.clearRecords();
        // The focus is parked on another control first, so finding it on the list option
        // afterwards shows that the lookup moved it there.
        s.cbbStatus->setFocus();
        (s.*c.box.button)->click();
        EXPECT_EQ(fake.messageTexts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_TRUE(fake.pickerCalls.empty());
        EXPECT_EQ(bound(s, c.box.param), before);
        EXPECT_TRUE(focusIsOn(s, s.*c.box.list)) << focusName(s).toStdString();
        // Finds the query behind the box by comparing member pointers. The last branch stands for
        // the settlement types; a branch case added to the table would need its own test here.
        host::TADOIBQuery* q = c.box.list == kCompanies.list ? s.qryEmpresa
                               : c.box.list == kClasses.list ? s.qryClassFinanc
                                                             : s.qryTpBaixa;
        // The query was opened and gave no rows, so the message came from an empty result and not
        // from a failed query.
        EXPECT_TRUE(q->Active());
        EXPECT_TRUE(q->IsEmpty());
        // Each case needs a new screen. The old one is closed, its pending events are run, and the
        // flag is put back before the next openScreen(); s must not be used from here on.
        host::Application().closeAllForms();
        settle();
        Cli_fxm47500::bostCriado = false;
    }
}

TEST_F(Lookups, CompanyLookupWithNoOperatorCompanies)
{
    // No keys at all, unlike "_77_88_" in the previous test, whose keys merely have no rows. Both
    // must end in the same message.
    fake.empresasOper = QString();
    TfrmEntradSai& s = openScreen();
    s.rdgLista->setChecked(true);
    s.cbbStatus->setFocus();
    s.sbtLista->click();
    EXPECT_EQ(fake.messageTexts(), QStringList{QStringLiteral("Não há empresa cadastrada.")});
    EXPECT_TRUE(fake.pickerCalls.empty());
    EXPECT_TRUE(focusIsOn(s, s.rdgLista)) << focusName(s).toStdString();
}

TEST_F(Lookups, BranchLookupOpensOnAnEmptyListWithoutMessage)
{
    TfrmEntradSai& s = openScreen();
    s.rdgLista->setChecked(true); // companies on the list, none picked yet
    s.rdgListaFilial->setChecked(true);
    scriptPicker();
    s.sbtListaFilial->click();
    // The branch picker opens even with no rows, whereas the other three lookups show a message
    // and skip the picker. The text about missing branches travels in the caption, after the bar.
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_TRUE(offered[0].isEmpty());
    EXPECT_TRUE(fake.messages.empty());
    EXPECT_TRUE(s.qryFilial->Active());
}

TEST_F(Lookups, FailureMovesTheFocusToTheListExceptInTheBranchLookup)
{
    struct Case {
        const Box& box;
        const char* drop;     // nullptr: the picker fails instead
        bool focusToList;
    };
    const Case cases[] = {
        {kCompanies, nullptr, true},
        {kTypes, nullptr, true},
        {kBranches, nullptr, false},
        {kClasses, "DROP TABLE CLASSFINANC", true}, // dropped tables stay dropped: these come last
        {kBranches, "DROP TABLE FILIAL", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box.name + std::string(c.drop ? " banco" : " seletor"));
        TfrmEntradSai& s = openScreen();
        // The pick is made while everything still works, so the failure meets a selection that it
        // must not lose. One text serves for all boxes because the scripted picker may leave any
        // key.
        pick(s, c.box, QStringLiteral("_101001_"));
        if (c.drop)
            exec({c.drop});
        else
            fake.failing[QStringLiteral("PesquisaLista")] = QStringLiteral("Seletor indisponível.");
        fake.clearRecords();
        s.cbbStatus->setFocus();
        (s.*c.box.button)->click();
        ASSERT_EQ(fake.messages.size(), 1u);
        // The wording of a database error is not fixed here, so its presence is enough; the
        // scripted picker error must arrive word for word.
        if (c.drop)
            EXPECT_FALSE(fake.messages[0].text.isEmpty());
        else
            EXPECT_EQ(fake.messages[0].text, QStringLiteral("Seletor indisponível."));
        EXPECT_EQ(bound(s, c.box.param), QStringLiteral("_101001_"));
        // The cast gives both sides of the conditional one type. In the branch cases the focus
        // must still be on cbbStatus, where it was put before the click.
        EXPECT_TRUE(focusIsOn(s, c.focusToList ? static_cast<QWidget*>(s.*c.box.list) : s.cbbStatus))
            << focusName(s).toStdString();
        // Left in place, the failure would also hit the pick() at the start of the next case.
        fake.failing.clear();
        host::Application().closeAllForms();
        settle();
        Cli_fxm47500::bostCriado = false;
    }
}

TEST_F(Lookups, ClosedConnectionGivesOneMessageAndKeepsTheSelection)
{
    TfrmEntradSai& s = openScreen();
    // All four picks are made before the connection closes, since no lookup can fill a selection
    // afterwards.
    for (const Box& b : kBoxes)
        pick(s, b, QStringLiteral("_01_"));
    host::dtmDBGeral().close();
    for (const Box& b : kBoxes) {
        SCOPED_TRACE(b.name);
        // Cleared for each box, so the expected single message belongs to this click and not to an
        // earlier one.
        fake.clearRecords();
        (s.*b.button)->click();
        EXPECT_EQ(fake.messageTexts(), QStringList{QStringLiteral("Não há conexão com o banco de dados.")});
        EXPECT_TRUE(fake.pickerCalls.empty());
        EXPECT_EQ(bound(s, b.param), QStringLiteral("_01_"));
    }
}

TEST_F(Lookups, F9OnAFocusedListOptionOpensItsLookup)
{
    TfrmEntradSai& s = openScreen();
    scriptPicker();
    struct Case {
        QWidget* target;
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* caption; // nullptr: no lookup
    };
    // Shift and Ctrl make no difference to F9. The neighbouring keys F8 and F10, Return, and F9 on
    // an "all" option must open nothing.
    const Case cases[] = {
        {s.rdgLista, Qt::Key_F9, Qt::NoModifier, "Empresa"},
        {s.rdgLista, Qt::Key_F9, Qt::ShiftModifier, "Empresa"},
        {s.rdgLista, Qt::Key_F9, Qt::ControlModifier, "Empresa"},
        {s.rdgListaFilial, Qt::Key_F9, Qt::NoModifier, "Filial | Não há filial cadastrada para a empresa informada."},
        {s.rdgLClassFinanc, Qt::Key_F9, Qt::ShiftModifier, "Classificação Financeira."},
        {s.rgdLTpBaixa, Qt::Key_F9, Qt::ControlModifier, "Tipo de Baixa"},
        {s.rdgLista, Qt::Key_F8, Qt::NoModifier, nullptr},
        {s.rdgLista, Qt::Key_F10, Qt::NoModifier, nullptr},
        {s.rdgLClassFinanc, Qt::Key_Return, Qt::NoModifier, nullptr},
        {s.rdgTodos, Qt::Key_F9, Qt::NoModifier, nullptr},
        {s.rdgTClassFinanc, Qt::Key_F9, Qt::NoModifier, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target->objectName().toStdString() + " " + std::to_string(c.key));
        if (auto* r = qobject_cast<QRadioButton*>(c.target))
            r->setChecked(true);
        c.target->setFocus();
        // The key goes to the focused widget. If the focus had landed elsewhere, a case expecting
        // no lookup could pass for the wrong reason.
        ASSERT_TRUE(focusIsOn(s, c.target));
        fake.clearRecords();
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        // sendEvent delivers the key before it returns, so the picker calls can be read at once.
        // The target itself receives it if the application has no focus widget.
        QCoreApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : c.target, &press);
        if (c.caption) {
            ASSERT_EQ(fake.pickerCalls.size(), 1u);
            EXPECT_EQ(fake.pickerCalls[0].caption, QString::fromUtf8(c.caption));
        } else {
            EXPECT_TRUE(fake.pickerCalls.empty());
        }
        EXPECT_TRUE(fake.messages.empty());
    }
}

TEST_F(Lookups, LookupButtonIsEnabledExactlyWhileTheListIsOn)
{
    TfrmEntradSai& s = openScreen();
    for (const Box& b : kBoxes) {
        SCOPED_TRACE(b.name);
        // The settlement-type report enables that box's button together with "Todas".
        EXPECT_EQ((s.*b.button)->isEnabled(), b.button == kTypes.button);
        (s.*b.list)->setChecked(true);
        EXPECT_TRUE((s.*b.button)->isEnabled());
        (s.*b.all)->setChecked(true);
        // Going back to "all" disables the button even in the settlement-type box, where it was
        // enabled beside "Todas" at the start.
        EXPECT_FALSE((s.*b.button)->isEnabled());
        (s.*b.list)->setChecked(true);
        EXPECT_TRUE((s.*b.button)->isEnabled());
    }
    // Switching options starts no lookup.
    EXPECT_TRUE(fake.pickerCalls.empty());
    EXPECT_TRUE(fake.messages.empty());
}

TEST_F(Lookups, LargeAndAccentedSelectionsPassThroughUnchanged)
{
    // The new branch belongs to company É1, so the accented key has to survive both in the company
    // list and as the filter of the branch query.
    exec({"INSERT INTO EMPRESA VALUES ('É1', 'Ação Comércio')", "INSERT INTO FILIAL VALUES ('É101', 'São João', 'É1', NULL)"});
    fake.empresasOper = QStringLiteral("_01_É1_");
    TfrmEntradSai& s = openScreen();
    s.rdgLista->setChecked(true);
    scriptPicker(QStringLiteral("_É1_"));
    s.sbtLista->click();
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0], QStringList({"01", "É1"}));
    EXPECT_EQ(bound(s, "P_CDEMPRESA"), QStringLiteral("_É1_"));
    s.rdgListaFilial->setChecked(true);
    s.sbtListaFilial->click();
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[1], QStringList({"É101"}));

    // Ten thousand keys, none of them a company code except "01".
    QStringList keys{QStringLiteral("01")};
    // Spells i in base 26, lowest letter first: 0 gives "AAA", 27 gives "BBA" and 9999 gives
    // "PUO". 26 * 26 * 26 is 17576, so ten thousand keys are all different.
    for (int i = 0; i < 10000; ++i)
        keys << QString(QChar(u'A' + i % 26)) + QChar(u'A' + (i / 26) % 26) + QChar(u'A' + (i / 676) % 26);
    const QString big = host::selectionText(keys);
    scriptPicker(big);
    s.sbtLista->click();
    EXPECT_EQ(bound(s, "P_CDEMPRESA"), big);
    fake.clearRecords();
    scriptPicker();
    s.sbtLista->click();
    ASSERT_EQ(fake.pickerCalls.size(), 1u);
    EXPECT_EQ(fake.pickerCalls[0].selectionOnEntry, big);
    s.sbtListaFilial->click();
    // Of all the selected keys only "01" has branches, so two rows remain. back() is used because
    // offered still holds the lists of the earlier lookups.
    EXPECT_EQ(offered.back(), QStringList({"0101", "0102"}));
    EXPECT_TRUE(fake.messages.empty());
}
