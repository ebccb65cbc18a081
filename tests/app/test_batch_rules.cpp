// What a batch run promises a script: every message once, and an exit status that tells what
// happened (0 all steps done, 1 abandoned with a message, 2 bad usage).
#include "hostapp_batch.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace hostapp_tests;

namespace {

// The ASSERT leaves only this helper when the file cannot be opened; the calling test goes on. The
// QFile is closed as it goes out of scope, so a hostapp started after the call reads the complete
// bytes.
void writeFile(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << file.toStdString();
    f.write(bytes);
}

// Reads the definition from disk again on each call, so a caller may edit its copy freely. EXPECT
// is used because ASSERT cannot return from a function with a result; a failed open yields an
// empty array.
QByteArray demoReport()
{
    QFile f(QStringLiteral(HOST_REPORTS_DIR "/FXM475_01_entradas_saidas.json"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// One run and how it must end. The rows are filled by position, so the order of the fields
// matters, and what goes into each failure message to tell which row of the loop broke.
struct Case {
    const char* what;
    QStringList steps;
    QStringList options;
    int status;
    const char* said; // the one line on standard error contains this
};

} // namespace

class BatchRules : public HostAppBatch {
protected:
    // Checks the exit status, that standard error holds exactly one line, and that the line
    // carries the expected fragment. Silence fails as well, since the count is then 0. The checks
    // are EXPECTs, so a wrong row shows all its differences and the loop moves on to the next one.
    // The fragment is decoded as UTF-8 because the expected texts carry accents.
    void expectOneLine(const Case& c, const Outcome& r)
    {
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err.toStdString();
        const QStringList said = lines(r.err);
        EXPECT_EQ(said.size(), 1) << c.what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.said))) << c.what << ": " << r.err.toStdString();
    }
};

TEST_F(BatchRules, AnAnswerNoPickerUsedIsBadUsageAndNothingIsWritten)
{
    const QString out = dir->filePath(QStringLiteral("resposta.pdf"));
    // Each row leaves an answer over in a different place. In the third, sbtLista takes 01 and 02
    // remains. The message quotes the leftover answer, except in the second row, where it quotes
    // the step that came after the answer and had no use for it.
    const Case cases[] = {
        {"before a report action", {"--pick", "01", "--click", "sbtPrint"}, {"--out", out}, 2, "\"--pick 01\""},
        {"before a step that opens no picker", {"--pick", "01", "--set", "rdgLista", "--click", "sbtLista"}, {}, 2,
         "\"--set rdgLista\""},
        {"one answer too many", {"--set", "rdgLista", "--pick", "01", "--pick", "02", "--click", "sbtLista", "--dump-params"},
         {}, 2, "\"--pick 02\""},
        {"a cancel after the last step", {"--set", "rdgLista", "--pick-cancel"}, {}, 2, "\"--pick-cancel\""},
    };
    // The third row also asks for --dump-params, so the empty output there shows that a leftover
    // answer ends the run before the dump.
    for (const Case& c : cases) {
        const Outcome r = run(batch(c.steps, c.options));
        expectOneLine(c, r);
        EXPECT_TRUE(r.out.isEmpty()) << c.what; // no parameters dumped
    }
    // The first row names this path and clicks sbtPrint, so the file would be there if the print
    // had gone ahead before the leftover answer was refused.
    EXPECT_FALSE(QFileInfo::exists(out));
}

TEST_F(BatchRules, AnErrorWhileTheScreenOpensEndsTheRunBeforeTheSteps)
{
    const QString onlyBad = dir->filePath(QStringLiteral("so_invalida"));
    const QString goodAndBad = dir->filePath(QStringLiteral("uma_invalida"));
    // QFile does not create missing folders, so both must exist before the definitions are written
    // into them.
    QDir().mkpath(onlyBad);
    QDir().mkpath(goodAndBad);
    // The JSON stops after its first member and cannot be parsed, while the file name still begins
    // with the report's code like that of a good definition.
    writeFile(onlyBad + QStringLiteral("/FXM475_09_quebrada.json"), "{\"code\": \"FXM475\",");
    writeFile(goodAndBad + QStringLiteral("/FXM475_09_quebrada.json"), "{\"code\": \"FXM475\",");
    writeFile(goodAndBad + QStringLiteral("/FXM475_01.json"), demoReport());
    const QStringList dump = {"--dump-params"};
    // The folder nao_existe is never created. The first two rows leave no usable definition and
    // end with 1; the third still has a good one, so its single line is a warning and the status
    // stays 0.
    const Case cases[] = {
        {"no reports folder", dump, {"--reports", dir->filePath(QStringLiteral("nao_existe"))}, 1,
         "Erro: O arquivo contendo a definição do Relatório de código 'FXM475' não foi encontrado"},
        // The fault itself, once: not also "not found", nor a later "no report selected".
        {"the only definition is malformed", {"--click", "sbtPrint"}, {"--reports", onlyBad}, 1,
         "Erro: Definição de relatório \""},
        // Left out beside a good one: a warning, and the run goes on with what is there.
        {"one definition of two is malformed", dump, {"--reports", goodAndBad}, 0, "Aviso: Definição de relatório \""},
    };
    for (const Case& c : cases) {
        const Outcome r = run(batch(c.steps, c.options));
        expectOneLine(c, r);
        // One comparison serves both outcomes: a row with status 0 must have printed its
        // parameters, and a row with status 1 must have printed nothing.
        EXPECT_EQ(r.out.isEmpty(), c.status != 0) << c.what;
        // The search is case sensitive, so it picks the two rows about a malformed definition and
        // passes over the first row, whose text has a lower-case "definição". Those two messages
        // must also name the file at fault and mention JSON.
        if (QByteArray(c.said).contains("Definição")) {
            EXPECT_TRUE(r.err.contains(QStringLiteral("FXM475_09_quebrada.json")) && r.err.contains(QStringLiteral("JSON")))
                << c.what << ": " << r.err.toStdString();
        }
    }
}

// The dump prepares the selected report as a run does: the report chosen on the screen, its own
// queries, and a failure of the screen's handler ends it as it ends a run.
TEST_F(BatchRules, TheDumpPreparesTheSelectedReport)
{
    const Outcome other = run(batch({"--set", "cbbReportNames=Consolidado (A pagar/Pagos, A Receber/Recebidos)- Mirvantel",
                                     "--set", "depDataBaixaIni=05/12/2026", "--dump-params"}));
    // An ASSERT, since the checks below read the dump and would only add noise after a failed run.
    ASSERT_EQ(other.status, 0) << other.err.toStdString();
    const QStringList out = lines(other.out);
    // The filter keeps the order of the output, so this comparison fixes the five queries of the
    // chosen report and also their sequence.
    EXPECT_EQ(out.filter(QStringLiteral("# consulta ")),
              (QStringList{"# consulta consolidado", "# consulta grafico", "# consulta resumo", "# consulta filtro",
                           "# consulta conferencia"}));
    // A dumped parameter is its name, type and value with tabs between them. The date that was set
    // comes out as ftDate with its value; the end date left blank comes out as ftString, with the
    // second tab still there and nothing after it.
    EXPECT_TRUE(out.contains(QStringLiteral("P_DTBAIXAINI\tftDate\t05/12/2026")));
    EXPECT_TRUE(out.contains(QStringLiteral("P_DTBAIXAFIN\tftString\t")));

    const QString broken = dir->filePath(QStringLiteral("sem_companheiro"));
    QDir().mkpath(broken);
    QByteArray definition = demoReport();
    // Cuts the companion test out of the SQL: "(:P_TCDFILIAL1 = 'T' OR x" becomes "(x". The
    // opening parenthesis is put back so that the pairs stay balanced and the missing parameter is
    // the one thing wrong.
    definition.replace("(:P_TCDFILIAL1 = 'T' OR ", "(");
    // replace() changes nothing, without complaint, when the text is not found. This stops the
    // test before it runs on a definition that still has the comparison.
    ASSERT_FALSE(definition.contains(":P_TCDFILIAL1 = 'T'"));
    writeFile(broken + QStringLiteral("/FXM475_01.json"), definition);
    const Case c{"a branch parameter without its companion", {"--dump-params"}, {"--reports", broken}, 1,
                 "Erro: Parâmetro 'P_TCDFILIAL1' não encontrado."};
    const Outcome r = run(batch(c.steps, c.options));
    expectOneLine(c, r);
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
}

TEST_F(BatchRules, PreviewWithoutAnOutputFileFailsAsPrintDoes)
{
    const Outcome print = run(batch({"--click", "sbtPrint"}));
    const Outcome preview = run(batch({"--click", "sbtPreview"}));
    // The print run is held to fixed expectations first. Comparing the two runs with each other
    // alone would also pass if both went wrong in the same way.
    expectOneLine({"print", {}, {}, 1, "--out"}, print);
    EXPECT_EQ(preview.status, print.status);
    // The whole text must be equal, so the message cannot name the action that was clicked.
    EXPECT_EQ(preview.err, print.err);
}

TEST_F(BatchRules, AnOutputFileMustNameAFormatTheActionWrites)
{
    const QString fresh = dir->filePath(QStringLiteral("novo.db"));
    // The same extension may suit one action and not another: r.xlsx is refused for sbtPrint here,
    // while an Xlsx file is accepted for sbtSalvarComo further down. Each row ends its options
    // with the output path, which the loop relies on.
    const Case refused[] = {
        {"a text file", {"--click", "sbtSalvarComo"}, {"--out", dir->filePath(QStringLiteral("r.txt"))}, 2, "r.txt"},
        {"no extension", {"--click", "sbtPrint"}, {"--out", dir->filePath(QStringLiteral("r"))}, 2, ".pdf"},
        {"print to a sheet", {"--click", "sbtPrint"}, {"--out", dir->filePath(QStringLiteral("r.xlsx"))}, 2, "somente PDF"},
        {"preview to CSV", {"--click", "sbtPreview"}, {"--out", dir->filePath(QStringLiteral("r.csv"))}, 2, "somente PDF"},
    };
    // The command line is put together here instead of by batch(), because the run needs a
    // database path of its own together with --create-demo.
    for (const Case& c : refused) {
        // Refused before any work: not even the new database is created.
        const Outcome r = run(QStringList{"--batch", "--database", fresh, "--create-demo"} + c.options +
                              QStringList{"--open", "FXM47500"} + c.steps);
        expectOneLine(c, r);
        EXPECT_FALSE(QFileInfo::exists(fresh)) << c.what;
        // The last option is the output path, so this checks that the refused file was not created
        // either.
        EXPECT_FALSE(QFileInfo::exists(c.options.last())) << c.what;
    }
    // The first bytes tell the format really written: a PDF starts with %PDF, an xlsx file is a
    // zip archive and starts with PK, and the HTML starts with a tag. The mixed case in R.PDF and
    // r.Xlsx shows that the extension is matched whatever its case.
    struct Written {
        const char* file;
        const char* action;
        const char* begins;
    } written[] = {{"R.PDF", "sbtPreview", "%PDF"}, {"r.Xlsx", "sbtSalvarComo", "PK"}, {"r.htm", "sbtSalvarComo", "<"}};
    for (const Written& w : written) {
        const QString file = dir->filePath(QString::fromLatin1(w.file));
        const Outcome r = run(batch({"--click", w.action}, {"--out", file}));
        EXPECT_EQ(r.status, 0) << w.file << ": " << r.err.toStdString();
        QFile f(file);
        // An ASSERT because the content check below means nothing without the file.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << w.file;
        EXPECT_TRUE(f.readAll().startsWith(w.begins)) << w.file;
    }
}

// The operator CAIXA01 works on one branch: the branch box is locked.
TEST_F(BatchRules, AStepOfTheWrongKindIsBadUsageBeforeADisabledControlIsRefused)
{
    const QStringList perBranch = {"--operator", "CAIXA01"};
    // The first two rows aim at controls that later rows show to be disabled for this operator,
    // yet they expect status 2: the kind of step is judged before the state of the control. In the
    // --key row on the locked option the pick finds no use either, but the locked control is what
    // gets reported, with status 1.
    const Case cases[] = {
        {"--set with a value on an option", {"--set", "rdgTodasFilial=on"}, perBranch, 2, "use --set rdgTodasFilial"},
        {"--key on a button that takes no focus", {"--key", "sbtListaFilial=F9"}, perBranch, 2, "sbtListaFilial"},
        {"--click on a date editor", {"--click", "depDataBaixaIni"}, perBranch, 2, "não é um botão"},
        {"--set on a locked option", {"--set", "rdgTodasFilial"}, perBranch, 1, "Erro: O componente 'rdgTodasFilial' está desabilitado."},
        {"--key on a locked option", {"--pick", "0102", "--key", "rdgListaFilial=F9", "--dump-params"}, perBranch, 1,
         "Erro: O componente 'rdgListaFilial' está desabilitado."},
        {"--click on a locked lookup", {"--click", "sbtListaFilial"}, perBranch, 1, "Erro: O botão 'sbtListaFilial' está desabilitado."},
    };
    for (const Case& c : cases) {
        const Outcome r = run(batch(c.steps, c.options));
        expectOneLine(c, r);
        EXPECT_TRUE(r.out.isEmpty()) << c.what << ": " << r.out.toStdString();
    }
}

// A script typing into a date editor leaves it as Tab does: one leave, one check, one message,
// also when the editor is the screen's last control and its rule keeps the focus there.
TEST_F(BatchRules, LeavingAnEditorChecksOnceAndShowsOneMessage)
{
    // The rows about the Baixa dates choose this report first; the row about the period start runs
    // on the report the screen opens with.
    const QString consolidado = QStringLiteral("cbbReportNames=Consolidado (A pagar/Pagos, A Receber/Recebidos)- Mirvantel");
    // In the first row the end is one day before the start, 10/12 against 11/12. In the last,
    // 31/02/2026 has the shape of a date but no such day exists, which is a failure of the run (1)
    // and not bad usage (2).
    const Case cases[] = {
        {"end before start, the last control", {"--set", consolidado, "--set", "depDataBaixaIni=11/12/2026", "--set",
                                                "depDataBaixaFin=10/12/2026"},
         {}, 1, "Erro: A Data Final da Baixa não pode ser menor que a Data Inicial da Baixa."},
        {"end without start", {"--set", consolidado, "--set", "depDataBaixaFin=10/12/2026"}, {}, 1,
         "Erro: Favor informar a Data de Baixa Inicial."},
        {"a period start that is no date", {"--set", "depDataIni=31/02/2026"}, {}, 1,
         "Erro: '31/02/2026' não é uma data válida."},
    };
    // No row clicks a button or asks for a dump, so the message can only come from the --set steps
    // themselves.
    for (const Case& c : cases)
        expectOneLine(c, run(batch(c.steps, c.options)));
}

// What a script gives that the screen cannot take is said, never dropped; a key acts as it does
// on the screen.
TEST_F(BatchRules, AValueTheScreenCannotTakeIsSaidAndAKeyActsAsOnTheScreen)
{
    const QString out = dir->filePath(QStringLiteral("duas.pdf"));
    // "abc" is refused as bad usage with 2, unlike 31/02/2026 in the test above, which is typed
    // into the editor and fails there with 1. Two of the rows ask for a dump, so their empty
    // output shows that the run stopped first.
    const Case cases[] = {
        {"--out twice", {"--click", "sbtPrint"}, {"--out", out, "--out", dir->filePath(QStringLiteral("outra.pdf"))}, 2,
         "A opção --out foi dada mais de uma vez"},
        {"letters in a date", {"--set", "depDataIni=abc", "--dump-params"}, {}, 2, "\"abc\" não é uma data"},
        {"a key no keyboard has", {"--key", "depDataIni=çç", "--dump-params"}, {}, 2, "Tecla desconhecida"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(batch(c.steps, c.options));
        expectOneLine(c, r);
        EXPECT_TRUE(r.out.isEmpty()) << c.what;
    }
    EXPECT_FALSE(QFileInfo::exists(out));

    // The date keys of the editor, typed: t is today, then + the day after.
    const Outcome keys = run(batch({"--key", "depDataIni=t", "--key", "depDataIni=+", "--dump-params"}));
    // The second key works on what the first one left in the editor, so this run also shows that a
    // value stays from one step to the next.
    ASSERT_EQ(keys.status, 0) << keys.err.toStdString();
    // addDays carries over the ends of months and years: on 31/12/2026 the expected text is
    // 01/01/2027.
    const QString tomorrow = QDate::currentDate().addDays(1).toString(QStringLiteral("dd/MM/yyyy"));
    EXPECT_TRUE(lines(keys.out).contains(QStringLiteral("P_DTINICIAL\tftDate\t") + tomorrow)) << keys.out.toStdString();
}

// The report is made whatever becomes of the terminal's streams; an output asked for that could
// not be written is said, with exit 1.
TEST_F(BatchRules, TheStandardStreamsNeitherStopTheReportNorSwallowAFailure)
{
    // A good definition beside a malformed one gives a warning and status 0, which puts something
    // on standard error without making the run fail.
    const QString reports = dir->filePath(QStringLiteral("com_aviso"));
    QDir().mkpath(reports);
    writeFile(reports + QStringLiteral("/FXM475_09_quebrada.json"), "{\"code\": \"FXM475\",");
    writeFile(reports + QStringLiteral("/FXM475_01.json"), demoReport());
    const QString file = dir->filePath(QStringLiteral("apesar.csv"));
    // The warning about the malformed definition meets a reader that has gone.
    const Outcome warned = runInShell(QStringLiteral("exec 3>&1; { \"$0\" \"$@\" 2>&1 >&3 3>&-; echo \"status=$?\" >&3; } | true"),
                                      batch({"--click", "sbtSalvarComo"}, {"--reports", reports, "--out", file}));
    // In the shell line above, descriptor 3 keeps the real output while hostapp's standard error
    // goes into a pipe to true, which exits without reading. The order 2>&1 >&3 matters, since
    // swapped it would send both streams to descriptor 3. The pipeline's own status is that of
    // true, so hostapp's is echoed to descriptor 3 and must be all that arrives there.
    EXPECT_EQ(warned.out.trimmed(), QStringLiteral("status=0")) << warned.err.toStdString();
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("Total do período"));

    // Three ways to lose standard output: /dev/full fails each write for lack of space, >&- starts
    // hostapp with the stream closed, and the last one writes into a pipe whose reader has exited.
    // That last script echoes the status to standard error, as its exit status is that of true.
    struct Stream {
        const char* what;
        const char* script;
        const char* why;
    } const streams[] = {
        {"a full disk", "\"$0\" \"$@\" >/dev/full", "não há espaço no disco"},
        {"a closed output", "\"$0\" \"$@\" >&-", "ela está fechada"},
        {"a reader that has gone", "exec 3>&2; { \"$0\" \"$@\" 2>&3 3>&-; echo \"status=$?\" >&3; } | true", "o programa que a lia terminou"},
    };
    for (const Stream& s : streams) {
        SCOPED_TRACE(s.what);
        const Outcome r = runInShell(QString::fromUtf8(s.script), batch({"--dump-params"}));
        const QStringList said = lines(r.err);
        // Standard error may also hold the echoed status line, so the error lines are picked out
        // before they are counted.
        QStringList errors = said.filter(QStringLiteral("Erro: "));
        ASSERT_EQ(errors.size(), 1) << r.err.toStdString();
        EXPECT_EQ(errors[0], QStringLiteral("Erro: Não foi possível escrever os parâmetros pedidos com --dump-params na saída "
                                            "padrão: %1.")
                                 .arg(QString::fromUtf8(s.why)));
        // A second line means the status was echoed by the pipeline script, and it is read from
        // there. In the other two scripts hostapp is the last command, so the shell's exit status
        // is its own.
        if (said.size() > 1)
            EXPECT_EQ(said.last(), QStringLiteral("status=1"));
        else
            EXPECT_EQ(r.status, 1);
    }
}

// A failure whose cause the engine's code tells is said in Portuguese, with what to do, and the
// engine's own words come after it.
TEST_F(BatchRules, AnEnginesFailureIsSaidInPortugueseBeforeItsOwnWords)
{
    // The smallest definition these runs need: one query, "dados", and one column. The SQL goes
    // into the JSON string unescaped, so it must hold no double quotes or backslashes. The title
    // and the query name come back in the expected messages.
    const auto definition = [](const char* sql) {
        return QByteArray(R"({"version": 1, "code": "FXM475", "title": "Consulta de teste",
          "queries": [{"name": "dados", "sql": ")") + sql + R"("}],
          "layout": {"columns": [{"field": "CDEMPRESA", "caption": "Empresa", "format": "text"}]}})";
    };
    // Gives each definition a folder of its own and returns the path. It runs while the table of
    // cases is being built, so the files are in place before the loop starts.
    const auto reportsWith = [&](const char* name, const char* sql) {
        const QString folder = dir->filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        writeFile(folder + QStringLiteral("/FXM475_01.json"), definition(sql));
        return folder;
    };
    // The demo database with its last pages, the entries', overwritten.
    const QString damaged = dir->filePath(QStringLiteral("danificado.db"));
    // QFile::copy refuses to overwrite, so a file already at that path would make the copy fail.
    QFile::remove(damaged);
    ASSERT_TRUE(QFile::copy(database, damaged));
    {
        QFile f(damaged);
        // ReadWrite keeps the existing content; WriteOnly alone would empty the file. The seek
        // fails if the file is shorter than 64 KiB, so the test stops instead of damaging
        // something else. The start of the file stays intact, and the block closes it before
        // hostapp opens it.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(f.size() - 64 * 1024));
        f.write(QByteArray(64 * 1024, '\x5a'));
    }
    const QString file = dir->filePath(QStringLiteral("falha.csv"));
    // head may stand anywhere in the line, while words must end it, which is how the order of the
    // two parts is checked. The damaged-file query sums the whole table, so it has to read the
    // entries in the overwritten pages.
    const struct {
        const char* what;
        QStringList options;
        const char* head;
        const char* words;
    } cases[] = {
        {"a column the database lacks",
         {"--reports", reportsWith("sem_coluna", "SELECT CDEMPRESA, COLUNA_QUE_NAO_EXISTE FROM EMPRESA"), "--out", file},
         "não tem uma coluna que a consulta \"dados\" do relatório \"Consulta de teste\" cita. Confira o texto da consulta",
         "Mensagem do banco de dados: no such column: COLUNA_QUE_NAO_EXISTE"},
        {"a table the database lacks", {"--reports", reportsWith("sem_tabela", "SELECT CDEMPRESA FROM TABELA_QUE_NAO_EXISTE"), "--out", file},
         "não tem uma tabela que a consulta \"dados\" do relatório \"Consulta de teste\" cita.",
         "Mensagem do banco de dados: no such table: TABELA_QUE_NAO_EXISTE"},
        {"a damaged file",
         {"--reports", reportsWith("lancamentos", "SELECT CDEMPRESA, SUM(VLLANCAMENTO) AS V FROM FLUXOCAIXA GROUP BY CDEMPRESA"),
          "--out", file},
         "está danificado, e a consulta \"dados\" do relatório \"Consulta de teste\" não pôde ser feita. Restaure uma cópia",
         "Mensagem do banco de dados: database disk image is malformed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList args = batch({"--click", "sbtSalvarComo"}, c.options);
        // The damaged copy replaces the argument that follows --database for this row; the others
        // need a sound database to reach their own error.
        if (QByteArray(c.what) == "a damaged file")
            args[args.indexOf(QStringLiteral("--database")) + 1] = damaged;
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 1) << r.err.toStdString();
        const QStringList said = lines(r.err);
        ASSERT_EQ(said.size(), 1) << r.err.toStdString();
        EXPECT_TRUE(said[0].startsWith(QStringLiteral("Erro: "))) << said[0].toStdString();
        EXPECT_TRUE(said[0].contains(QString::fromUtf8(c.head))) << said[0].toStdString();
        EXPECT_TRUE(said[0].endsWith(QString::fromUtf8(c.words))) << said[0].toStdString();
        // The cases share one output path, so this also guards the next case against a file left
        // by the one before.
        EXPECT_FALSE(QFileInfo::exists(file));
    }
}
