#pragma once
#include "host/core/host_global.h"

#include <QString>

class QIODevice;

namespace host {

class ReportLines;
struct PageContext;

// The file outputs of a report. Each streams the lines as they come and writes through a
// temporary file beside the target that replaces it only when everything was written; any
// failure leaves no file of its own behind and an EReportError naming the file.
HOST_EXPORT void writeReportPdf(ReportLines& lines, const PageContext& context, bool landscape, const QString& file);
HOST_EXPORT void writeReportCsv(ReportLines& lines, const PageContext& context, const QString& file);
HOST_EXPORT void writeReportHtml(ReportLines& lines, const PageContext& context, const QString& file);
HOST_EXPORT void writeReportXlsx(ReportLines& lines, const PageContext& context, const QString& file);

// A CSV cell as spreadsheets here read it: ";" separated, quoted where needed; a text that a
// spreadsheet would take for a formula is kept as text.
HOST_EXPORT QString csvField(const QString& text, bool isText);

} // namespace host
