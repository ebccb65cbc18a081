// What the designer refuses to save, and how it shows and keeps stored parameter values.

#include "report_fixture.h"

#include "host/report/windows/report_designer_window.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTest>

using namespace host;
using namespace report_tests;

namespace {

// Matches column 0 exactly, letter case included, so the result is the first row of that name or
// -1. Each row visited must have an item in column 0, since it is read without a check. Test the
// -1 before using the result as a row.
int rowOf(const QTableWidget* t, const QString& name)
{
    for (int r = 0; r < t->rowCount(); ++r)
        if (t->item(r, 0)->text() == name)
            return r;
    return -1;
}

// What a parameter's row shows in a column: a cell's text, or the word of a choice.
QString shown(const QTableWidget* t, const QString& name, int column)
{
    const int row = rowOf(t, name);
    // A missing row comes back as text, so a comparison fails showing this phrase instead of
    // stopping on a null item.
    if (row < 0)
        return QStringLiteral("(sem linha)");
    // A choice lives in the combo box set into the cell, not in the item's text, so the widget is
    // looked at first.
    if (const auto* c = qobject_cast<const QComboBox*>(t->cellWidget(row, column)))
        return c->currentText();
    return t->item(row, column) ? t->item(row, column)->text() : QStringLiteral("(sem célula)");
}

// Changes the list in place, every occurrence in every line. When the text is not found nothing
// changes and nothing is reported: the definition stays valid, and the test that expected a
// refusal fails at its save.
void replaceLine(QStringList& lines, const QString& from, const QString& to)
{
    for (QString& l : lines)
        l.replace(from, to);
}

} // namespace

class DesignerChecks : public ReportFixture {
protected:
    // A copy of a demo definition in a folder with the other demo definitions.
    QString copyDemos(const char* opened)
    {
        // Writes all three definitions each time, so a second call also undoes what a test did to
        // them. The other two are there for the title comparison, which looks at the neighbours of
        // the opened file.
        for (const char* f : {kMain, kZelquora, kMirvantel})
            writeFile(folder.filePath(QLatin1String(f)), readAll(demoReport(f)));
        return folder.filePath(QLatin1String(opened));
    }
    // Googletest builds a new fixture for each test, so each test has its own folder, removed with
    // the fixture.
    QTemporaryDir folder;
};

TEST_F(DesignerChecks, ADefinitionThatWouldNotRunIsNotSaved)
{
    struct Case {
        const char* what;
        // Applied to a freshly loaded definition, so one case's damage does not reach the next.
        std::function<void(ReportDefinition&)> edit;
        // For engine cases the order counts: the first entry must stand in the head line and the
        // second must end the engine's line. For the others each entry may stand anywhere in the
        // message.
        QStringList named; // what the one message names
        bool engine = false; // the engine's words: on a line of their own, under a Portuguese head
    };
    // Each case breaks one thing in the main demo and relies on its layout: query 0 is "saldo", 1
    // is "movimento", 3 is "conferencia". Changing "ORDER BY" to "ORDER DY", for instance, must
    // bring back the query's name and the engine's complaint about "DY". The last case inserts its
    // condition before the final line of the SQL, using P_CDFILIAL2 without the P_TCDFILIAL2 that
    // the message must ask for.
    const Case cases[] = {
        {"a column of a field the query does not give",
         [](ReportDefinition& d) { d.layout.columns[1].field = QStringLiteral("NRDOCUMENTO"); },
         {QStringLiteral("\"NRDOCUMENTO\""), QStringLiteral("\"movimento\"")}},
        {"a syntax error",
         [](ReportDefinition& d) { replaceLine(d.queries[1].sql, QStringLiteral("ORDER BY"), QStringLiteral("ORDER DY")); },
         {QStringLiteral("\"movimento\""), QStringLiteral("near \"DY\": syntax error")}, true},
        {"a table the database does not have",
         [](ReportDefinition& d) { replaceLine(d.queries[0].sql, QStringLiteral("FROM CONTACORRENTE"), QStringLiteral("FROM CONTAS")); },
         {QStringLiteral("\"saldo\""), QStringLiteral("no such table: CONTAS")}, true},
        {"a header placeholder of a field the values query does not give",
         [](ReportDefinition& d) { d.layout.header[0] = QStringLiteral("Saldo: {saldo.VLSALDO:money}"); },
         {QStringLiteral("\"saldo.VLSALDO\"")}},
        {"a group text with a field of no row",
         [](ReportDefinition& d) { d.layout.group->header = QStringLiteral("Semana de {SEMANA_INICIO:date}"); },
         {QStringLiteral("\"SEMANA_INICIO\"")}},
        {"a total that is not summed",
         [](ReportDefinition& d) { d.layout.footer << QStringLiteral("{total.NRLANCAMENTO}"); },
         {QStringLiteral("\"total.NRLANCAMENTO\"")}},
        {"a balance of a field the query does not give",
         [](ReportDefinition& d) { d.layout.columns.last().balanceOf = QStringLiteral("VLTOTAL"); },
         {QStringLiteral("\"VLTOTAL\"")}},
        {"more columns than the page can hold",
         [](ReportDefinition& d) {
             // The copies are of a column whose field is valid, so only the width is at stake. The
             // message must begin its list with column 1, by position and caption.
             for (int i = 0; i < 60; ++i)
                 d.layout.columns << d.layout.columns[0];
         },
         {QStringLiteral("as colunas 1 (\"Vencimento\")"), QStringLiteral("não cabem na página"), QStringLiteral("166 caracteres")}},
        {"a check of a field its query does not give",
         [](ReportDefinition& d) { d.queries[3].fields << ReportField{QStringLiteral("VLDESCONTO"), ColumnFormat::Money}; },
         {QStringLiteral("\"conferencia\""), QStringLiteral("\"VLDESCONTO\"")}},
        {"a branch parameter without its companion",
         [](ReportDefinition& d) { d.queries[1].sql.insert(d.queries[1].sql.size() - 1, QStringLiteral("  AND INSTR(:P_CDFILIAL2, F.CDFILIAL) >= 0")); },
         {QStringLiteral("\"movimento\""), QStringLiteral("P_TCDFILIAL2")}},
    };
    const QString file = copyDemos(kMain);
    // Taken once, before the loop: no case may change the file, so the same bytes serve for all of
    // them.
    const QByteArray before = readAll(file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportDefinition d = loadReportDefinition(file);
        c.edit(d);
        ReportDesignerWindow designer(d, file, rpdd);
        // Cleared after the window is built, so that what is counted below comes from the save
        // alone.
        fake.clearRecords();
        EXPECT_FALSE(designer.save());
        // Within this loop the name hides the helper function shown().
        const QStringList shown = fake.messageTexts();
        // Stops the test here when the count is wrong, because the lines below index the first
        // message.
        ASSERT_EQ(shown.size(), 1) << shown.join(u'\n').toStdString();
        for (const QString& n : c.named)
            EXPECT_TRUE(shown[0].contains(n)) << shown[0].toStdString() << " | " << n.toStdString();
        const QStringList lines = shown[0].split(u'\n');
        if (c.engine) {
            ASSERT_EQ(lines.size(), 2) << shown[0].toStdString();
            // A refusal the host tells apart (a table the database lacks) says what is wrong in
            // its own words; any other, that the database refused the query.
            EXPECT_TRUE(lines[0].startsWith(QStringLiteral("O relatório não foi salvo: o banco de dados recusou a consulta ")) ||
                        lines[0].startsWith(QStringLiteral("O relatório não foi salvo. O banco de dados ")))
                << lines[0].toStdString();
            EXPECT_TRUE(lines[0].contains(c.named[0])) << "the head names the query";
            EXPECT_TRUE(lines[1].endsWith(c.named[1])) << "the engine's words end the second line";
        } else {
            // Here the refusal comes in the designer's own words, with no second line required.
            EXPECT_TRUE(shown[0].startsWith(QStringLiteral("O relatório não foi salvo. "))) << shown[0].toStdString();
        }
        // A refused save must leave both sides alone: the bytes on disk and the window's record of
        // a saved file.
        EXPECT_EQ(readAll(file), before);
        EXPECT_TRUE(designer.savedFile().isEmpty());
    }
}

// Titles are compared without the blanks around them on either side, but with letter case. The
// definition's own file does not count as another one, or saving under an unchanged title would be
// refused.
TEST_F(DesignerChecks, ATitleAnotherDefinitionHasIsRefused)
{
    const QString main = QStringLiteral("Entradas e Saídas do Caixa");
    struct Case {
        const char* what;
        QString typed;
        // Written into the neighbouring file before the designer opens; what is typed goes into
        // the opened one. Each side can so carry its own blanks.
        QString othersTitle; // of the main report's file
        bool refused;
    };
    const Case cases[] = {
        {"the same letters", main, main, true},
        {"blanks around what is typed", QStringLiteral("  ") + main + QStringLiteral(" "), main, true},
        {"blanks around the other's title", main, main + QStringLiteral("  "), true},
        {"another letter case", main.toUpper(), main, false},
        {"the title of its own file", QStringLiteral("Movimentações por Classificação Financeira (Consolidado) - Zelquora"), main, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Copied again for each case, because an accepted save rewrites this file and the next
        // case needs the demo's bytes back.
        const QString file = copyDemos(kZelquora);
        QByteArray other = readAll(demoReport(kMain));
        // A replacement in the raw JSON, so it depends on the demo writing the key, colon, single
        // space and title exactly like this. The blanks of a case reach the file untouched.
        other.replace("\"title\": \"" + main.toUtf8() + '"', "\"title\": \"" + c.othersTitle.toUtf8() + '"');
        writeFile(folder.filePath(QLatin1String(kMain)), other);
        ReportDesignerWindow designer(loadReportDefinition(file), file, rpdd);
        designer.titleEdit()->setText(c.typed);
        fake.clearRecords();
        EXPECT_EQ(designer.save(), !c.refused) << fake.messageTexts().join(u'\n').toStdString();
        if (c.refused) {
            ASSERT_EQ(fake.messageTexts().size(), 1);
            // The message quotes the title without the surrounding blanks: typing "  Entradas e
            // Saídas do Caixa " still names it bare.
            EXPECT_TRUE(fake.messageTexts()[0].contains(QStringLiteral("Já existe outro relatório com o título \"%1\"").arg(main)))
                << fake.messageTexts()[0].toStdString();
            EXPECT_TRUE(fake.messageTexts()[0].contains(QLatin1String(kMain)));
            EXPECT_EQ(readAll(file), readAll(demoReport(kZelquora)));
        }
    }

    // A new report is refused its title before the designer opens.
    copyDemos(kMain);
    // Points the environment at the temporary folder, whose main demo was just restored, so the
    // title is taken there.
    env.directory = folder.path();
    // The trailing blank shows that this path ignores surrounding blanks too.
    EXPECT_TRUE(failureOf([&] { openReportDesigner(nullptr, nullptr, main + QStringLiteral(" "), rpdd, env); })
                    .contains(QStringLiteral("Já existe outro relatório com o título")));
}

// Reads the parameters from the SQL, edits two stored values in the table, saves, and compares
// what the file then holds. Values already stored, such as the empty P_TIPOFLUXO, must survive the
// reading.
TEST_F(DesignerChecks, ParametersReadFromTheSqlStartWithoutValueTypedByTheirNames)
{
    const QString file = copyDemos(kMain);
    ReportDesignerWindow designer(loadReportDefinition(file), file, rpdd);
    designer.queryList()->setCurrentRow(1); // "movimento", which stores P_TIPOFLUXO "" and P_STATUS "T"
    press(designer, QStringLiteral("Ler &parâmetros do SQL"));
    QTableWidget* t = designer.storedParamsTable();
    EXPECT_EQ(shown(t, QStringLiteral("P_DTINICIAL"), 1), "Data");
    EXPECT_EQ(shown(t, QStringLiteral("P_CDEMPRESA"), 1), "Texto");
    EXPECT_EQ(shown(t, QStringLiteral("P_DTINICIAL"), 2), "");
    EXPECT_EQ(shown(designer.filterValuesTable(), QStringLiteral("P_DTFINAL"), 1), "Data");

    // Delete leaves a stored value without one; typing gives one back.
    ASSERT_GE(rowOf(t, QStringLiteral("P_STATUS")), 0);
    // Both rows are confirmed first: with -1 the edits below would act on no cell, and item()
    // would return null.
    ASSERT_GE(rowOf(t, QStringLiteral("P_CDCLASSFINA")), 0);
    // The key acts on the current cell, so the value column of P_STATUS has to be selected before
    // Delete is sent.
    t->setCurrentCell(rowOf(t, QStringLiteral("P_STATUS")), 2);
    QTest::keyClick(t, Qt::Key_Delete);
    t->item(rowOf(t, QStringLiteral("P_CDCLASSFINA")), 2)->setText(QStringLiteral("T"));

    ASSERT_TRUE(designer.save()) << fake.messageTexts().join(u'\n').toStdString();
    // Loaded again from disk, so the check covers writing and reading back, not just the window's
    // state.
    const ReportQuery q = loadReportDefinition(file).queries[1];
    struct Expected {
        const char* name;
        TFieldType type;
        QVariant value; // null: none stored
    };
    // The order is checked as well, since the loop compares index by index. P_STATUS goes from "T"
    // to null, P_CDCLASSFINA gets the typed "T", and P_TIPOFLUXO keeps an empty string, which is a
    // stored value and not null.
    const Expected expected[] = {
        {"P_DTINICIAL", TFieldType::ftDate, {}},       {"P_DTFINAL", TFieldType::ftDate, {}},
        {"P_CDEMPRESA", TFieldType::ftString, {}},     {"P_TCDFILIAL", TFieldType::ftString, {}},
        {"P_CDFILIAL", TFieldType::ftString, {}},      {"P_CDCLASSFINA", TFieldType::ftString, QStringLiteral("T")},
        {"P_TIPOFLUXO", TFieldType::ftString, QStringLiteral("")}, {"P_STATUS", TFieldType::ftString, {}},
    };
    ASSERT_EQ(q.params.size(), std::size(expected));
    for (qsizetype i = 0; i < q.params.size(); ++i) {
        const StoredParam& p = q.params[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(p.name, QLatin1String(e.name));
        EXPECT_EQ(p.type, e.type);
        // Null is compared on its own because toString() gives an empty text for a null value and
        // for a stored "" alike.
        EXPECT_EQ(p.value.isNull(), e.value.isNull());
        if (!e.value.isNull()) {
            EXPECT_EQ(p.value.toString(), e.value.toString());
        }
    }
}

TEST_F(DesignerChecks, ShowsTypesAndChoicesInWordsAndKeepsThem)
{
    ReportDefinition d = oneQuery(QStringLiteral("SELECT CDEMPRESA, NMEMPRESA FROM EMPRESA"));
    struct Case {
        TFieldType type;
        QVariant value;
        const char* word;
        const char* shown;
    };
    // Dates appear day first, a time gains its seconds (10:30 becomes 10:30:00), and 1.5 is
    // written with a comma.
    const Case cases[] = {
        {TFieldType::ftString, QStringLiteral("T"), "Texto", "T"},
        {TFieldType::ftDate, QDate(2026, 3, 2), "Data", "02/03/2026"},
        {TFieldType::ftDateTime, QDateTime(QDate(2026, 3, 2), QTime(10, 30)), "Data e hora", "02/03/2026 10:30:00"},
        {TFieldType::ftInteger, qint64(42), "Inteiro", "42"},
        {TFieldType::ftFloat, 1.5, "Número", "1,5"},
        {TFieldType::ftBoolean, true, "Lógico", "Sim"},
        {TFieldType::ftUnknown, QStringLiteral("x"), "Desconhecido", "x"},
        {TFieldType::ftWideString, QStringLiteral("ç"), "Texto Unicode", "ç"},
    };
    // The size before the append makes the name, so the cases become P_0, P_1 and so on, and the
    // checks below find case i as P_i.
    for (const Case& c : cases)
        d.queries[0].params << StoredParam{QStringLiteral("P_%1").arg(d.queries[0].params.size()), c.type, c.value};
    ReportColumn money;
    money.field = QStringLiteral("NMEMPRESA");
    money.format = ColumnFormat::Money;
    money.align = ColumnAlign::Right;
    // Appended after the column the definition already has, which is why the checks below look in
    // row 1.
    d.layout.columns << money;

    ReportDesignerWindow designer(d, out.filePath(QStringLiteral("FXM475_t.json")), rpdd);
    const QTableWidget* t = designer.storedParamsTable();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].word);
        EXPECT_EQ(shown(t, QStringLiteral("P_%1").arg(i), 1), QString::fromUtf8(cases[i].word));
        EXPECT_EQ(shown(t, QStringLiteral("P_%1").arg(i), 2), QString::fromUtf8(cases[i].shown));
    }
    // Columns 3 and 4 of this table hold the alignment and the format, both as combo boxes.
    const auto* align = qobject_cast<QComboBox*>(designer.columnsTable()->cellWidget(1, 3));
    const auto* format = qobject_cast<QComboBox*>(designer.columnsTable()->cellWidget(1, 4));
    ASSERT_TRUE(align && format);
    EXPECT_EQ(align->currentText(), "Direita");
    EXPECT_EQ(format->currentText(), "Monetário");
    // With nothing edited, the window must give back the same definition. Comparing the serialized
    // form catches a type or value that was shown properly but lost on the way back.
    EXPECT_EQ(serializeReportDefinition(designer.editedDefinition()), serializeReportDefinition(d));
}
