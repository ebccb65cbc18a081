#pragma once
#include "host/core/host_global.h"

#include <QDateTime>
#include <QString>

class QPainter;
class QPagedPaintDevice;

namespace host {

class ReportLines;
class ReportRun;

// What every page shows besides the lines: who, where, when and with which filter.
struct PageContext {
    QString title;
    QString companyName, branchName, operatorName;
    QString summary;     // the filter in words
    QString fingerprint; // short hash of the bound parameters
    QDateTime issued;
};

HOST_EXPORT PageContext pageContextOf(const ReportRun& run, const QString& companyName, const QString& branchName,
                                      const QString& operatorName);

// Lays a report out on the pages of any paged device (PDF writer, printer, print preview): a
// counting pass over the rows first, for "Página x de y", then the painting pass. Only the line
// being drawn is held. The painter is active on the device. Returns the number of pages.
HOST_EXPORT int paintReport(QPainter& painter, QPagedPaintDevice& device, ReportLines& lines, const PageContext& context);

} // namespace host
