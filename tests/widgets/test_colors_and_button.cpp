/*
 * Checks the colour helpers and the flat button through what a user would see: palettes, icon
 * pixels, the tooltip and clicks. Expected system colours are read from the running application's
 * palette, so the tests do not depend on a theme. Each test builds its own widgets; the buttons
 * belong to a local form and go with it.
 */
#include "host/widgets/button_flat.h"
#include "host/widgets/colors.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPalette>
#include <QTest>
#include <QToolTip>

namespace {

TEST(Colors, PlainValuesAreBgrAndSystemValuesFollowThePalette)
{
    const QPalette pal = QGuiApplication::palette();
    // Plain values hold red in the lowest byte: 0x00123456 is red 0x56, green 0x34, blue 0x12. A
    // conversion that read them as RGB would fail on this row and turn 0x000000FF blue.
    const std::pair<quint32, QColor> cases[] = {
        {host::clBlue, QColor(0, 0, 255)},
        {host::clBlack, QColor(0, 0, 0)},
        {0x000000FF, QColor(255, 0, 0)},
        {0x00123456, QColor(0x56, 0x34, 0x12)},
        {host::clWindow, pal.color(QPalette::Active, QPalette::Base)},
        {host::clBtnFace, pal.color(QPalette::Active, QPalette::Button)},
        {host::clInfoBk, pal.color(QPalette::Active, QPalette::ToolTipBase)},
        {host::clWindowText, pal.color(QPalette::Active, QPalette::WindowText)},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(host::toQColor(value), expected) << std::hex << value;
}

TEST(Colors, ControlColourIsRememberedAndPaintsTheBackground)
{
    QLineEdit edit;
    EXPECT_EQ(host::controlColor(&edit), host::clWindow);
    host::setControlColor(&edit, host::clBtnFace);
    EXPECT_EQ(host::controlColor(&edit), host::clBtnFace);
    // The stored value and the painted one are checked apart, since either could be right without
    // the other. Base and Window are both expected because different kinds of widget paint their
    // background from different roles.
    EXPECT_EQ(edit.palette().color(QPalette::Base), host::toQColor(host::clBtnFace));
    EXPECT_EQ(edit.palette().color(QPalette::Window), host::toQColor(host::clBtnFace));
    // Disabled weekday boxes keep the colour too.
    EXPECT_EQ(edit.palette().color(QPalette::Disabled, QPalette::Base), host::toQColor(host::clBtnFace));
}

TEST(Colors, FontColourSetsTheTextRoles)
{
    QLineEdit edit;
    host::setFontColor(&edit, host::clBlue);
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        EXPECT_EQ(edit.palette().color(QPalette::Active, role), QColor(0, 0, 255)) << role;
}

TEST(ButtonFlat, FlatWithoutTabStopAndWithATwoStateGlyph)
{
    QWidget form;
    auto* button = new host::TButtonFlat(&form);
    button->setGlyph(host::TButtonFlat::lookupGlyph());
    EXPECT_TRUE(button->autoRaise());
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);

    // Both states are asked for at one size, so the comparison is about the drawing and not the
    // dimensions.
    const QImage normal = button->icon().pixmap(QSize(16, 16), QIcon::Normal).toImage();
    const QImage disabled = button->icon().pixmap(QSize(16, 16), QIcon::Disabled).toImage();
    EXPECT_FALSE(normal.isNull());
    EXPECT_NE(normal, disabled);
    // An image can be non-null and still fully transparent, so the scan looks for one pixel with
    // some opacity and stops at the first.
    bool drawn = false;
    for (int y = 0; y < normal.height() && !drawn; ++y)
        for (int x = 0; x < normal.width() && !drawn; ++x)
            drawn = qAlpha(normal.pixel(x, y)) > 0;
    EXPECT_TRUE(drawn) << "the magnifier glyph is empty";
}

TEST(ButtonFlat, ShowsItsHintOnHover)
{
    QWidget form;
    auto* button = new host::TButtonFlat(&form);
    button->setHint(QStringLiteral("Pesquisar"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Pesquisar"));
    form.show();
    // Sending the event directly skips the hover delay, and sendEvent() returns only after the
    // button has handled it.
    QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(button, &hover);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Pesquisar"));
    // The tooltip is shared by the whole process and would otherwise stay up for later tests.
    QToolTip::hideText();
}

// The same click is sent twice; a count of 1 shows that the first arrived and that the disabled
// button swallowed the second.
TEST(ButtonFlat, ClickRunsWhileEnabledOnly)
{
    QWidget form;
    auto* button = new host::TButtonFlat(&form);
    button->resize(21, 21);
    form.show();
    int clicks = 0;
    QObject::connect(button, &QToolButton::clicked, [&] { ++clicks; });
    QTest::mouseClick(button, Qt::LeftButton);
    button->setEnabled(false);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

} // namespace
