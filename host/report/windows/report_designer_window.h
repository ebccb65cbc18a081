#pragma once
// The report designer: one definition edited, saved and previewed, the preview run by its caller.
#include "host/core/host_global.h"
#include "host/report/definition/report_definition.h"
#include "host/report/run/report_designer_dialog.h"

#include <QDialog>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTableWidget;
class QTabWidget;

namespace host {

struct ChartData;

// What the designer's preview does with the definition as edited (and the file it was loaded
// from): the caller runs and shows it. The designer itself knows no report outputs.
using DesignerPreview = std::function<void(QWidget* parent, const ReportDefinition& edited, const QString& file)>;

// The type "Ler parâmetros do SQL" gives a parameter it adds, by the naming convention of report
// parameters: a name that begins with "P_DT" (in any letter case) is a date, as P_DTINICIAL or
// P_DTBAIXAFIN; any other name is a text. The names themselves belong to the screens: this
// prefix is all the designer knows of them. The parameter starts without a value.
HOST_EXPORT TFieldType conventionalParamType(const QString& name);
// A parameter type as the designer shows it: "Texto", "Data", "Data e hora", "Inteiro", "Número",
// "Lógico", "Desconhecido" ("Texto Unicode" for ftWideString).
HOST_EXPORT QString parameterTypeWord(TFieldType type);

// The report designer: title, queries with their four dialect texts and stored parameter
// values, the values the filter gives those parameters now, the tabular layout, and the chart
// with the values it takes from the filter of the moment. Saves the
// definition atomically. Its buttons are wired through the event guard: a failure of theirs is
// shown once through the host's message service. Definitions live in a shared folder: a save
// first checks that the file is still what the editor loaded (or last saved), and when another
// operator changed it asks whether to overwrite it, reload it (dropping the edits made here) or
// cancel.
class HOST_EXPORT ReportDesignerWindow : public QDialog {
    Q_OBJECT
public:
    // Without a preview the designer offers none.
    ReportDesignerWindow(ReportDefinition definition, QString file, TReportDesignerDialog& rpdd,
                         DesignerPreview preview = {}, QWidget* parent = nullptr);
    ~ReportDesignerWindow() override;

    // The definition as edited so far; an EReportError when a stored value does not fit its type.
    ReportDefinition editedDefinition();
    // Saves to the file; false (the message shown) when it could not be saved, or when the file
    // changed since it was loaded and the operator chose to reload it or to cancel. A definition
    // that would not run is not saved: every query is executed on the host's connection (each
    // parameter null, no row read) and the layout resolved against the columns they give, as a
    // run does; and a title that another definition of the folder has is refused.
    bool save();
    // The caller's preview of the definition as edited; its failures pass on.
    void preview();
    // Fills the filter-values table of the current query; returns the message when the filter failed.
    QString refreshFilterValues();
    // Runs the definition as edited with what the filter gives now, as a report run does, and
    // shows its chart's values (and a drawing of it) on the chart page; returns the message
    // shown there instead when it could not.
    QString refreshChartView();
    const QString& savedFile() const noexcept { return saved_; }
    const QString& file() const noexcept { return file_; }

    QLineEdit* titleEdit() const { return title_; }
    QListWidget* queryList() const { return queries_; }
    QTableWidget* storedParamsTable() const { return stored_; }
    QTableWidget* filterValuesTable() const { return filter_; }
    QTableWidget* columnsTable() const { return columns_; }
    QTabWidget* pages() const { return pages_; }
    QCheckBox* chartCheck() const { return chartOn_; }
    QTableWidget* chartValuesTable() const { return chartValues_; }
    QTableWidget* chartViewTable() const { return chartView_; }
    QLabel* chartViewNote() const { return chartNote_; }
    QLabel* chartPicture() const { return chartPicture_; }

protected:
    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    void showDefinition();
    enum class Conflict { Overwrite, Reload, Cancel };
    Conflict askOnConflict(bool removed);
    bool writeToFile();
    void checkBeforeSave(const ReportDefinition& d) const;
    void reloadFromFile();
    bool hasUnsavedEdits();
    void loadQuery(int index);
    void storeQuery(int index);
    void refreshStoredParams();
    void loadLayout();
    void loadChart();
    void storeChart(ReportLayout& l) const;
    void fillChartQueries(const QString& keep);
    void followQueryRename(const QString& from, const QString& to);
    void appendChartValue(const ChartValue& v);
    void addChartValue();
    void showChartData(const ChartData& data);
    void clearChartView(const QString& note);
    void appendColumn(const ReportColumn& c);
    void addQuery();
    void removeQuery();
    void addColumn();
    void removeColumn();

    ReportDefinition definition_;
    QString file_, saved_, savedBytes_;
    std::optional<QByteArray> fileDigest_; // the file as loaded or last saved here; none: no file then
    TReportDesignerDialog& rpdd_;
    bool chartRunning_ = false; // the chart view waits for its run
    DesignerPreview preview_;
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
    QTabWidget* pages_ = nullptr;
    QCheckBox* chartOn_ = nullptr;
    QWidget* chartSettings_ = nullptr;
    QComboBox* chartKind_ = nullptr;
    QComboBox* chartQuery_ = nullptr;
    QLineEdit* chartTitle_ = nullptr;
    QLineEdit* chartCategory_ = nullptr;
    QComboBox* chartCategoryFormat_ = nullptr;
    QComboBox* chartPlace_ = nullptr;
    QTableWidget* chartValues_ = nullptr;
    QTableWidget* chartView_ = nullptr;
    QLabel* chartNote_ = nullptr;
    QLabel* chartPicture_ = nullptr;
};

} // namespace host
