/*
 * Maps file names to export formats, and formats to their save dialog filter and extension.
 */
#include "host/report/run/report_export.h"

#include <QFileInfo>

namespace host {

ExportFormat exportFormatForFile(const QString& file)
{
    // Only the part after the last dot counts, in any case: "vendas.2.XLSX" gives "xlsx".
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == u"xlsx")
        return ExportFormat::Xlsx;
    if (suffix == u"csv")
        return ExportFormat::Csv;
    if (suffix == u"html" || suffix == u"htm")
        return ExportFormat::Html;
    // A name without an extension also ends here.
    return ExportFormat::Pdf;
}

QString exportFilter(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Pdf: return QStringLiteral("Documento PDF (*.pdf)");
    case ExportFormat::Xlsx: return QStringLiteral("Planilha do Excel (*.xlsx)");
    case ExportFormat::Csv: return QStringLiteral("Texto separado por ponto e vírgula (*.csv)");
    case ExportFormat::Html: return QStringLiteral("Página HTML (*.html *.htm)");
    }
    // Reached only by a value outside the enumeration; a new format needs its own case here and in
    // exportExtension.
    return {};
}

QString exportExtension(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Pdf: return QStringLiteral("pdf");
    case ExportFormat::Xlsx: return QStringLiteral("xlsx");
    case ExportFormat::Csv: return QStringLiteral("csv");
    case ExportFormat::Html: return QStringLiteral("html");
    }
    return {};
}

} // namespace host
