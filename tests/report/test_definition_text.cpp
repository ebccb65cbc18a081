// A saved definition keeps the text of its file: order, indentation and line breaks stay, and
// changing one field changes the line that holds it.

#include "report_fixture.h"

#include "host/report/windows/report_designer_window.h"

#include <QTableWidget>

using namespace host;
using namespace report_tests;

namespace {

QList<QByteArray> linesOf(const QByteArray& text) { return text.split('\n'); }

// The lines of after that differ from before, when both have as many lines; -1 otherwise.
int changedLines(const QByteArray& before, const QByteArray& after)
{
    const auto a = linesOf(before), b = linesOf(after);
    if (a.size() != b.size())
        return -1;
    int changed = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        changed += a[i] != b[i];
    return changed;
}

// Written by hand in another style than the designer's: a byte-order mark, four blanks, CRLF,
// defaults left out, the SQL as one string, short lists and objects on one line, the balance
// starting at 0.
const QByteArray kHandWritten = QByteArray("\xEF\xBB\xBF") + QByteArray(R"({
    "version": 1,
    "code": "FXM475",
    "title": "Contas",
    "queries": [
        {
            "name": "contas",
            "sql": "SELECT CDEMPRESA, NMCONTA, VLSALDO FROM CONTACORRENTE\nORDER BY CDEMPRESA, NMCONTA",
            "params": [{ "name": "P_RESERVA" }]
        }
    ],
    "layout": {
        "columns": [
            { "field": "NMCONTA", "caption": "Conta", "width": 30 },
            { "field": "VLSALDO", "caption": "Saldo", "format": "money" },
            { "caption": "Acumulado", "balance": { "of": "VLSALDO", "start": 0 } }
        ],
        "group": { "field": "CDEMPRESA", "header": "Empresa {CDEMPRESA}", "totals": ["VLSALDO"] },
        "totals": { "caption": "Total geral", "fields": ["VLSALDO"] }
    }
}
)").replace("\n", "\r\n");

} // namespace

class DefinitionText : public ReportFixture {};

TEST_F(DefinitionText, TheDesignerChangingOneCaptionChangesOneLineOfADemoFile)
{
    for (const char* demo : {kMain, kZelquora, kMirvantel}) {
        SCOPED_TRACE(demo);
        QTemporaryDir dir;
        const QString file = dir.filePath(QLatin1String(demo));
        const QByteArray before = readAll(demoReport(demo));
        writeFile(file, before);
        ReportDesignerWindow designer(loadReportDefinition(file), file, rpdd);
        designer.columnsTable()->item(1, 1)->setText(QStringLiteral("Título novo"));
        ASSERT_TRUE(designer.save()) << fake.messageTexts().join(u'\n').toStdString();
        const QByteArray after = readAll(file);
        EXPECT_EQ(changedLines(before, after), 1) << after.toStdString();
        EXPECT_TRUE(after.contains("\"caption\": \"Título novo\""));
    }
}

TEST_F(DefinitionText, AHandWrittenFileKeepsItsStyle)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("FXM475_contas.json"));
    writeFile(file, kHandWritten);
    const ReportDefinition read = loadReportDefinition(file);

    // Saved as read, nothing moves: what the file leaves out or writes its own way stays so.
    EXPECT_EQ(saveReportDefinition(read, file), kHandWritten);
    EXPECT_EQ(readAll(file), kHandWritten);

    ReportDefinition d = read;
    d.layout.columns[1].caption = QStringLiteral("Saldo atual");
    const QByteArray oneCaption = saveReportDefinition(d, file);
    EXPECT_EQ(changedLines(kHandWritten, oneCaption), 1) << oneCaption.toStdString();

    // Larger edits: a new column, a stored value, no group. The rest keeps its lines, what is
    // new is written in the file's manner, and the file reads back as the definition.
    ReportColumn empresa;
    empresa.field = QStringLiteral("CDEMPRESA");
    empresa.caption = QStringLiteral("Empresa \"matriz\"");
    d.layout.columns << empresa;
    d.queries[0].params[0].value = QStringLiteral("T");
    d.layout.group.reset();
    d.layout.totals.clear();
    d.layout.totalsCaption.clear();
    const QByteArray edited = saveReportDefinition(d, file);
    EXPECT_EQ(serializeReportDefinition(loadReportDefinition(file)), serializeReportDefinition(d));
    EXPECT_EQ(edited.count("\n"), edited.count("\r\n")) << "a bare line feed";
    for (const char* kept : {"\"sql\": \"SELECT CDEMPRESA, NMCONTA, VLSALDO FROM CONTACORRENTE\\nORDER BY CDEMPRESA, NMCONTA\",",
                             "            { \"field\": \"NMCONTA\", \"caption\": \"Conta\", \"width\": 30 },"})
        EXPECT_TRUE(edited.contains(kept)) << kept;
    EXPECT_TRUE(edited.contains("\r\n            { \"field\": \"CDEMPRESA\", \"caption\": \"Empresa \\\"matriz\\\"\""))
        << edited.toStdString();
    EXPECT_TRUE(edited.contains("\"params\": [{ \"name\": \"P_RESERVA\", \"value\": \"T\" }]"))
        << edited.toStdString();
    EXPECT_FALSE(edited.contains("\"group\"")) << edited.toStdString();
    EXPECT_FALSE(edited.contains("\"totals\"")) << edited.toStdString();
}

TEST_F(DefinitionText, AFileThatIsNoJsonIsWrittenAnew)
{
    const ReportDefinition d = loadReportDefinition(demoReport(kMain));
    for (const QByteArray& original : {QByteArray("{ \"version\": 1, "), QByteArray("{\"a\": 1} {}"), QByteArray("<xml/>")}) {
        SCOPED_TRACE(original.toStdString());
        const QByteArray text = serializeReportDefinition(d, original);
        EXPECT_EQ(text, serializeReportDefinition(d));
        EXPECT_EQ(serializeReportDefinition(parseReportDefinition(text, QStringLiteral("x.json"))), text);
    }
}
