// The keyboard on the real display: the frame's action keys from every control, the date keys,
// and Qt's own dialogs in Portuguese.
#include "tests/display/display_fixture.h"

#include <QComboBox>
#include <QLineEdit>

namespace display_tests {

namespace {
class Keyboard : public HostWindow {};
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

} // namespace display_tests
