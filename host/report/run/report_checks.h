#pragma once
// What the designer checks before it saves a definition: that it runs, and that its title is its own.
#include "host/core/host_global.h"
#include "host/report/definition/report_definition.h"

#include <QString>

namespace host {

class TReportDesignerDialog;

// Checks what a run checks, without reading rows and whatever the filter holds now: every query
// of the definition, in the text for the host's connection, has its fresh parameters handed to
// rpdd's BeforeGetQueryParams (whose checks of the names a query declares apply), and is then
// executed in one read session with every parameter null; then every column, group, total and
// text placeholder is resolved against the columns the queries give. The first fault fails as
// it would in a run: an EDatabaseError naming the query, with the engine's words, or an
// EReportError naming the field.
HOST_EXPORT void checkDefinitionRuns(const ReportDefinition& definition, TReportDesignerDialog& rpdd,
                                     const QString& sourceName);

// The screen tells its reports apart by their titles, letter for letter: fails with EReportError
// when another definition of the same report code in the file's folder has the same title, or
// one that differs from it only in blanks at the ends.
HOST_EXPORT void checkTitleIsFree(const ReportDefinition& definition, const QString& file);

} // namespace host
