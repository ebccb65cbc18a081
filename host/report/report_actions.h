#pragma once
#include "host/core/host_global.h"
#include "host/report/report_designer_dialog.h"

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace host {

struct ReportDefinition;

struct ReportEntry {
    QString file;  // absolute path of the definition
    QString title;
};

// What the frame knows when it runs a report.
struct ReportEnvironment {
    QString reportCode; // "FXM475"
    QString directory;  // the report directory
    QString operatorName, companyName, branchName;
    // The code the run is recorded under, printed at the pages' foot; empty: the foot shows the
    // filter's fingerprint.
    QString issueCode;
};

enum class ExportFormat { Pdf, Xlsx, Csv, Html };

// <directory of the executable>/reports
HOST_EXPORT QString defaultReportDirectory();

// The definitions of a report code, files "<code>*.json" of the directory, in file-name order.
// Each malformed file adds one Portuguese message to problems (naming the file and what is
// wrong) and is left out; empty list when none (the frame shows "Arq_Rel_Err").
HOST_EXPORT QList<ReportEntry> listReportDefinitions(const QString& directory, const QString& code, QStringList& problems);

// Writes the report in the format; the file appears only when the whole report was written.
HOST_EXPORT void exportReport(const ReportEntry& entry, TReportDesignerDialog& rpdd, const ReportEnvironment& env,
                              ExportFormat format, const QString& file);
// By extension (.pdf .xlsx .csv .html/.htm); PDF otherwise.
HOST_EXPORT ExportFormat exportFormatForFile(const QString& file);
// The save dialog's filter text.
HOST_EXPORT QString exportFilter(ExportFormat format);
HOST_EXPORT QString exportExtension(ExportFormat format); // "pdf", "xlsx", "csv", "html"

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

// A new definition for the report code, with a starting query and layout to edit.
HOST_EXPORT ReportDefinition newReportDefinition(const QString& code, const QString& title);
// A file name in the directory for a new definition of the code: "<code>_<title in letters>.json",
// numbered when taken.
HOST_EXPORT QString newReportFileName(const QString& directory, const QString& code, const QString& title);

} // namespace host
