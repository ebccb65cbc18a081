#pragma once
#include "host/core/host_global.h"
#include "host/report/report_actions.h"
#include "host/report/report_definition.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTableWidget;

namespace host {

// The report designer: title, queries with their four dialect texts and stored parameter
// values, the values the filter gives those parameters now, and the tabular layout. Saves the
// definition atomically; failures are shown through the host's message service.
class HOST_EXPORT ReportDesignerWindow : public QDialog {
    Q_OBJECT
public:
    ReportDesignerWindow(ReportDefinition definition, QString file, TReportDesignerDialog& rpdd, ReportEnvironment env,
                         QWidget* parent = nullptr);
    ~ReportDesignerWindow() override;

    // The definition as edited so far; an EReportError when a stored value does not fit its type.
    ReportDefinition editedDefinition();
    // Saves to the file; false (the message shown) when it could not be saved.
    bool save();
    void preview();
    // Fills the filter-values table of the current query; returns the message when the filter failed.
    QString refreshFilterValues();
    const QString& savedFile() const noexcept { return saved_; }
    const QString& file() const noexcept { return file_; }

    QLineEdit* titleEdit() const { return title_; }
    QListWidget* queryList() const { return queries_; }
    QTableWidget* storedParamsTable() const { return stored_; }
    QTableWidget* filterValuesTable() const { return filter_; }
    QTableWidget* columnsTable() const { return columns_; }

protected:
    void reject() override;

private:
    void buildUi();
    void loadQuery(int index);
    void storeQuery(int index);
    void refreshStoredParams();
    void loadLayout();
    void addQuery();
    void removeQuery();
    void addColumn();
    void removeColumn();
    void moveColumn(int delta);
    void showFailure(const QString& text);

    ReportDefinition definition_;
    QString file_, saved_, savedBytes_;
    TReportDesignerDialog& rpdd_;
    ReportEnvironment env_;
    int current_ = -1;

    QLineEdit* title_ = nullptr;
    QComboBox* orientation_ = nullptr;
    QListWidget* queries_ = nullptr;
    QLineEdit* queryName_ = nullptr;
    QComboBox* queryRole_ = nullptr;
    QPlainTextEdit* texts_[4] = {};
    QTableWidget* stored_ = nullptr;
    QTableWidget* filter_ = nullptr;
    QLabel* filterNote_ = nullptr;
    QTableWidget* columns_ = nullptr;
    QLineEdit* groupField_ = nullptr;
    QLineEdit* groupHeader_ = nullptr;
    QLineEdit* groupFooter_ = nullptr;
    QLineEdit* groupTotals_ = nullptr;
    QLineEdit* totalsCaption_ = nullptr;
    QLineEdit* totals_ = nullptr;
    QPlainTextEdit* header_ = nullptr;
    QPlainTextEdit* footer_ = nullptr;
};

} // namespace host
