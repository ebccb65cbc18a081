// Remembered filters and printed codes through the batch, as a script uses them.
#include "hostapp_batch.h"

#include <QDir>
#include <QFile>
#include <QPdfDocument>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>

using namespace hostapp_tests;

namespace {

// Gives the whole content undecoded, so a comparison sees separators and line ends as well as
// text. A file that cannot be opened gives the same empty array as an empty one.
QByteArray bytesOf(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A statement on the suite's database file, as another program would change the books.
void change(const QString& database, const QString& statement)
{
    // The handles live in an inner block because Qt wants no QSqlDatabase or QSqlQuery left on a
    // connection when removeDatabase drops it. Removing it frees the name for the next call.
    const QString name = QStringLiteral("change");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(database);
        // ASSERT_TRUE leaves the function with a bare return, so the return type has to stay void.
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(statement)) << statement.toStdString();
    }
    QSqlDatabase::removeDatabase(name);
}

// Looks for the labelled code in the text of the first page only and returns it without its label:
// two groups of five joined by a dash, eleven characters. A file that does not load and a page
// without a code both give an empty string.
QString codeOnPdf(const QString& file)
{
    QPdfDocument pdf;
    if (pdf.load(file) != QPdfDocument::Error::None)
        return {};
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Código do filtro: ([0-9A-Z]{5}-[0-9A-Z]{5})")).match(pdf.getAllText(0).text());
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

// Both helpers resolve a name inside dir, so what a run writes through out() is what the test
// reads back through file().
class RememberedFilters : public HostAppBatch {
protected:
    QString file(const QString& name) const { return dir->filePath(name); }
    QStringList out(const QString& name) const { return {QStringLiteral("--out"), file(name)}; }
};

// Every control of the screen, set by hand and saved, then applied to a new screen: the same
// parameters and the same file, byte for byte.
TEST_F(RememberedFilters, AppliedFilterGivesWhatTheSameChoicesGiveByHand)
{
    const QString mirvantel = QStringLiteral("cbbReportNames=Consolidado (A pagar/Pagos, A Receber/Recebidos)- Mirvantel");
    const QString zelquora = QStringLiteral("cbbReportNames=Movimentações por Classificação Financeira (Consolidado) - Zelquora");
    // The steps go to the run by hand alone; the second run can get these choices only through the
    // saved filter. The operator goes to both, since a filter is looked up among those its
    // operator may read.
    struct Case {
        const char* name;
        QStringList steps;
        const char* operatorCode;
    } cases[] = {
        {"empresas e filiais", {"--set", "rdgLista", "--pick", "01,02", "--click", "sbtLista", "--set", "rdgListaFilial",
                                "--pick", "0102,0201", "--click", "sbtListaFilial"}, "ADMIN"},
        {"classificações, fluxos, status e saldo",
         {"--set", "rdgLClassFinanc", "--pick", "101001,201001", "--key", "rdgLClassFinanc=F9", "--set", "chbEmpenho=off",
          "--set", "chbPrevisto=on", "--set", "chbReal=on", "--set", "cbbStatus=Em Aberto", "--set", "rbtTotCCorLimit"}, "ADMIN"},
        {"período", {"--set", "depDataIni=03/11/2026", "--set", "depDataFin=20/11/2026", "--set", "rbtTotCCor"}, "ADMIN"},
        {"tipos de baixa", {"--set", zelquora, "--set", "rgdLTpBaixa", "--pick", "R01,B04", "--click", "sbtListaTpBaixa",
                            "--set", "cbbStatus=Baixada"}, "ADMIN"},
        {"datas da baixa", {"--set", mirvantel, "--set", "depDataBaixaIni=02/11/2026", "--set", "depDataBaixaFin=30/11/2026"},
         "ADMIN"},
        {"por filial", {"--set", "rdgLClassFinanc", "--pick", "101003", "--click", "sbtListaClass", "--set", "chbReal=on"},
         "CAIXA01"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter gives each case its own filter and its own files, from "caso 1" to "caso 6",
        // so no case can pass on what an earlier one left.
        const QString name = QStringLiteral("caso %1").arg(++n);
        const QStringList who{QStringLiteral("--operator"), QString::fromLatin1(c.operatorCode)};
        // One run saves the filter, writes the CSV and dumps the parameters, so all three come
        // from the same state of the screen. The ".manual.csv" ending keeps this file from being
        // overwritten by the applied run.
        const Outcome byHand = run(batch(c.steps + QStringList{"--save-filter", name, "--click", "sbtSalvarComo", "--dump-params"},
                                         who + out(name + ".manual.csv")));
        ASSERT_EQ(byHand.status, 0) << byHand.err.toStdString();
        const Outcome applied = run(batch({"--filter", name, "--click", "sbtSalvarComo", "--dump-params"}, who + out(name + ".csv")));
        ASSERT_EQ(applied.status, 0) << applied.err.toStdString();
        // Compares the dumped parameters too, because two different sets of parameters can still
        // select the same rows and so give equal files.
        EXPECT_EQ(applied.out, byHand.out);
        const QByteArray csv = bytesOf(file(name + ".csv"));
        // Needed before the comparison: bytesOf returns empty for a missing file, and two missing
        // files would compare equal.
        EXPECT_FALSE(csv.isEmpty());
        EXPECT_EQ(csv, bytesOf(file(name + ".manual.csv")));
    }
}

// A key the lookup no longer offers is said, and the run goes no further.
TEST_F(RememberedFilters, AKeyNoLongerOfferedIsSaid)
{
    ASSERT_EQ(run(batch({"--set", "rdgListaFilial", "--pick", "0101,0302", "--click", "sbtListaFilial", "--save-filter", "duas filiais"}))
                  .status,
              0);
    // Has to come after the save, which needs 0302 on offer to pick it. 0101 stays, so the filter
    // is left with one good key and one lost.
    change(database, QStringLiteral("DELETE FROM FILIAL WHERE CDFILIAL = '0302'"));
    const Outcome r = run(batch({"--filter", "duas filiais", "--dump-params"}));
    EXPECT_EQ(r.status, 1);
    // The dump was asked for, so an empty output shows that the run stopped before reaching it.
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.contains(QStringLiteral("Filial: a lista não oferece mais 0302"))) << r.err.toStdString();
    // A filter that names nothing the screen knows is refused by name.
    const Outcome none = run(batch({"--filter", "não existe"}));
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(none.err.contains(QStringLiteral("Não há filtro \"não existe\""))) << none.err.toStdString();
}

// The code at a printed report's foot brings its filter back: the same CSV as the same choices
// by hand, the figures said unchanged; once the books change, it says what they were.
TEST_F(RememberedFilters, PrintedCodeReproducesTheReport)
{
    const QStringList steps{"--set", "rdgLista", "--pick", "01", "--click", "sbtLista", "--set", "chbReal=on",
                            "--set", "depDataIni=01/11/2026", "--set", "depDataFin=30/11/2026"};
    // The printed run comes first because the code is read from its PDF. Both CSV files are then
    // written before the books change, so they see the same data.
    ASSERT_EQ(run(batch(steps + QStringList{"--click", "sbtPrint"}, out("impresso.pdf"))).status, 0);
    const QString code = codeOnPdf(file("impresso.pdf"));
    ASSERT_FALSE(code.isEmpty());
    ASSERT_EQ(run(batch(steps + QStringList{"--click", "sbtSalvarComo"}, out("manual.csv"))).status, 0);

    // Typed as an operator may: lower case, without the dash.
    const Outcome again = run(batch({"--filter-code", code.toLower().remove(u'-'), "--click", "sbtSalvarComo"}, out("codigo.csv")));
    ASSERT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_EQ(bytesOf(file("codigo.csv")), bytesOf(file("manual.csv")));
    // The message is expected to carry the code as printed, in upper case and with its dash,
    // though it was typed otherwise.
    EXPECT_TRUE(again.err.contains(QStringLiteral("Informação: Os valores são os mesmos da emissão %1").arg(code))) << again.err.toStdString();

    // The entry has to lie in company 01 and fall due in November 2026, as the steps choose, or
    // the report's figures would not move. If none matched, the subquery would be null and the
    // statement would succeed without changing a row.
    change(database, QStringLiteral("UPDATE FLUXOCAIXA SET VLLANCAMENTO = VLLANCAMENTO + 100 WHERE NRLANCAMENTO = "
                                    "(SELECT MIN(NRLANCAMENTO) FROM FLUXOCAIXA WHERE CDEMPRESA = '01' AND "
                                    "DTVENCIMENTO BETWEEN '2026-11-01' AND '2026-11-30')"));
    const Outcome changed = run(batch({"--filter-code", code, "--click", "sbtPreview"}, out("depois.pdf")));
    ASSERT_EQ(changed.status, 0) << changed.err.toStdString();
    EXPECT_TRUE(changed.err.contains(QStringLiteral("Aviso: Os valores mudaram desde a emissão %1 de ").arg(code)))
        << changed.err.toStdString();
    EXPECT_TRUE(changed.err.contains(QStringLiteral("total do período era "))) << changed.err.toStdString();
    // Every run has a code of its own.
    const QString next = codeOnPdf(file("depois.pdf"));
    EXPECT_FALSE(next.isEmpty());
    EXPECT_NE(next, code);

    // Keeps the first ten of the eleven characters and swaps the last for one that surely differs:
    // a code ending in 0 ends in 1, any other ends in 0. ABCDE-12347 becomes ABCDE-12340.
    const Outcome wrong = run(batch({"--filter-code", code.left(10) + (code.endsWith(u'0') ? u'1' : u'0')}));
    EXPECT_EQ(wrong.status, 1);
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("não confere"))) << wrong.err.toStdString();
}

// Each operator reads its own filters and the shared ones, and writes its own alone.
TEST_F(RememberedFilters, OperatorsFiltersAreKeptApart)
{
    const QStringList admin{QStringLiteral("--operator"), QStringLiteral("ADMIN")};
    const QStringList finan{QStringLiteral("--operator"), QStringLiteral("FINAN")};
    ASSERT_EQ(run(batch({"--set", "chbReal=on", "--save-filter", "meu", "--save-filter", "de todos", "--shared"}, admin)).status, 0);
    // Printed only to give ADMIN a code, which FINAN then tries to use.
    ASSERT_EQ(run(batch({"--set", "chbPrevisto=on", "--click", "sbtPrint"}, admin + out("admin.pdf"))).status, 0);

    const Outcome listed = run(batch({"--list-filters"}, finan));
    ASSERT_EQ(listed.status, 0) << listed.err.toStdString();
    EXPECT_TRUE(listed.out.contains(QStringLiteral("de todos\tcompartilhado por ADMIN\t"))) << listed.out.toStdString();
    EXPECT_FALSE(listed.out.contains(QStringLiteral("meu"))) << listed.out.toStdString();
    EXPECT_EQ(run(batch({"--filter", "meu"}, finan)).status, 1);
    EXPECT_EQ(run(batch({"--filter", "de todos"}, finan)).status, 0);
    const Outcome code = run(batch({"--filter-code", codeOnPdf(file("admin.pdf"))}, finan));
    EXPECT_EQ(code.status, 1);
    EXPECT_TRUE(code.err.contains(QStringLiteral("não está entre as emissões deste operador"))) << code.err.toStdString();

    // A shared name taken by another is a filter of one's own, not a change of the other's.
    ASSERT_EQ(run(batch({"--set", "rbtTotCCor", "--save-filter", "de todos"}, finan)).status, 0);
    // ADMIN's filter was saved without touching rbtTotCCor and gives 1; FINAN's, saved later under
    // the same name, chose it and gives 2. An overwrite would show 2 here.
    const Outcome adminsOwn = run(batch({"--filter", "de todos", "--dump-params"}, admin));
    EXPECT_TRUE(adminsOwn.out.contains(QStringLiteral("P_SALDOINI\tftString\t1"))) << adminsOwn.out.toStdString();
    const Outcome finansOwn = run(batch({"--filter", "de todos", "--dump-params"}, finan));
    EXPECT_TRUE(finansOwn.out.contains(QStringLiteral("P_SALDOINI\tftString\t2"))) << finansOwn.out.toStdString();
}

// Periods kept relative to the branch's processing date, across a month's and a year's end.
class RelativePeriods : public HostAppBatch {};

TEST_F(RelativePeriods, ResolvedOnTheProcessingDateWhenApplied)
{
    // The processing date is written as the database stores it, the expected ends as the dump
    // prints them. "Últimos" counts the processing date itself: ten days up to 04/01/2027 start on
    // 26/12/2026. "Trimestre atual" runs to the quarter's end, while "ano até hoje" stops at the
    // processing date.
    struct Case {
        const char* period;
        const char* processing;
        const char* from;
        const char* to;
    } cases[] = {
        {"mês anterior", "2027-01-04", "01/12/2026", "31/12/2026"},
        {"mês atual", "2027-01-04", "01/01/2027", "31/01/2027"},
        {"ano até hoje", "2027-01-04", "01/01/2027", "04/01/2027"},
        {"últimos 10 dias", "2027-01-04", "26/12/2026", "04/01/2027"},
        {"trimestre atual", "2026-03-01", "01/01/2026", "31/03/2026"},
        {"mês anterior", "2026-03-01", "01/02/2026", "28/02/2026"},
        {"últimos 3 dias", "2026-03-01", "27/02/2026", "01/03/2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.period) + " em " + c.processing);
        // The date is part of the name because "mês anterior" occurs twice, with different
        // processing dates.
        const QString name = QStringLiteral("%1 %2").arg(QString::fromUtf8(c.period), QLatin1String(c.processing));
        // Saved before the date moves. "Trimestre atual" is saved under the 2027-01-04 left by the
        // case before it and applied under 2026-03-01, so dates fixed on saving would give a
        // quarter of 2027 and fail.
        ASSERT_EQ(run(batch({"--set", "chbReal=on", "--save-filter", name, "--period", QString::fromUtf8(c.period)})).status, 0);
        // Without a WHERE every branch gets the date, so the result does not hang on which branch
        // the run uses.
        change(database, QStringLiteral("UPDATE FILIAL SET DTPROC = '%1'").arg(QLatin1String(c.processing)));
        const Outcome r = run(batch({"--filter", name, "--dump-params"}));
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("P_DTINICIAL\tftDate\t") + QLatin1String(c.from))) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("P_DTFINAL\tftDate\t") + QLatin1String(c.to))) << r.out.toStdString();
        // Checks that a choice unrelated to the period comes back along with it.
        EXPECT_TRUE(r.out.contains(QStringLiteral("P_TIPOFLUXO\tftString\tE_R")));
        const Outcome listed = run(batch({"--list-filters"}));
        // The list shows the period by its words, not by the dates it resolves to today.
        EXPECT_TRUE(listed.out.contains(name + u'\t' + QStringLiteral("próprio\t") + QString::fromUtf8(c.period)))
            << listed.out.toStdString();
    }
    // A period that is not known ends with status 2, apart from the 1 of a filter or code that is
    // refused.
    EXPECT_EQ(run(batch({"--save-filter", "x", "--period", "semana que vem"})).status, 2);
}
