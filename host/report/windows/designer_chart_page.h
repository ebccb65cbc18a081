#pragma once
// The designer's chart page: whether the report has a chart, its settings, and what it shows with
// the filter of the moment.
#include "host/core/host_global.h"
#include "host/report/windows/designer_page.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace host {

struct ChartData;
class DesignerQueriesPage;
class DesignerValueGrid;

class HOST_EXPORT DesignerChartPage final : public DesignerPage {
    Q_OBJECT
public:
    // The queries a chart may read are those of the queries page as it shows them.
    DesignerChartPage(DesignerContext& designer, const DesignerQueriesPage& queries);
    ~DesignerChartPage() override;

    // Without a chart the controls offer one over the rows, to be filled in when turned on; the
    // settings stay while it is off, so that it can be turned on again as it was.
    void load(const ReportDefinition& definition) override;
    void store(ReportDefinition& definition) override;
    void shown() override;

    // Runs the definition as edited with what the filter gives now, as a report run does, and
    // shows the chart's values (and a drawing of it); returns the message shown instead when it
    // could not. A run cancelled leaves what was shown before.
    QString refreshChartView();
    // The query on the queries page was renamed: the chart that read it reads it still.
    void followQueryRename(const QString& from, const QString& to);

    QCheckBox* chartCheck() const { return chartOn_; }
    DesignerValueGrid* chartValuesTable() const { return values_; }
    QTableWidget* chartViewTable() const { return view_; }
    QLabel* chartViewNote() const { return note_; }
    QLabel* chartPicture() const { return picture_; }

private:
    void fillQueries(const QString& keep);
    void showChartData(const ChartData& data);
    void clearChartView(const QString& note);

    const DesignerQueriesPage& queries_;
    bool running_ = false; // the view waits for its run
    bool showing_ = false; // the view shows a run's chart
    QCheckBox* chartOn_ = nullptr;
    QWidget* settings_ = nullptr;
    QComboBox* kind_ = nullptr;
    QComboBox* query_ = nullptr;
    QLineEdit* title_ = nullptr;
    QLineEdit* category_ = nullptr;
    QComboBox* categoryFormat_ = nullptr;
    QComboBox* place_ = nullptr;
    DesignerValueGrid* values_ = nullptr;
    QTableWidget* view_ = nullptr;
    QLabel* note_ = nullptr;
    QLabel* picture_ = nullptr;
};

} // namespace host
