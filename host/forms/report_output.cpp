#include "host/forms/report_output.h"

#include "host/core/exceptions.h"
#include "host/forms/report_form.h"
#include "host/report/windows/report_preview.h"
#include "host/report/run/report_progress.h"
#include "host/widgets/button_flat.h"

#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryFile>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace host {

ReportOutput::~ReportOutput() = default;

QString reportFileName(const QString& nameWithoutExtension, ExportFormat format)
{
    QString name = nameWithoutExtension.simplified();
    name.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|]+")), QStringLiteral("-"));
    if (name.isEmpty())
        name = QStringLiteral("relatorio");
    return name + u'.' + exportExtension(format);
}

namespace {

const QString kLastFolder = QStringLiteral("export/lastFolder");
const QString kLastFormat = QStringLiteral("export/lastFormat");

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
    TSaveDialog& dialog = *form.svdSaveReport;
    dialog.Title = dialogTitle;
    dialog.Filter = exportFilter(format);
    dialog.DefaultExt = exportExtension(format);
    dialog.FileName = QDir(lastFolder()).filePath(reportFileName(form.suggestedReportName(title), format));
    if (!dialog.Execute(&form))
        return {};
    QSettings().setValue(kLastFolder, QFileInfo(dialog.FileName).absolutePath());
    return dialog.FileName;
}

class WindowOutput final : public ReportOutput {
public:
    std::optional<ReportTarget> printTarget(TfrmDadosGerRel& form, const ReportDefinition& definition) override
    {
        if (QPrinterInfo::availablePrinters().isEmpty()) {
            const QString file = askFile(form, ExportFormat::Pdf, definition.title,
                                         QStringLiteral("Nenhuma impressora instalada: salvar em PDF"));
            if (file.isEmpty())
                return std::nullopt;
            return ReportTarget::toFile(ExportFormat::Pdf, file);
        }
        auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        printer->setDocName(definition.title);
        printer->setPageOrientation(definition.layout.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        QPrintDialog dialog(printer.get(), &form);
        dialog.setWindowTitle(QStringLiteral("Imprimir: %1").arg(definition.title));
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return ReportTarget::toPrinter(printer);
    }

    std::optional<ReportTarget> previewTarget(TfrmDadosGerRel&, const ReportDefinition&) override
    {
        return ReportTarget::toPreview();
    }

    std::optional<ReportTarget> saveTarget(TfrmDadosGerRel& form, const ReportDefinition& definition) override
    {
        QMenu& menu = *form.ppmSalvarRelatorio;
        // The format chosen last comes first under the pointer.
        const int last = QSettings().value(kLastFormat, int(ExportFormat::Pdf)).toInt();
        for (QAction* a : menu.actions())
            if (a->data().toInt() == last)
                menu.setActiveAction(a);
        QAction* chosen = menu.exec(form.sbtSalvarComo->mapToGlobal(QPoint(0, form.sbtSalvarComo->height())));
        if (!chosen)
            return std::nullopt;
        const auto format = static_cast<ExportFormat>(chosen->data().toInt());
        QSettings().setValue(kLastFormat, int(format));
        const QString file = askFile(form, format, definition.title, QStringLiteral("Salvar relatório como"));
        if (file.isEmpty())
            return std::nullopt;
        return ReportTarget::toFile(format, file);
    }

    void requireDesigner() override {}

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
            const QString pdf = job.takePreviewFile();
            auto* file = new QTemporaryFile;
            // The preview owns the run's PDF from here on, and removes it when it closes.
            file->setFileName(pdf);
            file->setAutoRemove(true);
            const QString title = job.definition().title;
            ReportPreviewWindow* window = nullptr;
            try {
                window = new ReportPreviewWindow(file, title, reportFileName(form.suggestedReportName(title), ExportFormat::Pdf),
                                                 form.window());
            } catch (...) {
                delete file;
                throw;
            }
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

class BatchOutput final : public ReportOutput {
public:
    explicit BatchOutput(QString outFile) : outFile_(std::move(outFile)) {}

    std::optional<ReportTarget> printTarget(TfrmDadosGerRel&, const ReportDefinition&) override
    {
        requirePdf();
        return ReportTarget::toFile(ExportFormat::Pdf, outFile_);
    }
    std::optional<ReportTarget> previewTarget(TfrmDadosGerRel&, const ReportDefinition&) override
    {
        requirePdf();
        return ReportTarget::toFile(ExportFormat::Pdf, outFile_);
    }
    std::optional<ReportTarget> saveTarget(TfrmDadosGerRel&, const ReportDefinition&) override
    {
        if (outFile_.trimmed().isEmpty())
            throw Exception(QStringLiteral("Informe o arquivo de saída (--out) para salvar o relatório."));
        return ReportTarget::toFile(exportFormatForFile(outFile_), outFile_);
    }
    void requireDesigner() override
    {
        throw Exception(QStringLiteral("O editor de relatórios não está disponível no modo em lote."));
    }

    void started(TfrmDadosGerRel&, ReportJob& job) override
    {
        // A script reads one message per line; a person at a terminal sees the run go on.
        const bool terminal = ::isatty(STDERR_FILENO) == 1;
        // Until the job has told its end: the form's handler of that runs first.
        QEventLoop loop;
        bool told = false;
        QObject::connect(&job, &ReportJob::finished, &loop, [&] {
            told = true;
            loop.quit();
        });
        QTimer ticker;
        if (terminal) {
            ticker.setInterval(500);
            QObject::connect(&ticker, &QTimer::timeout, &job, [&job] {
                std::fprintf(stderr, "\r%s   ",
                             ReportProgressDialog::countsText(job.rowsRead(), job.pagesWritten(), job.elapsedMs())
                                 .toUtf8()
                                 .constData());
                std::fflush(stderr);
            });
            ticker.start();
        }
        while (!told)
            loop.exec();
        if (terminal && ticker.isActive()) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
        }
    }
    void succeeded(TfrmDadosGerRel&, ReportJob&) override {}

private:
    void requirePdf() const
    {
        if (outFile_.trimmed().isEmpty())
            throw Exception(QStringLiteral("Em modo batch, informe com --out o arquivo PDF em que o relatório deve ser impresso."));
    }
    QString outFile_;
};

std::unique_ptr<ReportOutput>& installed()
{
    static std::unique_ptr<ReportOutput> output;
    return output;
}

} // namespace

std::unique_ptr<ReportOutput> windowReportOutput() { return std::make_unique<WindowOutput>(); }
std::unique_ptr<ReportOutput> batchReportOutput(const QString& outFile) { return std::make_unique<BatchOutput>(outFile); }

ReportOutput& reportOutput()
{
    std::unique_ptr<ReportOutput>& output = installed();
    if (!output)
        output = windowReportOutput();
    return *output;
}

void setReportOutput(std::unique_ptr<ReportOutput> output) { installed() = std::move(output); }

} // namespace host
