#pragma once
#include "host/core/host_global.h"

#include <QString>

class QPrinter;

namespace host {

// Hands a finished PDF to the print spooler (CUPS) for the printer the operator chose, with what
// the print dialog set on that printer: paper, copies and their collation, sides, orientation
// and the dialog's own spooler options (server-side pages, pages per sheet…), as Qt's own print
// engine would. Returns the spooler's job number; a job the spooler did not take is an
// EReportError with its words. Any thread.
HOST_EXPORT int sendToSpooler(const QString& pdfFile, const QPrinter& printer, const QString& title);

// The pages of a printer's print range: a range the print dialog left to the application
// (from, to; to 0 for the end), 1 and 0 otherwise.
HOST_EXPORT std::pair<int, int> pagesToPrint(const QPrinter& printer);

} // namespace host
