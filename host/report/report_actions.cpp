/*
 * Lists the report definitions stored for a screen, and previews, exports, creates or opens them
 * for editing. Exporting and previewing take the same path, from ReportRequest::prepare to a
 * ReportJob, and differ in the target and in how the job is run. A source name travels beside the
 * definition, so the designer can preview what is being edited without loading it again from disk.
 * No state is kept here between calls: the caller supplies the dialog and the environment each
 * time. Failures surface as exceptions, except that the listing turns those of single files into
 * texts and goes on.
 */
#include "host/report/report_actions.h"

#include "host/report/report_checks.h"
#include "host/report/report_definition.h"
#include "host/report/report_designer_window.h"
#include "host/report/report_job.h"
#include "host/report/report_preview.h"
#include "host/report/report_progress.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

namespace host {

QString defaultReportDirectory() { return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("reports")); }

// Appends to problems without clearing it, so one list can gather the messages of several calls.
// One bad file costs only its own entry.
QList<ReportEntry> listReportDefinitions(const QString& directory, const QString& code, QStringList& problems)
{
    QList<ReportEntry> entries;
    const QDir dir(directory);
    // QDir takes an empty path as the current directory, hence the separate test. A directory that
    // does not exist yet gives an empty list and no problem.
    if (directory.isEmpty() || !dir.exists())
        return entries;
    // Unreadable files are listed too, so that their problem is named.
    QStringList files = dir.entryList({code + QStringLiteral("*.json")}, QDir::Files | QDir::Hidden, QDir::NoSort);
    // By code unit, not by locale or number, so the order is the same on every machine:
    // "X_10.json" comes before "X_2.json".
    std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    for (const QString& name : std::as_const(files)) {
        if (name.startsWith(u'.'))
            continue; // temporary files of a save in progress
        const QString path = dir.absoluteFilePath(name);
        try {
            const ReportDefinition d = loadReportDefinition(path);
            // The pattern only fixes how the name starts: for code "AB1" it also matches
            // "AB10_x.json". The code stored inside the file decides.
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

// Only the text after the last dot counts, in any case: "a.csv.XLSX" is Xlsx. An unknown or absent
// suffix gives Pdf.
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
    // Reached only by a value outside the cases above; without a default label, compilers can warn
    // when a new format is not handled.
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
    ReportJob job(ReportRequest::prepare(definition, sourceName, rpdd, env, ReportTarget::toFile(format, file)));
    job.runToEnd();
}

// Loads the definition afresh, so changes saved since the entry was listed are exported. The
// file's path doubles as the source name.
void exportReport(const ReportEntry& entry, TReportDesignerDialog& rpdd, const ReportEnvironment& env, ExportFormat format,
                  const QString& file)
{
    const ReportDefinition definition = loadReportDefinition(entry.file);
    exportDefinition(definition, entry.file, rpdd, env, format, file);
}

void previewDefinition(QWidget* parent, const ReportDefinition& definition, const QString& sourceName,
                       TReportDesignerDialog& rpdd, const ReportEnvironment& env)
{
    ReportJob job(ReportRequest::prepare(definition, sourceName, rpdd, env, ReportTarget::toPreview()));
    if (!runJobWithProgress(job, parent))
        return;
    // Deleting this object also deletes the preview from disk, since auto-remove is on.
    auto* file = new QTemporaryFile;
    file->setFileName(job.takePreviewFile());
    file->setAutoRemove(true);
    ReportPreviewWindow* window = nullptr;
    try {
        window = new ReportPreviewWindow(file, definition.title, definition.title + QStringLiteral(".pdf"), parent);
    } catch (...) {
        // No window exists to take the file over, so it is released here, and the preview goes
        // with it.
        delete file;
        throw;
    }
    // show() returns at once and the job ends with this function, so the window works from the
    // file taken out of the job.
    window->setWindowModality(Qt::NonModal);
    window->show();
}

// A starting point that already holds a query and a layout. Each column's field repeats a name
// from the SELECT, so the two must change together.
ReportDefinition newReportDefinition(const QString& code, const QString& title)
{
    ReportDefinition d;
    d.code = code;
    d.title = title;
    ReportQuery q;
    q.name = QStringLiteral("dados");
    q.role = ReportQuery::Role::Rows;
    // The host knows no screen's parameter names: the author adds the filter's to the text.
    q.sql = QStringList{QStringLiteral("SELECT E.CDEMPRESA, E.NMEMPRESA"), QStringLiteral("FROM EMPRESA E"),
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
    // Form D splits an accented letter into its base and a mark, and the mark is dropped: "Região
    // / Sul" becomes "regiao___sul", then "regiao_sul" once runs are collapsed. Other signs vanish
    // without a separator.
    for (const QChar c : title.normalized(QString::NormalizationForm_D)) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            slug += c.toLower();
        else if (c.isSpace() || c == u'-' || c == u'_' || c == u'/')
            slug += u'_';
    }
    slug.replace(QRegularExpression(QStringLiteral("_+")), QStringLiteral("_"));
    slug = slug.mid(0, 60);
    // Trimmed after the cut, because cutting at 60 can itself leave an underscore at the end.
    while (slug.startsWith(u'_'))
        slug.remove(0, 1);
    while (slug.endsWith(u'_'))
        slug.chop(1);
    if (slug.isEmpty())
        slug = QStringLiteral("relatorio");
    const QDir dir(directory);
    QString name = QStringLiteral("%1_%2.json").arg(code, slug);
    // Numbering starts at 2: if "X_vendas.json" exists, "X_vendas_2.json" is tried next. No file
    // is created here.
    for (int n = 2; dir.exists(name); ++n)
        name = QStringLiteral("%1_%2_%3.json").arg(code, slug).arg(n);
    return dir.absoluteFilePath(name);
}

// A null entry means a new report, and newTitle is read only then. The result is whatever file the
// window reports as saved.
QString openReportDesigner(QWidget* parent, const ReportEntry* entry, const QString& newTitle, TReportDesignerDialog& rpdd,
                           const ReportEnvironment& env)
{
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
    // Capturing by reference holds because exec() below does not return until the designer closes,
    // while both objects are still alive.
    const DesignerPreview preview = [&rpdd, &env](QWidget* owner, const ReportDefinition& edited, const QString& source) {
        previewDefinition(owner, edited, source, rpdd, env);
    };
    ReportDesignerWindow window(definition, file, rpdd, preview, parent);
    window.exec();
    return window.savedFile();
}

} // namespace host
