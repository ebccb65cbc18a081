/*
 * Checks the list picker from its text helpers up to the modal call. A fixture fills a temporary
 * SQLite file and opens two queries on it, whose fields and rows the dialog shows, filters and
 * marks. The tests drive the dialog by keys, clicks and direct calls, then read the marked keys or
 * the selection text. Modal tests queue their steps on a timer before the blocking call, so that
 * the steps run inside the picker's own event loop and must end by closing it. Later tests go
 * through a host context that may or may not offer a picker, and the last one checks the wording
 * for picked lists.
 */
#include "host/core/exceptions.h"
#include "host/core/services.h"
#include "host/data/database.h"
#include "host/data/query.h"
#include "host/widgets/list_picker.h"
#include "host/widgets/picked_list_hint.h"
#include "tests/support/fake_host.h"
#include "tests/support/unexpected_failures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using host::ListPickerDialog;

namespace {

// A selection text and the keys it should be read as, in order.
struct SelectionCase {
    QString text;
    QStringList keys;
};

// Underscores enclose and separate keys, so "_01_02_03_" holds three. A text without them is a
// single key, which makes "0101" and "_0101_" mean the same. No keys give an empty text and not a
// lone underscore.
TEST(SelectionText, KeysBetweenUnderscoresAndPlainCodes)
{
    const SelectionCase cases[] = {
        {QString(), {}},
        {QStringLiteral("_01_"), {QStringLiteral("01")}},
        {QStringLiteral("_01_02_03_"), {QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03")}},
        {QStringLiteral("0101"), {QStringLiteral("0101")}},
        {QStringLiteral("_0101_"), {QStringLiteral("0101")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::selectionKeys(c.text), c.keys) << c.text.toStdString();
    EXPECT_EQ(host::selectionText({}), QString());
    EXPECT_EQ(host::selectionText({QStringLiteral("B01"), QStringLiteral("R01")}), QStringLiteral("_B01_R01_"));
    const QStringList keys{QStringLiteral("01"), QStringLiteral("07")};
    // Writing keys and reading them back must give the same list in the same order, because
    // callers keep a selection only as text.
    EXPECT_EQ(host::selectionKeys(host::selectionText(keys)), keys);
}

// Folding lowers the case and drops the accents of both plain and capital letters, so Ü and ã end
// up as u and a.
TEST(SearchFolding, IgnoresCaseAndAccents)
{
    EXPECT_EQ(host::foldForSearch(u"São JOSÉ Açúcar Ünião"), QStringLiteral("sao jose acucar uniao"));
}

// Companies and settlement types in a temporary SQLite file, read through the host's query.
class PickerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        host::ConnectionSettings settings = host::ConnectionSettings::parse(dir.filePath(QStringLiteral("picker.db")));
        // The temporary directory starts empty, so the database file has to be created on opening.
        settings.createIfMissing = true;
        host::dtmDBGeral().open(settings);
        exec(QStringLiteral("CREATE TABLE EMPRESA (CDEMPRESA VARCHAR(2), NMEMPRESA VARCHAR(40))"));
        exec(QStringLiteral("INSERT INTO EMPRESA VALUES ('01','São Paulo Comércio'), ('02','Rio Indústria'),"
                            " ('03','CAFÉ Brasil'), ('04','Açúcar União'), ('05','Paulista Ltda')"));
        exec(QStringLiteral("CREATE TABLE TIPOBAIXA (CHAVE VARCHAR(3), CODIGO VARCHAR(2), NOME VARCHAR(50),"
                            " IDTIPO VARCHAR(10))"));
        exec(QStringLiteral("INSERT INTO TIPOBAIXA VALUES ('B01','01','Cheque','Pagar'), ('R01','01','Cheque','Receber')"));

        // The ORDER BY fixes which key stands on which row: row 0 is 01 and row 2 is 03. Tests
        // rely on these positions.
        empresa.SQL = QStringList{QStringLiteral("SELECT CDEMPRESA, NMEMPRESA FROM EMPRESA ORDER BY CDEMPRESA")};
        // Fields are added before Open(), and the order of the visible ones is the order in which
        // the tests expect the columns.
        addField(empresa, "CDEMPRESA", "Código", 2, true);
        addField(empresa, "NMEMPRESA", "Nome", 40, true);
        empresa.Open();
        dtsEmpresa.DataSet = &empresa;

        tpBaixa.SQL = QStringList{QStringLiteral("SELECT CHAVE, CODIGO, NOME, IDTIPO FROM TIPOBAIXA ORDER BY CHAVE")};
        // The key field is hidden and has no label. Both rows share the code 01, so only this
        // field can tell them apart.
        addField(tpBaixa, "CHAVE", "", 3, false);
        addField(tpBaixa, "CODIGO", "Código", 2, true);
        addField(tpBaixa, "NOME", "Nome", 50, true);
        addField(tpBaixa, "IDTIPO", "Tipo", 10, true);
        tpBaixa.Open();
        dtsTpBaixa.DataSet = &tpBaixa;
    }
    // Closes the connection while the fixture's members still exist, and so before the temporary
    // directory with the database file is removed.
    void TearDown() override { host::dtmDBGeral().close(); }

    void exec(const QString& sql)
    {
        QSqlQuery q(host::dtmDBGeral().database());
        // The assertion reports the SQL error but only leaves exec(), so the calling test carries
        // on with its next statement.
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    }
    static void addField(host::TADOIBQuery& q, const char* name, const char* label, int size, bool visible)
    {
        // The name and label are read as UTF-8, which keeps accents such as the one in "Código".
        auto* f = new host::TADOIBStringField(&q);
        f->FieldName = QString::fromUtf8(name);
        f->DisplayLabel = QString::fromUtf8(label);
        f->Size = size;
        f->Visible = visible;
        f->setDataSet(&q);
    }
    // Uses open(), which returns at once, so the test can drive the dialog line by line. The
    // window is then made active, because tests ask which widget has the focus. The dialog works
    // on the fixture's data source and must not outlive the fixture.
    std::unique_ptr<ListPickerDialog> openEmpresa(const QString& selection = {})
    {
        auto d = std::make_unique<ListPickerDialog>(&dtsEmpresa, QStringLiteral("CDEMPRESA"), QStringLiteral("Empresa"),
                                                    selection);
        d->open();
        QApplication::setActiveWindow(d.get());
        return d;
    }
    static QStringList shownKeys(const ListPickerDialog& d)
    {
        QStringList keys;
        // Rows shown are numbered after filtering, so each one is mapped to its source row before
        // its key is read. With the filter "rio", shown row 0 is source row 1 and gives the key
        // 02.
        for (int i = 0; i < d.shownRowCount(); ++i)
            keys << d.model()->key(d.model()->sourceRow(i));
        return keys;
    }

    // Declared before the queries and sources, so it is destroyed after them.
    QTemporaryDir dir;
    host::TADOIBQuery empresa, tpBaixa;
    host::TDataSource dtsEmpresa, dtsTpBaixa;
};

TEST_F(PickerFixture, ShowsVisibleFieldsUnderTheirLabelsAndMarksTheSelection)
{
    auto d = openEmpresa(QStringLiteral("_02_04_"));
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Empresa"));
    QAbstractItemModel* m = d->view()->model();
    ASSERT_EQ(m->columnCount(), 2);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Código"));
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nome"));
    EXPECT_GT(d->view()->columnWidth(1), d->view()->columnWidth(0) - 30) << "widths follow the fields' sizes";
    EXPECT_EQ(d->shownRowCount(), 5);
    EXPECT_EQ(m->data(m->index(2, 1)).toString(), QStringLiteral("CAFÉ Brasil"));
    // The check mark is carried by the first column. Row 1 is key 02, which the selection names,
    // and row 0 is key 01, which it does not.
    EXPECT_EQ(m->data(m->index(1, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(m->data(m->index(0, 0), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(d->markedKeys(), (QStringList{QStringLiteral("02"), QStringLiteral("04")}));
    EXPECT_EQ(d->countLabel()->text(), QStringLiteral("2 marcado(s)"));
    EXPECT_EQ(QApplication::focusWidget(), d->filterEdit());

    // A plain code without underscores is accepted as a selection of one key.
    auto plain = openEmpresa(QStringLiteral("03"));
    EXPECT_EQ(plain->markedKeys(), QStringList{QStringLiteral("03")});
}

TEST_F(PickerFixture, HiddenKeyFieldStillGivesTheKeys)
{
    // This dialog is never shown, since the model, the marks and the selection work without a
    // visible window.
    ListPickerDialog d(&dtsTpBaixa, QStringLiteral("CHAVE"), QStringLiteral("Tipo de Baixa"), QString());
    QAbstractItemModel* m = d.view()->model();
    ASSERT_EQ(m->columnCount(), 3);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Código"));
    EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Tipo"));
    // Row 0 is B01 by the query's order. Column 2 is the fourth field, because the hidden CHAVE
    // takes no column.
    EXPECT_EQ(m->data(m->index(0, 2)).toString(), QStringLiteral("Pagar"));
    d.setMarked(QStringLiteral("B01"), true);
    d.setMarked(QStringLiteral("R01"), true);
    EXPECT_EQ(d.selection(), QStringLiteral("_B01_R01_"));
}

// A search text and the keys of the rows that should remain, in list order.
struct FilterCase {
    QString text;
    QStringList keys;
};

TEST_F(PickerFixture, FilterNarrowsByAnyVisibleColumnIgnoringCaseAndAccents)
{
    auto d = openEmpresa();
    // The cases run one after another in the same dialog, so each also checks the step from the
    // previous filter. Going from "paulo" to "pau" must bring 05 back. "05paulista" finds nothing
    // although 05 and Paulista stand side by side, because each column is searched on its own.
    const FilterCase cases[] = {
        {QStringLiteral("sao"), {QStringLiteral("01")}},
        {QStringLiteral("COMERCIO"), {QStringLiteral("01")}},
        {QStringLiteral("café"), {QStringLiteral("03")}},
        {QStringLiteral("acucar uniao"), {QStringLiteral("04")}},
        {QStringLiteral("02"), {QStringLiteral("02")}},
        {QStringLiteral("paul"), {QStringLiteral("01"), QStringLiteral("05")}},
        {QStringLiteral("paulo"), {QStringLiteral("01")}},
        {QStringLiteral("pau"), {QStringLiteral("01"), QStringLiteral("05")}}, // widening again
        {QStringLiteral("05paulista"), {}},                                    // no match across columns
        {QStringLiteral("xyz"), {}},
        {QString(), {"01", "02", "03", "04", "05"}},
    };
    for (const auto& c : cases) {
        d->filterEdit()->setText(c.text);
        EXPECT_EQ(shownKeys(*d), c.keys) << c.text.toStdString();
    }
    // The last case left the box empty, so the typed letters are the whole filter.
    QTest::keyClicks(d->filterEdit(), QStringLiteral("RIO"));
    EXPECT_EQ(shownKeys(*d), QStringList{QStringLiteral("02")});
    d->filterEdit()->setText(QStringLiteral("xyz"));
    EXPECT_TRUE(d->emptyNotice()->isVisibleTo(d.get()));
}

// Marks belong to keys and survive filtering. With "paul" shown, marking all adds 01 and 05 to the
// hidden 02; with "rio" shown, unmarking all removes 02 and leaves the other two.
TEST_F(PickerFixture, MarkAllAndUnmarkAllActOnTheRowsShown)
{
    auto d = openEmpresa(QStringLiteral("_02_"));
    d->filterEdit()->setText(QStringLiteral("paul"));
    d->markAllButton()->click();
    // Cleared before the marks are read, which shows that they hold once all rows are listed
    // again.
    d->filterEdit()->clear();
    EXPECT_EQ(d->markedKeys(), (QStringList{QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("05")}));
    EXPECT_EQ(d->countLabel()->text(), QStringLiteral("3 marcado(s)"));
    d->filterEdit()->setText(QStringLiteral("rio"));
    d->unmarkAllButton()->click();
    d->filterEdit()->clear();
    EXPECT_EQ(d->markedKeys(), (QStringList{QStringLiteral("01"), QStringLiteral("05")}));
}

// Down takes the focus from the search box to the rows, where the current row is 01, the first one
// shown. The next Down reaches 05, as the filter hides the rows between them.
TEST_F(PickerFixture, KeyboardOnlyFilterDownSpaceEnter)
{
    auto d = openEmpresa();
    QTest::keyClicks(d->filterEdit(), QStringLiteral("paul"));
    QTest::keyClick(d->filterEdit(), Qt::Key_Down);
    ASSERT_EQ(QApplication::focusWidget(), d->view());
    QTest::keyClick(d->view(), Qt::Key_Space); // 01
    QTest::keyClick(d->view(), Qt::Key_Down);
    QTest::keyClick(d->view(), Qt::Key_Space); // 05
    // Marking, unmarking and marking again leaves 05 on, so the count is 2 and not the number of
    // times Space was pressed.
    QTest::keyClick(d->view(), Qt::Key_Space); // 05 off
    QTest::keyClick(d->view(), Qt::Key_Space); // 05 on again
    EXPECT_EQ(d->countLabel()->text(), QStringLiteral("2 marcado(s)"));
    QTest::keyClick(d->view(), Qt::Key_Return);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(d->selection(), QStringLiteral("_01_05_"));
}

// Ctrl+A in the search box is the text box's own; in the rows it marks every row shown.
TEST_F(PickerFixture, CtrlASelectsTheSearchTextAndMarksAllOnlyInTheRows)
{
    auto d = openEmpresa();
    // The key 05, Paulista Ltda, has no r and stays hidden, so marking all rows shown later gives
    // four keys and not five.
    d->filterEdit()->setText(QStringLiteral("r")); // Comércio, Rio, Brasil, Açúcar
    QTest::keyClick(d->filterEdit(), Qt::Key_A, Qt::ControlModifier);
    // The first Ctrl+A went to the search box, so no row may be marked. Only after Down has moved
    // the focus does the same key mark rows.
    EXPECT_TRUE(d->markedKeys().isEmpty());
    EXPECT_EQ(d->filterEdit()->selectedText(), QStringLiteral("r"));
    QTest::keyClick(d->filterEdit(), Qt::Key_Down);
    QTest::keyClick(d->view(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(d->markedKeys(), (QStringList{"01", "02", "03", "04"}));
}

// Space marks the current row while nothing is typed; after a letter it is part of the search.
TEST_F(PickerFixture, SpaceInAnEmptySearchBoxMarksTheCurrentRow)
{
    auto d = openEmpresa();
    // Nothing is typed yet, so Space marks 01, the current row of a newly opened picker. The box
    // stays empty and keeps the focus.
    QTest::keyClick(d->filterEdit(), Qt::Key_Space);
    EXPECT_EQ(d->markedKeys(), QStringList{QStringLiteral("01")});
    EXPECT_EQ(d->filterEdit()->text(), QString());
    EXPECT_EQ(QApplication::focusWidget(), d->filterEdit());
    // Here Space follows letters and becomes part of the text. Key 01 stays marked although the
    // filter hides it, and 02 is shown but not marked.
    QTest::keyClicks(d->filterEdit(), QStringLiteral("rio ind"));
    EXPECT_EQ(d->filterEdit()->text(), QStringLiteral("rio ind"));
    EXPECT_EQ(shownKeys(*d), QStringList{QStringLiteral("02")});
    EXPECT_EQ(d->markedKeys(), QStringList{QStringLiteral("01")});
}

// The row the operator stands on stays current through a search and its clearing; a row the
// search hides gives way to the first one shown.
TEST_F(PickerFixture, TheCurrentRowStaysCurrentWhileShown)
{
    auto d = openEmpresa();
    // Maps the view's current row through the filter to a key. It needs a valid current index, so
    // the step with no rows checks the index itself.
    const auto currentKey = [&] { return d->model()->key(d->model()->sourceRow(d->view()->currentIndex().row())); };
    // The filter hides 01, so 05 becomes current as the first row shown. Clearing it moves 05 from
    // shown row 0 to row 4, and it must remain current.
    d->filterEdit()->setText(QStringLiteral("paulista"));
    ASSERT_EQ(currentKey(), QStringLiteral("05"));
    d->filterEdit()->clear();
    EXPECT_EQ(currentKey(), QStringLiteral("05"));
    EXPECT_EQ(d->view()->currentIndex().row(), 4);
    // Both 01 and 05 match here, and 05 must stay current although 01 is listed first.
    d->filterEdit()->setText(QStringLiteral("pau"));
    EXPECT_EQ(currentKey(), QStringLiteral("05"));
    d->filterEdit()->setText(QStringLiteral("rio"));
    EXPECT_EQ(currentKey(), QStringLiteral("02"));
    d->filterEdit()->setText(QStringLiteral("xyz"));
    EXPECT_FALSE(d->view()->currentIndex().isValid());
    // With no row shown there was no current row to keep, so the first row of the full list takes
    // over.
    d->filterEdit()->clear();
    EXPECT_EQ(currentKey(), QStringLiteral("01"));
}

// A long list: the row kept after clearing the search is scrolled into view.
TEST_F(PickerFixture, TheRowKeptAfterClearingIsVisible)
{
    QStringList rows;
    // Adds 390 rows with the keys 10 to 399, far more than fit on the screen. SQLite does not
    // enforce the declared length of 2, so three-digit keys are stored whole.
    for (int i = 10; i < 400; ++i)
        rows << QStringLiteral("('%1','Empresa %1')").arg(i);
    exec(QStringLiteral("INSERT INTO EMPRESA VALUES ") + rows.join(u','));
    // The open query still holds the result from before the insert, so it has to be run again
    // before the dialog reads it.
    empresa.Close();
    empresa.Open();
    auto d = openEmpresa();
    d->show();
    d->filterEdit()->setText(QStringLiteral("empresa 377"));
    ASSERT_EQ(d->shownRowCount(), 1);
    d->filterEdit()->clear();
    const QModelIndex current = d->view()->currentIndex();
    ASSERT_EQ(d->model()->key(d->model()->sourceRow(current.row())), QStringLiteral("377"));
    // The row's rectangle must lie wholly inside the viewport; being current does not by itself
    // prove that it was scrolled to.
    EXPECT_TRUE(d->view()->viewport()->rect().contains(d->view()->visualRect(current)));
}

TEST_F(PickerFixture, EnterInTheFilterBoxAcceptsAndEscCancels)
{
    auto ok = openEmpresa(QStringLiteral("_03_"));
    // The keypad's Enter has its own key code and a modifier, and must accept like the main Return
    // key.
    QTest::keyClick(ok->filterEdit(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(ok->result(), QDialog::Accepted);
    EXPECT_FALSE(ok->isVisible());

    auto cancel = openEmpresa();
    QTest::keyClick(cancel->filterEdit(), Qt::Key_Escape);
    EXPECT_EQ(cancel->result(), QDialog::Rejected);
    // A dialog's result is already Rejected while it is open, so this check is the one that shows
    // that Esc closed it.
    EXPECT_FALSE(cancel->isVisible());
}

// Enter in the search box accepts, but on a focused button it must do what that button does.
// Cancel therefore rejects, and the button that marks all leaves the dialog open with all five
// rows marked.
TEST_F(PickerFixture, EnterOnAFocusedButtonPressesThatButton)
{
    auto d = openEmpresa(QStringLiteral("_01_"));
    d->cancelButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(d->cancelButton(), Qt::Key_Return);
    EXPECT_EQ(d->result(), QDialog::Rejected);

    auto m = openEmpresa();
    m->markAllButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(m->markAllButton(), Qt::Key_Return);
    EXPECT_TRUE(m->isVisible());
    EXPECT_EQ(m->markedKeys().size(), 5);
}

TEST_F(PickerFixture, DoubleClickOnARowTogglesIt)
{
    auto d = openEmpresa();
    QWidget* viewport = d->view()->viewport();
    // The cell is key 03 in the name column, away from the check mark of the first column. The
    // position is relative to the viewport, which is where the events are sent.
    const QPointF where = d->view()->visualRect(d->view()->model()->index(2, 1)).center();
    const QPointF global = viewport->mapToGlobal(where);
    const auto doubleClick = [&] {
        // The presses and releases around the double click are sent as well, so a row that also
        // toggled on a single press would end up in the wrong state.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress,
                                  QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            // A mouse event lists the buttons still held after it, so a release carries none.
            const bool down = type != QEvent::MouseButtonRelease;
            QMouseEvent e(type, where, global, Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &e);
        }
    };
    doubleClick();
    EXPECT_EQ(d->markedKeys(), QStringList{QStringLiteral("03")});
    doubleClick();
    EXPECT_TRUE(d->markedKeys().isEmpty());
}

// Runs the modal picker, driving it from inside its own event loop.
bool runModal(host::TDataSource* source, const QString& key, QString& selection,
              const std::function<void(ListPickerDialog*)>& drive)
{
    // Queued before the blocking call below, so it first fires once the picker runs its event
    // loop. The driver has to close the picker, or the call would not return.
    QTimer::singleShot(0, [drive] {
        auto* d = qobject_cast<ListPickerDialog*>(QApplication::activeModalWidget());
        if (!d) {
            ADD_FAILURE() << "the picker is not the modal window";
            // Another window may hold the modal loop. Closing it lets the blocked call return, so
            // the test fails instead of hanging.
            if (QWidget* w = QApplication::activeModalWidget())
                w->close();
            return;
        }
        drive(d);
    });
    return host::runListPicker(source, key, QStringLiteral("Empresa"), false, selection);
}

TEST_F(PickerFixture, ModalOkWritesTheMarkedKeysAndCancelKeepsTheSelection)
{
    // 02 is marked beforehand and 01 is added by keyboard. The result lists 01 first, in the order
    // of the rows and not in the order of marking.
    QString selection = QStringLiteral("_02_");
    EXPECT_TRUE(runModal(&dtsEmpresa, QStringLiteral("CDEMPRESA"), selection, [](ListPickerDialog* d) {
        QTest::keyClick(d->filterEdit(), Qt::Key_Down);
        QTest::keyClick(d->view(), Qt::Key_Space);
        QTest::keyClick(d->view(), Qt::Key_Return);
    }));
    EXPECT_EQ(selection, QStringLiteral("_01_02_"));

    EXPECT_FALSE(runModal(&dtsEmpresa, QStringLiteral("CDEMPRESA"), selection, [](ListPickerDialog* d) {
        // The new mark exists only in the dialog. Cancelling drops it, and the caller's text stays
        // as it was.
        d->setMarked(QStringLiteral("05"), true);
        QTest::keyClick(d->filterEdit(), Qt::Key_Escape);
    }));
    EXPECT_EQ(selection, QStringLiteral("_01_02_"));

    EXPECT_FALSE(runModal(&dtsEmpresa, QStringLiteral("CDEMPRESA"), selection,
                          [](ListPickerDialog* d) { d->cancelButton()->click(); }));
    EXPECT_EQ(selection, QStringLiteral("_01_02_"));

    // OK with no marks returns true and empties the selection. Only the return value tells this
    // from a cancelled picker that began with no selection.
    EXPECT_TRUE(runModal(&dtsEmpresa, QStringLiteral("CDEMPRESA"), selection, [](ListPickerDialog* d) {
        d->unmarkAllButton()->click();
        d->okButton()->click();
    }));
    EXPECT_EQ(selection, QString());
}

// Whatever fails under a button or a key of the open picker is shown once; the picker stays
// open and usable, and its answer is the one the operator gives next.
TEST_F(PickerFixture, AFailureUnderAButtonOrAKeyIsShownOnceAndThePickerGoesOn)
{
    for (const auto& c : testing_support::unexpectedFailures()) {
        SCOPED_TRACE(c.what);
        testing_support::FakeHost host;
        // A copy that can be cleared during the run, which ends the failures without disconnecting
        // the slot.
        std::function<void()> fail = c.raise;
        QString selection;
        // The driver captures locals by reference. That holds because runModal does not return
        // until the picker has closed.
        const bool accepted = runModal(&dtsEmpresa, QStringLiteral("CDEMPRESA"), selection, [&](ListPickerDialog* d) {
            // Marking rows tells the count; that is where the failure comes from.
            QObject::connect(d->model(), &host::ListPickerModel::markedCountChanged, d, [&] {
                if (fail)
                    fail();
            });
            // The first failure goes through a button's click and the second through a key in the
            // rows, so the same text is expected twice.
            d->markAllButton()->click();
            QTest::keyClick(d->filterEdit(), Qt::Key_Down);
            QTest::keyClick(d->view(), Qt::Key_A, Qt::ControlModifier);
            EXPECT_EQ(host.messageTexts(), (QStringList{c.shown, c.shown}));
            EXPECT_TRUE(d->isVisible());
            // From here on the picker must work normally. The marks left by the failed steps are
            // removed, and 02 is marked through the search before OK.
            fail = nullptr;
            d->unmarkAllButton()->click();
            d->filterEdit()->setText(QStringLiteral("rio"));
            QTest::keyClick(d->filterEdit(), Qt::Key_Down);
            QTest::keyClick(d->view(), Qt::Key_Space);
            d->okButton()->click();
        });
        EXPECT_TRUE(accepted);
        EXPECT_EQ(selection, QStringLiteral("_02_"));
        // Still two, so nothing more was shown during the normal steps or while the picker closed.
        EXPECT_EQ(host.messageTexts().size(), 2);
    }
}

// A caption "Title | text": the title while rows are listed, the text only for an empty list.
TEST_F(PickerFixture, ACaptionWithABarIsTitleAndEmptyListNotice)
{
    const QString caption = QStringLiteral("Filial | Não há filial cadastrada para a empresa informada.");
    ListPickerDialog listed(&dtsEmpresa, QStringLiteral("CDEMPRESA"), caption, QString());
    listed.show();
    EXPECT_EQ(listed.windowTitle(), QStringLiteral("Filial"));
    EXPECT_FALSE(listed.emptyNotice()->isVisible());
    // The rows exist but the filter hides them all, so the notice speaks of the search and not of
    // the caption's text.
    listed.filterEdit()->setText(QStringLiteral("xyz"));
    EXPECT_TRUE(listed.emptyNotice()->isVisible());
    EXPECT_EQ(listed.emptyNotice()->text(), QStringLiteral("Nenhum registro contém o texto procurado."));

    // The rows are deleted and the query is run again, so a new dialog starts with an empty list
    // and shows the text after the bar.
    exec(QStringLiteral("DELETE FROM EMPRESA"));
    empresa.Close();
    empresa.Open();
    ListPickerDialog d(&dtsEmpresa, QStringLiteral("CDEMPRESA"), caption, QString());
    d.show();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Filial"));
    EXPECT_EQ(d.shownRowCount(), 0);
    EXPECT_TRUE(d.emptyNotice()->isVisible());
    EXPECT_EQ(d.emptyNotice()->text(), QStringLiteral("Não há filial cadastrada para a empresa informada."));
    QTest::keyClick(d.filterEdit(), Qt::Key_Down); // nowhere to go; no crash
    QTest::keyClick(d.filterEdit(), Qt::Key_Space); // nothing to mark
    // Return is also sent with no rows listed, and the selection comes out empty.
    QTest::keyClick(d.filterEdit(), Qt::Key_Return);
    EXPECT_EQ(d.selection(), QString());
}

TEST_F(PickerFixture, NothingToShowFailsWithAClearMessageAndKeepsTheSelection)
{
    // A source without a query, as opposed to one with a closed query below. It gets the same
    // message as a null source.
    host::TDataSource noQuery;
    host::TADOIBQuery closed;
    host::TDataSource closedSource;
    closedSource.DataSet = &closed;
    struct Case {
        host::TDataSource* source;
        QString key;
        QString message;
    } cases[] = {
        {nullptr, QStringLiteral("CDEMPRESA"), QStringLiteral("A lista não pode ser exibida: nenhuma consulta foi informada.")},
        {&noQuery, QStringLiteral("CDEMPRESA"), QStringLiteral("A lista não pode ser exibida: nenhuma consulta foi informada.")},
        {&closedSource, QStringLiteral("CDEMPRESA"), QStringLiteral("A lista não pode ser exibida: a consulta não está aberta.")},
        {&dtsEmpresa, QStringLiteral("CDFILIAL"),
         QStringLiteral("A lista não pode ser exibida: o campo chave 'CDFILIAL' não existe na consulta.")},
    };
    for (const auto& c : cases) {
        // Set anew for each case, so the later check shows that a failing call left the caller's
        // text alone.
        QString selection = QStringLiteral("_01_");
        try {
            host::runListPicker(c.source, c.key, QStringLiteral("Empresa"), false, selection);
            // Reached only if the call returns, which would mean that the picker ran instead of
            // reporting the problem.
            ADD_FAILURE() << "no failure for " << c.message.toStdString();
        } catch (const host::Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(selection, QStringLiteral("_01_"));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// A context that names no picker of its own.
struct PlainHost : host::HostContext {
    // Installs itself for its own lifetime and keeps the context it replaces, which the destructor
    // puts back. Such objects must therefore be destroyed in the reverse order of their creation,
    // as locals are.
    PlainHost() { previous = host::setHostContext(this); }
    ~PlainHost() override { host::setHostContext(previous); }
    QString operador() override { return QStringLiteral("1"); }
    void listaEmpresaOper(const QString&, QString&) override {}
    bool moduFili() override { return false; }
    QString filiProc() override { return {}; }
    host::TDateTime dataProc(const QString&) override { return 0; }
    void showMessage(host::MessageKind, const QString&) override {}
    host::HostContext* previous = nullptr;
};

// The application's context: the host's own picker.
struct HostPickerContext : PlainHost {
    // Replaces the base behaviour of having no picker. All arguments are passed on unchanged, and
    // the window active at that moment is added to the call.
    bool pesquisaLista(host::TDataSource* source, const QString& keyField, const QString& caption, bool flag,
                       QString& selection) override
    {
        return host::runListPicker(source, keyField, caption, flag, selection, QApplication::activeWindow());
    }
};

// The picker lives above the host's services: a context without one fails, with a message, and
// opens nothing.
TEST_F(PickerFixture, AContextWithoutAPickerSaysSo)
{
    PlainHost context;
    QString selection = QStringLiteral("_01_");
    try {
        // The message asserted below names only "Empresa", the part of the caption before the bar.
        host::PesquisaLista(&dtsEmpresa, QStringLiteral("CDEMPRESA"), QStringLiteral("Empresa | nada"), false, selection);
        ADD_FAILURE() << "no failure";
    } catch (const host::Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Não há seletor de listas para \"Empresa\" neste contexto."));
    }
    EXPECT_EQ(selection, QStringLiteral("_01_"));
    // No modal window may be left, since the failure has to come before anything is opened.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(PickerFixture, PesquisaListaOpensTheHostPicker)
{
    HostPickerContext context;
    QString caption;
    // Queued before PesquisaLista blocks. The title is copied while the dialog is open, and
    // accept() ends the modal loop so that the call can return.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<ListPickerDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        caption = d->windowTitle();
        d->setMarked(QStringLiteral("04"), true);
        d->accept();
    });
    QString selection;
    EXPECT_TRUE(host::PesquisaLista(&dtsEmpresa, QStringLiteral("CDEMPRESA"), QStringLiteral("Empresa"), false, selection));
    EXPECT_EQ(caption, QStringLiteral("Empresa"));
    EXPECT_EQ(selection, QStringLiteral("_04_"));
}

} // namespace

// What a picked list is called, by the captions the screen gives its pickers.
TEST(PickedListHint, NamesTheCountedListInPortuguese)
{
    // The name is lowered in case, and a bar with its text or a final full stop is dropped. A
    // count of 1 keeps the singular. In the plural a noun and its adjective both change, but in
    // "tipos de baixa" the words after "de" stay as they are.
    const struct {
        const char* caption;
        int count;
        const char* name;
    } cases[] = {
        {"Filial | Não há filial cadastrada para a empresa informada.", 2, "2 filiais"},
        {"Empresa", 1, "1 empresa"},
        {"Classificação Financeira.", 3, "3 classificações financeiras"},
        {"Tipo de Baixa", 2, "2 tipos de baixa"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::countedName(QString::fromUtf8(c.caption), c.count), QString::fromUtf8(c.name)) << c.caption;
    // Five rows are one more than the line lists: the first four are written out and an ellipsis
    // stands for the rest, while the count in front still covers all five.
    const QStringList rows = {QStringLiteral("01 - A"), QStringLiteral("02 - B"), QStringLiteral("03 - C"),
                              QStringLiteral("04 - D"), QStringLiteral("05 - E")};
    EXPECT_EQ(host::pickedLine(QStringLiteral("Empresa"), rows), QStringLiteral("5 empresas: 01 - A, 02 - B, 03 - C, 04 - D, …"));
}
