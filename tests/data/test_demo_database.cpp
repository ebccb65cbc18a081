/*
 * Builds demo databases and checks what comes out: the schema, repeatability, the rules the data
 * keep, and what a failure leaves behind. MemoryDb gives a test a private in-memory connection
 * that it queries with plain SQL. Tests that need a file build it in a temporary folder and open
 * it through the one shared data module, dtmDBGeral(), which they close again before the next test
 * needs it. The DemoContext fixture builds a single file for its whole suite and creates host
 * contexts on it.
 */
#include "host/app/demo/db_host_context.h"
#include "host/app/demo/demo_database.h"
#include "host/core/exceptions.h"
#include "host/data/database.h"
#include "host/data/query.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <memory>
#include <set>

using host::demo::DemoOptions;

namespace {

// An in-memory SQLite connection of its own, removed again on destruction.
class MemoryDb {
public:
    // Qt finds connections by name, and adding a name again replaces the earlier connection. The
    // counter keeps several objects in one test apart: demo-test-1, demo-test-2 and so on.
    MemoryDb() : name_(QStringLiteral("demo-test-%1").arg(++serial_))
    {
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db_.setDatabaseName(QStringLiteral(":memory:"));
        EXPECT_TRUE(db_.open());
    }
    ~MemoryDb()
    {
        db_.close();
        // removeDatabase() warns that the connection is still in use while a QSqlDatabase copy
        // refers to it, so the member is emptied first.
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    QSqlDatabase& db() { return db_; }

    // Returns one text per row with the cells joined by '|', so a row ('01', NULL) reads
    // "01|<null>". A statement that fails is recorded as a test failure and gives an empty list.
    QStringList rows(const QString& sql)
    {
        QStringList out;
        QSqlQuery q(db_);
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        while (q.next()) {
            QStringList cells;
            for (int c = 0; c < q.record().count(); ++c)
                cells << (q.value(c).isNull() ? QStringLiteral("<null>") : q.value(c).toString());
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    // Without a row, value(0) gives an empty QString, so an empty result fails a comparison with
    // "0" instead of reading out of range.
    QString one(const QString& sql) { return rows(sql).value(0); }

private:
    static inline int serial_ = 0;
    QString name_;
    QSqlDatabase db_;
};

const std::map<QString, QStringList>& expectedColumns()
{
    static const std::map<QString, QStringList> columns = {
        {"EMPRESA", {"CDEMPRESA", "NMEMPRESA"}},
        {"FILIAL", {"CDFILIAL", "NMFILIAL", "CDEMPRESA", "DTPROC"}},
        {"CLASSFINANC", {"CDCLASSFINA", "DSCLASSFINA"}},
        {"TIPOBAIXAREC", {"CDTPBAIXAREC", "NMTPBAIXAREC"}},
        {"TIPOBAIXAPAG", {"CDTPBAIXAPAG", "NMTPBAIXAPAG"}},
        {"OPERADOR", {"CDOPERADOR", "NMOPERADOR", "FLMODUFILI", "CDFILIAL", "FLADMIN", "DSSENHA"}},
        {"OPERADOREMPRESA", {"CDOPERADOR", "CDEMPRESA"}},
        {"CONTACORRENTE", {"CDCONTA", "CDEMPRESA", "CDFILIAL", "NMCONTA", "VLSALDO", "VLLIMITE"}},
        {"FLUXOCAIXA",
         {"NRLANCAMENTO", "CDEMPRESA", "CDFILIAL", "CDCLASSFINA", "TPMOVIMENTO", "TPFLUXO", "STSITUACAO",
          "DTVENCIMENTO", "DTBAIXA", "CDTPBAIXA", "VLLANCAMENTO", "DSLANCAMENTO"}},
    };
    return columns;
}

// Every table's content, in key order.
QStringList dump(MemoryDb& m)
{
    // Sorting by all listed columns and walking the tables in the map's order makes equal contents
    // give equal lists, whatever order the rows were inserted in.
    QStringList all;
    for (const auto& [table, columns] : expectedColumns())
        all << m.rows(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, columns.join(QLatin1Char(','))));
    return all;
}

TEST(DemoDatabase, HasEveryTableAndColumn)
{
    MemoryDb m;
    host::demo::createDemoDatabase(m.db(), DemoOptions{.entries = 50});
    for (const auto& [table, columns] : expectedColumns()) {
        // record() is empty for a table that does not exist, so such a table shows up as a
        // difference in the column list. The order of the columns counts too.
        const QSqlRecord record = m.db().record(table);
        QStringList names;
        for (int i = 0; i < record.count(); ++i)
            names << record.fieldName(i).toUpper();
        EXPECT_EQ(names, columns) << table.toStdString();
    }
}

TEST(DemoDatabase, SameSeedSameContentOtherSeedOtherEntries)
{
    MemoryDb a, b, c;
    host::demo::createDemoDatabase(a.db(), DemoOptions{.entries = 400});
    host::demo::createDemoDatabase(b.db(), DemoOptions{.entries = 400});
    // Only the seed differs from a and b. The comparison below looks at FLUXOCAIXA alone, so a
    // difference in another table could not make it pass.
    host::demo::createDemoDatabase(c.db(), DemoOptions{.seed = 1, .entries = 400});
    EXPECT_EQ(dump(a), dump(b));
    EXPECT_NE(a.rows("SELECT * FROM FLUXOCAIXA ORDER BY 1"), c.rows("SELECT * FROM FLUXOCAIXA ORDER BY 1"));
}

TEST(DemoDatabase, DataFollowTheBusinessRules)
{
    MemoryDb m;
    const DemoOptions options;
    host::demo::createDemoDatabase(m.db(), options);

    EXPECT_EQ(m.rows("SELECT CDEMPRESA FROM EMPRESA ORDER BY 1"), (QStringList{"01", "02", "03", "04"}));
    EXPECT_EQ(m.one("SELECT NMEMPRESA FROM EMPRESA WHERE CDEMPRESA = '01'"), "Zelquora Comércio Ltda.");
    EXPECT_EQ(m.one("SELECT NMEMPRESA FROM EMPRESA WHERE CDEMPRESA = '02'"), "Mirvantel Indústria S.A.");
    EXPECT_EQ(m.one("SELECT COUNT(*) FROM FILIAL"), "12");
    EXPECT_EQ(m.one("SELECT COUNT(*) FROM FILIAL WHERE SUBSTR(CDFILIAL, 1, 2) <> CDEMPRESA"), "0");
    EXPECT_EQ(m.one("SELECT NMFILIAL FROM FILIAL WHERE CDFILIAL = '0101'"), "Matriz São Paulo");
    EXPECT_EQ(m.one("SELECT NMFILIAL FROM FILIAL WHERE CDFILIAL = '0102'"), "Filial Campinas");
    for (const QString& day : m.rows("SELECT DTPROC FROM FILIAL")) {
        const QDate d = QDate::fromString(day, Qt::ISODate);
        // An invalid date has day of week 0, which would pass the next check, so the test stops
        // here first. Qt counts Monday as 1, so 5 or less means a weekday.
        ASSERT_TRUE(d.isValid()) << day.toStdString();
        EXPECT_LE(d.dayOfWeek(), 5) << day.toStdString();
        EXPECT_GE(d, QDate(2026, 12, 1));
        EXPECT_LE(d, QDate(2026, 12, 31));
    }
    const int classes = m.one("SELECT COUNT(*) FROM CLASSFINANC").toInt();
    EXPECT_GE(classes, 35);
    EXPECT_EQ(m.one("SELECT COUNT(*) FROM CLASSFINANC WHERE LENGTH(CDCLASSFINA) <> 6"), "0");
    // At least three codes must exist in both settlement tables. A code alone then does not tell
    // its table, so the checks on CDTPBAIXA below have to go by TPMOVIMENTO.
    EXPECT_GE(m.one("SELECT COUNT(*) FROM TIPOBAIXAREC R, TIPOBAIXAPAG P WHERE R.CDTPBAIXAREC = P.CDTPBAIXAPAG")
                  .toInt(),
              3);
    EXPECT_EQ(m.one("SELECT NMTPBAIXAREC FROM TIPOBAIXAREC WHERE CDTPBAIXAREC = '04'"), "PIX");

    // In SQL a NULL joined to a text gives NULL, so COALESCE is what keeps the row of an operator
    // without a branch readable, as in "ADMIN:N:".
    EXPECT_EQ(m.rows("SELECT CDOPERADOR || ':' || FLMODUFILI || ':' || COALESCE(CDFILIAL, '') FROM OPERADOR ORDER BY 1"),
              (QStringList{"ADMIN:N:", "CAIXA01:S:0101", "FINAN:N:0201"}));
    EXPECT_EQ(m.rows("SELECT CDOPERADOR || CDEMPRESA FROM OPERADOREMPRESA ORDER BY 1"),
              (QStringList{"ADMIN01", "ADMIN02", "ADMIN03", "ADMIN04", "CAIXA0101", "CAIXA0102", "FINAN02", "FINAN03",
                           "FINAN04"}));
    EXPECT_EQ(m.one("SELECT COUNT(DISTINCT CDFILIAL) FROM CONTACORRENTE"), "12");

    EXPECT_EQ(m.one("SELECT COUNT(*) FROM FLUXOCAIXA"), QString::number(options.entries));
    // The LEFT JOIN keeps an entry whose branch does not exist, with NULL in the branch's columns,
    // and IS NULL counts it. An inner join would drop the entry unnoticed.
    EXPECT_EQ(m.one("SELECT COUNT(*) FROM FLUXOCAIXA F LEFT JOIN FILIAL B ON B.CDFILIAL = F.CDFILIAL "
                    "WHERE B.CDEMPRESA IS NULL OR B.CDEMPRESA <> F.CDEMPRESA"),
              "0");
    // Settled entries, and only they, carry a settlement date and a type of their own kind.
    EXPECT_EQ(m.one("SELECT COUNT(*) FROM FLUXOCAIXA WHERE (STSITUACAO = 'B') <> (DTBAIXA IS NOT NULL) "
                    "OR (STSITUACAO = 'B') <> (CDTPBAIXA IS NOT NULL)"),
              "0");
    EXPECT_EQ(m.one("SELECT COUNT(*) FROM FLUXOCAIXA WHERE TPMOVIMENTO = 'R' AND CDTPBAIXA IS NOT NULL "
                    "AND CDTPBAIXA NOT IN (SELECT CDTPBAIXAREC FROM TIPOBAIXAREC)"),
              "0");
    EXPECT_EQ(m.one("SELECT COUNT(*) FROM FLUXOCAIXA WHERE TPMOVIMENTO = 'P' AND CDTPBAIXA IS NOT NULL "
                    "AND CDTPBAIXA NOT IN (SELECT CDTPBAIXAPAG FROM TIPOBAIXAPAG)"),
              "0");
    // The default number of entries must be large enough to bring out 18 different combinations of
    // the three columns; a small database could lack some.
    EXPECT_EQ(m.rows("SELECT DISTINCT TPMOVIMENTO || TPFLUXO || STSITUACAO FROM FLUXOCAIXA").size(), 18);
    // Amounts must be positive and in whole cents. In floating point 19.99 * 100 may come out a
    // hair off 1999 and still passes, while 19.995 gives 1999.5, which is 0.5 from a whole number
    // and is counted.
    EXPECT_EQ(m.one("SELECT COUNT(*) FROM FLUXOCAIXA WHERE VLLANCAMENTO <= 0 "
                    "OR ABS(VLLANCAMENTO * 100 - ROUND(VLLANCAMENTO * 100)) > 0.0001"),
              "0");
    EXPECT_EQ(m.one("SELECT MIN(DTVENCIMENTO) || ' ' || MAX(DTVENCIMENTO) FROM FLUXOCAIXA"), "2026-01-01 2026-12-31");
    EXPECT_EQ(m.one("SELECT COUNT(*) FROM FLUXOCAIXA WHERE CDCLASSFINA NOT IN (SELECT CDCLASSFINA FROM CLASSFINANC)"),
              "0");
}

TEST(DemoDatabase, BoundDatesCompareWithStoredDates)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("demo.db");
    host::demo::createDemoDatabaseFile(path, DemoOptions{.entries = 800});
    host::dtmDBGeral().open(host::ConnectionSettings::parse(path));
    host::TADOIBQuery q;
    // The first row counts February through bound dates, the second through the stored text, so
    // they agree only if dates bind in the stored form. February 2026 has 28 days and BETWEEN
    // includes both ends. A plain UNION would merge the two equal counts into one row.
    q.SQL = QStringList{"SELECT COUNT(*) AS N FROM FLUXOCAIXA WHERE DTVENCIMENTO BETWEEN :P_DTINICIAL AND :P_DTFINAL",
                        "UNION ALL SELECT COUNT(*) FROM FLUXOCAIXA WHERE SUBSTR(DTVENCIMENTO, 1, 7) = '2026-02'"};
    q.Params().CreateParam(host::TFieldType::ftDate, "P_DTINICIAL").AsDate(host::fromQDate(QDate(2026, 2, 1)));
    q.Params().CreateParam(host::TFieldType::ftDate, "P_DTFINAL").AsDate(host::fromQDate(QDate(2026, 2, 28)));
    q.Open();
    ASSERT_EQ(q.RecordCount(), 2);
    EXPECT_GT(q.value(0, 0).toInt(), 0);
    EXPECT_EQ(q.value(0, 0), q.value(1, 0));
    host::dtmDBGeral().close();
}

TEST(DemoDatabase, AFailureHalfwayLeavesNothingBehind)
{
    MemoryDb m;
    // Room for the master tables but not for the entries.
    m.rows("PRAGMA max_page_count = 40");
    // 40 pages of 4096 bytes, SQLite's usual size, leave about 8 bytes for each of 20000 entries,
    // so the build has to fail partway. FAIL() returns from the test and throws nothing, so the
    // catch below does not swallow it.
    try {
        host::demo::createDemoDatabase(m.db(), DemoOptions{.entries = 20000});
        FAIL() << "the database should have been full";
    } catch (const host::EDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith("Erro no banco de dados (SQLite :memory:): ")) << e.what();
    }
    // sqlite_master lists the tables themselves, so 0 means that their creation was undone along
    // with the rows. In SQLite CREATE TABLE takes part in a transaction.
    EXPECT_EQ(m.one("SELECT COUNT(*) FROM sqlite_master"), "0");

    MemoryDb twice;
    host::demo::createDemoDatabase(twice.db(), DemoOptions{.entries = 10});
    EXPECT_THROW(host::demo::createDemoDatabase(twice.db(), DemoOptions{.entries = 10}), host::EDatabaseError);
    EXPECT_EQ(twice.one("SELECT COUNT(*) FROM FLUXOCAIXA"), "10");
    EXPECT_THROW(host::demo::createDemoDatabase(twice.db(), DemoOptions{.companies = 0}), host::EDatabaseError);
}

TEST(DemoDatabase, FileIsNeverWrittenOverAndOpensInTheDataModule)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("demo.db");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("meu arquivo");
    }
    EXPECT_THROW(host::demo::createDemoDatabaseFile(path), host::EDatabaseError);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "meu arquivo");

    const QString fresh = dir.filePath("novo.db");
    host::demo::createDemoDatabaseFile(fresh, DemoOptions{.entries = 20});
    host::dtmDBGeral().open(host::ConnectionSettings::parse("sqlite:" + fresh));
    host::TADOIBQuery q;
    q.SQL = QStringList{"SELECT COUNT(*) AS N FROM FLUXOCAIXA"};
    q.Open();
    EXPECT_EQ(q.value(0, 0), "20");
    host::dtmDBGeral().close();

    const QString bad = dir.filePath("ruim.db");
    EXPECT_THROW(host::demo::createDemoDatabaseFile(bad, DemoOptions{.days = 0}), host::EDatabaseError);
    EXPECT_FALSE(QFile::exists(bad));
}

TEST(VolumeDatabase, CodesAreUniqueAndBranchesBeginWithTheirCompany)
{
    MemoryDb m;
    host::demo::createVolumeDatabase(m.db(), 40, 1000, 30, 7);
    EXPECT_EQ(m.one("SELECT COUNT(*) || ' ' || COUNT(DISTINCT CDEMPRESA) FROM EMPRESA"), "40 40");
    EXPECT_EQ(m.one("SELECT COUNT(*) || ' ' || COUNT(DISTINCT CDFILIAL) FROM FILIAL"), "1000 1000");
    EXPECT_EQ(m.one("SELECT COUNT(*) FROM FILIAL WHERE LENGTH(CDFILIAL) <> 4 OR SUBSTR(CDFILIAL, 1, 2) <> CDEMPRESA "
                    "OR CDEMPRESA NOT IN (SELECT CDEMPRESA FROM EMPRESA)"),
              "0");
    EXPECT_EQ(m.one("SELECT COUNT(*) FROM OPERADOREMPRESA WHERE CDOPERADOR = 'ADMIN'"), "40");
    EXPECT_EQ(m.one("SELECT COUNT(*) FROM FLUXOCAIXA"), "30");

    const QRegularExpression code("^[0-9A-Z]{2}$");
    std::set<QString> codes;
    // Two characters out of 36 give 36 * 36 = 1296 codes. The set drops duplicates, so its final
    // size shows that no two numbers share a code.
    for (int i = 0; i < 36 * 36; ++i) {
        codes.insert(host::demo::volumeCode(i));
        EXPECT_TRUE(code.match(host::demo::volumeCode(i)).hasMatch());
    }
    EXPECT_EQ(codes.size(), 1296u);

    MemoryDb big;
    // 1297 is one more than two characters can number. The first call asks for too many companies,
    // the second for too many branches in one company.
    EXPECT_THROW(host::demo::createVolumeDatabase(big.db(), 1297, 1297, 0, 1), host::EDatabaseError);
    EXPECT_THROW(host::demo::createVolumeDatabase(big.db(), 1, 1297, 0, 1), host::EDatabaseError);
}

// The host context of the application on the demo database.
class DemoContext : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The tests share this file, so none of them may
    // change it.
    static void SetUpTestSuite()
    {
        dir_ = new QTemporaryDir;
        path_ = dir_->filePath("demo.db");
        host::demo::createDemoDatabaseFile(path_, DemoOptions{.entries = 10});
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    // Each test gets a newly opened module. Contexts held by local variables in a test body are
    // gone before TearDown() closes the connection.
    void SetUp() override { host::dtmDBGeral().open(host::ConnectionSettings::parse(path_)); }
    void TearDown() override { host::dtmDBGeral().close(); }

    // An empty branch leaves the choice to create(). The callback keeps a pointer to this fixture,
    // so the context must not outlive the test.
    std::unique_ptr<host::demo::DbHostContext> context(const QString& op, const QString& branch = {})
    {
        return host::demo::DbHostContext::create(op, branch,
                                                 [this](host::MessageKind k, const QString& t) {
                                                     shown.push_back({k, t});
                                                 });
    }
    static QString failure(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const host::Exception& e) {
            return e.Message();
        }
        return {};
    }

    std::vector<std::pair<host::MessageKind, QString>> shown;
    static inline QTemporaryDir* dir_ = nullptr;
    static inline QString path_;
};

TEST_F(DemoContext, TheAdministratorWorksOnTheFirstBranchOfItsFirstCompany)
{
    auto c = context("ADMIN");
    EXPECT_EQ(c->operador(), "ADMIN");
    EXPECT_FALSE(c->moduFili());
    EXPECT_EQ(c->filiProc(), "0101");
    EXPECT_EQ(c->branchName(), "Matriz São Paulo");
    EXPECT_EQ(c->companyName(), "Zelquora Comércio Ltda.");
    EXPECT_EQ(c->operatorName(), "Administrador do sistema");
    // The text put in beforehand must be gone afterwards: the method replaces the list and does
    // not append to it.
    QString companies = "lixo";
    c->listaEmpresaOper(c->operador(), companies);
    EXPECT_EQ(companies, "_01_02_03_04_");
}

TEST_F(DemoContext, OperatorsGetTheirModeBranchAndCompanies)
{
    struct Case {
        const char* op;
        const char* branch;
        bool perBranch;
        const char* companies;
        const char* company;
    };
    // The values follow from the OPERADOR rows: CAIXA01 has 'S' and branch 0101, hence true; FINAN
    // has 'N' and 0201, hence false. The company is that of the branch, so 0201 gives company 02.
    const Case cases[] = {
        {"CAIXA01", "0101", true, "_01_02_", "Zelquora Comércio Ltda."},
        {"FINAN", "0201", false, "_02_03_04_", "Mirvantel Indústria S.A."},
    };
    for (const Case& k : cases) {
        auto c = context(k.op);
        EXPECT_EQ(c->operador(), k.op);
        EXPECT_EQ(c->filiProc(), k.branch) << k.op;
        EXPECT_EQ(c->moduFili(), k.perBranch) << k.op;
        EXPECT_EQ(c->companyName(), k.company) << k.op;
        QString companies;
        c->listaEmpresaOper(k.op, companies);
        EXPECT_EQ(companies, k.companies) << k.op;
    }
    QString none = "x";
    context("ADMIN")->listaEmpresaOper("NINGUEM", none);
    EXPECT_EQ(none, "");
}

TEST_F(DemoContext, BranchOverrideAndProcessingDate)
{
    auto c = context("FINAN", "0302");
    EXPECT_EQ(c->filiProc(), "0302");
    EXPECT_EQ(c->branchName(), "Filial Uberlândia");

    QSqlQuery q(host::dtmDBGeral().database());
    ASSERT_TRUE(q.exec("SELECT DTPROC FROM FILIAL WHERE CDFILIAL = '0302'") && q.next());
    const QDate stored = QDate::fromString(q.value(0).toString(), Qt::ISODate);
    q.finish();
    EXPECT_EQ(c->dataProc("0302"), host::fromQDate(stored));
    EXPECT_GT(c->dataProc("0302"), 0);
    EXPECT_EQ(c->dataProc("9999"), 0);
    // Pasted into the SQL, this text would make the condition hold for every row and bring back a
    // date. The 0 shows that it is looked up as a plain code.
    EXPECT_EQ(c->dataProc("x' OR '1'='1"), 0);
}

// No operator is taken by default, and a branch chosen for the run must be the operator's.
TEST_F(DemoContext, AnUnknownOperatorOrABranchNotTheOperatorsFailsSayingWhy)
{
    // The third case shows that the operator code is upper-cased, as x comes back as X. In the
    // last, company 01 is among CAIXA01's, yet the mode 'S' ties that operator to branch 0101.
    const struct {
        const char *op, *branch, *message;
    } cases[] = {
        {"", "", "Nenhum operador informado."},
        {"NINGUEM", "", "Operador 'NINGUEM' não encontrado."},
        {"x' OR '1'='1", "", "Operador 'X' OR '1'='1' não encontrado."},
        {"ADMIN", "9999", "A filial '9999' não é de nenhuma empresa do operador ADMIN."},
        {"FINAN", "0101", "A filial '0101' não é de nenhuma empresa do operador FINAN."},
        {"CAIXA01", "0102", "O operador CAIXA01 trabalha somente na filial 0101: a filial '0102' não pode ser escolhida."},
    };
    for (const auto& k : cases)
        EXPECT_EQ(failure([&] { context(QString::fromUtf8(k.op), QString::fromUtf8(k.branch)); }), QString::fromUtf8(k.message))
            << k.op << " " << k.branch;
}

TEST_F(DemoContext, MessagesGoToTheGivenDisplay)
{
    auto c = context("ADMIN");
    // setHostContext() returns the context it replaces. That one is put back before c is
    // destroyed, or the host would keep a pointer to a dead object.
    host::HostContext* previous = host::setHostContext(c.get());
    host::MensErro("Falhou.", false);
    EXPECT_THROW(host::MensErro("Abortou.", true), host::EAbort);
    host::setHostContext(previous);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].first, host::MessageKind::Error);
    EXPECT_EQ(shown[1].second, "Abortou.");
}

} // namespace
