#pragma once
#include "host/core/host_global.h"

#include <QPageLayout>
#include <QString>
#include <optional>

namespace host {

// The printer a report goes to unless the operator picks another: the one chosen last while it
// is still installed, else the system's default, else the first installed; empty when none is.
HOST_EXPORT QString preferredPrinter();
// Remembered as the one chosen last (a printer's name; a file is no printer and is not kept).
HOST_EXPORT void rememberPrinter(const QString& name);

// The paper a report's pages are laid out on before it is printed (the preview's).
struct HOST_EXPORT PrinterPaper {
    QString printer;                   // whose paper; empty when no printer is installed
    std::optional<QPageLayout> layout; // its paper and printable margins, in the orientation asked
    // What the preview says of its pages: whose paper they are, or that no printer gave it.
    QString note() const;
};
HOST_EXPORT PrinterPaper printerPaper(bool landscape);

} // namespace host
