/*
 * Puts report values into rows of an eight-column table and reads them back as ReportValue.
 * appendValue() and value() mirror each other through the Cell order, which the header labels must
 * follow too. A cell holds either a text item or a choice widget, and own() picks its way of
 * reading from the same own_ entry that appendValue() built the cell by. Decimals stay plain text
 * until value() parses them.
 */
#include "host/report/windows/designer_value_grid.h"

#include <QComboBox>
#include <QHeaderView>

namespace host {

// formats is kept by reference and each OwnCell's choices by pointer, so those lists must outlive
// the grid: appendValue() reads them again for each new row.
DesignerValueGrid::DesignerValueGrid(const std::array<OwnCell, 3>& own, const designer::Choices& formats, QString rowName,
                                     ChoiceTabs tabs, QWidget* parent)
    : QTableWidget(0, 8, parent), own_(own), formats_(formats), rowName_(std::move(rowName)), tabs_(tabs)
{
    setHorizontalHeaderLabels({QStringLiteral("Campo"), own[0].header, own[1].header, own[2].header, QStringLiteral("Formato"),
                               QStringLiteral("Decimais"), QStringLiteral("Saldo acumulado de"), QStringLiteral("Início do saldo")});
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->setVisible(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setTabKeyNavigation(false);
}

int DesignerValueGrid::appendValue(const ReportValue& value, const std::array<QString, 3>& own)
{
    const int row = rowCount();
    insertRow(row);
    setItem(row, cField, new QTableWidgetItem(value.field));
    for (int i = 0; i < 3; ++i) {
        if (own_[i].choices)
            setCellWidget(row, cOwn1 + i, designer::choice(*own_[i].choices, own[i]));
        else
            setItem(row, cOwn1 + i, new QTableWidgetItem(own[i]));
    }
    setCellWidget(row, cFormat, designer::choice(formats_, columnFormatName(value.format)));
    setItem(row, cDecimals, new QTableWidgetItem(QString::number(value.decimals)));
    setItem(row, cBalanceOf, new QTableWidgetItem(value.balanceOf));
    setItem(row, cBalanceStart, new QTableWidgetItem(value.balanceStart));
    if (tabs_ == ChoiceTabs::Skipped)
        return row;
    // After the grid, or after the last choice of the row above, come this row's choices.
    QWidget* previous = row > 0 ? cellWidget(row - 1, cFormat) : this;
    // Text cells have no widget and are passed over. With a text, a choice and a choice as own
    // cells, the chain runs cOwn2, cOwn3, cFormat, and the next row links on from that cFormat.
    for (int col = cOwn1; col <= cFormat; ++col) {
        if (QWidget* w = cellWidget(row, col)) {
            QWidget::setTabOrder(previous, w);
            previous = w;
        }
    }
    return row;
}

void DesignerValueGrid::addValue(const ReportValue& value, const std::array<QString, 3>& own)
{
    const int row = appendValue(value, own);
    setCurrentCell(row, cField);
    editItem(item(row, cField));
}

void DesignerValueGrid::removeCurrent()
{
    // currentRow() is -1 when no cell is current.
    if (currentRow() >= 0)
        removeRow(currentRow());
}

QString DesignerValueGrid::text(int row, int col) const
{
    const QTableWidgetItem* i = item(row, col);
    return i ? i->text().trimmed() : QString();
}

QString DesignerValueGrid::own(int row, int index) const
{
    return own_[index].choices ? designer::chosen(this, row, cOwn1 + index) : text(row, cOwn1 + index);
}

ReportValue DesignerValueGrid::value(int row) const
{
    ReportValue v;
    v.field = text(row, cField);
    // A word that names no format falls back to Text instead of failing.
    v.format = columnFormatFromName(designer::chosen(this, row, cFormat)).value_or(ColumnFormat::Text);
    bool ok = true;
    // An empty cell counts as 0 and leaves ok true; "2,5" or "abc" clears it and ends in the error
    // below.
    v.decimals = text(row, cDecimals).isEmpty() ? 0 : text(row, cDecimals).toInt(&ok);
    if (!ok)
        throw EReportError(QStringLiteral("As casas decimais %1 devem ser um número inteiro.").arg(rowName(row)));
    v.balanceOf = text(row, cBalanceOf);
    v.balanceStart = text(row, cBalanceStart);
    // A balance row takes its number from balanceOf, so whatever was typed under "Campo" is
    // dropped.
    if (v.isBalance())
        v.field.clear();
    return v;
}

} // namespace host
