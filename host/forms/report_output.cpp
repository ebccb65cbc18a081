/*
 * Decides where a report goes when no window is there to ask: a named printer, or the output file
 * of the batch run. One ReportOutput is installed for the whole process through setReportOutput,
 * and reportOutput throws until that has happened. The batch implementation turns each action into
 * a ReportTarget, or throws when its settings cannot serve that action. Once a job runs, started
 * holds the caller in a nested event loop until the job reports its end, so batch callers see a
 * run as synchronous.
 */
#include "host/forms/report_output.h"

#include "host/core/exceptions.h"
#include "host/report/run/report_progress.h"

#include <QEventLoop>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace host {

ReportOutput::~ReportOutput() = default;

// Makes a title usable as a file name: whitespace is trimmed and collapsed, and each run of
// forbidden characters becomes one dash, so "Vendas  01/02" in PDF starts as "Vendas 01-02". Only
// a blank title falls back to "relatorio"; "//" becomes "-" and is kept.
QString reportFileName(const QString& nameWithoutExtension, ExportFormat format)
{
    QString name = nameWithoutExtension.simplified();
    name.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|]+")), QStringLiteral("-"));
    if (name.isEmpty())
        name = QStringLiteral("relatorio");
    return name + u'.' + exportExtension(format);
}

namespace {

class BatchOutput final : public ReportOutput {
public:
    BatchOutput(QString outFile, BatchPrinter printer) : outFile_(std::move(outFile)), printer_(std::move(printer)) {}

    std::optional<ReportTarget> printTarget(TfrmDadosGerRel&, const ReportDefinition& definition) override
    {
        if (!printer_.name.isEmpty()) {
            // Checked first because printerInfo() answers an unknown name with a null info, not an
            // error.
            if (!QPrinterInfo::availablePrinterNames().contains(printer_.name))
                throw Exception(QStringLiteral("A impressora \"%1\" não está instalada.").arg(printer_.name));
            auto printer = std::make_shared<QPrinter>(QPrinterInfo::printerInfo(printer_.name), QPrinter::HighResolution);
            printer->setDocName(definition.title);
            printer->setPageOrientation(definition.layout.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
            printer->setCopyCount(printer_.copies);
            if (printer_.fromPage > 0) {
                printer->setPrintRange(QPrinter::PageRange);
                // The last page is raised to at least the first: from 5 to 0 prints page 5 alone,
                // from 3 to 7 prints both ends. With fromPage at 0 or below, toPage is ignored.
                printer->setFromTo(printer_.fromPage, std::max(printer_.fromPage, printer_.toPage));
            }
            return ReportTarget::toPrinter(printer);
        }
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
        // Here the file's name picks the format, while print and preview write PDF whatever the
        // extension.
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
        // Must be connected before the job finishes, since a signal emitted earlier would not be
        // seen and the wait would not end.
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
        // exec() can return for other reasons, so the flag, not the return, ends the wait.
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
    BatchPrinter printer_;
};

std::unique_ptr<ReportOutput>& installed()
{
    static std::unique_ptr<ReportOutput> output;
    return output;
}

} // namespace

std::unique_ptr<ReportOutput> batchReportOutput(const QString& outFile, const BatchPrinter& printer)
{
    return std::make_unique<BatchOutput>(outFile, printer);
}

ReportOutput& reportOutput()
{
    std::unique_ptr<ReportOutput>& output = installed();
    if (!output)
        throw Exception(QStringLiteral("A aplicação não instalou a saída dos relatórios (janela ou lote)."));
    return *output;
}

// Destroys the output installed before, so references obtained from reportOutput() must not be
// kept across this call.
void setReportOutput(std::unique_ptr<ReportOutput> output) { installed() = std::move(output); }

} // namespace host
