// Reports on data from other systems, through hostapp --batch on SQLite, whose columns take a
// value of any storage class: what a report prints it counted, what it cannot count it refuses
// with one message and no file, and what it covers the operator chose.
#include "report_data.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QTextStream>

using namespace hostapp_tests;
using namespace report_data;

namespace {

class SqliteReportData : public ReportDataRuns {
protected:
    static void SetUpTestSuite()
    {
        HostAppBatch::SetUpTestSuite();
        file_ = dir->filePath(QStringLiteral("dados.db"));
        host::demo::createDemoDatabaseFile(file_);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dados"));
            db.setDatabaseName(file_);
            ASSERT_TRUE(db.open());
            execAll(db, keyRows() + valueRows(false) + sqliteOnlyRows());
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("dados"));
    }
    QString databaseSpec() const override { return file_; }

    static inline QString file_;
};

TEST_F(SqliteReportData, NoKeyOutsideTheSelectionReachesTheReport) { keysOfEveryLength(); }
TEST_F(SqliteReportData, PickersOfferWholeKeysOnly) { pickersOfferWholeKeys(); }
TEST_F(SqliteReportData, SumsThatWouldOverflowStopTheRun) { sumsAreChecked(); }
TEST_F(SqliteReportData, LongValuesAreCutAndNoNulIsWritten) { longValuesAreCut(); }

// Every report refuses the amount it cannot read, naming the query, the entry, the column and
// the value, and writes no file; one that is too large or not finite, or a due date that is no
// date, likewise.
TEST_F(SqliteReportData, AValueThatIsNotWhatItsColumnSaysIsRefused)
{
    const QString amount = QStringLiteral("o lançamento 4475 tem em VLLANCAMENTO o valor '1.234,56', que não é um número.");
    const QString badDay = QStringLiteral("o lançamento 920031 tem em DTVENCIMENTO o valor '2034-13-45', que não é uma data.");
    const QStringList previsto = QStringList{"--set", "chbEmpenho=off", "--set", "chbPrevisto=on"} + period("01/01/2030", "31/01/2030");
    const struct {
        const char* report;
        QStringList steps;
        QString says;
    } cases[] = {
        {kMain, period("01/01/2026", "31/12/2026"),
         QStringLiteral("Na consulta \"movimento\" do relatório \"Entradas e Saídas do Caixa\", ") + amount},
        {kZelquora, period("01/01/2026", "31/12/2026"), amount},
        {kMirvantel, period("01/01/2026", "31/12/2026"), amount},
        {kMain, QStringList{"--set", "chbReal=on", "--set", "chbEmpenho=off"} + period("01/01/2033", "31/01/2033"),
         QStringLiteral("o lançamento 920001 tem em VLLANCAMENTO o valor '100000000000000000', maior que o maior valor que o relatório soma "
                        "(92.233.720.368.547.758,07).")},
        {kZelquora, QStringList{"--set", "chbReal=on", "--set", "chbEmpenho=off"} + period("01/01/2033", "31/01/2033"),
         QStringLiteral("a linha 1 tem em VLRECEBIMENTOS o valor '100000000000000000', maior que o maior valor")},
        {kMain, period("08/01/2035", "08/01/2035"), QStringLiteral("o lançamento 920021 tem em VLLANCAMENTO o valor 'inf', que não é um número.")},
        {kMain, period("09/01/2035", "09/01/2035"), QStringLiteral("o lançamento 920022 tem em VLLANCAMENTO o valor 'NaN', que não é um número.")},
        {kMain, previsto, badDay},
        {kZelquora, previsto, badDay},
        {kMirvantel, previsto, badDay},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says.toStdString());
        const QString pdf = outFile(QStringLiteral("recusa.pdf"));
        const Outcome r = report(c.report, c.steps, pdf, "sbtPrint");
        EXPECT_EQ(r.status, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_EQ(r.err.count(QStringLiteral("Erro: ")), 1) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(pdf));
    }
}

// A date with a time of day belongs to its day, and a date stored as a number is the day SQLite
// reads in it: every report counts them in the period.
TEST_F(SqliteReportData, DatesWithATimeOrAsNumbersFallInTheirDay)
{
    const QString csv = outFile(QStringLiteral("datas.csv"));
    const QStringList january = period("01/01/2034", "31/01/2034");
    ASSERT_EQ(report(kMain, january, csv).status, 0);
    const QString main = readText(csv);
    for (const char* row : {"15/01/2034;920012;01;0101;", "20/01/2034;920013;01;0101;", "31/01/2034;920011;01;0101;",
                            "Total do período;;;;;;;;70,00;0,00;70,00;70,00"})
        EXPECT_TRUE(main.contains(QString::fromUtf8(row))) << row << "\n" << main.toStdString();
    ASSERT_EQ(report(kZelquora, january, csv).status, 0);
    EXPECT_TRUE(readText(csv).contains(QStringLiteral("Total geral;;3;70,00;0,00;70,00")));
    ASSERT_EQ(report(kMirvantel, january, csv).status, 0);
    EXPECT_TRUE(readText(csv).contains(QStringLiteral("A receber e recebidos: 70,00")));
}

// The branch's processing date that does not exist is said as it is, and where, instead of an
// empty period; the run goes no further.
TEST_F(SqliteReportData, AnInvalidProcessingDateIsSaidAsSuch)
{
    const Outcome r = run(batchOn(databaseSpec(), {"--click", "sbtPrint"}, {"--branch", "0302", "--out", outFile("p.pdf")}));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Erro: A data de processamento da filial 0302 no banco de dados, '2026-02-30', "
                                              "não é uma data válida (FILIAL.DTPROC). Corrija-a no cadastro da filial.")))
        << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("Data inicial do período deve ser informada"))) << r.err.toStdString();
}

// A definition whose columns cannot share the page is refused when the report list is read,
// naming the columns.
TEST_F(SqliteReportData, ADefinitionWhoseColumnsCannotFitThePageIsRefused)
{
    const QString reports = dir->filePath(QStringLiteral("colunas"));
    ASSERT_TRUE(QDir().mkpath(reports));
    QFile f(reports + QStringLiteral("/FXM475_colunas.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QString columns;
    for (int i = 1; i <= 10000; ++i)
        columns += QStringLiteral("%1{\"field\": \"CDEMPRESA\", \"caption\": \"C%2\"}").arg(i > 1 ? QStringLiteral(",") : QString()).arg(i);
    f.write(QStringLiteral("{\"version\": 1, \"code\": \"FXM475\", \"title\": \"Colunas\", \"queries\": [{\"name\": \"q\", "
                           "\"sql\": \"SELECT CDEMPRESA FROM EMPRESA\"}], \"layout\": {\"columns\": [%1]}}")
                .arg(columns)
                .toUtf8());
    f.close();
    const Outcome r = run(batchOn(databaseSpec(), {"--click", "sbtPrint"}, {"--reports", reports, "--out", outFile("c.pdf")}));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("as colunas 1 (\"C1\"), 2 (\"C2\"), 3 (\"C3\"), 4 (\"C4\"), 5 (\"C5\") e mais 9995 "
                                              "não cabem na página: a linha da folha A4 em pé tem 114 caracteres")))
        << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(outFile("c.pdf")));
}

} // namespace
