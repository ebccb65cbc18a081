/*
 * Builds the drop-down lists, row grids and row buttons the designer's pages are made of, and
 * defines the pages' base class. A drop-down keeps its token as item data behind the shown word,
 * so choice() and select() find an entry by token and chosen() reads the token back from a grid's
 * cell. Grids start without rows; moveRow() reorders the ones a caller adds.
 */
#include "host/report/windows/designer_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

namespace host {

DesignerContext::~DesignerContext() = default;

DesignerPage::DesignerPage(DesignerContext& designer) : designer_(designer) {}
DesignerPage::~DesignerPage() = default;

namespace designer {

QComboBox* choice(const Choices& items, const QString& current, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    for (const auto& [token, word] : items)
        c->addItem(word, token);
    // findData() gives -1 for a token the list lacks and max() turns that into 0, so an unknown
    // token shows the first entry.
    c->setCurrentIndex(std::max(0, c->findData(current)));
    return c;
}

void select(QComboBox* box, const QString& token) { box->setCurrentIndex(std::max(0, box->findData(token))); }

QString chosen(const QTableWidget* table, int row, int col)
{
    const auto* c = qobject_cast<const QComboBox*>(table->cellWidget(row, col));
    return c ? c->currentData().toString() : QString();
}

QTableWidget* makeTable(const QStringList& headers, QWidget* parent)
{
    auto* t = new QTableWidget(0, int(headers.size()), parent);
    t->setHorizontalHeaderLabels(headers);
    t->horizontalHeader()->setStretchLastSection(true);
    t->verticalHeader()->setVisible(false);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setTabKeyNavigation(false);
    return t;
}

void moveRow(QTableWidget* table, int delta)
{
    const int row = table->currentRow();
    const int to = row + delta;
    if (row < 0 || to < 0 || to >= table->rowCount())
        return;
    for (int col = 0; col < table->columnCount(); ++col) {
        // The boxes stay in their cells and only trade indexes, 2 and 0 becoming 0 and 2. Both
        // rows therefore need a box in this column, with the same choices in the same order.
        if (auto* a = qobject_cast<QComboBox*>(table->cellWidget(row, col))) {
            auto* b = qobject_cast<QComboBox*>(table->cellWidget(to, col));
            const int ia = a->currentIndex();
            a->setCurrentIndex(b->currentIndex());
            b->setCurrentIndex(ia);
            continue;
        }
        QTableWidgetItem* a = table->takeItem(row, col);
        QTableWidgetItem* b = table->takeItem(to, col);
        table->setItem(row, col, b);
        table->setItem(to, col, a);
    }
    table->setCurrentCell(to, table->currentColumn());
}

RowButtons rowButtons(const QString& addText, const QString& removeText, QWidget* parent)
{
    RowButtons b;
    b.add = new QPushButton(addText, parent);
    b.remove = new QPushButton(removeText, parent);
    b.up = new QPushButton(QStringLiteral("Para cima"), parent);
    b.down = new QPushButton(QStringLiteral("Para baixo"), parent);
    // The layout has no parent yet: the caller places it in one of its own and connects the
    // buttons.
    b.row = new QHBoxLayout;
    for (QPushButton* button : {b.add, b.remove, b.up, b.down})
        b.row->addWidget(button);
    b.row->addStretch();
    return b;
}

} // namespace designer

} // namespace host
