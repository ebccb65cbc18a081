/*
 * Tests the date editor as an operator uses it, with real key events in a shown window, and as a
 * form uses it, through its setters. The rule behind most checks is the value returned by Date():
 * 0 for an empty field, -1 for text that is no valid date, otherwise the day number. The change
 * signal, the text colour and the date keys are all checked against those three states. The
 * fixture gives each test a fresh editor, so no state passes between tests.
 */
#include "host/core/exceptions.h"
#include "host/widgets/colors.h"
#include "host/widgets/date_edit_plus.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using host::TDateEditPlus;

namespace {

// Expected values go through the host's own conversion, in which 31/12/1899 is day 1 and
// 30/12/1899 would be day 0.
double day(int y, int m, int d) { return host::fromQDate(QDate(y, m, d)); }

// A shown, active window holding the editor and a second control to move the focus to.
struct DateEditFixture : ::testing::Test {
    // Must stay the first member: the two controls below take its address as their parent, and it
    // deletes them when it is destroyed.
    QWidget window;
    TDateEditPlus* dep = new TDateEditPlus(&window);
    QLineEdit* other = new QLineEdit(&window);

    void SetUp() override
    {
        auto* l = new QVBoxLayout(&window);
        l->addWidget(dep);
        l->addWidget(other);
        window.show();
        // Keyboard focus exists only in an active window; without this the checks on focusWidget()
        // could not hold.
        QApplication::setActiveWindow(&window);
    }
    // Types from the first position of the mask but does not erase what is there, so a test that
    // wants a fresh entry calls Clear() first. With an empty string it merely moves the focus into
    // the field.
    void type(const QString& keys)
    {
        dep->setFocus();
        dep->lineEdit()->setCursorPosition(0);
        QTest::keyClicks(dep->lineEdit(), keys);
    }
};

// The text is read as UTF-8. The value is 0 for empty, -1 for no valid date, else the day number.
struct ValueCase {
    const char* text;
    double value;
};

TEST_F(DateEditFixture, ValueFollowsTheDateConventions)
{
    // The rows cover the edges: a mask with only blanks counts as empty, 29 February passes in
    // 2024 and fails in 2025, and day, month or year zero is refused, as is a date cut short.
    // 31/12/1899 is the first day accepted, with value 1.
    const ValueCase cases[] = {
        {"", 0},
        {"  /  /    ", 0},
        {"12/03/2026", day(2026, 3, 12)},
        {"29/02/2024", day(2024, 2, 29)},
        {"31/12/1899", 1},
        {"31/02/2026", -1},
        {"29/02/2025", -1},
        {"00/01/2026", -1},
        {"12/13/2026", -1},
        {"12/03/0000", -1},
        {"30/12/1899", -1}, // day 0 would read as an empty field
        {"12/0", -1},
        {"12/03/20", -1},
    };
    for (const ValueCase& c : cases) {
        dep->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(dep->Date(), c.value) << c.text << " shown as '" << dep->Text().toStdString() << "'";
    }
}

TEST_F(DateEditFixture, TextKeepsTheMaskBlanksAsTyped)
{
    EXPECT_EQ(dep->Text(), QStringLiteral("  /  /    "));
    type(QStringLiteral("120"));
    EXPECT_EQ(dep->Text(), QStringLiteral("12/0 /    "));
    EXPECT_EQ(dep->EditText(), dep->Text());
    EXPECT_EQ(dep->Date(), -1);
    // Goes on from the cursor and not through type(), which would return to the start. The 3 fills
    // the blank after the 0, and 2026 fills the year.
    QTest::keyClicks(dep->lineEdit(), QStringLiteral("32026"));
    EXPECT_EQ(dep->Text(), QStringLiteral("12/03/2026"));
    EXPECT_EQ(dep->Date(), day(2026, 3, 12));
}

TEST_F(DateEditFixture, CheckValidDateQuotesTheTextAsDisplayed)
{
    for (const char* good : {"", "12/03/2026"}) {
        dep->setText(QString::fromUtf8(good));
        EXPECT_NO_THROW(dep->CheckValidDate()) << good;
    }
    dep->setText(QStringLiteral("31/02/2026"));
    // A try block is used because the wording of the message is under test, not only the type of
    // the exception.
    try {
        dep->CheckValidDate();
        ADD_FAILURE() << "no failure for 31/02/2026";
    } catch (const host::EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'31/02/2026' não é uma data válida."));
    }
    // type() overwrites from the start and leaves the rest, so the old date has to go first. The
    // message must then quote the blanks of the mask too.
    dep->Clear();
    type(QStringLiteral("120"));
    try {
        dep->CheckValidDate();
        ADD_FAILURE() << "no failure for a half-typed date";
    } catch (const host::EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'12/0 /    ' não é uma data válida."));
    }
}

TEST_F(DateEditFixture, SetDateShowsTheDayAndEmptiesForZeroOrBelow)
{
    // 0.75 of a day is 18:00; the date read back must be the whole day number.
    dep->setDate(day(2025, 12, 10) + 0.75); // no time of day is kept
    EXPECT_EQ(dep->Text(), QStringLiteral("10/12/2025"));
    EXPECT_EQ(dep->Date(), day(2025, 12, 10));
    dep->setDate(0);
    EXPECT_EQ(dep->Text(), QStringLiteral("  /  /    "));
    dep->setDate(day(2025, 12, 10));
    // A date is set again first, so that the 0 read afterwards shows that -1 emptied the field and
    // not that it was empty already.
    dep->setDate(-1);
    EXPECT_EQ(dep->Date(), 0);
    dep->setDate(1e12); // beyond what the field can show
    EXPECT_EQ(dep->Date(), 0);
}

// The signal follows the value of Date(), not the text. Rewriting the same day, or replacing one
// impossible date with another, leaves the value at what it was and must stay silent; the counts
// run on through the whole test.
TEST_F(DateEditFixture, DateChangedFiresOnEveryChangeOfValueOnly)
{
    QSignalSpy spy(dep, &TDateEditPlus::dateChanged);
    dep->setDate(day(2026, 1, 5));
    EXPECT_EQ(spy.count(), 1);
    dep->setDate(day(2026, 1, 5));
    dep->setText(QStringLiteral("05/01/2026"));
    EXPECT_EQ(spy.count(), 1);
    dep->setText(QStringLiteral("31/02/2026"));
    EXPECT_EQ(spy.count(), 2);
    dep->setText(QStringLiteral("30/02/2026")); // still no date
    EXPECT_EQ(spy.count(), 2);
    dep->Clear();
    EXPECT_EQ(spy.count(), 3);
    dep->Clear();
    EXPECT_EQ(spy.count(), 3);

    // Seven digits leave the year one short. The first digit takes the value from 0 to -1 and the
    // other six keep it there, so seven keys add a single signal.
    type(QStringLiteral("0501202")); // empty → no date
    EXPECT_EQ(spy.count(), 4);
    QTest::keyClick(dep->lineEdit(), Qt::Key_6); // → a date
    EXPECT_EQ(spy.count(), 5);
    QTest::keyClick(dep->lineEdit(), Qt::Key_Backspace); // → no date again
    EXPECT_EQ(spy.count(), 6);
}

TEST_F(DateEditFixture, TextColourMarksValidDates)
{
    dep->setValidDateColor(host::clBlue);
    // Read anew at each call, because the editor changes the palette between the checks.
    const auto textColour = [&] { return dep->lineEdit()->palette().color(QPalette::Active, QPalette::Text); };
    dep->setDate(day(2026, 3, 12));
    EXPECT_EQ(textColour(), QColor(0, 0, 255));
    // An impossible date and an empty field both fall back to the normal text colour, so the
    // special colour stands for a valid date only.
    dep->setText(QStringLiteral("31/02/2026"));
    EXPECT_EQ(textColour(), host::toQColor(host::clWindowText));
    dep->Clear();
    EXPECT_EQ(textColour(), host::toQColor(host::clWindowText));
}

TEST_F(DateEditFixture, BackgroundColourIsStoredAndPainted)
{
    EXPECT_EQ(dep->Color(), host::clWindow);
    dep->setColor(host::clInfoBk);
    EXPECT_EQ(dep->Color(), host::clInfoBk);
    EXPECT_EQ(dep->lineEdit()->palette().color(QPalette::Base), host::toQColor(host::clInfoBk));
    // Text and background colour live in the same palette; recolouring the text must not bring
    // back the old background.
    dep->setValidDateColor(host::clBlue);
    dep->setDate(day(2026, 3, 12));
    EXPECT_EQ(dep->lineEdit()->palette().color(QPalette::Base), host::toQColor(host::clInfoBk));
}

TEST_F(DateEditFixture, ActsAsOneControlForFocusFontAndEnabling)
{
    dep->setFocus();
    // Both checks are needed: the editor has to report the focus as its own although the inner
    // line edit is the widget that receives the keys.
    EXPECT_TRUE(dep->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), dep->lineEdit());
    // A button that took the focus would pull it out of the field at every click.
    EXPECT_EQ(dep->calendarButton()->focusPolicy(), Qt::NoFocus);

    QFont bold = dep->font();
    bold.setBold(true);
    dep->setFont(bold);
    EXPECT_TRUE(dep->lineEdit()->font().bold());

    dep->setEnabled(false);
    EXPECT_FALSE(dep->lineEdit()->isEnabled());
    EXPECT_FALSE(dep->calendarButton()->isEnabled());
}

TEST_F(DateEditFixture, DefaultsAsTheFormsExpect)
{
    // The list starts on Sunday, so index 0 is Domingo.
    EXPECT_EQ(dep->NomeSemana, (QStringList{QStringLiteral("Domingo"), QStringLiteral("Segunda"), QStringLiteral("Terça"),
                                            QStringLiteral("Quarta"), QStringLiteral("Quinta"), QStringLiteral("Sexta"),
                                            QStringLiteral("Sábado")}));
    EXPECT_FALSE(dep->SaveTime);
    EXPECT_FALSE(dep->ButtonBitmap.isNull());
    EXPECT_FALSE(dep->calendarButton()->icon().isNull());
}

TEST_F(DateEditFixture, CalendarPicksWithEnterAndClosesWithEsc)
{
    dep->setDate(day(2026, 3, 12));
    // Types nothing; it only puts the focus in the field so that Alt+Down has a target.
    type(QString());
    QTest::keyClick(dep->lineEdit(), Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(dep->isCalendarVisible());
    QCalendarWidget* cal = dep->calendar();
    EXPECT_EQ(cal->selectedDate(), QDate(2026, 3, 12));

    // Keys are sent to whichever widget holds the focus, as a real keyboard would do, so this also
    // relies on the open calendar having taken it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(dep->isCalendarVisible());
    EXPECT_EQ(dep->Date(), day(2026, 3, 12));

    // Created after the Escape part, so the count of 1 below belongs to the second opening alone.
    QSignalSpy spy(dep, &TDateEditPlus::dateChanged);
    dep->calendarButton()->click();
    ASSERT_TRUE(dep->isCalendarVisible());
    QWidget* inCalendar = QApplication::focusWidget();
    ASSERT_TRUE(inCalendar && cal->isAncestorOf(inCalendar));
    // Moves the selection from the 12th to the 13th. The one signal counted at the end shows that
    // moving and confirming together change the date once.
    QTest::keyClick(inCalendar, Qt::Key_Right); // next day
    QTest::keyClick(inCalendar, Qt::Key_Return);
    EXPECT_FALSE(dep->isCalendarVisible());
    EXPECT_EQ(dep->Date(), day(2026, 3, 13));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(QApplication::focusWidget(), dep->lineEdit());
}

TEST_F(DateEditFixture, TodayButtonPicksToday)
{
    dep->showCalendar();
    // Looked up by object name, so renaming the button in the editor breaks this test.
    auto* today = dep->findChild<QPushButton*>(QStringLiteral("todayButton"));
    ASSERT_NE(today, nullptr);
    EXPECT_EQ(today->text(), QStringLiteral("Hoje"));
    today->click();
    EXPECT_EQ(dep->Date(), host::fromQDate(QDate::currentDate()));
    EXPECT_FALSE(dep->isCalendarVisible());
}

TEST_F(DateEditFixture, DisabledEditorOpensNoCalendar)
{
    // The call goes straight to showCalendar(), which must itself refuse when the editor is
    // disabled; a disabled button would not cover this path.
    dep->setEnabled(false);
    dep->showCalendar();
    EXPECT_FALSE(dep->isCalendarVisible());
}

} // namespace

namespace {

// The date keys, each typed into the field as the operator types it.
TEST_F(DateEditFixture, DateKeysStepTheDateAndFireTheChangeAsTyping)
{
    // Read once, so every row that starts from today uses the same day.
    const QDate today = QDate::currentDate();
    struct Case {
        const char* from; // "" empty
        const char* keys;
        QDate expected;
    };
    // Several keys in a row act one after the other: from 01/03/2028, two minus keys pass 29/02
    // and end on 28/02, and "]]h" goes from 15/06 to 15/08 and then to the month's last day. A
    // month step that lands on a missing day takes the last one, as 31/03 back to 28/02.
    const Case cases[] = {
        {"31/12/2026", "+", QDate(2027, 1, 1)},
        {"01/03/2026", "-", QDate(2026, 2, 28)},
        {"01/03/2028", "--", QDate(2028, 2, 28)},
        {"15/06/2026", "t", today},
        {"15/06/2026", "T", today},
        {"15/02/2028", "m", QDate(2028, 2, 1)},
        {"15/02/2028", "h", QDate(2028, 2, 29)},
        {"15/06/2026", "y", QDate(2026, 1, 1)},
        {"15/06/2026", "r", QDate(2026, 12, 31)},
        {"31/03/2026", "[", QDate(2026, 2, 28)},
        {"31/01/2026", "]", QDate(2026, 2, 28)},
        {"15/06/2026", "]]h", QDate(2026, 8, 31)},
        {"", "+", today.addDays(1)},           // no date yet: from today
        {"31/02/2026", "m", QDate(today.year(), today.month(), 1)}, // no valid date: from today
        {"31/12/9999", "+", QDate(9999, 12, 31)}, // the field holds no later day
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + c.keys);
        dep->setText(QString::fromLatin1(c.from));
        // Created after setText(), so only signals caused by the keys are counted.
        QSignalSpy spy(dep, &TDateEditPlus::dateChanged);
        dep->setFocus();
        QTest::keyClicks(dep->lineEdit(), QString::fromLatin1(c.keys));
        EXPECT_EQ(host::toQDate(dep->Date()), c.expected) << dep->Text().toStdString();
        // The row at the upper limit is the one whose date stays put, and it must raise no signal.
        // The others are tested for at least one, since a row with several keys may fire more than
        // once.
        const bool changed = c.expected != QDate(9999, 12, 31);
        EXPECT_EQ(spy.count() > 0, changed);
    }
    // Other letters still go to the mask (which refuses them); digits type as before.
    dep->setText(QStringLiteral("15/06/2026"));
    // A letter without a meaning of its own must leave the text as it was.
    QTest::keyClicks(dep->lineEdit(), QStringLiteral("x"));
    EXPECT_EQ(dep->Text(), QStringLiteral("15/06/2026"));
}

} // namespace
