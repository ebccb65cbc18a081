#pragma once
// Data from other systems in a demo database, as the batch tests of both engines put it there:
// codes of one, two and six characters side by side in every family (company, branch,
// classification, settlement type), and values a report must count or refuse. Each case has a
// period or a kind of flow of its own, so that one database serves them all.
#include "tests/app/hostapp_batch.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

namespace report_data {

// The demo tables whose codes Firebird is to hold at six characters, created before the demo
// fills them (it fills tables it finds empty); SQLite takes a code of any length as it is.
inline const QStringList kWideTables = {
    "CREATE TABLE EMPRESA (CDEMPRESA VARCHAR(6) NOT NULL PRIMARY KEY, NMEMPRESA VARCHAR(40))",
    "CREATE TABLE FILIAL (CDFILIAL VARCHAR(6) NOT NULL PRIMARY KEY, NMFILIAL VARCHAR(30), CDEMPRESA VARCHAR(6), "
    "DTPROC DATE)",
    "CREATE TABLE TIPOBAIXAREC (CDTPBAIXAREC VARCHAR(6) NOT NULL PRIMARY KEY, NMTPBAIXAREC VARCHAR(50))",
    "CREATE TABLE OPERADOREMPRESA (CDOPERADOR VARCHAR(10) NOT NULL, CDEMPRESA VARCHAR(6) NOT NULL, "
    "PRIMARY KEY (CDOPERADOR, CDEMPRESA))",
    "CREATE TABLE CONTACORRENTE (CDCONTA VARCHAR(6) NOT NULL PRIMARY KEY, CDEMPRESA VARCHAR(6), CDFILIAL VARCHAR(6), "
    "NMCONTA VARCHAR(40), VLSALDO NUMERIC(15,2), VLLIMITE NUMERIC(15,2))",
    // A description long enough for a value past the bound of what a report shows.
    "CREATE TABLE FLUXOCAIXA (NRLANCAMENTO INTEGER NOT NULL PRIMARY KEY, CDEMPRESA VARCHAR(6), CDFILIAL VARCHAR(6), "
    "CDCLASSFINA VARCHAR(6), TPMOVIMENTO CHAR(1), TPFLUXO CHAR(1), STSITUACAO CHAR(1), DTVENCIMENTO DATE, "
    "DTBAIXA DATE, CDTPBAIXA VARCHAR(6), VLLANCAMENTO NUMERIC(15,2), DSLANCAMENTO BLOB SUB_TYPE TEXT)",
};

// One entry: receivable, "Empenho", open unless settled, of company 01, branch 0101 and
// classification 101001 unless the case says otherwise.
inline QString entry(int number, const QString& due, const QString& amount, const QString& description,
                     const QString& company = QStringLiteral("'01'"), const QString& branch = QStringLiteral("'0101'"),
                     const QString& cls = QStringLiteral("'101001'"), const QString& kind = QStringLiteral("'E'"),
                     const QString& settlement = QStringLiteral("NULL"))
{
    const bool settled = settlement != QLatin1String("NULL");
    return QStringLiteral("INSERT INTO FLUXOCAIXA (NRLANCAMENTO, CDEMPRESA, CDFILIAL, CDCLASSFINA, TPMOVIMENTO, TPFLUXO, "
                          "STSITUACAO, DTVENCIMENTO, DTBAIXA, CDTPBAIXA, VLLANCAMENTO, DSLANCAMENTO) VALUES "
                          "(%1, %2, %3, %4, 'R', %5, '%6', %7, %8, %9, %10, %11)")
        .arg(number)
        .arg(company, branch, cls, kind, settled ? QStringLiteral("B") : QStringLiteral("A"), due,
             settled ? due : QStringLiteral("NULL"), settlement, amount)
        .arg(description);
}

// Codes of one, two and six characters in each family, each with one entry due on 08/01/2030
// (a Tuesday; its week begins on 06/01/2030) of 100, 200 and 400: a sum tells which were counted.
// The operator ADMIN may use companies 77 and 777777, not 7.
inline QStringList keyRows()
{
    const QString due = QStringLiteral("'2030-01-08'");
    QStringList s = {
        "INSERT INTO EMPRESA VALUES ('7', 'Empresa de um')",
        "INSERT INTO EMPRESA VALUES ('77', 'Empresa de dois')",
        "INSERT INTO EMPRESA VALUES ('777777', 'Empresa de seis')",
        "INSERT INTO OPERADOREMPRESA VALUES ('ADMIN', '77')",
        "INSERT INTO OPERADOREMPRESA VALUES ('ADMIN', '777777')",
        "INSERT INTO FILIAL VALUES ('7001', 'Filial da empresa de um', '7', '2026-12-01')",
        "INSERT INTO FILIAL VALUES ('7701', 'Filial da empresa de dois', '77', '2026-12-01')",
        "INSERT INTO FILIAL VALUES ('8', 'Filial de um', '01', '2026-12-01')",
        "INSERT INTO FILIAL VALUES ('88', 'Filial de dois', '01', '2026-12-01')",
        "INSERT INTO FILIAL VALUES ('888888', 'Filial de seis', '01', '2026-12-01')",
        "INSERT INTO CLASSFINANC VALUES ('9', 'Classe de um')",
        "INSERT INTO CLASSFINANC VALUES ('99', 'Classe de dois')",
        "INSERT INTO CLASSFINANC VALUES ('999999', 'Classe de seis')",
        "INSERT INTO TIPOBAIXAREC VALUES ('5', 'Baixa de um')",
        "INSERT INTO TIPOBAIXAREC VALUES ('55', 'Baixa de dois')",
        "INSERT INTO TIPOBAIXAREC VALUES ('555555', 'Baixa de seis')",
    };
    const char* const codes[3][4] = {{"7", "8", "9", "5"}, {"77", "88", "99", "55"}, {"777777", "888888", "999999", "555555"}};
    const char* const amounts[3] = {"100", "200", "400"};
    int number = 900001;
    for (int length = 0; length < 3; ++length) {
        const QString a = QString::fromLatin1(amounts[length]);
        const auto q = [](const char* code) { return QStringLiteral("'%1'").arg(QLatin1String(code)); };
        const auto tag = [](const char* family, const char* code) {
            return QStringLiteral("'[%1 %2]'").arg(QLatin1String(family), QLatin1String(code));
        };
        s << entry(number, due, a, tag("empresa", codes[length][0]), q(codes[length][0]));
        s << entry(number + 1, due, a, tag("filial", codes[length][1]), QStringLiteral("'01'"), q(codes[length][1]));
        s << entry(number + 2, due, a, tag("classe", codes[length][2]), QStringLiteral("'01'"), QStringLiteral("'0101'"),
                   q(codes[length][2]));
        s << entry(number + 3, due, a, tag("baixa", codes[length][3]), QStringLiteral("'01'"), QStringLiteral("'0101'"),
                   QStringLiteral("'101001'"), QStringLiteral("'E'"), q(codes[length][3]));
        number += 4;
    }
    return s;
}

// Values both engines can hold: two amounts whose sum passes what the report's sums hold (due in
// January 2031), the extremes a report still counts (January 2032), a description with a NUL and
// one of 70,000 characters (January 2037).
inline QStringList valueRows(bool firebird)
{
    const QString nul = firebird ? QStringLiteral("'A' || ASCII_CHAR(0) || 'B'") : QStringLiteral("'A' || CHAR(0) || 'B'");
    const QString longText = firebird ? QStringLiteral("RPAD(CAST('' AS BLOB SUB_TYPE TEXT), 70000, 'x')")
                                      : QStringLiteral("REPLACE(HEX(ZEROBLOB(35000)), '0', 'x')");
    return {
        entry(910001, "'2031-01-07'", "90000000000000000", "'soma grande 1'"),
        entry(910002, "'2031-01-08'", "90000000000000000", "'soma grande 2'"),
        entry(910011, "'2032-01-06'", "1000000000000000", "'mil trilhões'"),
        entry(910012, "'2032-01-07'", "-1000000000000000", "'menos mil trilhões'"),
        entry(910013, "'2032-01-08'", "0.01", "'um centavo'"),
        entry(910021, "'2037-01-06'", "10", nul),
        entry(910022, "'2037-01-07'", "20", longText),
    };
}

// What only SQLite can hold, its columns taking any storage class: the Brazilian amount
// as text (entry 4475, due in 2026, made "Empenho"), an amount of 10^17 (Real, 2033), dates with a
// time of day and as Julian day numbers (2034), an infinite amount and a text "NaN" (2035), a due
// date that is no date ("Previsto"), and a branch whose processing date does not exist.
inline QStringList sqliteOnlyRows()
{
    return {
        "UPDATE FLUXOCAIXA SET VLLANCAMENTO = '1.234,56', TPFLUXO = 'E' WHERE NRLANCAMENTO = 4475",
        entry(920001, "'2033-01-10'", "100000000000000000", "'cem quatrilhões'", "'01'", "'0101'", "'101001'", "'R'"),
        entry(920011, "'2034-01-31 18:30:00'", "10", "'com hora'"),
        entry(920012, "2463977.5", "20", "'dia juliano'"), // 2034-01-15, as julianday() gives it
        entry(920013, "'2034-01-20T08:00'", "40", "'com hora ISO'"),
        entry(920021, "'2035-01-08'", "9e999", "'infinito'"),
        entry(920022, "'2035-01-09'", "'NaN'", "'não é número'"),
        entry(920031, "'2034-13-45'", "10", "'data impossível'", "'01'", "'0101'", "'101001'", "'P'"),
        "UPDATE FILIAL SET DTPROC = '2026-02-30' WHERE CDFILIAL = '0302'",
    };
}

inline void execAll(QSqlDatabase& db, const QStringList& statements)
{
    for (const QString& sql : statements) {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
}

// The steps of a run over a period, "Empenho" alone unless steps add kinds.
inline QStringList period(const char* from, const char* to)
{
    return {QStringLiteral("--set"), QStringLiteral("depDataIni=%1").arg(QLatin1String(from)), QStringLiteral("--set"),
            QStringLiteral("depDataFin=%1").arg(QLatin1String(to))};
}

inline const char* const kMain = "cbbReportNames=Entradas e Saídas do Caixa";
inline const char* const kZelquora = "cbbReportNames=Movimentações por Classificação Financeira (Consolidado) - Zelquora";
inline const char* const kMirvantel = "cbbReportNames=Consolidado (A pagar/Pagos, A Receber/Recebidos)- Mirvantel";

// A run of the key families: the report, the steps, and what its HTML must and must not hold.
struct KeyCase {
    const char* what;
    const char* report;
    QStringList steps;
    QStringList holds, lacks;
};

inline std::vector<KeyCase> keyCases()
{
    const QStringList january = period("01/01/2030", "31/01/2030");
    return {
        {"company of six characters", kMain, QStringList{"--set", "rdgLista", "--pick", "777777", "--click", "sbtLista"} + january,
         {"[empresa 777777]", "Empresa: 777777 - Empresa de seis", "Total do período", "Entradas, 06/01/2030: 400,00"},
         {"[empresa 7]", "[empresa 77]", "Empresa de um", "Empresa de dois"}},
        {"company of two characters", kMain, QStringList{"--set", "rdgLista", "--pick", "77", "--click", "sbtLista"} + january,
         {"[empresa 77]", "Empresa: 77 - Empresa de dois", "Entradas, 06/01/2030: 200,00"},
         {"[empresa 7]", "[empresa 777777]", "Empresa de um"}},
        {"every company of the operator", kMain, january,
         {"[empresa 77]", "[empresa 777777]", "[filial 8]", "[classe 9]", "[baixa 5]"},
         {"[empresa 7]", "Empresa de um"}},
        {"branch of six characters", kMirvantel,
         QStringList{"--set", "rdgListaFilial", "--pick", "888888", "--click", "sbtListaFilial"} + january,
         {"Filiais: 888888 - Filial de seis", "<td>888888</td>", "A receber, 06/01/2030: 400,00"},
         {"Filial de um", "Filial de dois", "<td>0101</td>"}},
        {"classification of six characters", kZelquora,
         QStringList{"--set", "rdgLClassFinanc", "--pick", "999999", "--click", "sbtListaClass"} + january,
         {"Classificações: 999999 - Classe de seis", "<td>999999</td><td>Classe de seis</td>", "<td>Total geral</td><td></td><td>1</td><td>400,00</td>"},
         {"Classe de um", "Classe de dois"}},
        {"classification of two characters", kZelquora,
         QStringList{"--set", "rdgLClassFinanc", "--pick", "99", "--click", "sbtListaClass"} + january,
         {"Classificações: 99 - Classe de dois", "<td>Total geral</td><td></td><td>1</td><td>200,00</td>"},
         {"Classe de um", "Classe de seis"}},
        {"settlement type of six characters", kZelquora,
         QStringList{"--set", "rgdLTpBaixa", "--pick", "R555555", "--click", "sbtListaTpBaixa"} + january,
         {"recebimentos 555555 - Baixa de seis", "<td>Total geral</td><td></td><td>1</td><td>400,00</td>"},
         {"Baixa de um", "Baixa de dois"}},
    };
}

// The runs both engines answer alike, on a database holding the rows above: the fixture of a
// suite gives the database as --database takes it.
class ReportDataRuns : public hostapp_tests::HostAppBatch {
protected:
    virtual QString databaseSpec() const = 0;

    // The report chosen, the steps, then the action, writing to out.
    hostapp_tests::Outcome report(const char* chosen, const QStringList& steps, const QString& out,
                                  const char* action = "sbtSalvarComo", const QStringList& options = {})
    {
        QFile::remove(out);
        return run(batchOn(databaseSpec(), QStringList{"--set", QString::fromUtf8(chosen)} + steps + QStringList{"--click", action},
                           QStringList{"--out", out} + options));
    }
    QString outFile(const QString& name) const { return dir->filePath(name); }
    static QString readText(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // No key outside the selection, nor outside the operator's companies, reaches a row, a
    // total, the heading, the filter lines or the chart.
    void keysOfEveryLength()
    {
        for (const KeyCase& c : keyCases()) {
            SCOPED_TRACE(c.what);
            const QString html = outFile(QStringLiteral("chaves.html"));
            const hostapp_tests::Outcome r = report(c.report, c.steps, html);
            ASSERT_EQ(r.status, 0) << r.err.toStdString();
            const QString text = readText(html);
            for (const QString& h : c.holds)
                EXPECT_TRUE(text.contains(h)) << "missing " << h.toStdString();
            for (const QString& l : c.lacks)
                EXPECT_FALSE(text.contains(l)) << "holds " << l.toStdString();
        }
    }

    // The pickers offer what the selection allows, whole keys only.
    void pickersOfferWholeKeys()
    {
        const struct {
            const char* what;
            QStringList steps;
            int status;
            const char* says;
        } cases[] = {
            {"a company the operator may not use", {"--set", "rdgLista", "--pick", "7", "--click", "sbtLista"}, 1,
             "A lista \"Empresa\" não oferece: 7."},
            {"a branch of a company inside a picked code",
             {"--set", "rdgLista", "--pick", "77", "--click", "sbtLista", "--set", "rdgListaFilial", "--pick", "7001", "--click",
              "sbtListaFilial"},
             1, "A lista \"Filial\" não oferece: 7001."},
            {"the branch of the picked company",
             {"--set", "rdgLista", "--pick", "77", "--click", "sbtLista", "--set", "rdgListaFilial", "--pick", "7701", "--click",
              "sbtListaFilial", "--dump-params"},
             0, "P_CDFILIAL\tftWideString\t_7701_"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const hostapp_tests::Outcome r = run(batchOn(databaseSpec(), c.steps));
            EXPECT_EQ(r.status, c.status) << r.err.toStdString();
            EXPECT_TRUE((r.err + r.out).contains(QString::fromUtf8(c.says))) << (r.err + r.out).toStdString();
        }
    }

    // A sum past what the report holds stops the run with a message, and no file is written;
    // the largest amounts that fit are counted to the cent.
    void sumsAreChecked()
    {
        const QString csv = outFile(QStringLiteral("soma.csv"));
        const hostapp_tests::Outcome over = report(kMain, period("01/01/2031", "31/01/2031"), csv);
        EXPECT_EQ(over.status, 1);
        EXPECT_TRUE(over.err.contains(QStringLiteral("Na consulta \"movimento\" do relatório \"Entradas e Saídas do Caixa\", a "
                                                     "soma de VLENTRADA passa de 92.233.720.368.547.758,07, o maior valor que o "
                                                     "relatório soma")))
            << over.err.toStdString();
        EXPECT_FALSE(QFile::exists(csv));

        const hostapp_tests::Outcome fits = report(kMain, period("01/01/2032", "31/01/2032"), csv);
        ASSERT_EQ(fits.status, 0) << fits.err.toStdString();
        const QString text = readText(csv);
        EXPECT_TRUE(text.contains(QStringLiteral(";1000000000000000,00;0,00;1000000000000000,00;")));
        EXPECT_TRUE(text.contains(QStringLiteral(";-1000000000000000,00;0,00;-1000000000000000,00;")));
        EXPECT_TRUE(text.contains(QStringLiteral("Total do período;;;;;;;;0,01;0,00;0,01;0,01")));
    }

    // A NUL never reaches a file and a value past the bound is cut with a mark, said once.
    void longValuesAreCut()
    {
        const QString csv = outFile(QStringLiteral("longo.csv"));
        const hostapp_tests::Outcome r = report(kMain, period("01/01/2037", "31/01/2037"), csv);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(r.err.count(QStringLiteral("Aviso: ")), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("Aviso: Um valor com mais de 65.536 caracteres foi cortado no relatório "
                                                  "\"Entradas e Saídas do Caixa\" e termina com \"[…]\": o lançamento 910022, "
                                                  "em DSLANCAMENTO.")))
            << r.err.toStdString();
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_FALSE(bytes.contains('\0'));
        EXPECT_TRUE(bytes.contains(QStringLiteral(";A\uFFFDB;").toUtf8()));
        EXPECT_TRUE(bytes.contains(";" + QByteArray(65536, 'x') + " [\xE2\x80\xA6];"));
        EXPECT_FALSE(bytes.contains(QByteArray(65537, 'x')));
    }
};

} // namespace report_data
