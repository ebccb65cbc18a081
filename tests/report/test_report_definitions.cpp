// Report definition files: listing, checking on load, the demo definitions, saving.

#include "report_fixture.h"

#include "host/report/windows/report_designer_window.h"
#include "host/report/run/report_run.h"

#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QRegularExpression>
#include <QSet>

using namespace host;
using namespace report_tests;

namespace {

TEST(ReportList, DemoReportsAreListedInFileOrderMainFirst)
{
    QStringList problems;
    // The listing returns what it could read and adds its complaints to problems, so both have to
    // be looked at.
    const auto entries = listReportDefinitions(QStringLiteral(HOST_REPORTS_DIR), QStringLiteral("FXM475"), problems);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    QStringList titles;
    for (const auto& e : entries)
        titles << e.title;
    // One comparison of the whole list covers the titles, their number and their order.
    EXPECT_EQ(titles, QStringList({QStringLiteral("Entradas e Saídas do Caixa"),
                                   QStringLiteral("Movimentações por Classificação Financeira (Consolidado) - Zelquora"),
                                   QStringLiteral("Consolidado (A pagar/Pagos, A Receber/Recebidos)- Mirvantel")}));
}

TEST(ReportList, NoDefinitionGivesAnEmptyListForTheFramesMessage)
{
    QTemporaryDir dir;
    // The content is a valid definition, so only the file name, which lacks the code asked for,
    // can keep it out of the list.
    writeFile(dir.filePath(QStringLiteral("OUTRA_01.json")), readAll(demoReport(kMain))); // another screen's code
    QStringList problems;
    EXPECT_TRUE(listReportDefinitions(dir.path(), QStringLiteral("FXM475"), problems).isEmpty());
    // A folder that does not exist counts as one without definitions. The same problems list goes
    // through both calls, so the check below covers the two.
    EXPECT_TRUE(listReportDefinitions(dir.filePath(QStringLiteral("nao_existe")), QStringLiteral("FXM475"), problems).isEmpty());
    EXPECT_TRUE(problems.isEmpty());
}

// A valid definition edited by one replacement: each row breaks it in one way.
struct Malformed {
    // The label of the case, which also gives the test its name.
    const char* what;
    // Must occur in the demo definition byte for byte, line breaks and indents included.
    // Reformatting the demo file can therefore break a case that has nothing to do with the
    // change.
    const char* from;
    const char* to;
    const char* complaint;
};

class MalformedDefinitions : public ::testing::TestWithParam<Malformed> {};

// The spoilt file sorts between two good ones, so an entry after it proves that the listing goes
// on past a failure.
TEST_P(MalformedDefinitions, AreNamedWithTheProblemAndTheOthersStillListed)
{
    QTemporaryDir dir;
    const QByteArray good = readAll(demoReport(kZelquora));
    ASSERT_FALSE(good.isEmpty());
    QByteArray bad = good;
    // If the text to replace were gone from the demo file, the replacement would do nothing and
    // the file would stay valid. Stopping here points at the case and not at the parser.
    ASSERT_TRUE(bad.contains(GetParam().from)) << GetParam().what;
    // Replaces every occurrence, so a case such as the unknown format spoils all the places where
    // that text stands.
    bad.replace(GetParam().from, GetParam().to);
    writeFile(dir.filePath(QStringLiteral("FXM475_01_bom.json")), good);
    writeFile(dir.filePath(QStringLiteral("FXM475_02_ruim.json")), bad);
    writeFile(dir.filePath(QStringLiteral("FXM475_03_bom.json")), good);

    QStringList problems;
    const auto entries = listReportDefinitions(dir.path(), QStringLiteral("FXM475"), problems);
    // Asserted before entries[1] is read, as is the number of problems before problems[0].
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(entries[1].file.endsWith(QStringLiteral("FXM475_03_bom.json")));
    ASSERT_EQ(problems.size(), 1);
    // The complaint must lead to both the file and the fault, since someone with several
    // definitions has to know which one to open.
    EXPECT_TRUE(problems[0].contains(QStringLiteral("FXM475_02_ruim.json"))) << problems[0].toStdString();
    EXPECT_TRUE(problems[0].contains(QString::fromUtf8(GetParam().complaint))) << problems[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedDefinitions,
    ::testing::Values(
        Malformed{"not JSON", "\"version\": 1,", "\"version\": 1", "JSON malformado na linha 3"},
        Malformed{"no title", "\"title\": \"Movimentações por Classificação Financeira (Consolidado) - Zelquora\"",
                  "\"title\": \"\"", "campo \"title\" vazio"},
        Malformed{"newer format", "\"version\": 1", "\"version\": 7", "versão 7"},
        Malformed{"another screen's code", "\"code\": \"FXM475\"", "\"code\": \"FXM999\"", "código \"FXM999\""},
        Malformed{"unknown key", "\"orientation\"", "\"orientacao\"", "campo \"orientacao\" desconhecido"},
        Malformed{"unknown format", "\"format\": \"money\"", "\"format\": \"moeda\"", "formato \"moeda\" desconhecido"},
        Malformed{"total of a text", "\"fields\": [\n        \"QTLANCAMENTOS\"", "\"fields\": [\n        \"DSCLASSFINA\"",
                  "total de \"DSCLASSFINA\""},
        Malformed{"no rows query", "\"role\": \"rows\"", "\"role\": \"values\"", "exatamente uma consulta"},
        Malformed{"bad width", "\"width\": 8,", "\"width\": -3,", "largura -3"},
        Malformed{"a filter line on no values query", "\"when\": \"filtro.FLTIPOSBAIXA\"", "\"when\": \"nada.FLTIPOSBAIXA\"",
                  "condição \"nada.FLTIPOSBAIXA\""},
        Malformed{"a row field in the heading", "\"heading\": \"{filtro.DSEMPRESAS}\"", "\"heading\": \"{CDCLASSFINA}\"",
                  "\"CDCLASSFINA\" não cabe no cabeçalho"},
        Malformed{"a total in a filter line", "Tipos de baixa: {filtro.DSTIPOSBAIXA}", "Tipos de baixa: {total.VLLIQUIDO}",
                  "\"total.VLLIQUIDO\" não cabe no cabeçalho"},
        Malformed{"a misspelt key of a filter line", "\"text\": \"Com tipos", "\"texto\": \"Com tipos",
                  "campo \"texto\" desconhecido"},
        Malformed{"writing SQL", "\"SELECT F.CDCLASSFINA, C.DSCLASSFINA,\"", "\"UPDATE FLUXOCAIXA SET VLLANCAMENTO = 0\"",
                  "só pode ler dados"}),
    [](const auto& info) {
        // Each character that is no letter becomes an underscore, so "another screen's code" gives
        // "another_screen_s_code". Two labels that differ only in digits or signs would end up
        // with the same name, which GoogleTest does not accept.
        QString n = QString::fromUtf8(info.param.what);
        n.replace(QRegularExpression(QStringLiteral("[^A-Za-z]")), QStringLiteral("_"));
        return n.toStdString();
    });

// A column and a chart value hold one kind of value, a field or a running balance: the same
// fault is refused alike in both, and what is written is read back alike.
TEST(ReportValues, AColumnAndAChartValueAreOneKindOfValue)
{
    const ReportDefinition main = loadReportDefinition(demoReport(kMain));
    // The cases below rest on this: the last column and the last chart value must both be
    // balances, or spoiling balance settings would not show the same fault in both.
    ASSERT_TRUE(main.layout.chart);
    ASSERT_TRUE(main.layout.columns.last().isBalance());
    ASSERT_TRUE(main.layout.chart->values.last().isBalance());
    // Only the part that a column and a chart value have in common is copied; what belongs to the
    // column alone is left behind.
    const ReportValue balance = main.layout.columns.last(); // VLLIQUIDO from saldo.VLSALDOINI
    // Each fault starts from a fresh copy of the valid balance, so faults do not add up. The
    // parameter is a plain function pointer, which lambdas without captures convert to.
    const auto with = [&](void (*spoil)(ReportValue&)) {
        ReportValue v = balance;
        spoil(v);
        return v;
    };
    // The first case clears balanceOf and so turns the value into a plain field; the others keep
    // it a balance and spoil one side of it: its source, its format or its start.
    const struct {
        const char* what;
        ReportValue value;
        const char* complaint;
    } faults[] = {
        {"a field that is no name", with([](ReportValue& v) { v.balanceOf.clear(), v.field = QStringLiteral("1X"); }),
         "campo \"1X\" inválido"},
        {"a balance of no name", with([](ReportValue& v) { v.balanceOf = QStringLiteral("VL LIQ"); }),
         "campo \"VL LIQ\" do saldo acumulado inválido"},
        {"seven decimals", with([](ReportValue& v) { v.format = ColumnFormat::Number, v.decimals = 7; }),
         "casas decimais 7 fora de 0 a 6"},
        {"a start in the rows query", with([](ReportValue& v) { v.balanceStart = QStringLiteral("movimento.VLLIQUIDO"); }),
         "início do saldo \"movimento.VLLIQUIDO\""},
        {"a start that is no field", with([](ReportValue& v) { v.balanceStart = QStringLiteral("saldo.1X"); }),
         "início do saldo \"saldo.1X\""},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.what);
        // Two copies, each spoilt in one place. A fault put into both at once would be caught at
        // the first, and the second would go unchecked.
        ReportDefinition asColumn = main, asChart = main;
        // The cast assigns the common part only. The column keeps its other settings and so does
        // the chart value, which leaves the fault as the one difference from a valid definition.
        static_cast<ReportValue&>(asColumn.layout.columns.last()) = f.value;
        static_cast<ReportValue&>(asChart.layout.chart->values.last()) = f.value;
        for (const ReportDefinition* d : {&asColumn, &asChart}) {
            try {
                // Validation must throw, so the next line is reached only when the fault was
                // accepted. An exception of another type is not caught here and fails the test.
                validateReportDefinition(*d, QStringLiteral("r.json"));
                ADD_FAILURE() << (d == &asColumn ? "the column" : "the chart value") << " was taken";
            } catch (const EReportError& e) {
                EXPECT_TRUE(e.Message().contains(QString::fromUtf8(f.complaint))) << e.Message().toStdString();
            }
        }
    }

    // The other accepted kind of start: an amount written out in place of a query's field. Three
    // decimals and the number format make sure that these two settings travel through the file as
    // well.
    ReportValue number = balance;
    number.format = ColumnFormat::Number;
    number.decimals = 3;
    number.balanceStart = QStringLiteral("-12.50");
    ReportDefinition d = main;
    static_cast<ReportValue&>(d.layout.columns.last()) = number;
    static_cast<ReportValue&>(d.layout.chart->values.last()) = number;
    const ReportDefinition again = parseReportDefinition(serializeReportDefinition(d), QStringLiteral("r.json"));
    // A column and a chart value are different types, so both are cast to the common base to stand
    // in one list.
    for (const ReportValue* v : {static_cast<const ReportValue*>(&again.layout.columns.last()),
                                 static_cast<const ReportValue*>(&again.layout.chart->values.last())}) {
        // A value is a field or a balance, never both, so the field stays empty after reading.
        EXPECT_EQ(v->field, QString());
        EXPECT_EQ(v->balanceOf, QStringLiteral("VLLIQUIDO"));
        // The start comes back as the text it was, with its final zero, and not as a number
        // written anew.
        EXPECT_EQ(v->balanceStart, QStringLiteral("-12.50"));
        EXPECT_EQ(v->format, ColumnFormat::Number);
        EXPECT_EQ(v->decimals, 3);
    }
}

TEST(ReportList, UnreadableFileIsNamed)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("FXM475_01.json")), readAll(demoReport(kMain)));
    QDir(dir.path()).mkdir(QStringLiteral("FXM475_00_pasta.json")); // a folder is no definition and no problem
    const QString locked = dir.filePath(QStringLiteral("FXM475_02.json"));
    writeFile(locked, readAll(demoReport(kMain)));
    // Takes every permission from the file. Root could still read it, which is why the listing
    // below goes through asUnprivileged.
    QFile::setPermissions(locked, QFileDevice::Permissions());
    // A temporary folder is private to its owner. Others need to read and enter it, or the whole
    // folder would be unreadable and the test would not reach the single locked file.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadOther | QFileDevice::ExeOther);
    // The lambda reports through its result: an empty string when all is well, otherwise a text of
    // what went wrong, which the assertion outside then shows.
    const QString result = asUnprivileged([&] {
        QStringList problems;
        const auto entries = listReportDefinitions(dir.path(), QStringLiteral("FXM475"), problems);
        // One entry is expected: the readable definition. The folder and the locked file must not
        // count.
        if (entries.size() != 1)
            return QStringLiteral("%1 relatórios").arg(entries.size());
        // The size is tested first, so problems[0] is read only when there is exactly one.
        if (problems.size() != 1 || !problems[0].contains(QStringLiteral("FXM475_02.json")) ||
            !problems[0].contains(QStringLiteral("não pode ser lida")))
            return problems.join(u'|');
        return QString();
    });
    EXPECT_EQ(result, "");
}

TEST(DemoDefinitions, DeclareEveryNameOfTheConventionWithCompanions)
{
    QStringList declared;
    for (const char* file : {kMain, kZelquora, kMirvantel}) {
        const ReportDefinition d = loadReportDefinition(demoReport(file));
        for (const ReportQuery& q : d.queries) {
            // Both dialect texts of every query are examined. The second pass, the one for sqlIb,
            // also compares its names with those of the first.
            for (const QStringList* text : {&q.sql, &q.sqlIb}) {
                ASSERT_FALSE(text->isEmpty()) << file << " " << q.name.toStdString();
                const QStringList names = declaredParamNames(text->join(u'\n'));
                // A branch parameter always comes with its companion of the same suffix.
                for (const QString& n : names) {
                    if (n.startsWith(QStringLiteral("P_CDFILIAL"))) {
                        // "P_CDFILIAL" has 10 characters, so mid(10) is the suffix: P_CDFILIAL1
                        // gives "1" and asks for P_TCDFILIAL1, while P_CDFILIAL gives an empty
                        // suffix and asks for P_TCDFILIAL.
                        EXPECT_TRUE(names.contains(QStringLiteral("P_TCDFILIAL") + n.mid(10)))
                            << file << " " << q.name.toStdString() << " " << n.toStdString();
                    }
                }
                // Both dialect texts take the same parameters.
                if (text == &q.sqlIb) {
                    // Compared as sets, so the order of the names and repeated ones make no
                    // difference between the dialects.
                    EXPECT_EQ(QSet<QString>(names.begin(), names.end()),
                              [&] {
                                  // The list needs a name of its own: begin and end must come from
                                  // the same object, and two calls would give two lists.
                                  const QStringList s = declaredParamNames(q.sql.join(u'\n'));
                                  return QSet<QString>(s.begin(), s.end());
                              }())
                        << file << " " << q.name.toStdString();
                }
                declared << names;
            }
        }
    }
    // Each of these names has to appear in at least one query of the three demo reports, not in
    // every one, which is why the names are gathered over all files first.
    for (const char* name : {"P_CDEMPRESA", "P_CDFILIAL", "P_TCDFILIAL", "P_CDCLASSFINA", "P_CDTPBAIXAREC",
                             "P_CDTPBAIXAPAG", "P_DTINICIAL", "P_DTFINAL", "P_DTPERIODOINI", "P_DTPERIODOFIN",
                             "P_DTBAIXAINI", "P_DTBAIXAFIN", "DTMOVFLUXO", "P_SALDOINI", "P_TIPOFLUXO", "P_STATUS",
                             "P_CDEMPRESA1", "P_TCDFILIAL1"})
        EXPECT_TRUE(declared.contains(QString::fromLatin1(name))) << name;
}

TEST(DefinitionFiles, SaveAndLoadGiveTheSameDefinition)
{
    QTemporaryDir dir;
    const ReportDefinition d = loadReportDefinition(demoReport(kMain));
    const QString file = dir.filePath(QStringLiteral("FXM475_copia.json"));
    saveReportDefinition(d, file);
    // The written texts are compared in place of the objects, so whatever the format stores is
    // covered without naming each field.
    EXPECT_EQ(serializeReportDefinition(loadReportDefinition(file)), serializeReportDefinition(d));
}

class DesignerSave : public ReportFixture {};

TEST_F(DesignerSave, ReplacesTheFileAndTheListShowsTheNewTitle)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("FXM475_01.json"));
    writeFile(file, readAll(demoReport(kMain)));
    ReportDesignerWindow designer(loadReportDefinition(file), file, rpdd);
    designer.titleEdit()->setText(QStringLiteral("Fluxo semanal"));
    // On failure the messages that the window showed are printed, as they tell why it would not
    // save.
    ASSERT_TRUE(designer.save()) << fake.messageTexts().join(u'\n').toStdString();
    EXPECT_EQ(designer.savedFile(), file);
    QStringList problems;
    const auto entries = listReportDefinitions(dir.path(), QStringLiteral("FXM475"), problems);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].title, "Fluxo semanal");
    // Hidden files are counted as well, since a temporary file may be given a name that starts
    // with a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary left
}

TEST_F(DesignerSave, InAReadOnlyFolderKeepsTheOldFileWhole)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("FXM475_01.json"));
    const QByteArray before = readAll(demoReport(kMain));
    writeFile(file, before);
    // Only the folder loses its write permission, not the file. Creating or renaming an entry
    // needs write access to the folder, so a save that swaps in a new file has to fail here.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    // The window is built and edited before the switch to the unprivileged call, so that only the
    // save itself meets the missing permission.
    ReportDesignerWindow designer(loadReportDefinition(file), file, rpdd);
    designer.titleEdit()->setText(QStringLiteral("Outro título"));
    const QString result = asUnprivileged([&] {
        if (designer.save())
            return QStringLiteral("gravou numa pasta somente leitura");
        const QStringList shown = fake.messageTexts();
        // Exactly one message may be shown. It must name the file and say that the earlier one was
        // kept, and the comparison of the bytes below proves that statement.
        if (shown.size() != 1 || !shown[0].contains(QStringLiteral("FXM475_01.json")) ||
            !shown[0].contains(QStringLiteral("O arquivo anterior foi mantido")))
            return QStringLiteral("mensagem: ") + shown.join(u'|');
        return designer.savedFile().isEmpty() ? QString() : QStringLiteral("savedFile preenchido");
    });
    // Write permission comes back before the checks, because the temporary folder cannot remove
    // its contents without it when it goes out of scope.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(result, "");
    EXPECT_EQ(readAll(file), before);
    // The whole listing is compared, so a half-written or hidden file left by the failed save
    // would show.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("FXM475_01.json")});
}

TEST_F(DesignerSave, KeepsEveryPartOfAnUntouchedDefinition)
{
    for (const char* file : {kMain, kZelquora, kMirvantel}) {
        const ReportDefinition d = loadReportDefinition(demoReport(file));
        ReportDesignerWindow designer(d, demoReport(file), rpdd);
        // With a single query the last row is row 0 as well, and the two selections then fall on
        // the same row.
        designer.queryList()->setCurrentRow(int(d.queries.size()) - 1); // every query through the editor
        designer.queryList()->setCurrentRow(0);
        // Nothing was edited, so any difference is something the window lost or rewrote while
        // moving the definition into its fields and back.
        EXPECT_EQ(serializeReportDefinition(designer.editedDefinition()).toStdString(),
                  serializeReportDefinition(d).toStdString())
            << file;
    }
}

TEST_F(DesignerSave, ShowsWhatTheFilterGivesEachParameterNow)
{
    ReportDesignerWindow designer(loadReportDefinition(demoReport(kMain)), demoReport(kMain), rpdd);
    designer.queryList()->setCurrentRow(0); // "saldo": P_SALDOINI, P_CDEMPRESA1, P_TCDFILIAL1, P_CDFILIAL1
    // The filter changes after the window was built, so the value 2 expected below can appear only
    // if the refresh reads the filter as it is now.
    filter.saldoIni = params::SaldoIni::TotCCor;
    // An empty result means that the refresh had nothing to complain about.
    EXPECT_EQ(designer.refreshFilterValues(), "");
    const QTableWidget* t = designer.filterValuesTable();
    QMap<QString, QString> shown;
    // Column 0 holds the parameter's name and column 2 its value. Looking values up by name keeps
    // the test independent of the order of the rows.
    for (int r = 0; r < t->rowCount(); ++r)
        shown[t->item(r, 0)->text()] = t->item(r, 2)->text();
    EXPECT_EQ(shown.value(QStringLiteral("P_SALDOINI")), "2");
    // Several codes travel in one parameter as a single text, with an underscore before and after
    // every code.
    EXPECT_EQ(shown.value(QStringLiteral("P_CDEMPRESA1")), "_01_02_03_04_");
    EXPECT_EQ(shown.value(QStringLiteral("P_TCDFILIAL1")), "T");
}

TEST(NewDefinitions, GetAFileNameOfTheCodeThatSortsAfterTheDemoOnes)
{
    QTemporaryDir dir;
    // The title is lowered, loses its accents, and each run of other characters becomes one
    // underscore: ": " gives a single one, and so does "/".
    const QString first = newReportFileName(dir.path(), QStringLiteral("FXM475"), QStringLiteral("Fluxo Diário: São João/2026"));
    EXPECT_EQ(QFileInfo(first).fileName(), "FXM475_fluxo_diario_sao_joao_2026.json");
    // The name is only proposed, not reserved. Once a file of that name exists, the same title
    // gets the suffix _2.
    writeFile(first, "{}");
    EXPECT_EQ(QFileInfo(newReportFileName(dir.path(), QStringLiteral("FXM475"), QStringLiteral("Fluxo Diário: São João/2026")))
                  .fileName(),
              "FXM475_fluxo_diario_sao_joao_2026_2.json");
    // Dots and slashes at the front are dropped altogether, leaving no underscore before "etc".
    EXPECT_EQ(QFileInfo(newReportFileName(dir.path(), QStringLiteral("FXM475"), QStringLiteral("../../etc"))).fileName(),
              "FXM475_etc.json");
    // After the common "FXM475_" a letter is compared with a digit, and letters have the higher
    // code. New reports therefore come after numbered ones such as 03 in a list kept in file
    // order.
    EXPECT_GT(QStringLiteral("FXM475_fluxo"), QStringLiteral("FXM475_03_consolidado_mirvantel.json"));
    // The starting definition is valid as it stands.
    EXPECT_NO_THROW(validateReportDefinition(newReportDefinition(QStringLiteral("FXM475"), QStringLiteral("Novo")), first));
}

} // namespace

namespace {

TEST(DefinitionFiles, TheDocumentedExampleIsAValidDefinition)
{
    const QString doc = QString::fromUtf8(readAll(QStringLiteral(TEST_SOURCE_DIR "/docs/report-format.md")));
    // Takes the first JSON block of the document, so an example placed before it would become the
    // one tested.
    const qsizetype start = doc.indexOf(QStringLiteral("```json\n"));
    ASSERT_GE(start, 0);
    // The opening fence with its line break has 8 characters. The search for the closing fence
    // starts after them, or it would find the opening one again.
    const qsizetype end = doc.indexOf(QStringLiteral("```"), start + 8);
    // From the end of the opening fence up to the closing one: with start 100 and end 150 the text
    // begins at 108 and is 42 characters long.
    const QByteArray json = doc.mid(start + 8, end - start - 8).toUtf8();
    const ReportDefinition d = parseReportDefinition(json, QStringLiteral("report-format.md"));
    // These two values tie the test to the documented example, so a change to its title or to the
    // name of its rows query has to be made here as well.
    EXPECT_EQ(d.title, "Saldo por empresa");
    EXPECT_EQ(d.rowsQuery().name, "contas");
}

} // namespace
