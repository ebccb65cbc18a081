// The keyboard on the real display: the frame's action keys from every control, the date keys,
// the mnemonics of the host window and its menus, and the list picker.
#include "tests/display/display_fixture.h"

#include "host/report/windows/report_preview.h"
#include "host/widgets/list_picker.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <map>

namespace display_tests {

namespace {

// A popup menu: every item has its letter, and no two items share one.
void expectMenuMnemonics(QMenu* menu)
{
    ASSERT_TRUE(menu);
    Mnemonics keys;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        const QChar m = mnemonicOf(a->text());
        EXPECT_FALSE(m.isNull()) << menu->objectName().toStdString() << ": \"" << a->text().toStdString() << "\" has no letter";
        if (!m.isNull())
            keys[m] << a->text();
    }
    expectUnique(keys, menu->objectName());
}

class Keyboard : public HostWindow {
protected:
    void TearDown() override
    {
        if (watcher_)
            watcher_->takeOver = nullptr;
        HostWindow::TearDown();
    }

    void focusOn(QWidget* w)
    {
        w->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == w; }, 5000)) << focusedName().toStdString();
    }

    // Opens the picker of a "Lista" option with F9 and hands it to drive, from inside the
    // picker's own event loop, once it is the active window. drive ends it with a key.
    void openPicker(const char* lista, const std::function<void(host::ListPickerDialog*)>& drive)
    {
        bool driven = false;
        watcher_->takeOver = [&](QWidget* front) {
            auto* picker = qobject_cast<host::ListPickerDialog*>(front);
            if (!picker)
                return false;
            const QPointer<host::ListPickerDialog> open(picker);
            drive(picker);
            driven = true;
            // A picker that drive left open would hold the test inside its event loop.
            if (!QTest::qWaitFor([&] { return !open || !open->isVisible(); }, 3000)) {
                ADD_FAILURE() << "the picker stayed open";
                open->reject();
            }
            return true;
        };
        auto* option = control<QRadioButton>(lista);
        option->setChecked(true);
        focusOn(option);
        keys({QStringLiteral("F9")});
        EXPECT_TRUE(QTest::qWaitFor([&] { return driven && !QApplication::activeModalWidget(); }, 15000));
        watcher_->takeOver = nullptr;
        EXPECT_TRUE(messages().isEmpty()) << messages().join(QStringLiteral(" | ")).toStdString();
    }
};

QStringList shownKeys(const host::ListPickerDialog& d)
{
    QStringList keys;
    for (int i = 0; i < d.shownRowCount(); ++i)
        keys << d.model()->key(d.model()->sourceRow(i));
    return keys;
}

} // namespace

TEST_F(Keyboard, TheActionKeysWorkFromADateEditor)
{
    struct Case {
        const char* shortcut;
        const char* kind;
        const char* title; // of what opens
    };
    // Edit and save-as first offer their menus; print without a printer asks for a PDF file.
    const Case cases[] = {
        {"ctrl+e", "menu", "ppmEditReport"},
        {"ctrl+s", "menu", "ppmSalvarRelatorio"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shortcut);
        QWidget* editor = control("depDataFin");
        editor->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == editor; }, 5000));
        const qsizetype before = seen().size();
        keys({QString::fromLatin1(c.shortcut)});
        ASSERT_TRUE(waitForSeen(int(before) + 1)) << "nothing opened";
        EXPECT_EQ(seen().last().kind, QLatin1String(c.kind));
        EXPECT_EQ(seen().last().title, QLatin1String(c.title));
        EXPECT_TRUE(messages().isEmpty()) << messages().join(QStringLiteral(" | ")).toStdString();
    }
}

TEST_F(Keyboard, DateKeysChangeTheDateAndItsWeekdayAsTyping)
{
    auto* editor = control<host::TDateEditPlus>("depDataIni");
    editor->setText(QStringLiteral("31/01/2026")); // a Saturday
    settle();
    editor->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == editor; }, 5000));
    ASSERT_TRUE(testing_support::typeText(QStringLiteral("+")));
    settle();
    EXPECT_EQ(editor->Text(), QStringLiteral("01/02/2026"));
    EXPECT_EQ(control<QLineEdit>("edtDtIni")->text(), QStringLiteral("Domingo"));
    ASSERT_TRUE(testing_support::typeText(QStringLiteral("h")));
    settle();
    EXPECT_EQ(editor->Text(), QStringLiteral("28/02/2026"));
    EXPECT_EQ(control<QLineEdit>("edtDtIni")->text(), QStringLiteral("Sábado"));
    ASSERT_TRUE(testing_support::typeText(QStringLiteral("]")));
    settle();
    EXPECT_EQ(editor->Text(), QStringLiteral("28/03/2026"));
    EXPECT_TRUE(messages().isEmpty());
}

// Alt+R is the host window's menu, so no label of a screen may have it; each letter names one
// control or menu, and every item of the window's menus and of the frame's has its own letter.
TEST_F(Keyboard, EveryMnemonicIsUniqueInItsWindow)
{
    const Mnemonics keys = windowMnemonics(window_.get());
    expectUnique(keys, QStringLiteral("janela principal"));
    EXPECT_TRUE(keys.count(u'r') && keys.count(u'j')) << "the menu bar was not walked";
    EXPECT_GE(keys.size(), 3u) << "the report list's label was not walked";
    for (QAction* a : window_->menuBar()->actions())
        expectMenuMnemonics(a->menu());
    expectMenuMnemonics(screen_->ppmEditReport);
    expectMenuMnemonics(screen_->ppmSalvarRelatorio);
}

// Each letter, typed as the operator types it, reaches what it names.
TEST_F(Keyboard, AltAndALetterReachWhatTheyName)
{
    focusOn(control("cbbStatus"));
    keys({QStringLiteral("alt+l")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return focusedName() == QLatin1String("cbbReportNames"); }, 3000))
        << focusedName().toStdString();

    keys({QStringLiteral("alt+j")});
    ASSERT_TRUE(waitForSeen(1));
    EXPECT_EQ(seen().last().kind, QStringLiteral("menu"));
    EXPECT_EQ(seen().last().title, QStringLiteral("mnuJanela"));

    struct Case {
        const char* keys;     // opens a menu
        const char* menu;     // its name
        const char* letter;   // typed in it
        const char* opens;    // title of the dialog that comes, nullptr: none
        const char* filter;   // a file dialog's name filter holds this
    };
    const Case cases[] = {
        {"alt+r", "mnuRelatorios", "e", nullptr, nullptr},
        {"ctrl+s", "ppmSalvarRelatorio", "p", "Salvar relatório como", "*.pdf"},
        {"ctrl+s", "ppmSalvarRelatorio", "x", "Salvar relatório como", "*.xlsx"},
        {"ctrl+s", "ppmSalvarRelatorio", "c", "Salvar relatório como", "*.csv"},
        {"ctrl+s", "ppmSalvarRelatorio", "h", "Salvar relatório como", "*.html"},
        {"ctrl+e", "ppmEditReport", "n", "Título do Relatório", nullptr},
    };
    QSignalSpy opened(window_->findChild<QAction*>(QStringLiteral("actFXM47500")), &QAction::triggered);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keys) + " " + c.letter);
        focusOn(control("cbbStatus"));
        bool menuAnswered = false;
        QString filter;
        watcher_->takeOver = [&](QWidget* front) {
            if (auto* menu = qobject_cast<QMenu*>(front); menu && menu->objectName() == QLatin1String(c.menu)) {
                menuAnswered = testing_support::pressKeys({QString::fromLatin1(c.letter)});
                // A letter the menu does not know leaves it open, and the test inside its loop.
                const QPointer<QMenu> open(menu);
                if (!QTest::qWaitFor([&] { return !open || !open->isVisible(); }, 3000)) {
                    ADD_FAILURE() << "the menu has no item " << c.letter;
                    open->close();
                }
                return true;
            }
            if (auto* files = qobject_cast<QFileDialog*>(front))
                filter = files->selectedNameFilter();
            return false; // seen and closed as usual
        };
        const qsizetype before = seen().size();
        const int triggered = int(opened.size());
        keys({QString::fromLatin1(c.keys)});
        ASSERT_TRUE(QTest::qWaitFor([&] { return menuAnswered; }, 8000)) << "no menu " << c.menu;
        if (c.opens) {
            ASSERT_TRUE(waitForSeen(int(before) + 1)) << "nothing opened";
            EXPECT_EQ(seen().last().kind, QStringLiteral("dialog"));
            EXPECT_EQ(seen().last().title, QString::fromUtf8(c.opens));
            if (c.filter) {
                EXPECT_TRUE(filter.contains(QLatin1String(c.filter))) << filter.toStdString();
            }
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return opened.size() > triggered; }, 5000)) << "the item did not run";
            EXPECT_EQ(seen().size(), before);
        }
        watcher_->takeOver = nullptr;
        EXPECT_TRUE(messages().isEmpty()) << messages().join(QStringLiteral(" | ")).toStdString();
    }
}

// The picker from the keyboard: Space marks while nothing is typed, Ctrl+A in the search box
// selects its text and marks nothing, clearing the search keeps the current row, Ctrl+A in the
// rows marks them all.
TEST_F(Keyboard, ThePickerKeysDoWhatTheOperatorExpects)
{
    openPicker("rdgLClassFinanc", [&](host::ListPickerDialog* d) {
        expectUnique(windowMnemonics(d), d->windowTitle());
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == d->filterEdit(); }, 5000));
        host::ListPickerModel* m = d->model();
        ASSERT_GE(m->rowCount(), 3);
        const QString first = m->key(0);
        const int lastRow = m->rowCount() - 1;
        const QString last = m->key(lastRow);

        // Each key is checked once its effect has come, or after a while without it.
        const auto until = [](const std::function<bool()>& done) { return QTest::qWaitFor(done, 3000); };
        keys({QStringLiteral("space")});
        EXPECT_TRUE(until([&] { return d->markedKeys() == QStringList{first}; })) << "Space marked no row";
        EXPECT_EQ(d->filterEdit()->text(), QString());

        ASSERT_TRUE(testing_support::typeText(last));
        ASSERT_TRUE(until([&] { return d->filterEdit()->text() == last; }));
        ASSERT_EQ(shownKeys(*d), QStringList{last});
        keys({QStringLiteral("ctrl+a")});
        EXPECT_TRUE(until([&] { return d->filterEdit()->selectedText() == last; })) << "Ctrl+A selected no text";
        EXPECT_EQ(d->markedKeys(), QStringList{first}) << "Ctrl+A in the search box marked rows";

        keys({QStringLiteral("BackSpace")});
        ASSERT_TRUE(until([&] { return d->filterEdit()->text().isEmpty(); }));
        const QModelIndex current = d->view()->currentIndex();
        EXPECT_EQ(current.row(), lastRow);
        EXPECT_TRUE(d->view()->viewport()->rect().contains(d->view()->visualRect(current)));
        keys({QStringLiteral("space")});
        EXPECT_TRUE(until([&] { return d->markedKeys() == QStringList{first, last}; }));

        keys({QStringLiteral("Down"), QStringLiteral("ctrl+a")});
        EXPECT_TRUE(until([&] { return d->markedKeys().size() == m->totalRowCount(); }));
        EXPECT_EQ(QApplication::focusWidget(), d->view());
        keys({QStringLiteral("Escape")});
    });
}

// What a pick put in the list is said where the eye goes: the option's tooltip and the status bar;
// back to all, both are cleared; the screen's own layout is left as it was.
TEST_F(Keyboard, AfterAPickTheOptionsTooltipAndTheStatusBarSayWhatTheListHolds)
{
    auto* lista = control<QRadioButton>("rdgListaFilial");
    const QRect layout = lista->geometry();
    QStringList picked;
    openPicker("rdgListaFilial", [&](host::ListPickerDialog* d) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == d->filterEdit(); }, 5000));
        keys({QStringLiteral("Down"), QStringLiteral("space"), QStringLiteral("Down"), QStringLiteral("space")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return d->markedKeys().size() == 2; }, 3000));
        picked = d->markedKeys();
        keys({QStringLiteral("Return")});
    });
    ASSERT_EQ(picked.size(), 2);
    QStatusBar* bar = window_->statusBar();
    const QString line = bar->currentMessage();
    EXPECT_TRUE(line.startsWith(QStringLiteral("2 filiais: ") + picked[0] + QStringLiteral(" - "))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral(", ") + picked[1] + QStringLiteral(" - "))) << line.toStdString();
    EXPECT_TRUE(lista->toolTip().startsWith(QStringLiteral("2 filiais:\n") + picked[0])) << lista->toolTip().toStdString();
    EXPECT_EQ(lista->geometry(), layout);

    // A company picked with the lookup button names the company option.
    auto* empresas = control<QRadioButton>("rdgLista");
    empresas->setChecked(true);
    watcher_->takeOver = [&](QWidget* front) {
        auto* d = qobject_cast<host::ListPickerDialog*>(front);
        if (!d)
            return false;
        d->model()->markKeys({d->model()->key(0)});
        keys({QStringLiteral("Return")});
        return true;
    };
    control<QAbstractButton>("sbtLista")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return empresas->toolTip().startsWith(QStringLiteral("1 empresa:")); }, 10000))
        << empresas->toolTip().toStdString();
    watcher_->takeOver = nullptr;
    EXPECT_TRUE(bar->currentMessage().startsWith(QStringLiteral("1 empresa: "))) << bar->currentMessage().toStdString();
    EXPECT_TRUE(lista->toolTip().startsWith(QStringLiteral("2 filiais:")));

    // Back to all: said no more.
    control<QRadioButton>("rdgTodos")->setChecked(true);
    EXPECT_EQ(empresas->toolTip(), QString());
    EXPECT_EQ(bar->currentMessage(), QString());
    control<QRadioButton>("rdgTodasFilial")->setChecked(true);
    EXPECT_EQ(lista->toolTip(), QString());
    EXPECT_TRUE(messages().isEmpty()) << messages().join(QStringLiteral(" | ")).toStdString();
}

// The branch picker is titled by its list's name, and Alt+M marks the rows shown.
TEST_F(Keyboard, TheBranchPickerIsTitledFilialAndAltMMarksTheRowsShown)
{
    openPicker("rdgListaFilial", [&](host::ListPickerDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Filial"));
        ASSERT_GT(d->shownRowCount(), 2);
        EXPECT_FALSE(d->emptyNotice()->isVisible());
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == d->filterEdit(); }, 5000));
        const QString first = d->model()->key(0);
        ASSERT_TRUE(testing_support::typeText(first));
        ASSERT_TRUE(QTest::qWaitFor([&] { return d->filterEdit()->text() == first; }, 3000));
        const QStringList shown = shownKeys(*d);
        ASSERT_LT(shown.size(), d->model()->totalRowCount());
        keys({QStringLiteral("alt+m")});
        EXPECT_TRUE(QTest::qWaitFor([&] { return d->markedKeys() == shown; }, 3000));
        keys({QStringLiteral("Return")});
    });
}

} // namespace display_tests

namespace display_tests {

// Ctrl+R runs the report and opens its preview, a window of its own that answers the keyboard.
TEST_F(Keyboard, CtrlROpensThePreviewWindowOverTheRun)
{
    focusOn(control("cbbStatus"));
    keys({QStringLiteral("ctrl+r")});
    QPointer<host::ReportPreviewWindow> preview;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* p = qobject_cast<host::ReportPreviewWindow*>(w); p && p->isVisible())
                    preview = p;
            return !preview.isNull() && preview->isActiveWindow();
        },
        20000))
        << "no preview window";
    EXPECT_GE(preview->pageCount(), 1);
    EXPECT_TRUE(preview->fitsWidth());
    keys({QStringLiteral("ctrl+plus")});
    EXPECT_FALSE(preview->fitsWidth());
    keys({QStringLiteral("Escape")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return preview.isNull(); }, 5000)) << "Esc leaves the preview open";
    EXPECT_TRUE(messages().isEmpty()) << messages().join(QStringLiteral(" | ")).toStdString();
}

} // namespace display_tests
