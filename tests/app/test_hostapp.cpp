// The host application in batch mode, as scripts use it.
#include "hostapp_batch.h"

#include <QFile>

using namespace hostapp_tests;

// What a run of the selected report would bind, query by query, each as its own text declares.
TEST_F(HostAppBatch, DumpParamsOfANewScreen)
{
    const Outcome r = run(batch({QStringLiteral("--dump-params")}));
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList out = lines(r.out);
    // indexOf matches whole lines and gives -1 for a missing one, so the ordered assertions below
    // also prove that all three headers are present.
    const qsizetype saldo = out.indexOf(QStringLiteral("# consulta saldo"));
    const qsizetype movimento = out.indexOf(QStringLiteral("# consulta movimento"));
    const qsizetype filtro = out.indexOf(QStringLiteral("# consulta filtro"));
    ASSERT_EQ(saldo, 0) << r.out.toStdString();
    ASSERT_GT(movimento, saldo);
    ASSERT_GT(filtro, movimento);
    // The first block is exact: its header, then four parameters in order, which puts the next
    // header at index 5. The extra parentheses keep the commas of the braced list from splitting
    // the macro's arguments.
    EXPECT_EQ(out.mid(0, movimento), (QStringList{QStringLiteral("# consulta saldo"), QStringLiteral("P_SALDOINI\tftString\t1"),
                                                  QStringLiteral("P_CDEMPRESA1\tftWideString\t_01_02_03_04_"),
                                                  QStringLiteral("P_TCDFILIAL1\tftWideString\tT"),
                                                  QStringLiteral("P_CDFILIAL1\tftWideString\t")}));
    const QStringList rows = out.mid(movimento, filtro - movimento);
    EXPECT_TRUE(rows.contains(QStringLiteral("P_CDEMPRESA\tftWideString\t_01_02_03_04_"))); // the first operator's companies
    EXPECT_TRUE(rows.contains(QStringLiteral("P_TIPOFLUXO\tftString\tE")));
    EXPECT_TRUE(rows.contains(QStringLiteral("P_STATUS\tftWideString\tT")));
    EXPECT_FALSE(rows.contains(QStringLiteral("P_SALDOINI\tftString\t1"))); // not declared by the rows query
    EXPECT_TRUE(out.mid(filtro).contains(QStringLiteral("P_SALDOINI\tftString\t1")));
    // A parameter line is name, type and value with two tabs between them. An empty value keeps
    // its tab, as P_CDFILIAL1 shows above.
    for (const QString& line : out)
        EXPECT_TRUE(line.startsWith(u'#') || line.count(u'\t') == 2) << line.toStdString();
}

TEST_F(HostAppBatch, StepsActOnComponentsByName)
{
    // Order matters: each --pick stands before the click or key that opens the list it answers,
    // and --dump-params comes last so that it sees the effect of all the steps.
    const Outcome r = run(batch({"--set", "rdgLista", "--pick", "03,01", "--click", "sbtLista", "--set", "chbPrevisto=on",
                             "--set", "cbbStatus=Em Aberto", "--set", "rbtTotCCorLimit", "--set", "depDataIni=01/12/2026",
                             "--set", "rdgLClassFinanc", "--pick", "101002", "--key", "rdgLClassFinanc=F9", "--dump-params"}));
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList out = lines(r.out);
    EXPECT_TRUE(out.contains(QStringLiteral("P_CDEMPRESA\tftWideString\t_01_03_"))); // in the order the rows are offered
    // Without steps the screen gives E here, as the test above shows; switching chbPrevisto on
    // adds the P.
    EXPECT_TRUE(out.contains(QStringLiteral("P_TIPOFLUXO\tftString\tE_P")));
    EXPECT_TRUE(out.contains(QStringLiteral("P_STATUS\tftWideString\tA")));
    EXPECT_TRUE(out.contains(QStringLiteral("P_SALDOINI\tftString\t3")));
    EXPECT_TRUE(out.contains(QStringLiteral("P_DTINICIAL\tftDate\t01/12/2026")));
    // The period starts before the date that was set: 01/12/2026 is a Tuesday, and 29/11/2026 is
    // the Sunday before it.
    EXPECT_TRUE(out.contains(QStringLiteral("P_DTPERIODOINI\tftDate\t29/11/2026")));
    EXPECT_TRUE(out.contains(QStringLiteral("P_CDCLASSFINA\tftWideString\t_101002_"))); // F9 opened the lookup
}

TEST_F(HostAppBatch, ExitStatuses)
{
    // In the table, status 1 goes with a screen that opened and then refused a value or a rule,
    // and status 2 with a command line that could not be carried out: an unknown name, a missing
    // file or a bad sign-in.
    struct Case {
        const char* what;
        QStringList args;
        int status;
        // Only a part of the error text, so a case doesn't fix the whole message. It is UTF-8
        // because of the accents, hence fromUtf8 in the check.
        const char* inError;
    } cases[] = {
        {"a rule fails", batch({"--set", "rdgLista", "--click", "sbtPrint"}), 1, "Erro: Empresa deve ser informada"},
        {"picker cancelled keeps the text", batch({"--set", "rdgLista", "--pick-cancel", "--click", "sbtLista", "--click", "sbtPrint"}), 1, "Empresa deve ser informada"},
        {"a bad date", batch({"--set", "depDataIni=31/02/2026"}), 1, "'31/02/2026' não é uma data válida."},
        {"unknown component", batch({"--set", "rdgNada"}), 2, "rdgNada"},
        {"unknown step", batch({"--frobnicate"}), 2, "--frobnicate"},
        {"unknown item", batch({"--set", "cbbStatus=Talvez"}), 2, "Talvez"},
        {"missing database", {"--batch", "--database", "/nao/existe.db", "--open", "FXM47500"}, 2, "/nao/existe.db"},
        {"unknown operator", {"--batch", "--database", database, "--operator", "NINGUEM", "--open", "FXM47500"}, 2,
         "Operador ou senha inválidos."},
        {"unknown branch", {"--batch", "--database", database, "--branch", "7777", "--open", "FXM47500"}, 2, "7777"},
        {"missing module", {"--batch", "--database", database, "--modules", "/nao/existe", "--open", "FXM47500"}, 2, "PKG_FXM47500"},
        {"password on the command line", {"--batch", "--password", "segredo", "--open", "FXM47500"}, 2, "HOST_OPERATOR_PASSWORD"},
        {"batch without a screen", {"--batch"}, 2, "--open"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.inError))) << c.what << ": " << r.err.toStdString();
        // Checked for every case, though only one passes this password: the refusal must name the
        // variable to use without repeating the secret.
        EXPECT_FALSE(r.err.contains(QStringLiteral("segredo"))) << c.what;
    }
}

TEST_F(HostAppBatch, NoDisplayWithoutBatchSaysSo)
{
    QProcess p;
    // Starts from the full environment and takes out just the display settings, so the program
    // still finds whatever else it needs there.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // A platform such as offscreen, set here by a test runner, would let Qt start without a
    // display and the message would not appear.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TEST_BINARY_DIR "/bin/hostapp"), {QStringLiteral("--database"), database});
    // Reading the exit code makes sense only once the process has ended, so a timeout of 60
    // seconds stops the test here.
    ASSERT_TRUE(p.waitForFinished(60000));
    // Qt aborts the process when it can load no platform plugin; a normal exit with code 2 shows
    // that the program noticed the lack of a display first.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 2);
    // The message must come first on standard error, so a Qt warning printed ahead of it fails the
    // test.
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).startsWith(QStringLiteral("Não há tela disponível")));
}
