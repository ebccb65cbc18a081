// Running reports on the demo database: parameters, the event, failures, and the outputs.

#include "report_fixture.h"

#include "host/forms/report_form.h"
#include "host/forms/report_output.h"

#include "host/data/firebird.h"
#include "host/report/layout/report_lines.h"
#include "host/report/run/report_run.h"

#include <QProcess>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QSqlQuery>

using namespace host;
using namespace report_tests;

namespace {

// The initializer does the work: it registers the environment while static objects are built,
// before the tests start, so the demo database is set up ahead of the first test. GoogleTest takes
// ownership of the object, so it must not be deleted here, and nothing reads the pointer, hence
// the attribute.
[[maybe_unused]] auto* const demoDatabase = ::testing::AddGlobalTestEnvironment(new DemoDatabase);

// Keeps the collection's order and any repeats, so comparing the list checks order, spelling and
// number of names at once.
QStringList namesOf(const TParams& p)
{
    QStringList names;
    for (int i = 0; i < p.Count(); ++i)
        names << p[i].Name();
    return names;
}

// ---------------------------------------------------------------- parameters of a run

TEST(FreshParams, HoldTheNamesTheTextDeclaresOnceWithTheirStoredValues)
{
    ReportQuery q;
    // P_NAODECLARADO is stored here but appears in none of the texts below, so a collection that
    // started from the stored list instead of the text would show it.
    q.params = {{QStringLiteral("P_STATUS"), TFieldType::ftString, QStringLiteral("A")},
                {QStringLiteral("P_NAODECLARADO"), TFieldType::ftString, QStringLiteral("x")},
                {QStringLiteral("P_DTINICIAL"), TFieldType::ftDate, QDate(2026, 1, 5)}};
    // The cases cover, in order: one name repeated in another case, which counts once with its
    // first spelling; names inside single and double quotes; names inside line and block comments;
    // a "::" cast and a doubled quote, which does not end the literal, so :P_X stays inside it;
    // and a text without parameters, which gives an empty collection.
    const struct {
        const char* sql;
        QStringList names;
    } cases[] = {
        {"SELECT 1 WHERE A = :P_STATUS AND B = :p_status OR C = :P_STATUS", {"P_STATUS"}},
        {"SELECT ':P_LITERAL', \":P_QUOTED\" FROM T WHERE X = :P_STATUS", {"P_STATUS"}},
        {"SELECT 1 -- :P_COMENTARIO\nFROM T /* :P_BLOCO */ WHERE D >= :P_DTINICIAL", {"P_DTINICIAL"}},
        {"SELECT CAST(X AS DATE)::TEXT, 'it''s :P_X' FROM T WHERE A = :P_A AND B = :P_B AND A2 = :P_A", {"P_A", "P_B"}},
        {"SELECT 1", {}},
    };
    for (const auto& c : cases) {
        const TParams p = freshQueryParams(q, QString::fromUtf8(c.sql));
        EXPECT_EQ(namesOf(p), c.names) << c.sql;
    }
    // Two declared names take their stored value and type. P_NOVO is declared but has nothing
    // stored, so it must still be present, and null, for the event to fill.
    const TParams p = freshQueryParams(q, QStringLiteral("SELECT 1 WHERE A = :P_STATUS AND D = :P_DTINICIAL AND E = :P_NOVO"));
    EXPECT_EQ(p.ParamByName(u"P_STATUS").AsString(), "A");
    EXPECT_EQ(p.ParamByName(u"P_STATUS").DataType(), TFieldType::ftString);
    EXPECT_EQ(p.ParamByName(u"P_DTINICIAL").Value(), QVariant(QDate(2026, 1, 5)));
    EXPECT_TRUE(p.ParamByName(u"P_NOVO").IsNull());
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class Runs : public ReportFixture {};

TEST_F(Runs, StartFromAFreshCollectionEveryTime)
{
    // The kinds of flow append to what the parameter holds: with "Empenho" off, a collection
    // carried over would read "_P_P" the second time.
    filter.empenho = false;
    filter.previsto = true;
    // Loaded once, outside the loop, so that both runs share one definition and a value written
    // back into it by the first run would show in the second.
    const ReportDefinition d = loadReportDefinition(demoReport(kMain));
    for (int run = 0; run < 2; ++run) {
        ReportRun r(d, rpdd, QStringLiteral("teste"));
        r.start();
        EXPECT_EQ(r.boundQueries().at(1).params.ParamByName(u"P_TIPOFLUXO").AsString(), "_P") << "run " << run;
    }
}

TEST_F(Runs, RaiseTheEventOnceForEachQueryInOrderAndForNothingElse)
{
    // Goes through the whole export, not just a run, so an event raised by layout or by writing
    // the file would be counted too.
    exportReport(entry(kMirvantel), rpdd, env, ExportFormat::Csv, outFile(QStringLiteral("r.csv")));
    const ReportDefinition d = loadReportDefinition(demoReport(kMirvantel));
    // Must stop the test on a mismatch, because the loop below uses the count of events to index
    // the definition's queries.
    ASSERT_EQ(raised, int(d.queries.size()));
    for (int i = 0; i < raised; ++i) // each handed in with the names its own text declares
        EXPECT_EQ(namesOf(seen[std::size_t(i)]), declaredParamNames(d.queries[i].sql.join(u'\n'))) << i;
    // Each of these names belongs to one expected query, which ties positions 0, 1 and 2 to the
    // order in the definition.
    EXPECT_TRUE(namesOf(seen[0]).contains(QStringLiteral("DTMOVFLUXO")));  // "consolidado"
    EXPECT_TRUE(namesOf(seen[1]).contains(QStringLiteral("P_CDEMPRESA")));  // "grafico"
    EXPECT_TRUE(namesOf(seen[2]).contains(QStringLiteral("P_CDEMPRESA2"))); // "resumo"
    // Each handed in with the stored values only, nothing of an earlier query.
    EXPECT_TRUE(seen[2].ParamByName(u"P_CDEMPRESA2").IsNull());
}

TEST_F(Runs, FingerprintFollowsTheBoundValues)
{
    const ReportDefinition d = loadReportDefinition(demoReport(kMain));
    // Builds a new run on each call, because the values are bound in start(): a change to the
    // filter between two calls reaches the second fingerprint through the event.
    const auto fingerprint = [&] {
        ReportRun r(d, rpdd, QStringLiteral("teste"));
        r.start();
        return r.fingerprint();
    };
    const QString first = fingerprint();
    // Eight uppercase hexadecimal digits, with nothing before or after them.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}$")).match(first).hasMatch()) << first.toStdString();
    // Same definition and same filter, so the same fingerprint. This also shows that nothing
    // particular to one run, such as the time, goes into it.
    EXPECT_EQ(fingerprint(), first);
    filter.saldoIni = params::SaldoIni::TotCCorLimit;
    EXPECT_NE(fingerprint(), first);
}

// A filter line with a condition shows when its field holds a value; a condition on a field the
// query does not return fails the run, as any misnamed field does.
TEST_F(Runs, FilterLinesShowWhenTheirFieldHoldsAValue)
{
    ReportDefinition d = oneQuery(QStringLiteral("SELECT CDEMPRESA FROM EMPRESA WHERE CDEMPRESA = '01'"));
    ReportQuery values;
    values.name = QStringLiteral("filtro");
    values.role = ReportQuery::Role::Values;
    // One row with one value that counts (SIM) and three that count as holding none: null, the
    // empty text and a lone space.
    values.sql = {QStringLiteral("SELECT 'S' AS SIM, NULL AS NULO, '' AS VAZIO, ' ' AS BRANCO, 'Zelquora' AS NOME")};
    d.queries << values;
    d.layout.heading = QStringLiteral("Empresa: {filtro.NOME}");
    // The empty condition stands for a line without one, which is shown in every case; it gets the
    // label "sempre" because it has no field name to show.
    for (const char* when : {"", "filtro.SIM", "filtro.NULO", "filtro.VAZIO", "filtro.BRANCO"})
        d.layout.filter << FilterLine{QStringLiteral("linha %1").arg(*when ? QLatin1String(when) : QLatin1String("sempre")),
                                      QString::fromLatin1(when)};
    const QString file = outFile(QStringLiteral("linhas.csv"));
    exportDefinition(d, QStringLiteral("teste.json"), rpdd, env, ExportFormat::Csv, file);
    const QStringList lines = QString::fromUtf8(readAll(file)).split(QStringLiteral("\r\n"));
    // Guards the use of lines[4] below.
    ASSERT_GE(lines.size(), 5);
    // The fourth line is compared with its own tail: "Código do filtro: " is 18 characters long,
    // so mid(18) is the code itself and just the prefix is checked. Since that line must come
    // right after "linha filtro.SIM", the lines for NULO, VAZIO and BRANCO cannot have been
    // written between them.
    EXPECT_EQ(lines.mid(1, 4), (QStringList{"Empresa: Zelquora", "linha sempre", "linha filtro.SIM", "Código do filtro: " +
                                                                                         lines[4].mid(18)}));

    // Replaces the whole list, so the misnamed field is the one condition left that can make the
    // export fail.
    d.layout.filter = {FilterLine{QStringLiteral("linha"), QStringLiteral("filtro.NADA")}};
    EXPECT_TRUE(failureOf([&] { exportDefinition(d, QStringLiteral("teste.json"), rpdd, env, ExportFormat::Csv, file); })
                    .contains(QStringLiteral("\"filtro.NADA\", campo que a consulta não retorna")));
}

// ---------------------------------------------------------------- failures leave no file

struct Failure {
    // Names the case in the output of a failed check; it plays no part in the run.
    const char* what;
    const char* sql;
    const char* message; // a part of the message shown
};

// Each test gets one pair of failure and format, since a format that opened its file too early
// would leave something behind where another would not.
class FailedRuns : public ReportFixture, public ::testing::WithParamInterface<std::tuple<Failure, ExportFormat>> {};

TEST_P(FailedRuns, AbandonWithTheirMessageAndWriteNothing)
{
    const auto& [failure, format] = GetParam();
    // The file takes the extension of the format under test, as the export would be asked for in
    // use.
    const QString file = outFile(QStringLiteral("saida.") + exportExtension(format));
    const QString message = failureOf([&] {
        exportDefinition(oneQuery(QString::fromUtf8(failure.sql)), QStringLiteral("teste.json"), rpdd, env, format, file);
    });
    EXPECT_TRUE(message.contains(QString::fromUtf8(failure.message))) << failure.what << ": " << message.toStdString();
    // Lists the whole folder, hidden files included, instead of looking for the one name, so a
    // temporary file left by an abandoned export is noticed as well.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

// Six failures times four formats make 24 tests. The first text declares P_CDFILIAL without
// P_TCDFILIAL, the name its message reports. The third is valid SQL that runs, but returns
// NMEMPRESA where the layout asks for CDEMPRESA, so it fails on the result and not on the
// statement.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedRuns,
    ::testing::Combine(
        ::testing::Values(
            Failure{"missing companion", "SELECT CDEMPRESA FROM FILIAL WHERE INSTR(:P_CDFILIAL, CDFILIAL) > 0",
                    "Parâmetro 'P_TCDFILIAL' não encontrado."},
            Failure{"SQL error", "SELECT CDEMPRESA FROM TABELA_QUE_NAO_EXISTE", "TABELA_QUE_NAO_EXISTE"},
            Failure{"missing field", "SELECT NMEMPRESA FROM EMPRESA", "campo \"CDEMPRESA\""},
            // A definition is data: its queries read, they never write.
            Failure{"writing statement", "DELETE FROM EMPRESA", "só pode ler dados"},
            Failure{"write behind WITH", "WITH X AS (SELECT 1) DELETE FROM EMPRESA", "altera o banco de dados"},
            Failure{"second statement", "SELECT CDEMPRESA FROM EMPRESA; DELETE FROM EMPRESA", "mais de um comando"}),
        ::testing::Values(ExportFormat::Pdf, ExportFormat::Csv, ExportFormat::Xlsx, ExportFormat::Html)));

TEST_F(Runs, WritingStatementsChangeNothing)
{
    // Gives -1 when the count itself fails, a value no real count can have.
    const auto companies = [] {
        QSqlQuery q(dtmDBGeral().database());
        return q.exec(QStringLiteral("SELECT COUNT(*) FROM EMPRESA")) && q.next() ? q.value(0).toInt() : -1;
    };
    const int before = companies();
    for (const char* sql : {"DELETE FROM EMPRESA", "WITH X AS (SELECT 1) DELETE FROM EMPRESA",
                            "SELECT CDEMPRESA FROM EMPRESA; DELETE FROM EMPRESA"})
        failureOf([&] {
            // The message is dropped here because FailedRuns checks it; what matters in this test
            // is the table afterwards.
            exportDefinition(oneQuery(QString::fromUtf8(sql)), QStringLiteral("t"), rpdd, env, ExportFormat::Csv,
                             outFile(QStringLiteral("x.csv")));
        });
    EXPECT_EQ(companies(), before);
    // Without this, an empty table or two failed counts (-1 and -1) would satisfy the comparison
    // above and prove nothing.
    EXPECT_GT(before, 0);
}

TEST_F(Runs, AFailureKeepsAnEarlierFileOfTheSameName)
{
    const QString file = outFile(QStringLiteral("anterior.csv"));
    // The export below is given this same path. Its query fails, so the old content has to
    // survive: a file may be replaced after a successful run, not truncated at the start of one.
    writeFile(file, "conteúdo anterior");
    EXPECT_NE(failureOf([&] {
                  exportDefinition(oneQuery(QStringLiteral("SELECT X FROM NADA")), QStringLiteral("t"), rpdd, env,
                                   ExportFormat::Csv, file);
              }),
              "");
    EXPECT_EQ(readAll(file), "conteúdo anterior");
}

TEST_F(Runs, AReadOnlyOutputFolderGivesAClearMessageAndNoFile)
{
    // The run reads on a connection of its own, opened by the unprivileged child: it must be
    // able to read the database, as an operator can.
    const QFileInfo database(host::dtmDBGeral().settings().path);
    // Kept so that the database, which other tests share, gets back exactly the permissions it
    // had.
    const auto folderWas = QFile::permissions(database.absolutePath());
    const auto fileWas = QFile::permissions(database.absoluteFilePath());
    // The child is neither owner nor in the group for certain, so the "other" bits are what count:
    // execute to pass through the folder, read to open the file.
    QFile::setPermissions(database.absolutePath(), folderWas | QFileDevice::ReadOther | QFileDevice::ExeOther);
    QFile::setPermissions(database.absoluteFilePath(), fileWas | QFileDevice::ReadOther);
    // A guard, so the permissions are put back however the test is left.
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(database.absolutePath(), folderWas);
        QFile::setPermissions(database.absoluteFilePath(), fileWas);
    });
    // No write bit for anybody, while read and execute stay, so the child can enter the folder and
    // fails at creating the file, not at reaching it.
    QFile::setPermissions(out.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther);
    for (ExportFormat format : {ExportFormat::Pdf, ExportFormat::Csv, ExportFormat::Xlsx, ExportFormat::Html}) {
        const QString file = outFile(QStringLiteral("r.") + exportExtension(format));
        // The verdict comes back as text, empty when the message matched, and is checked outside
        // the callback, where this test's own process records it.
        const QString result = asUnprivileged([&] {
            const QString message = failureOf([&] { exportReport(entry(kZelquora), rpdd, env, format, file); });
            const QString expected = QStringLiteral("Não foi possível gravar o arquivo \"%1\": sem permissão para gravar na "
                                                    "pasta \"%2\".")
                                         .arg(file, out.path());
            return message == expected ? QString() : QStringLiteral("mensagem: ") + message;
        });
        EXPECT_EQ(result, "") << exportExtension(format).toStdString();
    }
    // Gives the owner the write permission back, which removing the temporary folder needs.
    QFile::setPermissions(out.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

TEST_F(Runs, TheBatchPrintsAndPreviewsToItsOutputFileOnly)
{
    host::TfrmDadosGerRel form;
    const host::ReportDefinition d = host::loadReportDefinition(entry(kMain).file);
    // An empty path stands for a batch started without an output file: each request for a target
    // must then fail with a message instead of returning nothing.
    const auto none = host::batchReportOutput(QString());
    EXPECT_NE(failureOf([&] { none->printTarget(form, d); }), "");
    EXPECT_NE(failureOf([&] { none->previewTarget(form, d); }), "");
    EXPECT_NE(failureOf([&] { none->saveTarget(form, d); }), "");
    EXPECT_NE(failureOf([&] { none->requireDesigner(); }), "");
    const QString pdf = outFile(QStringLiteral("impresso.pdf"));
    const auto batch = host::batchReportOutput(pdf);
    // Printing and previewing have no printer or window in a batch, so both must resolve to the
    // same PDF file.
    for (const auto& target : {batch->printTarget(form, d), batch->previewTarget(form, d)}) {
        ASSERT_TRUE(target);
        EXPECT_EQ(target->kind, host::ReportTarget::Kind::File);
        EXPECT_EQ(target->format, ExportFormat::Pdf);
        EXPECT_EQ(target->file, pdf);
    }
    // Saving differs from printing: its format follows the extension of the output file, here csv.
    const auto csv = host::batchReportOutput(outFile(QStringLiteral("r.csv")))->saveTarget(form, d);
    ASSERT_TRUE(csv);
    EXPECT_EQ(csv->format, ExportFormat::Csv);
}

// ---------------------------------------------------------------- outputs


class GoldenCsv : public ReportFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(GoldenCsv, EqualsTheStoredReference)
{
    // Sets the filter the stored reference was made with; the comparison has no meaning under
    // another one.
    goldenFilter(GetParam(), filter);
    const QString file = outFile(QStringLiteral("r.csv"));
    exportReport(entry(GetParam()), rpdd, env, ExportFormat::Csv, file);
    const QString golden = goldenFile(GetParam());
    // Setting the variable, even to an empty value, rewrites the reference from this very output,
    // and the comparison below then passes by construction. The changed reference has to be read
    // by a person before it is kept.
    if (qEnvironmentVariableIsSet("UPDATE_GOLDEN"))
        writeFile(golden, readAll(file));
    const QByteArray expected = readAll(golden);
    // An empty reference ends the test here, so that an export that wrote nothing cannot match it.
    ASSERT_FALSE(expected.isEmpty()) << golden.toStdString();
    EXPECT_EQ(readAll(file).toStdString(), expected.toStdString());
}

// Test names may hold just letters, digits and underscores, so the position is used instead of the
// report's text: kMain is 1, kZelquora 2 and kMirvantel 3.
INSTANTIATE_TEST_SUITE_P(DemoReports, GoldenCsv, ::testing::Values(kMain, kZelquora, kMirvantel),
                         [](const auto& info) { return std::to_string(info.index + 1); });

// The InterBase texts of the demo reports give, on Firebird, what the default texts give on SQLite.
TEST_F(Runs, DemoReportsGiveTheSameCsvOnFirebird)
{
    // A developer's machine may lack Firebird and skips the test. With CI set to "true" it fails
    // instead, so the comparison cannot drop out of the automatic runs unnoticed.
    if (!firebird::available()) {
        if (qEnvironmentVariable("CI") == u"true")
            FAIL() << "Firebird não está instalado";
        GTEST_SKIP() << "Firebird não está instalado";
    }
    // goldenFilter changes the filter in place, so each report starts again from this copy and not
    // from what the previous report left.
    const params::FilterState initial = filter;
    // The keys are pointers and compare by address, not by text. Looking them up works because
    // both loops use the same constants.
    std::map<const char*, QByteArray> onSqlite;
    for (const char* report : {kMain, kZelquora, kMirvantel}) {
        filter = initial;
        goldenFilter(report, filter);
        const QString file = outFile(QStringLiteral("sqlite.csv"));
        exportReport(entry(report), rpdd, env, ExportFormat::Csv, file);
        onSqlite[report] = readAll(file);
    }
    // Must be read before the connection is opened on Firebird, as it is the way back to the
    // shared database.
    const ConnectionSettings sqlite = dtmDBGeral().settings();
    dtmDBGeral().close();
    ConnectionSettings fb;
    fb.engine = Engine::Firebird;
    fb.path = outFile(QStringLiteral("demo.fdb"));
    fb.createIfMissing = true;
    // Catches whatever goes wrong on Firebird, so the lines after it reopen the SQLite database
    // for the tests that follow; the message is checked last.
    const QString failure = failureOf([&] {
        dtmDBGeral().open(fb);
        QSqlDatabase db = dtmDBGeral().database();
        demo::createDemoDatabase(db, demo::DemoOptions{});
        for (const char* report : {kMain, kZelquora, kMirvantel}) {
            filter = initial;
            goldenFilter(report, filter);
            const QString file = outFile(QStringLiteral("firebird.csv"));
            exportReport(entry(report), rpdd, env, ExportFormat::Csv, file);
            const QByteArray got = readAll(file);
            // Compared as a plain condition so that a mismatch prints the first 2000 bytes and not
            // two whole reports.
            EXPECT_TRUE(got == onSqlite[report]) << report << "\n" << got.left(2000).toStdString();
        }
    });
    dtmDBGeral().close();
    dtmDBGeral().open(sqlite);
    EXPECT_EQ(failure, "");
}

// Returns the program's standard output, or an empty text when it is not installed, runs past two
// minutes or ends with an error. Callers cannot tell these cases apart.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST_F(Runs, PdfHasThePagesItCountedAndShowsTitleAndFilter)
{
    goldenFilter(kMain, filter);
    const QString file = outFile(QStringLiteral("r.pdf"));
    exportReport(entry(kMain), rpdd, env, ExportFormat::Pdf, file);
    const QString info = run(QStringLiteral("pdfinfo"), {file});
    // Off CI an empty answer is taken as a missing tool and skips the test. On CI the test goes
    // on, and the match below fails for want of a page count.
    if (info.isEmpty() && qEnvironmentVariable("CI") != u"true")
        GTEST_SKIP() << "pdfinfo (poppler-utils) não instalado";
    const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    ASSERT_TRUE(pages.hasMatch()) << info.toStdString();
    const int count = pages.captured(1).toInt();
    EXPECT_EQ(count, 5); // ~150 lines of 38 a landscape page under its heading, the chart on the first, laid out by hand once

    QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    // The -layout option pads with spaces and long lines wrap, so each run of white space becomes
    // one space; otherwise the long sentences searched for below would be broken up.
    text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    EXPECT_TRUE(text.contains(QStringLiteral("Entradas e Saídas do Caixa")));
    EXPECT_TRUE(text.contains(QStringLiteral("Página 1 de %1").arg(count)));
    // The last page carries the same total as the first, and that total is the one pdfinfo
    // counted, so the number printed on page 1 was right before the later pages were drawn.
    EXPECT_TRUE(text.contains(QStringLiteral("Página %1 de %1").arg(count)));
    // The definition's heading and filter lines, on every page.
    for (const char* said : {"Empresas: 01 - Zelquora Comércio Ltda., 02 - Mirvantel Indústria S.A., 03 - Brastúlio "
                             "Distribuidora Ltda., 04 - Quenápolis Serviços Financeiros S.A.",
                             "Período: 04/03/2026 a 12/03/2026, por semana (de domingo 01/03/2026 a sábado 14/03/2026); "
                             "Fluxos: Empenho, Previsto, Real",
                             "não é o saldo em 04/03/2026."})
        EXPECT_EQ(text.count(QString::fromUtf8(said)), count) << said << "\n" << text.left(900).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Operador: Administrador do sistema")));
    EXPECT_TRUE(text.contains(QStringLiteral("Código do filtro: ")));
    // The period starts on 04/03, in the middle of a week that runs from Sunday 01/03 to Saturday
    // 07/03. The group shows the full week and, in brackets, the part of it inside the period,
    // 04/03 to 07/03.
    EXPECT_TRUE(text.contains(QStringLiteral("Semana de 01/03/2026 a 07/03/2026 (no período: 04/03 a 07/03)")));
}

TEST_F(Runs, XlsxAndHtmlHoldTheReport)
{
    goldenFilter(kZelquora, filter);
    const QString xlsx = outFile(QStringLiteral("r.xlsx"));
    exportReport(entry(kZelquora), rpdd, env, ExportFormat::Xlsx, xlsx);
    EXPECT_TRUE(readAll(xlsx).startsWith("PK")); // a zip package
    const QString html = outFile(QStringLiteral("r.html"));
    exportReport(entry(kZelquora), rpdd, env, ExportFormat::Html, html);
    const QString page = QString::fromUtf8(readAll(html));
    EXPECT_TRUE(page.contains(QStringLiteral("<h1>Movimentações por Classificação Financeira (Consolidado) - Zelquora</h1>")));
    EXPECT_TRUE(page.contains(QStringLiteral("Vendas à vista")));
    EXPECT_TRUE(page.contains(QStringLiteral("Total geral")));
    // Exactly the two files asked for: neither format leaves a temporary or companion file beside
    // its own.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(Runs, NoRowsSayInWordsThatNothingMatched)
{
    // Both ends are set to one day for which the demo database has no entries, so the period is
    // valid and the report is empty.
    filter.dataIni = filter.dataFin = fromQDate(QDate(2030, 1, 1));
    const QString file = outFile(QStringLiteral("vazio.csv"));
    exportReport(entry(kZelquora), rpdd, env, ExportFormat::Csv, file);
    EXPECT_TRUE(QString::fromUtf8(readAll(file)).contains(noRowsText()));
}

TEST(ExportFormats, FollowTheFileExtension)
{
    // Upper case on purpose: the extension is matched without regard to case.
    EXPECT_EQ(exportFormatForFile(QStringLiteral("a.XLSX")), ExportFormat::Xlsx);
    EXPECT_EQ(exportFormatForFile(QStringLiteral("a.csv")), ExportFormat::Csv);
    EXPECT_EQ(exportFormatForFile(QStringLiteral("a.htm")), ExportFormat::Html);
    EXPECT_EQ(exportFormatForFile(QStringLiteral("a.html")), ExportFormat::Html);
    EXPECT_EQ(exportFormatForFile(QStringLiteral("a.pdf")), ExportFormat::Pdf);
    // A name without an extension falls back to PDF instead of failing.
    EXPECT_EQ(exportFormatForFile(QStringLiteral("sem_extensao")), ExportFormat::Pdf);
}

} // namespace
