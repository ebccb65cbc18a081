/*
 * Turns a report definition, loaded from disk or held in memory, into a file, an on-screen preview
 * or a designer session. Export and preview both prepare a request and run a ReportJob to its end
 * before returning; preview then hands the resulting PDF to a window. The designer gets preview as
 * a callback, so unsaved edits take the same path as a stored definition. Bad input is refused by
 * throwing EReportError.
 */
#include "host/report/windows/report_actions.h"

#include "host/report/run/report_checks.h"
#include "host/report/definition/report_definition.h"
#include "host/report/windows/report_designer_window.h"
#include "host/report/run/printer_paper.h"
#include "host/report/run/report_job.h"
#include "host/report/windows/report_preview.h"
#include "host/report/run/report_progress.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryFile>

namespace host {

void exportDefinition(const ReportDefinition& definition, const QString& sourceName, TReportDesignerDialog& rpdd,
                      const ReportEnvironment& env, ExportFormat format, const QString& file)
{
    // A name of spaces alone counts as missing, and is refused before any request is prepared.
    if (file.trimmed().isEmpty())
        throw EReportError(QStringLiteral("Informe o arquivo em que o relatório \"%1\" deve ser gravado.").arg(definition.title));
    ReportJob job(ReportRequest::prepare(definition, sourceName, rpdd, env, ReportTarget::toFile(format, file)));
    job.runToEnd();
}

void exportReport(const ReportEntry& entry, TReportDesignerDialog& rpdd, const ReportEnvironment& env, ExportFormat format,
                  const QString& file)
{
    const ReportDefinition definition = loadReportDefinition(entry.file);
    exportDefinition(definition, entry.file, rpdd, env, format, file);
}

void previewDefinition(QWidget* parent, const ReportDefinition& definition, const QString& sourceName,
                       TReportDesignerDialog& rpdd, const ReportEnvironment& env)
{
    const PrinterPaper paper = printerPaper(definition.layout.landscape);
    // The job is laid out for the same paper that setReprint later receives, so both use one
    // printerPaper result.
    ReportJob job(ReportRequest::prepare(definition, sourceName, rpdd, env, ReportTarget::toPreview(paper.layout)));
    if (!runJobWithProgress(job, parent))
        return;
    // Has no parent, so until the window is constructed this function must delete it; with
    // auto-remove on, that deletes the PDF too.
    auto* file = new QTemporaryFile;
    file->setFileName(job.takePreviewFile());
    file->setAutoRemove(true);
    ReportPreviewWindow* window = nullptr;
    try {
        window = new ReportPreviewWindow(file, definition.title, definition.title + QStringLiteral(".pdf"), parent);
    } catch (...) {
        delete file;
        throw;
    }
    window->setReprint(job.rerun(), paper);
    window->setWindowModality(Qt::NonModal);
    window->show();
}

QString openReportDesigner(QWidget* parent, const ReportEntry* entry, const QString& newTitle, TReportDesignerDialog& rpdd,
                           const ReportEnvironment& env)
{
    ReportDefinition definition;
    QString file;
    if (entry) {
        definition = loadReportDefinition(entry->file);
        file = entry->file;
    } else {
        // Trimmed before the check: "  Vendas " becomes "Vendas", while "   " becomes empty and is
        // refused before any directory is created.
        const QString title = newTitle.trimmed();
        if (title.isEmpty())
            throw EReportError(QStringLiteral("Informe o título do novo relatório."));
        if (env.directory.isEmpty())
            throw EReportError(QStringLiteral("Não há diretório de relatórios configurado."));
        // mkpath also succeeds when the directory already exists.
        if (!QDir().mkpath(env.directory))
            throw EReportError(QStringLiteral("O diretório de relatórios \"%1\" não pôde ser criado.")
                                   .arg(QDir::toNativeSeparators(env.directory)));
        definition = newReportDefinition(env.reportCode, title);
        file = newReportFileName(env.directory, env.reportCode, title);
        checkTitleIsFree(definition, file); // refused now rather than after the whole report is designed
    }
    // Capturing by reference holds because exec() below blocks, so rpdd and env outlive every call
    // the designer makes.
    const DesignerPreview preview = [&rpdd, &env](QWidget* owner, const ReportDefinition& edited, const QString& source) {
        previewDefinition(owner, edited, source, rpdd, env);
    };
    ReportDesignerWindow window(definition, file, rpdd, preview, parent);
    window.exec();
    return window.savedFile();
}

} // namespace host
