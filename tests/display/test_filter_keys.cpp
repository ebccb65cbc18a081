// The window's menu "Filtros" at the keyboard: its keys from a control of the screen, its
// dialogs answered as the operator answers them, and the default filter applied at opening.
#include "tests/display/display_fixture.h"

#include "host/data/filter_store.h"

#include <QAction>
#include <QTimer>
#include <cstdio>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>

namespace display_tests {

namespace {

class FilterKeys : public HostWindow {
protected:
    // Each dialog of the menu answered as the operator answers it; the watcher answers the rest.
    QStringList fronts; // each dialog's title and the control that had the keyboard
    void SetUp() override
    {
        HostWindow::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        watcher_->answer = [this](QWidget* front) -> QString {
            auto* d = qobject_cast<QDialog*>(front);
            if (!d || qobject_cast<QMessageBox*>(front))
                return QString();
            const QString title = d->windowTitle();
            QWidget* focus = QApplication::focusWidget();
            fronts << title + u'|' + (focus ? focus->objectName() : QString());
            if (title == QStringLiteral("Salvar filtro como")) {
                testing_support::typeText(QStringLiteral("pelo teclado"));
                return QStringLiteral("Return");
            }
            if (title == QStringLiteral("Aplicar filtro"))
                return QStringLiteral("Return");
            if (title == QStringLiteral("Meu filtro padrão")) {
                testing_support::pressKeys({QStringLiteral("Down")});
                return QStringLiteral("Return");
            }
            if (title == QStringLiteral("Abrir pelo código"))
                return QStringLiteral("Escape");
            return QString();
        };
    }
    bool noDialog() const { return QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }, 8000); }
};

TEST_F(FilterKeys, SaveApplySetAsDefaultAndOpenByCodeFromTheKeyboard)
{
    auto* real = control<QCheckBox>("chbReal");
    focusOn("chbReal");
    keys({QStringLiteral("space")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return real->isChecked(); }, 5000));

    // Saved from a date editor, whose text keeps none of these keys for itself.
    focusOn("depDataFin");
    keys({QStringLiteral("ctrl+shift+g")});
    ASSERT_TRUE(waitForMessages(1)) << fronts.join(u' ').toStdString();
    EXPECT_EQ(messages().last(), QStringLiteral("Filtro \"pelo teclado\" salvo."));
    ASSERT_TRUE(host::filters::find(QStringLiteral("FXM47500"), QStringLiteral("ADMIN"), QStringLiteral("pelo teclado")));
    ASSERT_TRUE(noDialog());
    ASSERT_TRUE(QTest::qWaitFor([this] { return screen_->subWindow()->isActiveWindow(); }, 8000));

    // Applied: the check box turned on again through the screen, the focus back where it was.
    focusOn("chbReal");
    real->click();
    ASSERT_FALSE(real->isChecked());
    keys({QStringLiteral("ctrl+shift+f")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return real->isChecked() && !QApplication::activeModalWidget(); }, 8000))
        << fronts.join(u' ').toStdString();
    EXPECT_EQ(focusedName(), QStringLiteral("chbReal"));

    // The default: past the entry of none, the filter.
    keys({QStringLiteral("ctrl+shift+d")});
    ASSERT_TRUE(QTest::qWaitFor([] { return host::filters::defaultFilter(QStringLiteral("FXM47500"), QStringLiteral("ADMIN")).has_value(); }, 8000))
        << fronts.join(u' ').toStdString();
    EXPECT_EQ(host::filters::defaultFilter(QStringLiteral("FXM47500"), QStringLiteral("ADMIN"))->name, QStringLiteral("pelo teclado"));

    // The code's field has the keyboard; Esc leaves it.
    keys({QStringLiteral("ctrl+shift+c")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return fronts.size() == 4; }, 8000)) << fronts.join(u' ').toStdString();
    ASSERT_TRUE(noDialog());
    EXPECT_EQ(fronts, (QStringList{QStringLiteral("Salvar filtro como|cbbNomeFiltro"), QStringLiteral("Aplicar filtro|lstFiltros"),
                                   QStringLiteral("Meu filtro padrão|lstFiltros"), QStringLiteral("Abrir pelo código|edtCodigoEmissao")}));

    // A screen opened anew takes the operator's default after its own initial filter.
    screen_->Close();
    ASSERT_TRUE(QTest::qWaitFor([this] { return screen_.isNull(); }, 8000));
    window_->openScreen(QStringLiteral("FXM47500"));
    ASSERT_TRUE(QTest::qWaitFor([] { return !host::Application().forms().isEmpty(); }, 10000));
    screen_ = host::Application().forms().constLast();
    ASSERT_TRUE(QTest::qWaitFor([this] { return screen_->subWindow()->isActiveWindow(); }, 10000));
    settle(300);
    EXPECT_TRUE(control<QCheckBox>("chbReal")->isChecked());
    EXPECT_TRUE(control<QCheckBox>("chbEmpenho")->isChecked());
    host::filters::clearDefault(QStringLiteral("FXM47500"), QStringLiteral("ADMIN"));
}

} // namespace

} // namespace display_tests
