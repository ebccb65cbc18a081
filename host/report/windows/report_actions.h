#pragma once
#include "host/core/host_global.h"
#include "host/report/definition/definition_files.h"
#include "host/report/run/report_designer_dialog.h"
#include "host/report/run/report_export.h"

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace host {

struct ReportDefinition;

// Writes the report in the format; the file appears only when the whole report was written.
HOST_EXPORT void exportReport(const ReportEntry& entry, TReportDesignerDialog& rpdd, const ReportEnvironment& env,
                              ExportFormat format, const QString& file);

// Designer on an existing definition (entry) or a new one (entry == nullptr, newTitle given).
// Returns the file saved, "" when nothing was saved.
HOST_EXPORT QString openReportDesigner(QWidget* parent, const ReportEntry* entry, const QString& newTitle,
                                       TReportDesignerDialog& rpdd, const ReportEnvironment& env);

// The same on a definition held in memory (the designer previews unsaved work). Both wait for the
// run to end; the preview then opens its window over the run's PDF.
HOST_EXPORT void exportDefinition(const ReportDefinition& definition, const QString& sourceName, TReportDesignerDialog& rpdd,
                                  const ReportEnvironment& env, ExportFormat format, const QString& file);
HOST_EXPORT void previewDefinition(QWidget* parent, const ReportDefinition& definition, const QString& sourceName,
                                   TReportDesignerDialog& rpdd, const ReportEnvironment& env);

} // namespace host
