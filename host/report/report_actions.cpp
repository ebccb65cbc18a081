#include "host/report/report_actions.h"

#include "host/report/report_checks.h"
#include "host/report/report_definition.h"
#include "host/report/report_designer_window.h"
#include "host/report/report_files.h"
#include "host/report/report_lines.h"
#include "host/report/report_pages.h"
#include "host/report/report_run.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QTimer>

namespace host {

QString defaultReportDirectory() { return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("reports")); }

QList<ReportEntry> listReportDefinitions(const QString& directory, const QString& code, QStringList& problems)
{
    QList<ReportEntry> entries;
    const QDir dir(directory);
    if (directory.isEmpty() || !dir.exists())
        return entries;
    // Unreadable files are listed too, so that their problem is named.
    QStringList files = dir.entryList({code + QStringLiteral("*.json")}, QDir::Files | QDir::Hidden, QDir::NoSort);
    std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    for (const QString& name : std::as_const(files)) {
        if (name.startsWith(u'.'))
            continue; // temporary files of a save in progress
        const QString path = dir.absoluteFilePath(name);
        try {
            const ReportDefinition d = loadReportDefinition(path);
            if (d.code != code) {
                problems << QStringLiteral("Definição de relatório \"%1\" inválida: o código \"%2\" não é o desta tela (%3).")
                                .arg(QDir::toNativeSeparators(path), d.code, code);
                continue;
            }
            entries.append({path, d.title});
        } catch (const Exception& e) {
            problems << e.Message();
        }
    }
    return entries;
}

ExportFormat exportFormatForFile(const QString& file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == u"xlsx")
        return ExportFormat::Xlsx;
    if (suffix == u"csv")
        return ExportFormat::Csv;
    if (suffix == u"html" || suffix == u"htm")
        return ExportFormat::Html;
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

void exportDefinition(const ReportDefinition& definition, const QString& sourceName, TReportDesignerDialog& rpdd,
                      const ReportEnvironment& env, ExportFormat format, const QString& file)
{
    if (file.trimmed().isEmpty())
        throw EReportError(QStringLiteral("Informe o arquivo em que o relatório \"%1\" deve ser gravado.").arg(definition.title));
    ReportRun run(definition, rpdd, sourceName);
    run.start();
    ReportLines lines(run);
    const PageContext context = pageContextOf(run, env.companyName, env.branchName, env.operatorName);
    switch (format) {
    case ExportFormat::Pdf: writeReportPdf(lines, context, definition.layout.landscape, file); break;
    case ExportFormat::Xlsx: writeReportXlsx(lines, context, file); break;
    case ExportFormat::Csv: writeReportCsv(lines, context, file); break;
    case ExportFormat::Html: writeReportHtml(lines, context, file); break;
    }
}

void exportReport(const ReportEntry& entry, TReportDesignerDialog& rpdd, const ReportEnvironment& env, ExportFormat format,
                  const QString& file)
{
    const ReportDefinition definition = loadReportDefinition(entry.file);
    exportDefinition(definition, entry.file, rpdd, env, format, file);
}

namespace {

// Headless, print and preview have no printer nor window: the PDF file is their only outcome.
void requireBatchPdf(const ReportEnvironment& env)
{
    if (env.outFile.trimmed().isEmpty())
        throw EReportError(QStringLiteral("Em modo batch, informe com --out o arquivo PDF em que o relatório deve ser impresso."));
}

void setUpPrinter(QPrinter& printer, const ReportDefinition& definition)
{
    printer.setDocName(definition.title);
    printer.setPageOrientation(definition.layout.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

QString askPdfFile(QWidget* parent, const ReportDefinition& definition, const ReportEnvironment& env)
{
    Q_UNUSED(env);
    QString name = definition.title;
    name.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|]")), QStringLiteral("_"));
    const QString suggested = QDir::home().filePath(name + QStringLiteral(".pdf"));
    QString file = QFileDialog::getSaveFileName(parent, QStringLiteral("Nenhuma impressora instalada: salvar em PDF"),
                                                suggested, exportFilter(ExportFormat::Pdf));
    if (!file.isEmpty() && QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".pdf");
    return file;
}

void printToPrinter(QPrinter& printer, const ReportDefinition& definition, const QString& sourceName,
                    TReportDesignerDialog& rpdd, const ReportEnvironment& env)
{
    ReportRun run(definition, rpdd, sourceName);
    run.start();
    ReportLines lines(run);
    const PageContext context = pageContextOf(run, env.companyName, env.branchName, env.operatorName);
    const QString printerName = printer.printerName().isEmpty() ? QStringLiteral("padrão") : printer.printerName();
    QPainter painter;
    if (!painter.begin(&printer))
        throw EReportError(QStringLiteral("Não foi possível iniciar a impressão do relatório \"%1\" na impressora \"%2\".")
                               .arg(definition.title, printerName));
    try {
        paintReport(painter, printer, lines, context);
    } catch (...) {
        printer.abort();
        painter.end();
        throw;
    }
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        throw EReportError(QStringLiteral("A impressora \"%1\" não concluiu a impressão do relatório \"%2\".")
                               .arg(printerName, definition.title));
}

} // namespace

void printReport(QWidget* parent, const ReportEntry& entry, TReportDesignerDialog& rpdd, const ReportEnvironment& env)
{
    const ReportDefinition definition = loadReportDefinition(entry.file);
    if (env.headless) {
        requireBatchPdf(env);
        exportDefinition(definition, entry.file, rpdd, env, ExportFormat::Pdf, env.outFile);
        return;
    }
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        const QString file = askPdfFile(parent, definition, env);
        if (!file.isEmpty())
            exportDefinition(definition, entry.file, rpdd, env, ExportFormat::Pdf, file);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    setUpPrinter(printer, definition);
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Imprimir: %1").arg(definition.title));
    if (dialog.exec() != QDialog::Accepted)
        return;
    printToPrinter(printer, definition, entry.file, rpdd, env);
}

void previewDefinition(QWidget* parent, const ReportDefinition& definition, const QString& sourceName,
                       TReportDesignerDialog& rpdd, const ReportEnvironment& env)
{
    if (env.headless) {
        requireBatchPdf(env);
        exportDefinition(definition, sourceName, rpdd, env, ExportFormat::Pdf, env.outFile);
        return;
    }
    ReportRun run(definition, rpdd, sourceName);
    run.start();
    ReportLines lines(run);
    const PageContext context = pageContextOf(run, env.companyName, env.branchName, env.operatorName);

    QPrinter printer(QPrinter::HighResolution);
    setUpPrinter(printer, definition);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Visualizar: %1").arg(definition.title));
    QString failure;
    // The preview paints again on every change of page set-up and when it prints; a failure is
    // kept and shown once the dialog is closed, since no exception may cross the event loop.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* target) {
        if (!failure.isEmpty())
            return;
        try {
            QPainter painter(target);
            paintReport(painter, *target, lines, context);
        } catch (const Exception& e) {
            failure = e.Message();
        } catch (const std::exception& e) {
            failure = QString::fromLocal8Bit(e.what());
        }
        if (!failure.isEmpty())
            QTimer::singleShot(0, &dialog, &QDialog::reject);
    });
    dialog.exec();
    if (!failure.isEmpty())
        throw EReportError(failure);
}

void previewReport(QWidget* parent, const ReportEntry& entry, TReportDesignerDialog& rpdd, const ReportEnvironment& env)
{
    const ReportDefinition definition = loadReportDefinition(entry.file);
    previewDefinition(parent, definition, entry.file, rpdd, env);
}

ReportDefinition newReportDefinition(const QString& code, const QString& title)
{
    ReportDefinition d;
    d.code = code;
    d.title = title;
    ReportQuery q;
    q.name = QStringLiteral("dados");
    q.role = ReportQuery::Role::Rows;
    q.sql = QStringList{QStringLiteral("SELECT E.CDEMPRESA, E.NMEMPRESA"), QStringLiteral("FROM EMPRESA E"),
                        QStringLiteral("WHERE INSTR(:P_CDEMPRESA, E.CDEMPRESA) > 0"), QStringLiteral("ORDER BY E.CDEMPRESA")};
    q.sqlIb = QStringList{QStringLiteral("SELECT E.CDEMPRESA, E.NMEMPRESA"), QStringLiteral("FROM EMPRESA E"),
                          QStringLiteral("WHERE INSTR(CAST(:P_CDEMPRESA AS VARCHAR(8000)), E.CDEMPRESA) > 0"),
                          QStringLiteral("ORDER BY E.CDEMPRESA")};
    d.queries << q;
    ReportColumn c1;
    c1.field = QStringLiteral("CDEMPRESA");
    c1.caption = QStringLiteral("Empresa");
    c1.width = 8;
    ReportColumn c2;
    c2.field = QStringLiteral("NMEMPRESA");
    c2.caption = QStringLiteral("Nome");
    c2.width = 40;
    d.layout.columns << c1 << c2;
    return d;
}

QString newReportFileName(const QString& directory, const QString& code, const QString& title)
{
    // Letters and digits of the title, without accents, so the name is safe on every system.
    QString slug;
    for (const QChar c : title.normalized(QString::NormalizationForm_D)) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            slug += c.toLower();
        else if (c.isSpace() || c == u'-' || c == u'_' || c == u'/')
            slug += u'_';
    }
    slug.replace(QRegularExpression(QStringLiteral("_+")), QStringLiteral("_"));
    slug = slug.mid(0, 60);
    while (slug.startsWith(u'_'))
        slug.remove(0, 1);
    while (slug.endsWith(u'_'))
        slug.chop(1);
    if (slug.isEmpty())
        slug = QStringLiteral("relatorio");
    const QDir dir(directory);
    QString name = QStringLiteral("%1_%2.json").arg(code, slug);
    for (int n = 2; dir.exists(name); ++n)
        name = QStringLiteral("%1_%2_%3.json").arg(code, slug).arg(n);
    return dir.absoluteFilePath(name);
}

QString openReportDesigner(QWidget* parent, const ReportEntry* entry, const QString& newTitle, TReportDesignerDialog& rpdd,
                           const ReportEnvironment& env)
{
    if (env.headless)
        throw EReportError(QStringLiteral("O editor de relatórios não pode ser aberto em modo batch."));
    ReportDefinition definition;
    QString file;
    if (entry) {
        definition = loadReportDefinition(entry->file);
        file = entry->file;
    } else {
        const QString title = newTitle.trimmed();
        if (title.isEmpty())
            throw EReportError(QStringLiteral("Informe o título do novo relatório."));
        if (env.directory.isEmpty())
            throw EReportError(QStringLiteral("Não há diretório de relatórios configurado."));
        if (!QDir().mkpath(env.directory))
            throw EReportError(QStringLiteral("O diretório de relatórios \"%1\" não pôde ser criado.")
                                   .arg(QDir::toNativeSeparators(env.directory)));
        definition = newReportDefinition(env.reportCode, title);
        file = newReportFileName(env.directory, env.reportCode, title);
        checkTitleIsFree(definition, file); // refused now rather than after the whole report is designed
    }
    const DesignerPreview preview = [&rpdd, &env](QWidget* owner, const ReportDefinition& edited, const QString& source) {
        previewDefinition(owner, edited, source, rpdd, env);
    };
    ReportDesignerWindow window(definition, file, rpdd, preview, parent);
    window.exec();
    return window.savedFile();
}

} // namespace host
