#include "host/report/run/report_checks.h"

#include "host/report/definition/definition_files.h"
#include "host/report/run/report_designer_dialog.h"
#include "host/report/layout/report_lines.h"
#include "host/report/run/report_run.h"

#include <QDir>
#include <QFileInfo>

namespace host {

void checkDefinitionRuns(const ReportDefinition& definition, TReportDesignerDialog& rpdd, const QString& sourceName)
{
    // A run as the frame makes it, but every value is taken away after the screen's handler has
    // seen the names: what the check finds does not depend on the filter of the moment, and a
    // query reads nothing it is not asked to. The run raises the handler once per query, in order.
    int raised = 0;
    TReportDesignerDialog nulling;
    nulling.BeforeGetQueryParams = [&](TParams& params, bool&) {
        const int query = raised++;
        try {
            rpdd.DoBeforeGetQueryParams(params);
        } catch (const EDatabaseError& e) {
            if (query < 0 || query >= definition.queries.size())
                throw;
            throw EDatabaseError(QStringLiteral("Erro nos parâmetros da consulta \"%1\" do relatório \"%2\": %3")
                                     .arg(definition.queries[query].name, definition.title, e.Message()));
        }
        for (int i = 0; i < params.Count(); ++i)
            params[i].Clear();
    };
    ReportRun run(definition, nulling, sourceName);
    run.start();
    const ReportLines lines(run); // resolves the layout against the queries' columns
}

void checkTitleIsFree(const ReportDefinition& definition, const QString& file)
{
    const QFileInfo self(file);
    const QString title = definition.title.trimmed();
    QStringList problems; // a definition that cannot be read is not listed, so its title is no one's
    for (const ReportEntry& e : listReportDefinitions(self.absolutePath(), definition.code, problems)) {
        if (QFileInfo(e.file) == self || e.title.trimmed() != title)
            continue;
        throw EReportError(QStringLiteral("Já existe outro relatório com o título \"%1\" (arquivo \"%2\"). "
                                          "Informe um título diferente.")
                               .arg(title, QDir::toNativeSeparators(e.file)));
    }
}

} // namespace host
