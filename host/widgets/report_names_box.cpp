/*
 * Keeps long report titles readable in a combo box. Handlers on the item model copy each title
 * into its item's tool tip as rows arrive or their text changes. Painting measures the style's
 * text field and passes the current title through elideTitle(), so the shortening affects only
 * what is drawn and the stored text stays whole. Opening the list first widens the view to suit
 * its contents.
 */
#include "host/widgets/report_names_box.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolTip>
#include <algorithm>

namespace host {

ReportNamesBox::ReportNamesBox(QWidget* parent) : QComboBox(parent)
{
    // These connections belong to the model present at construction; one set later through
    // setModel() would not be watched.
    connect(model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parentIndex, int first, int last) {
                if (!parentIndex.isValid())
                    setItemTips(first, last);
            });
    connect(model(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
                // Writing a tip changes the model too; that notice carries only the tool tip role
                // and is passed over here.
                if (roles.isEmpty() || roles.contains(Qt::DisplayRole))
                    setItemTips(topLeft.row(), bottomRight.row());
            });
}

void ReportNamesBox::setItemTips(int first, int last)
{
    for (int i = first; i <= last; ++i) {
        const QString title = itemText(i);
        // Writing only on a difference also ends the recursion when a model reports changes
        // without naming roles.
        if (itemData(i, Qt::ToolTipRole).toString() != title)
            setItemData(i, title, Qt::ToolTipRole);
    }
}

QString ReportNamesBox::elideTitle(const QString& title, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(title) <= width)
        return title;
    // "Title - Company" or "Title- Company": the company is what the last "- " introduces.
    const qsizetype dash = title.lastIndexOf(QStringLiteral("- "));
    if (dash > 0) {
        const QString suffix = QStringLiteral(" ") + title.mid(dash).trimmed();
        const int room = width - metrics.horizontalAdvance(suffix);
        // The suffix may take at most half the width. At width 200, a suffix of 90 leaves 110 and
        // is kept; one of 120 leaves 80, so the whole title loses its start instead.
        if (room >= width / 2) {
            const QString head = metrics.elidedText(title.left(dash).trimmed(), Qt::ElideRight, room);
            if (!head.isEmpty())
                return head + suffix;
        }
    }
    return metrics.elidedText(title, Qt::ElideLeft, width);
}

int ReportNamesBox::textWidth() const
{
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    return std::max(0, field.width() - 2); // the label is drawn one pixel in from each side
}

QString ReportNamesBox::shownText() const { return elideTitle(currentText(), fontMetrics(), textWidth()); }

void ReportNamesBox::paintEvent(QPaintEvent*)
{
    // As QComboBox paints itself, with the text shortened our way instead of cut at its end.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        opt.palette.setBrush(QPalette::ButtonText, opt.palette.placeholderText());
        opt.currentText = placeholderText();
    } else {
        opt.currentText = shownText();
    }
    painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
}

bool ReportNamesBox::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        // Always the title selected now, however the list was filled.
        const auto* help = static_cast<QHelpEvent*>(e);
        if (currentText().isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), currentText(), this);
        // Handled here, so the base class does not go on to show the widget's own tip.
        return true;
    }
    return QComboBox::event(e);
}

void ReportNamesBox::showPopup()
{
    // The list is as wide as its longest title, within the screen.
    QAbstractItemView* list = view();
    int wanted = list->sizeHintForColumn(0) + 2 * list->frameWidth() + 4;
    if (count() > maxVisibleItems())
        wanted += list->verticalScrollBar()->sizeHint().width();
    if (const QScreen* s = screen())
        wanted = std::min(wanted, s->availableGeometry().width());
    // Set before the base call, which lays out the popup, and measured afresh at each opening; the
    // list never asks for less than the box's width.
    list->setMinimumWidth(std::max(wanted, width()));
    QComboBox::showPopup();
}

} // namespace host
