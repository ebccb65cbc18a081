/*
 * Finds, starts and names report definition files in a directory. listReportDefinitions loads each
 * candidate and sorts the outcome into entries or problems, so one bad file does not hide the
 * rest. newReportDefinition builds a definition in memory and newReportFileName picks a free path
 * for it; neither writes to disk.
 */
#include "host/report/definition/definition_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

#include <algorithm>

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
    // Plain comparison by character code gives the same order whatever the locale or file system.
    std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    for (const QString& name : std::as_const(files)) {
        if (name.startsWith(u'.'))
            continue; // temporary files of a save in progress
        const QString path = dir.absoluteFilePath(name);
        try {
            const ReportDefinition d = loadReportDefinition(path);
            // The pattern matches just the beginning of the file name, so the code inside the file
            // decides whether it belongs to this report.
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
    // The column fields repeat the names selected by the query above; change one and the other has
    // to follow.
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
    // Decomposition splits "ê" into "e" and a combining accent, which matches neither branch and
    // drops out. "Vendas / Mês" becomes "vendas___mes" here and "vendas_mes" once runs of
    // underscores are merged.
    for (const QChar c : title.normalized(QString::NormalizationForm_D)) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            slug += c.toLower();
        else if (c.isSpace() || c == u'-' || c == u'_' || c == u'/')
            slug += u'_';
    }
    slug.replace(QRegularExpression(QStringLiteral("_+")), QStringLiteral("_"));
    slug = slug.mid(0, 60);
    // Trimming comes after the cut to 60 characters, because the cut itself can leave an
    // underscore at the end.
    while (slug.startsWith(u'_'))
        slug.remove(0, 1);
    while (slug.endsWith(u'_'))
        slug.chop(1);
    // A title made of symbols alone, or of letters outside ASCII, leaves nothing to name the file
    // by.
    if (slug.isEmpty())
        slug = QStringLiteral("relatorio");
    const QDir dir(directory);
    QString name = QStringLiteral("%1_%2.json").arg(code, slug);
    // The first name has no number, so counting starts at 2: "_2", "_3" and so on until one is
    // free. The name is not reserved; a file created before the save can still take it.
    for (int n = 2; dir.exists(name); ++n)
        name = QStringLiteral("%1_%2_%3.json").arg(code, slug).arg(n);
    return dir.absoluteFilePath(name);
}

} // namespace host
