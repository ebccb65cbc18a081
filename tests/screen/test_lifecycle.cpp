// Creation, activation and close of the screen, and its adjustments to the chosen report.
#include "tests/screen/screen_fixture.h"

#include "host/app/demo/demo_database.h"
#include "host/report/windows/report_designer_window.h"
#include "host/forms/window_output.h"
#include "host/widgets/colors.h"
#include "tests/support/unexpected_failures.h"

#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

using namespace screen_tests;

namespace {

// Reports are recognised by their whole title, character for character. This one switches on the
// settlement-type box and the next one the settlement-date box. The missing space before the dash
// in the second title is part of it: the table in OnlyTheExactTitlesEnableTheirBoxes has the same
// text with that space, and it enables nothing.
const QString kZelquora = QStringLiteral("Movimentações por Classificação Financeira (Consolidado) - Zelquora");
const QString kMirvantel = QStringLiteral("Consolidado (A pagar/Pagos, A Receber/Recebidos)- Mirvantel");

// Adds a way to stop between creation and first activation. Tests that must look at the screen, or
// change it, before that activation use create() and then Show(); the others start from open(),
// which leaves the first activation already done.
class LifeCycle : public ScreenFixture {
protected:
    // Created as the host creates it, neither shown nor activated.
    TfrmEntradSai& create()
    {
        // The main window's own activation must be over first: the MDI area would otherwise
        // activate the hidden child along with it.
        activate();
        host::Application().CreateForm(Cli_fxm47500::frmEntradSai);
        settle();
        EXPECT_TRUE(Cli_fxm47500::frmEntradSai);
        return *Cli_fxm47500::frmEntradSai;
    }

    // Counts the recorded calls whose name is exactly this service. The record runs from the last
    // fake.clearRecords(), so a test clears it first when it wants the calls of a single step.
    int callsOf(const char* service) const
    {
        return static_cast<int>(std::count(fake.calls.begin(), fake.calls.end(), QString::fromLatin1(service)));
    }
};

} // namespace

TEST_F(LifeCycle, NewScreenRightAfterCreation)
{
    TfrmEntradSai& s = create();
    // All four filters start on their "all" option, and the list buttons checked below are
    // therefore disabled.
    for (QRadioButton* all : {s.rdgTodos, s.rdgTodasFilial, s.rdgTClassFinanc, s.rdgTTpBaixa})
        EXPECT_TRUE(all->isChecked()) << all->objectName().toStdString();
    for (host::TButtonFlat* b : {s.sbtLista, s.sbtListaFilial, s.sbtListaClass, s.sbtListaTpBaixa})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_EQ(s.cbbStatus->currentIndex(), 3);
    EXPECT_TRUE(s.rbtZero->isChecked());
    EXPECT_TRUE(s.chbEmpenho->isChecked());
    // The flag stays true until a first activation has gone through. Creation alone must not
    // consume it, or the period would never be filled in.
    EXPECT_TRUE(Cli_fxm47500::boPrimVez);
    EXPECT_EQ(callsOf("DataProc"), 0); // not activated yet
    // The two "all" options bind differently: for companies the operator's own codes are listed,
    // each between underscores, while for branches the flag parameter carries T.
    EXPECT_EQ(bound(s, "P_CDEMPRESA"), QStringLiteral("_01_02_03_"));
    EXPECT_EQ(bound(s, "P_TCDFILIAL"), QStringLiteral("T"));
}

TEST_F(LifeCycle, FirstActivationSetsThePeriodToTheProcessingDate)
{
    TfrmEntradSai& s = open();
    EXPECT_EQ(s.depDataIni->Date(), fake.processingDate);
    EXPECT_EQ(s.depDataFin->Date(), fake.processingDate);
    // 16/12/2026 is a Wednesday, so both weekday boxes read Quarta. The boxes follow the dates
    // although nobody typed into the editors.
    EXPECT_EQ(s.depDataIni->Text(), QStringLiteral("16/12/2026"));
    EXPECT_EQ(s.edtDtIni->text(), QStringLiteral("Quarta"));
    EXPECT_EQ(s.edtDtFin->text(), QStringLiteral("Quarta"));
    EXPECT_FALSE(Cli_fxm47500::boPrimVez);
    // The report selected is neither governing title: both governed boxes are off.
    EXPECT_FALSE(s.grbTpBaixa->isEnabled());
    EXPECT_FALSE(s.sbtListaTpBaixa->isEnabled());
    EXPECT_FALSE(s.grbDataBaixa->isEnabled());
    EXPECT_EQ(s.depDataBaixaIni->Color(), host::clBtnFace);
    // The date set by the activation also reaches the report's parameter, in day/month/year form.
    EXPECT_EQ(bound(s, "P_DTINICIAL"), QStringLiteral("16/12/2026"));
}

TEST_F(LifeCycle, FirstActivationAdjustsToTheReportSelectedThen)
{
    TfrmEntradSai& s = create();
    // Selected before the first Show(), so the activation has to adjust to whatever report is
    // current at that moment and not to the one selected at creation.
    selectReport(s, kMirvantel);
    s.Show();
    settle();
    EXPECT_FALSE(Cli_fxm47500::boPrimVez);
    EXPECT_TRUE(s.grbDataBaixa->isEnabled());
    EXPECT_TRUE(s.depDataBaixaIni->isEnabled());
    EXPECT_EQ(s.depDataBaixaFin->Color(), host::clWindow);
    EXPECT_FALSE(s.grbTpBaixa->isEnabled());
}

TEST_F(LifeCycle, PerBranchModeLocksTheBranchBox)
{
    // Has to be set before create(): the list option is already checked and the branch already
    // bound before the screen is shown.
    fake.perBranch = true;
    TfrmEntradSai& s = create();
    EXPECT_TRUE(s.rdgListaFilial->isChecked());
    // Creation binds the bare code 0101; the first activation turns it into the list form _0101_,
    // the shape the other picked lists have. The T flag is empty because the list option is the
    // one checked.
    EXPECT_EQ(bound(s, "P_CDFILIAL"), QStringLiteral("0101"));
    EXPECT_EQ(bound(s, "P_TCDFILIAL"), QString());
    s.Show();
    settle();
    EXPECT_EQ(bound(s, "P_CDFILIAL"), QStringLiteral("_0101_"));
    EXPECT_TRUE(s.rdgListaFilial->isChecked());
    for (QWidget* w : {static_cast<QWidget*>(s.rdgTodasFilial), static_cast<QWidget*>(s.rdgListaFilial),
                       static_cast<QWidget*>(s.sbtListaFilial), static_cast<QWidget*>(s.grbFilial)})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // A second activation must leave the text as it is. Adding the underscores again would give
    // __0101__, and the button must not come back enabled either.
    reactivate(s);
    EXPECT_EQ(bound(s, "P_CDFILIAL"), QStringLiteral("_0101_"));
    EXPECT_FALSE(s.sbtListaFilial->isEnabled());
    // The locked list passes the action's branch check.
    bool ran = false;
    // The hook is reached only when the checks made on print have passed, so ran tells a completed
    // check from one that stopped with a message, which the failure text below then shows.
    s.reportActionHook = [&](host::ReportAction, QObject*) { ran = true; };
    fake.clearRecords();
    s.sbtPrint->click();
    EXPECT_TRUE(ran) << fake.messageTexts().join(QStringLiteral(" / ")).toStdString();
}

TEST_F(LifeCycle, LaterActivationsKeepWhatTheUserEntered)
{
    TfrmEntradSai& s = open();
    // Chosen because its settlement dates are enabled, so the test can cover those two editors
    // along with the period.
    selectReport(s, kMirvantel);
    s.depDataIni->setText(QStringLiteral("01/12/2026"));
    s.depDataFin->setText(QStringLiteral("06/12/2026"));
    s.depDataBaixaIni->setText(QStringLiteral("02/12/2026"));
    s.depDataBaixaFin->setText(QStringLiteral("03/12/2026"));
    // Drops the DataProc calls made by open(); the zero expected below then speaks for the
    // reactivation alone.
    fake.clearRecords();
    reactivate(s);
    EXPECT_EQ(s.depDataIni->Text(), QStringLiteral("01/12/2026"));
    EXPECT_EQ(s.depDataFin->Text(), QStringLiteral("06/12/2026"));
    // 01/12/2026 is a Tuesday and 06/12/2026 a Sunday. Weekdays still showing Quarta would mean
    // the activation had put the processing date back.
    EXPECT_EQ(s.edtDtIni->text(), QStringLiteral("Terça"));
    EXPECT_EQ(s.edtDtFin->text(), QStringLiteral("Domingo"));
    EXPECT_EQ(s.depDataBaixaIni->Text(), QStringLiteral("02/12/2026"));
    EXPECT_EQ(s.depDataBaixaFin->Text(), QStringLiteral("03/12/2026"));
    EXPECT_EQ(callsOf("DataProc"), 0);
    EXPECT_TRUE(fake.messages.empty());
}

TEST_F(LifeCycle, OnlyTheExactTitlesEnableTheirBoxes)
{
    struct Case {
        const char* name;
        QString title;
        // Whether the settlement-type box and the settlement-date box are expected to be enabled
        // under this title. No title enables both.
        bool types, dates;
    };
    const Case cases[] = {
        {"título 1", kZelquora, true, false},
        {"título 2", kMirvantel, false, true},
        {"título 1 em minúsculas", kZelquora.toLower(), false, false},
        {"título 1 sem acento", QStringLiteral("Movimentacoes por Classificacao Financeira (Consolidado) - Zelquora"), false,
         false},
        {"título 2 com espaço antes do traço", QStringLiteral("Consolidado (A pagar/Pagos, A Receber/Recebidos) - Mirvantel"),
         false, false},
        {"título 2 com espaço no fim", kMirvantel + u' ', false, false},
        {"outro relatório", QStringLiteral("Entradas e Saídas do Caixa"), false, false},
    };
    TfrmEntradSai& s = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Start from title 2 with settlement dates typed and the settlement-type list on.
        selectReport(s, kZelquora);
        // The list option can be used only under title 1, so it is checked there before moving on
        // to title 2, where the dates are typed.
        s.rgdLTpBaixa->setChecked(true);
        selectReport(s, kMirvantel);
        s.depDataBaixaIni->setText(QStringLiteral("01/12/2026"));
        s.depDataBaixaFin->setText(QStringLiteral("02/12/2026"));

        // For title 2 this selects the report that is already current, and the dates typed just
        // before are still expected to be emptied.
        selectReport(s, c.title);

        // Holds for title 1 too: its box is enabled, but the choice starts again at "all".
        EXPECT_TRUE(s.rdgTTpBaixa->isChecked());
        for (QWidget* w : {static_cast<QWidget*>(s.rdgTTpBaixa), static_cast<QWidget*>(s.rgdLTpBaixa),
                           static_cast<QWidget*>(s.sbtListaTpBaixa), static_cast<QWidget*>(s.grbTpBaixa)})
            EXPECT_EQ(w->isEnabled(), c.types) << w->objectName().toStdString();
        for (QWidget* w : {static_cast<QWidget*>(s.depDataBaixaIni), static_cast<QWidget*>(s.depDataBaixaFin),
                           static_cast<QWidget*>(s.grbDataBaixa), static_cast<QWidget*>(s.lblDataBaixaDe),
                           static_cast<QWidget*>(s.lblDataBaixaAte)})
            EXPECT_EQ(w->isEnabled(), c.dates) << w->objectName().toStdString();
        for (host::TDateEditPlus* e : {s.depDataBaixaIni, s.depDataBaixaFin}) {
            EXPECT_EQ(e->Color(), c.dates ? host::clWindow : host::clBtnFace);
            // The colour is checked on the inner line edit as well as on the component, since the
            // property alone would not prove that the visible field changed.
            EXPECT_EQ(host::controlColor(e->lineEdit()), c.dates ? host::clWindow : host::clBtnFace);
            // An editor without a date has a text that EmptyString accepts and a Date() of 0; both
            // are checked, so neither can keep a stale value.
            EXPECT_TRUE(host::EmptyString(e->Text())) << e->Text().toStdString();
            EXPECT_EQ(e->Date(), 0);
        }
        EXPECT_EQ(bound(s, "P_DTBAIXAINI"), QString());
        EXPECT_EQ(bound(s, "P_CDTPBAIXAREC"), QStringLiteral("T"));
    }
}

TEST_F(LifeCycle, AnotherReportKeepsThePickedSettlementTypes)
{
    TfrmEntradSai& s = open();
    selectReport(s, kZelquora);
    s.rgdLTpBaixa->setChecked(true);
    // The picker's answer is scripted before the click that opens it. It is given only once in
    // this test, so the later _B01_R04_ can come only from the text the screen kept.
    scriptPicker(QStringLiteral("_B01_R04_"));
    s.sbtListaTpBaixa->click();
    EXPECT_EQ(bound(s, "P_CDTPBAIXAPAG"), QStringLiteral("_B01_R04_"));

    selectReport(s, kMirvantel);
    EXPECT_TRUE(s.rdgTTpBaixa->isChecked());
    EXPECT_FALSE(s.rgdLTpBaixa->isEnabled());
    EXPECT_FALSE(s.sbtListaTpBaixa->isEnabled());
    // The picked codes are put aside, not erased: with "all" checked again the parameter falls
    // back to T.
    EXPECT_EQ(bound(s, "P_CDTPBAIXAPAG"), QStringLiteral("T"));

    selectReport(s, kZelquora);
    // Checking the list option is enough to bind the earlier codes again, without another click on
    // the list button. The same text goes to both the PAG and the REC parameter.
    s.rgdLTpBaixa->setChecked(true);
    EXPECT_EQ(bound(s, "P_CDTPBAIXAPAG"), QStringLiteral("_B01_R04_"));
    EXPECT_EQ(bound(s, "P_CDTPBAIXAREC"), QStringLiteral("_B01_R04_"));
}

TEST_F(LifeCycle, EmptyReportListCountsAsAnotherReport)
{
    TfrmEntradSai& s = create();
    // Emptied after creation and before activation, so the first activation runs with no report
    // selected. It must still complete: the period is filled and both governed boxes are off.
    s.cbbReportNames->clear();
    s.Show();
    settle();
    EXPECT_FALSE(Cli_fxm47500::boPrimVez);
    EXPECT_FALSE(s.grbTpBaixa->isEnabled());
    EXPECT_FALSE(s.grbDataBaixa->isEnabled());
    EXPECT_EQ(s.depDataIni->Date(), fake.processingDate);
}

TEST_F(LifeCycle, FailedFirstActivationRunsAgainAtTheNext)
{
    // Keyed by service name; the value is the message the operator is then shown, exactly once.
    fake.failing[QStringLiteral("DataProc")] = QStringLiteral("Data de processamento indisponível.");
    TfrmEntradSai& s = create();
    fake.clearRecords();
    s.Show();
    settle();
    EXPECT_EQ(fake.messageTexts(), QStringList{QStringLiteral("Data de processamento indisponível.")});
    // The failure leaves the flag set, which is what makes the next activation do the first-time
    // work again.
    EXPECT_TRUE(Cli_fxm47500::boPrimVez);
    EXPECT_TRUE(host::EmptyString(s.depDataIni->Text()));

    fake.failing.clear();
    fake.clearRecords();
    reactivate(s);
    EXPECT_TRUE(fake.messages.empty());
    EXPECT_FALSE(Cli_fxm47500::boPrimVez);
    EXPECT_EQ(s.depDataIni->Date(), fake.processingDate);
    EXPECT_EQ(s.depDataFin->Date(), fake.processingDate);
    EXPECT_EQ(s.edtDtFin->text(), QStringLiteral("Quarta"));
    // The records were cleared just before reactivate(), so both calls belong to the activation
    // that succeeded.
    EXPECT_EQ(callsOf("DataProc"), 2);
}

TEST_F(LifeCycle, MissingProcessingDateLeavesThePeriodEmpty)
{
    // A date of 0 is an answer and not a failure: the activation counts as done, the flag goes
    // down and no retry follows, but the period and its weekdays stay empty.
    fake.processingDate = 0;
    TfrmEntradSai& s = open();
    EXPECT_FALSE(Cli_fxm47500::boPrimVez);
    EXPECT_TRUE(host::EmptyString(s.depDataIni->Text()));
    EXPECT_TRUE(host::EmptyString(s.depDataFin->Text()));
    EXPECT_EQ(s.edtDtIni->text(), QString());
    EXPECT_EQ(s.edtDtFin->text(), QString());
    bool ran = false;
    s.reportActionHook = [&](host::ReportAction, QObject*) { ran = true; };
    fake.clearRecords();
    s.sbtPrint->click();
    // The empty period is caught on print: the check on the initial date stops the action with its
    // one message before the hook is reached.
    EXPECT_EQ(fake.messageTexts(), QStringList{QStringLiteral("Data inicial do período deve ser informada.")});
    EXPECT_FALSE(ran);
}

TEST_F(LifeCycle, CloseClearsThePickedListsButNotTheOperatorCompanies)
{
    // Gives the branch list a text as well, so that company, branch, classification and settlement
    // type all have something to lose when the screen closes.
    fake.perBranch = true;
    TfrmEntradSai& s = open();
    s.rdgLista->setChecked(true);
    scriptPicker(QStringLiteral("_02_"));
    s.sbtLista->click();
    s.rdgLClassFinanc->setChecked(true);
    scriptPicker(QStringLiteral("_101001_"));
    s.sbtListaClass->click();
    selectReport(s, kZelquora);
    s.rgdLTpBaixa->setChecked(true);
    scriptPicker(QStringLiteral("_R01_"));
    s.sbtListaTpBaixa->click();
    ASSERT_TRUE(Cli_fxm47500::bostCriado);

    // Closing must reset the module's flag and its pointer to the screen along with the picked
    // texts, since all of these live outside the form and would otherwise reach the next one.
    s.Close();
    settle();
    EXPECT_FALSE(Cli_fxm47500::bostCriado);
    EXPECT_FALSE(Cli_fxm47500::frmEntradSai);

    // A screen built without its creation handler shows the module's texts as they are now.
    fake.clearRecords();
    // Built directly, not through CreateForm. With no creation handler to fill the texts again,
    // what it binds is what Close() left behind.
    TfrmEntradSai bare;
    for (QRadioButton* list : {bare.rdgLista, bare.rdgListaFilial, bare.rdgLClassFinanc, bare.rgdLTpBaixa})
        list->setChecked(true);
    for (const char* p : {"P_CDEMPRESA", "P_CDFILIAL", "P_CDCLASSFINA", "P_CDTPBAIXAREC"})
        EXPECT_EQ(bound(bare, p), QString()) << p;
    // Back on "all", the operator's companies are still there. As the next check finds no service
    // call, they come from the kept text and were not read again.
    bare.rdgTodos->setChecked(true);
    EXPECT_EQ(bound(bare, "P_CDEMPRESA"), QStringLiteral("_01_02_03_"));
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(LifeCycle, ClosingOrMinimizingWithTheFocusInADateEditorShowsNothing)
{
    struct Case {
        const char* name;
        // A pointer to member, so the table can name the editor before any screen exists; each run
        // opens a new one and applies it with s.*.
        host::TDateEditPlus* TfrmEntradSai::*editor;
        const char* ini;
        const char* fin;
    };
    const Case cases[] = {
        {"fim da baixa sem início", &TfrmEntradSai::depDataBaixaFin, "", "05/12/2026"},
        {"fim da baixa antes do início", &TfrmEntradSai::depDataBaixaFin, "05/12/2026", "04/12/2026"},
        {"início da baixa que não é data", &TfrmEntradSai::depDataBaixaIni, "31/02/2026", ""},
        {"início do período que não é data", &TfrmEntradSai::depDataIni, "", ""},
    };
    // Two ways of leaving times four entries gives eight runs, each on its own screen. The
    // minimizing runs also close the screen afterwards, so they cover both.
    for (const bool minimize : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (minimize ? " / minimizar" : " / fechar"));
            TfrmEntradSai& s = open();
            activate();
            // This report enables the settlement dates; a disabled editor could not take the
            // focus.
            selectReport(s, kMirvantel);
            s.depDataBaixaIni->setText(QString::fromLatin1(c.ini));
            s.depDataBaixaFin->setText(QString::fromLatin1(c.fin));
            // The last case leaves both settlement dates empty and puts the impossible date, 31
            // February, into the period instead.
            if (c.editor == &TfrmEntradSai::depDataIni)
                s.depDataIni->setText(QStringLiteral("31/02/2026"));
            (s.*c.editor)->setFocus();
            settle();
            // Without the focus in the editor nothing would be left on closing, and the test would
            // pass without having tried anything.
            ASSERT_TRUE(focusIsOn(s, s.*c.editor));
            fake.clearRecords();
            // Read before minimizing and compared after restoring: the faulty entry must neither
            // raise a message nor be altered or emptied.
            const QString typed = (s.*c.editor)->Text();
            if (minimize) {
                s.setWindowState(host::wsMinimized);
                settle();
                EXPECT_TRUE(fake.messages.empty()) << fake.messageTexts().join(QStringLiteral(" / ")).toStdString();
                s.setWindowState(host::wsNormal);
                settle();
                EXPECT_EQ((s.*c.editor)->Text(), typed);
            }
            s.Close();
            settle();
            EXPECT_TRUE(fake.messages.empty()) << fake.messageTexts().join(QStringLiteral(" / ")).toStdString();
            EXPECT_FALSE(Cli_fxm47500::frmEntradSai);
            EXPECT_FALSE(Cli_fxm47500::bostCriado);
        }
    }
}

// A date editor's date change runs through the event guard: whatever fails under it is shown
// once, and the next change still shows its weekday.
TEST_F(LifeCycle, AFailureUnderADateChangeIsShownOnceAndTheNextChangeStillWorks)
{
    for (const auto& c : testing_support::unexpectedFailures()) {
        SCOPED_TRACE(c.what);
        TfrmEntradSai& s = open();
        // The slot holds this by reference, so setting it to nullptr later disarms the failure
        // without disconnecting. The weekday box is the place to fail because it changes inside
        // the editor's date change.
        std::function<void()> fail = c.raise;
        // Showing the weekday is where it fails.
        QObject::connect(s.edtDtFin, &QLineEdit::textChanged, &s, [&] {
            if (fail)
                fail();
        });
        fake.clearRecords();
        s.depDataFin->setText(QStringLiteral("01/12/2026"));
        EXPECT_EQ(fake.messageTexts(), QStringList{c.shown});
        fail = nullptr;
        s.depDataFin->setText(QStringLiteral("06/12/2026"));
        EXPECT_EQ(s.edtDtFin->text(), QStringLiteral("Domingo"));
        EXPECT_EQ(bound(s, "P_DTFINAL"), QStringLiteral("06/12/2026"));
        // The records were not cleared after the failure, so an unchanged list of one entry shows
        // that the second change added no message.
        EXPECT_EQ(fake.messageTexts(), QStringList{c.shown});
        host::Application().closeAllForms();
        settle();
        // Module state outlasts the form, so the flag is put back by hand before the next round
        // calls open().
        Cli_fxm47500::bostCriado = false;
    }
}

namespace {

// Answers what the designer edit opens, as the operator would: "Editar relatório" in the menu,
// then in the designer the title given, Salvar and Fechar.
class DesignerSession {
public:
    explicit DesignerSession(QString title) : title_(std::move(title))
    {
        // An interval of 0 fires on each pass of the event loop, including the loops the menu and
        // the modal designer run while the click that opened them has not returned. Code placed
        // after the click would come too late to answer them.
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
        timer_.start();
    }
    // Tells the test that the save succeeded, and keeps answer() from touching a designer again
    // after that.
    bool saved = false;

private:
    void answer()
    {
        // The menu comes first, and this pass ends once it is answered; a later tick finds the
        // designer. Ticks with neither open do nothing.
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            // Picks the first entry, and the Return key sent next triggers it as the keyboard
            // would.
            menu->setActiveAction(menu->actions().value(0));
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(menu, &enter);
            return;
        }
        auto* designer = qobject_cast<host::ReportDesignerWindow*>(QApplication::activeModalWidget());
        if (!designer || saved)
            return;
        designer->titleEdit()->setText(title_);
        // The window is closed even if the save fails. The test then goes on and reports it
        // through saved, where a designer left open would keep the click from returning.
        saved = designer->save();
        designer->close();
    }
    QString title_;
    QTimer timer_;
};

} // namespace

// A designer save reads the report list again: the report saved stays selected, and so does what
// the operator entered for it; a new title is another report, which the screen adjusts to.
TEST_F(LifeCycle, ADesignerSaveKeepsTheReportSelectedAndWhatWasEnteredForIt)
{
    struct Case {
        const char* what;
        QString title;
        // With the same title the entered date and the enabled box must survive the save; with the
        // new one the screen must empty and disable them.
        bool sameReport;
    };
    const Case cases[] = {
        {"same title", kMirvantel, true},
        {"new title", QStringLiteral("Consolidado Mirvantel 2027"), false},
    };
    host::setReportOutput(host::windowReportOutput());
    // A designer save runs the report's queries first: the demo database has their tables.
    const QString demo = dir.filePath(QStringLiteral("demo.db"));
    host::demo::createDemoDatabaseFile(demo);
    host::dtmDBGeral().open(host::ConnectionSettings::parse(demo));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The designer saves into the report directory, so each round works on fresh copies. The
        // new title of one round then cannot reach the next, nor the report files the other tests
        // read.
        QTemporaryDir reports;
        for (const char* f : {"FXM475_01_entradas_saidas.json", "FXM475_02_classificacao_zelquora.json",
                              "FXM475_03_consolidado_mirvantel.json"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(HOST_REPORTS_DIR "/") + QLatin1String(f), reports.filePath(QLatin1String(f))));
        host::TfrmDadosGerRel::setReportDirectory(reports.path());
        TfrmEntradSai& s = open();
        activate();
        selectReport(s, kMirvantel);
        s.depDataBaixaIni->setText(QStringLiteral("02/12/2026"));
        fake.clearRecords();
        // Must exist before the click, which does not come back until the menu and the designer
        // have been answered.
        DesignerSession session(c.title);
        s.sbtReportEdit->click();
        EXPECT_TRUE(session.saved);
        EXPECT_EQ(s.cbbReportNames->currentText(), c.title);
        // Same title: 02/12/2026 is still there after the list was read again. New title: the date
        // is 0, as after any change to a report that does not govern these dates.
        EXPECT_EQ(s.depDataBaixaIni->Date(), c.sameReport ? host::fromQDate(QDate(2026, 12, 2)) : 0);
        EXPECT_EQ(s.grbDataBaixa->isEnabled(), c.sameReport);
        EXPECT_TRUE(fake.messages.empty()) << fake.messageTexts().join(QStringLiteral(" / ")).toStdString();
        host::Application().closeAllForms();
        settle();
        Cli_fxm47500::bostCriado = false;
    }
    // The output and the report directory are settings of the host, not of the screen. They are
    // set back because later tests would otherwise use window output and a temporary directory
    // that is already gone.
    host::setReportOutput(host::batchReportOutput(QString()));
    host::TfrmDadosGerRel::setReportDirectory(QStringLiteral(HOST_REPORTS_DIR));
}
