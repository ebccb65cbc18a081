/*
 * Asks the operator where a report's output should go, then shows the run and its outcome around
 * the report form. A target comes first, from printTarget, previewTarget or saveTarget, where
 * nullopt means a dialog was cancelled; started then shows the progress, and succeeded acts on the
 * kind of target the job carries. QSettings keeps the last folder and the last format from one
 * session to the next. paper_ ties two calls together: previewTarget stores it and succeeded hands
 * it to the preview window.
 */
#include "host/forms/window_output.h"

#include "host/forms/report_form.h"
#include "host/report/run/printer_paper.h"
#include "host/report/run/report_progress.h"
#include "host/report/windows/report_preview.h"
#include "host/widgets/button_flat.h"

#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryFile>

namespace host {

namespace {

const QString kLastFolder = QStringLiteral("export/lastFolder");
const QString kLastFormat = QStringLiteral("export/lastFormat");

// The remembered folder may have been deleted or sit on a drive that is gone, so it counts only
// while it is still a directory. Otherwise the documents folder is proposed, and the home folder
// when the system names none.
QString lastFolder()
{
    const QString folder = QSettings().value(kLastFolder).toString();
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

QStatusBar* statusBarOf(QWidget* w)
{
    // The walk starts at the widget itself and climbs its parents; a form outside any main window
    // gives nullptr, and tell then stays silent.
    for (QWidget* p = w; p; p = p->parentWidget())
        if (auto* main = qobject_cast<QMainWindow*>(p))
            return main->statusBar();
    return nullptr;
}

void tell(TfrmDadosGerRel& form, const QString& text)
{
    if (QStatusBar* bar = statusBarOf(&form))
        bar->showMessage(text, 20000);
}

// A file the operator names in the save dialog; empty when cancelled.
QString askFile(TfrmDadosGerRel& form, ExportFormat format, const QString& title, const QString& dialogTitle)
{
    // The dialog belongs to the form and is used again for each save, so title, filter, extension
    // and name are all set before it opens.
    TSaveDialog& dialog = *form.svdSaveReport;
    dialog.Title = dialogTitle;
    dialog.Filter = exportFilter(format);
    dialog.DefaultExt = exportExtension(format);
    dialog.FileName = QDir(lastFolder()).filePath(reportFileName(form.suggestedReportName(title), format));
    if (!dialog.Execute(&form))
        return {};
    // Stored after the dialog is accepted, so a cancelled one leaves the remembered folder as it
    // was.
    QSettings().setValue(kLastFolder, QFileInfo(dialog.FileName).absolutePath());
    return dialog.FileName;
}

class WindowOutput final : public ReportOutput {
public:
    std::optional<ReportTarget> printTarget(TfrmDadosGerRel& form, const ReportDefinition& definition) override
    {
        // With no printer to choose, printing turns into saving a PDF, and the job then carries a
        // file target, which makes succeeded report a saved file.
        if (QPrinterInfo::availablePrinters().isEmpty()) {
            const QString file = askFile(form, ExportFormat::Pdf, definition.title,
                                         QStringLiteral("Nenhuma impressora instalada: salvar em PDF"));
            if (file.isEmpty())
                return std::nullopt;
            return ReportTarget::toFile(ExportFormat::Pdf, file);
        }
        auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        printer->setPrinterName(preferredPrinter());
        // The document name is the proposed PDF name without its last four characters, the length
        // of ".pdf": "Vendas.pdf" gives "Vendas".
        printer->setDocName(reportFileName(form.suggestedReportName(definition.title), ExportFormat::Pdf).chopped(4));
        // Set before the dialog opens, so that it starts from the definition's orientation.
        printer->setPageOrientation(definition.layout.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        QPrintDialog dialog(printer.get(), &form);
        dialog.setWindowTitle(QStringLiteral("Imprimir: %1").arg(definition.title));
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        // The dialog can also switch the printer object to PDF output; a choice of that kind must
        // not replace the preferred printer.
        if (printer->outputFormat() == QPrinter::NativeFormat)
            rememberPrinter(printer->printerName());
        // The target shares ownership of the printer, which has to outlive this method because the
        // run comes later.
        return ReportTarget::toPrinter(printer);
    }

    std::optional<ReportTarget> previewTarget(TfrmDadosGerRel&, const ReportDefinition& definition) override
    {
        // The pages the printer will print, not A4's.
        paper_ = printerPaper(definition.layout.landscape);
        return ReportTarget::toPreview(paper_.layout);
    }

    std::optional<ReportTarget> saveTarget(TfrmDadosGerRel& form, const ReportDefinition& definition) override
    {
        QMenu& menu = *form.ppmSalvarRelatorio;
        // The format chosen last comes first under the pointer.
        const int last = QSettings().value(kLastFormat, int(ExportFormat::Pdf)).toInt();
        // The menu's actions carry their ExportFormat as an integer in data(); both this search
        // and the cast below rely on it. A stored number that no action has leaves the menu
        // without a preselected entry.
        for (QAction* a : menu.actions())
            if (a->data().toInt() == last)
                menu.setActiveAction(a);
        QAction* chosen = menu.exec(form.sbtSalvarComo->mapToGlobal(QPoint(0, form.sbtSalvarComo->height())));
        if (!chosen)
            return std::nullopt;
        const auto format = static_cast<ExportFormat>(chosen->data().toInt());
        // The format is remembered before the file is asked for, so it stays even when the save
        // dialog is then cancelled.
        QSettings().setValue(kLastFormat, int(format));
        const QString file = askFile(form, format, definition.title, QStringLiteral("Salvar relatório como"));
        if (file.isEmpty())
            return std::nullopt;
        return ReportTarget::toFile(format, file);
    }

    void requireDesigner() override {}

private:
    PrinterPaper paper_; // of the preview asked for last (one report action runs at a time)

public:

    void started(TfrmDadosGerRel& form, ReportJob& job) override
    {
        auto* dialog = new ReportProgressDialog(job, form.window());
        Q_UNUSED(dialog); // shows itself after a moment, goes with the job
    }

    void succeeded(TfrmDadosGerRel& form, ReportJob& job) override
    {
        const ReportTarget& target = job.target();
        switch (target.kind) {
        case ReportTarget::Kind::Preview: {
            // Takes the finished file's path out of the job, so this branch has to see to its
            // removal.
            const QString pdf = job.takePreviewFile();
            auto* file = new QTemporaryFile;
            // The preview owns the run's PDF from here on, and removes it when it closes.
            file->setFileName(pdf);
            file->setAutoRemove(true);
            const QString title = job.definition().title;
            ReportPreviewWindow* window = nullptr;
            // Until the window exists nothing else holds the file object, so a throwing
            // constructor must not leak it; the exception still reaches the caller.
            try {
                window = new ReportPreviewWindow(file, title, reportFileName(form.suggestedReportName(title), ExportFormat::Pdf),
                                                 form.window());
            } catch (...) {
                delete file;
                throw;
            }
            // The preview gets what it needs to run the report again, with the paper chosen in
            // previewTarget, so a reprint keeps the same pages.
            window->setReprint(job.rerun(), paper_);
            window->show();
            window->activateWindow();
            return;
        }
        case ReportTarget::Kind::File:
            tell(form, QStringLiteral("Relatório salvo em %1").arg(QDir::toNativeSeparators(target.file)));
            return;
        case ReportTarget::Kind::Printer:
            tell(form, QStringLiteral("Relatório enviado para %1.").arg(target.describe()));
            return;
        case ReportTarget::Kind::Chart: // the designer's, never the screen's
            return;
        }
    }
};

} // namespace

std::unique_ptr<ReportOutput> windowReportOutput() { return std::make_unique<WindowOutput>(); }

} // namespace host
