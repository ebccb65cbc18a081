#pragma once
#include "host/core/host_global.h"

#include <QComboBox>

class QFontMetrics;

namespace host {

// The report list of the report-filter form. Report titles are long, and what tells two of them
// apart, the company, is at their end: the closed box keeps the title's end in view, the
// drop-down list is as wide as the longest title, and the box and each item show the whole
// title as their tool tip. currentText() is always the whole title.
class HOST_EXPORT ReportNamesBox : public QComboBox {
    Q_OBJECT
public:
    explicit ReportNamesBox(QWidget* parent = nullptr);

    // The current title as the closed box shows it, shortened to fit.
    QString shownText() const;

    // A title shortened to width: a company suffix ("… - Zelquora") stays whole and the part
    // before it gives way; a title without one loses its start. A title that fits stays whole.
    static QString elideTitle(const QString& title, const QFontMetrics& metrics, int width);

    void showPopup() override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int textWidth() const;
    void setItemTips(int first, int last);
};

} // namespace host
