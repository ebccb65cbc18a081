#pragma once
#include "host/core/datetime.h"
#include "host/core/host_global.h"
#include "host/widgets/colors.h"

#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QCalendarWidget;
class QFrame;
class QLineEdit;
class QToolButton;

namespace host {

// A masked "dd/mm/yyyy" date field with a calendar button. Its value follows the host's date
// conventions: above 0 a date, 0 when nothing is entered, -1 when the text is no date.
// The tooltip of a date editor's text: the keys it answers.
HOST_EXPORT QString dateKeysToolTip();

class HOST_EXPORT TDateEditPlus : public QWidget {
    Q_OBJECT
public:
    explicit TDateEditPlus(QWidget* parent = nullptr);
    ~TDateEditPlus() override;

    // The day number of a valid text (strict dd/mm/yyyy); 0 when empty; -1 otherwise.
    TDateTime Date() const;
    // Above 0 shows that date; 0 or below empties the field.
    void setDate(TDateTime value);

    // The text as displayed, mask literals and blanks included ("12/0 /    "; empty: "  /  /    ").
    QString Text() const;
    void setText(const QString& text);
    QString EditText() const { return Text(); }

    // Fails with EConvertError "'<EditText>' não é uma data válida." when the field is not empty
    // and its text is no date.
    void CheckValidDate();
    void Clear();

    quint32 Color() const;
    void setColor(quint32 colour);
    // Text colour while the text is a valid date; otherwise the window text colour.
    quint32 ValidDateColor = clWindowText;
    void setValidDateColor(quint32 colour);

    QStringList NomeSemana; // weekday names, Sunday first
    bool SaveTime = false;  // the value carries no time of day
    QPixmap ButtonBitmap;   // the calendar button's image; applied when shown or by setButtonBitmap
    void setButtonBitmap(const QPixmap& pixmap);
    static QPixmap defaultButtonBitmap();

    // The date keys: + / - next / previous day, t today, m / h first / last day of the month,
    // y / r first / last day of the year, [ / ] previous / next month; each changes the date as
    // typing does. False for any other key.
    bool stepDate(QChar key);

    // Opens the calendar popup (the button and Alt+Down do the same).
    void showCalendar();
    void hideCalendar();
    bool isCalendarVisible() const;

    QLineEdit* lineEdit() const { return edit_; }
    QToolButton* calendarButton() const { return button_; }
    QCalendarWidget* calendar() const { return calendar_; } // null until first opened

signals:
    // The value of Date() changed, by typing or by code.
    void dateChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void onTextChanged();
    void updateTextColour();
    void applyButtonBitmap();
    void ensureCalendar();
    void pick(const QDate& date);

    QLineEdit* edit_ = nullptr;
    QToolButton* button_ = nullptr;
    QPointer<QFrame> popup_;
    QCalendarWidget* calendar_ = nullptr;
    TDateTime lastValue_ = 0;
    qint64 appliedBitmapKey_ = 0;
};

} // namespace host
