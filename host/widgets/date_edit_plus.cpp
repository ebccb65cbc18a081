/*
 * Combines a masked line edit, a button and a calendar popup into one date field. The text is the
 * only store of the date: typing, date keys and calendar picks all end in a change of the line
 * edit's text, and Date() parses it afresh at each call. onTextChanged then compares the result
 * with the last value, recolours the text and emits dateChanged when it differs. The popup is
 * built on first use and kept for later openings.
 */
#include "host/widgets/date_edit_plus.h"

#include "host/core/exceptions.h"
#include "host/core/services.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace host {

namespace {
// Digits only, with a space as the blank character after the semicolon, so an untouched field
// displays just the slashes and spaces.
const QString kMask = QStringLiteral("99/99/9999; ");

// A date the field can hold: a real dd/mm/yyyy day after the epoch, so its value is above 0.
std::optional<TDateTime> valueOf(const QString& text)
{
    const auto date = parseDate(text);
    if (!date)
        return std::nullopt;
    const TDateTime v = fromQDate(*date);
    if (!(v > 0))
        return std::nullopt;
    return v;
}
} // namespace

// Describes the cases of dateStep and the Alt+Down of eventFilter; a key changed there has to be
// changed here as well.
QString dateKeysToolTip()
{
    return QStringLiteral("Teclas da data:\n"
                          "+ e -: um dia depois e antes\n"
                          "T: hoje\n"
                          "M e H: primeiro e último dia do mês\n"
                          "Y e R: primeiro e último dia do ano\n"
                          "[ e ]: um mês antes e depois\n"
                          "Alt+Seta para baixo: o calendário");
}

TDateEditPlus::TDateEditPlus(QWidget* parent)
    : QWidget(parent), NomeSemana(NomesSemana())
{
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("edit"));
    edit_->setInputMask(kMask);
    edit_->setAccessibleName(QStringLiteral("Data"));
    // The keys are the editor's own: it says them where the mouse rests.
    edit_->setToolTip(dateKeysToolTip());

    button_ = new QToolButton(this);
    button_->setObjectName(QStringLiteral("calendarButton"));
    // Clicking the button leaves the focus in the text, so the click does not count as leaving the
    // field.
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setCursor(Qt::ArrowCursor);
    button_->setToolTip(QStringLiteral("Calendário (Alt+Seta para baixo)"));
    button_->setAutoRaise(true);
    button_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    button_->setFixedWidth(18);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(edit_, 1);
    layout->addWidget(button_);

    setFocusPolicy(Qt::StrongFocus);
    // Focus given to the whole editor lands in the line edit. bindKeyDown also follows this proxy
    // to reach the widget that receives the keys.
    setFocusProxy(edit_);

    ButtonBitmap = defaultButtonBitmap();
    applyButtonBitmap();
    updateTextColour();

    // Qt runs the filter installed last first, so a handler bound later with bindKeyDown sees a
    // key before the date keys do and can swallow it.
    edit_->installEventFilter(this);
    connect(edit_, &QLineEdit::textChanged, this, &TDateEditPlus::onTextChanged);
    connect(button_, &QToolButton::clicked, this, &TDateEditPlus::showCalendar);
}

TDateEditPlus::~TDateEditPlus() = default;

QString TDateEditPlus::Text() const
{
    // text() drops the mask's blanks; the displayed text keeps them.
    return edit_->displayText();
}

void TDateEditPlus::setText(const QString& text) { edit_->setText(text); }

TDateTime TDateEditPlus::Date() const
{
    const QString t = Text();
    if (EmptyString(t))
        return 0;
    const auto v = valueOf(t);
    // A half-typed date such as "12/0 /    " gives -1, which keeps it apart from the 0 of an empty
    // field.
    return v ? *v : -1;
}

void TDateEditPlus::setDate(TDateTime value)
{
    // Covers both special results of Date(): passing on 0 or -1 from another field empties this
    // one.
    if (!(value > 0)) {
        Clear();
        return;
    }
    const QDate d = toQDate(value);
    if (!d.isValid() || d.year() > 9999) { // the mask holds four-digit years only
        Clear();
        return;
    }
    setText(formatDate(d));
}

// An empty field passes, so a caller that requires a date must also test Date() > 0.
void TDateEditPlus::CheckValidDate()
{
    const QString t = Text();
    if (EmptyString(t) || valueOf(t))
        return;
    throw EConvertError(u'\'' + EditText() + QStringLiteral("' não é uma data válida."));
}

void TDateEditPlus::Clear() { edit_->clear(); }

quint32 TDateEditPlus::Color() const { return controlColor(this); }

void TDateEditPlus::setColor(quint32 colour)
{
    // The outer widget's copy is the one Color() reads; the line edit needs its own because it
    // paints the visible background.
    setControlColor(this, colour);
    setControlColor(edit_, colour);
}

void TDateEditPlus::setValidDateColor(quint32 colour)
{
    ValidDateColor = colour;
    updateTextColour();
}

void TDateEditPlus::onTextChanged()
{
    const TDateTime v = Date();
    // Compares values, not texts: the first digit typed into an empty field moves the value from 0
    // to -1 and signals, further incomplete digits stay at -1 and do not, and the digit that
    // completes a date signals again.
    if (v == lastValue_)
        return;
    // Stored before the signal, so a slot that changes the text again is compared with the new
    // value.
    lastValue_ = v;
    updateTextColour();
    emit dateChanged();
}

void TDateEditPlus::updateTextColour() { setFontColor(edit_, Date() > 0 ? ValidDateColor : clWindowText); }

void TDateEditPlus::setButtonBitmap(const QPixmap& pixmap)
{
    ButtonBitmap = pixmap;
    applyButtonBitmap();
}

void TDateEditPlus::applyButtonBitmap()
{
    // cacheKey identifies the pixmap's contents, so repeated show events do not rebuild the icon.
    // The test for a null icon lets the first call through whatever the key is.
    if (appliedBitmapKey_ == ButtonBitmap.cacheKey() && !button_->icon().isNull())
        return;
    appliedBitmapKey_ = ButtonBitmap.cacheKey();
    button_->setIcon(QIcon(ButtonBitmap));
    if (!ButtonBitmap.isNull())
        button_->setIconSize(ButtonBitmap.deviceIndependentSize().toSize());
}

void TDateEditPlus::showEvent(QShowEvent* event)
{
    // ButtonBitmap and ValidDateColor are plain members; pick up what was assigned to them.
    applyButtonBitmap();
    updateTextColour();
    QWidget::showEvent(event);
}

QPixmap TDateEditPlus::defaultButtonBitmap()
{
    QPixmap pm(14, 14);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(64, 64, 64));
    p.setBrush(Qt::white);
    // The outline of an integer rectangle reaches one pixel past its size: x from 1 to 13 and y
    // from 2 to 13, the last row and column of the 14 by 14 canvas.
    p.drawRect(1, 2, 12, 11);
    p.fillRect(2, 3, 11, 3, QColor(192, 32, 32)); // the page's header band
    p.setPen(QColor(64, 64, 64));
    p.drawLine(4, 0, 4, 3); // rings
    p.drawLine(10, 0, 10, 3);
    // Three rows of five dots stand for the days.
    for (int y = 7; y <= 11; y += 2)
        for (int x = 3; x <= 11; x += 2)
            p.drawPoint(x, y);
    p.end();
    return pm;
}

void TDateEditPlus::ensureCalendar()
{
    // popup_ owns calendar_ and the button as their parent, so this one test covers them all.
    if (popup_)
        return;
    popup_ = new QFrame(this, Qt::Popup);
    popup_->setObjectName(QStringLiteral("calendarPopup"));
    popup_->setFrameShape(QFrame::StyledPanel);
    // Closing only hides the popup, so calendar_ stays valid between openings.
    popup_->setAttribute(Qt::WA_DeleteOnClose, false);

    calendar_ = new QCalendarWidget(popup_);
    calendar_->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    calendar_->setFirstDayOfWeek(Qt::Sunday);
    calendar_->setGridVisible(true);
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Ends at the last year the mask can hold, so no day beyond it can be picked.
    calendar_->setDateRange(QDate(1899, 12, 31), QDate(9999, 12, 31));

    auto* today = new QPushButton(QStringLiteral("Hoje"), popup_);
    today->setObjectName(QStringLiteral("todayButton"));
    today->setAutoDefault(false);

    auto* layout = new QVBoxLayout(popup_);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(calendar_);
    layout->addWidget(today, 0, Qt::AlignRight);

    // Enter or double click (activated) and a single click both pick.
    connect(calendar_, &QCalendarWidget::activated, this, &TDateEditPlus::pick);
    // Should both signals arrive for one day, the second pick writes the same text and dateChanged
    // is not emitted again.
    connect(calendar_, &QCalendarWidget::clicked, this, &TDateEditPlus::pick);
    connect(today, &QPushButton::clicked, this, [this] { pick(QDate::currentDate()); });
}

void TDateEditPlus::showCalendar()
{
    if (!isEnabled() || edit_->isReadOnly())
        return;
    ensureCalendar();
    const TDateTime v = Date();
    // Preselecting emits neither clicked nor activated, so opening the calendar does not change
    // the field.
    calendar_->setSelectedDate(v > 0 ? toQDate(v) : QDate::currentDate());

    popup_->adjustSize();
    QPoint pos = mapToGlobal(QPoint(0, height()));
    if (const QScreen* s = screen()) {
        const QRect avail = s->availableGeometry();
        const QSize size = popup_->sizeHint();
        // Without room below, the popup goes above the field: with the screen ending at 1079, a
        // field from 1040 to 1062 and a popup 200 high, 1262 is too low, so y becomes 1040 - 200 =
        // 840.
        if (pos.y() + size.height() > avail.bottom())
            pos.setY(mapToGlobal(QPoint(0, 0)).y() - size.height());
        // qBound needs its lower limit not above the upper one; the qMax keeps that true for a
        // popup wider than the screen, which then starts at the left edge.
        pos.setX(qBound(avail.left(), pos.x(), qMax(avail.left(), avail.right() - size.width())));
    }
    popup_->move(pos);
    popup_->show();
    calendar_->setFocus(Qt::PopupFocusReason);
}

void TDateEditPlus::hideCalendar()
{
    if (popup_)
        popup_->hide();
}

bool TDateEditPlus::isCalendarVisible() const { return popup_ && popup_->isVisible(); }

void TDateEditPlus::pick(const QDate& date)
{
    // Hidden before the date is set, so slots of dateChanged run with the popup already gone.
    hideCalendar();
    if (date.isValid())
        setDate(fromQDate(date));
    edit_->setFocus(Qt::PopupFocusReason);
}

namespace {

// The keys finance software users type into a date without thinking: a step from the date shown
// (today when the field holds none). Empty when the key is no such step.
std::optional<QDate> dateStep(const QDate& from, QChar key)
{
    // Lower-cased first, so Shift or Caps Lock makes no difference to the letters.
    switch (key.toLower().unicode()) {
    case u'+': return from.addDays(1);
    case u'-': return from.addDays(-1);
    case u't': return QDate::currentDate();
    case u'm': return QDate(from.year(), from.month(), 1);
    case u'h': return QDate(from.year(), from.month(), from.daysInMonth());
    case u'y': return QDate(from.year(), 1, 1);
    case u'r': return QDate(from.year(), 12, 31);
    // addMonths falls back to the month's last day: 31/03/2023 goes to 28/02/2023, and a step
    // forward from there gives 28/03, not 31/03.
    case u'[': return from.addMonths(-1);
    case u']': return from.addMonths(1);
    default: return std::nullopt;
    }
}

} // namespace

bool TDateEditPlus::stepDate(QChar key)
{
    const TDateTime v = Date();
    // An incomplete or impossible text also counts as no date, so + then gives tomorrow and
    // replaces what was typed.
    const QDate from = v > 0 ? toQDate(v) : QDate::currentDate();
    const std::optional<QDate> to = dateStep(from, key);
    if (!to)
        return false;
    // Within what the field holds: four-digit years after the epoch.
    if (to->isValid() && fromQDate(*to) > 0 && to->year() <= 9999)
        setDate(fromQDate(*to));
    // Digits typed next overwrite the date from the day onwards. The key counts as handled even
    // when the step fell outside the range and the text stayed as it was.
    edit_->setCursorPosition(0);
    return true;
}

bool TDateEditPlus::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit_ && event->type() == QEvent::KeyPress && !edit_->isReadOnly()) {
        const auto* ke = static_cast<QKeyEvent*>(event);
        if (ke->key() == Qt::Key_Down && (ke->modifiers() & Qt::AltModifier)) {
            showCalendar();
            return true;
        }
        // Shift is left out on purpose, since some keyboards need it for +; Ctrl, Alt and Meta
        // combinations pass on as shortcuts.
        const Qt::KeyboardModifiers chords = ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        // Keys without text, such as the arrows, fail the size test, and digits are refused by
        // stepDate, so both reach the line edit as usual.
        if (!chords && ke->text().size() == 1 && stepDate(ke->text().front()))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace host
