#pragma once
// The definitions of a report code as files of the report directory.
#include "host/core/host_global.h"
#include "host/report/definition/report_definition.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace host {

struct ReportEntry {
    QString file;  // absolute path of the definition
    QString title;
};

// <directory of the executable>/reports
HOST_EXPORT QString defaultReportDirectory();

// The definitions of a report code, files "<code>*.json" of the directory, in file-name order.
// Each malformed file adds one Portuguese message to problems (naming the file and what is
// wrong) and is left out; empty list when none (the frame shows "Arq_Rel_Err").
HOST_EXPORT QList<ReportEntry> listReportDefinitions(const QString& directory, const QString& code, QStringList& problems);

// A new definition for the report code, with a starting query and layout to edit.
HOST_EXPORT ReportDefinition newReportDefinition(const QString& code, const QString& title);
// A file name in the directory for a new definition of the code: "<code>_<title in letters>.json",
// numbered when taken.
HOST_EXPORT QString newReportFileName(const QString& directory, const QString& code, const QString& title);

} // namespace host
