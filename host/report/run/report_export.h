#pragma once
// What a run writes to, and what it says of whom it runs for.
#include "host/core/host_global.h"

#include <QString>

namespace host {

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

// By extension (.pdf .xlsx .csv .html/.htm); PDF otherwise.
HOST_EXPORT ExportFormat exportFormatForFile(const QString& file);
// The save dialog's filter text.
HOST_EXPORT QString exportFilter(ExportFormat format);
HOST_EXPORT QString exportExtension(ExportFormat format); // "pdf", "xlsx", "csv", "html"

} // namespace host
