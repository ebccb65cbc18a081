#pragma once
#include "host/core/host_global.h"

#include <QString>

class QIODevice;
class QPageLayout;

namespace host {

class ReportLines;
struct PageContext;

// The file outputs of a report. Each streams the lines as they come into an AtomicOutput: the
// target is replaced only by a whole file (an XLSX workbook is read back first), and any
// failure leaves the earlier file as it was, no file of its own behind, and one message naming
// the file and the cause (an EOutputError, or the run's own failure).
// The PDF's result is what the run says of characters no installed face has ("" when none).
HOST_EXPORT QString writeReportPdf(ReportLines& lines, const PageContext& context, bool landscape, const QString& file);
// The same on the paper and margins of a printer, so that its pages are the printer's.
HOST_EXPORT QString writeReportPdf(ReportLines& lines, const PageContext& context, const QPageLayout& paper, const QString& file);
HOST_EXPORT void writeReportCsv(ReportLines& lines, const PageContext& context, const QString& file);
HOST_EXPORT void writeReportHtml(ReportLines& lines, const PageContext& context, const QString& file);
HOST_EXPORT void writeReportXlsx(ReportLines& lines, const PageContext& context, const QString& file);

// A CSV cell as spreadsheets here read it: ";" separated, quoted where needed; a text that a
// spreadsheet would take for a formula is kept as text.
HOST_EXPORT QString csvField(const QString& text, bool isText);

} // namespace host
