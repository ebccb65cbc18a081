#pragma once
// The designer's queries page: the definition's queries with their four dialect texts, the
// values stored for their parameters, and the values the screen's filter gives them now.
#include "host/core/host_global.h"
#include "host/report/windows/designer_page.h"

#include <QList>
#include <QPair>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTableWidget;

namespace host {

// The type "Ler parâmetros do SQL" gives a parameter it adds, by the naming convention of report
// parameters: a name that begins with "P_DT" (in any letter case) is a date, as P_DTINICIAL or
// P_DTBAIXAFIN; any other name is a text. The names themselves belong to the screens: this
// prefix is all the designer knows of them. The parameter starts without a value.
HOST_EXPORT TFieldType conventionalParamType(const QString& name);
// A parameter type as the designer shows it: "Texto", "Data", "Data e hora", "Inteiro", "Número",
// "Lógico", "Desconhecido" ("Texto Unicode" for ftWideString).
HOST_EXPORT QString parameterTypeWord(TFieldType type);

class HOST_EXPORT DesignerQueriesPage final : public DesignerPage {
    Q_OBJECT
public:
    explicit DesignerQueriesPage(DesignerContext& designer);
    ~DesignerQueriesPage() override;

    void load(const ReportDefinition& definition) override;
    // The queries as edited; a stored value that does not fit its type is an EReportError.
    void store(ReportDefinition& definition) override;

    // The queries' names and roles as the page shows them now (the one on screen as typed).
    QList<QPair<QString, ReportQuery::Role>> shownQueries() const;
    // Fills the filter-values table of the query on screen; returns the message when the filter failed.
    QString refreshFilterValues();

    QListWidget* queryList() const { return queries_; }
    QTableWidget* storedParamsTable() const { return stored_; }
    QTableWidget* filterValuesTable() const { return filter_; }

signals:
    // The name of the query on screen was typed over.
    void queryRenamed(const QString& from, const QString& to);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadQuery(int index);
    void storeQuery(int index);
    void refreshStoredParams();
    void addQuery();
    void removeQuery();
    void fitStoredColumns();
    void fitValueColumn();

    QList<ReportQuery> edited_;
    int current_ = -1;
    int valuesWidth_ = 0; // of the stored values as they are, before fitValueColumn()
    QListWidget* queries_ = nullptr;
    QLineEdit* queryName_ = nullptr;
    QComboBox* queryRole_ = nullptr;
    QPlainTextEdit* texts_[4] = {};
    QTableWidget* stored_ = nullptr;
    QTableWidget* filter_ = nullptr;
    QLabel* filterNote_ = nullptr;
};

} // namespace host
