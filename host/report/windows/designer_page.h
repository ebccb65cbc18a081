#pragma once
// What the report designer's pages share: each puts its part of the definition into its controls
// and takes it back, and they are made of the same few controls.
#include "host/core/host_global.h"
#include "host/report/definition/report_definition.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QHBoxLayout;
class QPushButton;
class QTableWidget;

namespace host {

class TReportDesignerDialog;

// What a page may ask of the designer it stands in.
class HOST_EXPORT DesignerContext {
public:
    virtual ~DesignerContext();
    // The whole definition as the pages hold it now, checked as a file's is.
    virtual ReportDefinition editedDefinition() = 0;
    // The file it was loaded from (and is saved to).
    virtual const QString& file() const noexcept = 0;
    // The screen's designer dialog, whose BeforeGetQueryParams gives the filter of the moment.
    virtual TReportDesignerDialog& rpdd() noexcept = 0;
};

// One page of the designer. load() puts the page's part of a definition into its controls,
// replacing what they hold; store() writes what they hold into a definition, failing with an
// EReportError that names the field when one does not fit.
class HOST_EXPORT DesignerPage : public QWidget {
    Q_OBJECT
public:
    explicit DesignerPage(DesignerContext& designer);
    ~DesignerPage() override;

    virtual void load(const ReportDefinition& definition) = 0;
    virtual void store(ReportDefinition& definition) = 0;
    // The page comes to the front.
    virtual void shown() {}

protected:
    DesignerContext& designer() const noexcept { return designer_; }

private:
    DesignerContext& designer_;
};

namespace designer {

// The choices of a drop-down list: what the file says, and the word shown for it.
using Choices = QList<QPair<QString, QString>>;

QComboBox* choice(const Choices& items, const QString& current, QWidget* parent = nullptr);
void select(QComboBox* box, const QString& token);
// The token chosen in a grid's cell; empty when the cell holds no choice.
QString chosen(const QTableWidget* table, int row, int col);

// A grid of rows: one selected at a time, Tab leaving it as it leaves every other field of the
// window (the arrows move in it).
QTableWidget* makeTable(const QStringList& headers, QWidget* parent);
// Swaps the row under the cursor with the one delta rows away, choices in cells included.
void moveRow(QTableWidget* table, int delta);

// The buttons under a grid of rows that the operator adds, removes and orders.
struct RowButtons {
    QPushButton* add = nullptr;
    QPushButton* remove = nullptr;
    QPushButton* up = nullptr;
    QPushButton* down = nullptr;
    QHBoxLayout* row = nullptr;
};
RowButtons rowButtons(const QString& addText, const QString& removeText, QWidget* parent);

} // namespace designer

} // namespace host
