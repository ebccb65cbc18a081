// The InterBase texts on a real embedded Firebird engine, against SQLite on the same data.
#include "firebird_support.h"
#include "tests/support/lookup_texts.h"

#include "host/app/demo/demo_database.h"
#include "host/core/exceptions.h"
#include "host/data/database.h"
#include "host/data/firebird.h"
#include "host/data/query.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>

#include <functional>
#include <optional>

using namespace firebird_tests;
using namespace lookup_texts;
using host::EDatabaseError;
using host::TADOIBQuery;

namespace {

// How a case fills the first parameter of its text: not at all, through one of the two setters, or
// with an explicit null. AsString and AsVariant are kept apart so that both ways of binding meet
// the engine.
enum class Bind { Nothing, AsString, AsVariant, Clear };

// One row of the comparison table. texts points at a shared constant and is not owned;
// rowsExpected says whether the lookup should offer anything at all.
struct LookupCase {
    const char* label;
    const LookupTexts* texts;
    Bind bind;
    QString value;
    bool rowsExpected;
};

// A lookup as the screen runs it on the host's connection: all four texts, text parameters.
QStringList lookupRows(const LookupTexts& texts, Bind bind, const QString& value)
{
    // The same query object serves both engines: the component picks the text that fits the open
    // connection, so nothing here asks which engine it is.
    TADOIBQuery q;
    q.SQL = texts.sql;
    q.SQL_ORACLE = texts.sql;
    q.SQL_MSSQL = texts.sql;
    q.SQL_IB = texts.sqlIb;
    // Every parameter is declared as text, but just the first gets a value below, so a case can
    // steer one parameter.
    for (const QString& p : texts.params)
        q.Params().CreateParam(host::TFieldType::ftString, p);
    if (bind != Bind::Nothing) {
        host::TParam& p = q.ParamByName(texts.params.front());
        switch (bind) {
        case Bind::AsString: p.AsString(value); break;
        case Bind::AsVariant: p.AsVariant(value); break;
        // Stands for Bind::Clear: Nothing has been ruled out by the if above.
        default: p.Clear(); break;
        }
    }
    // A failure leaves here as an exception; runOn() catches it and records its text.
    q.Open();
    QStringList rows;
    for (int r = 0; r < q.RecordCount(); ++r) {
        QStringList cells;
        for (std::size_t c = 0; c < q.Fields().size(); ++c)
            cells << q.value(r, static_cast<int>(c));
        // One string for each row, cells joined by a bar, so that two engines' results compare as
        // plain lists and a mismatch prints readably.
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// 10,000 keys of letters (no company code inside them), then company 04: about 50,000 characters.
QString longSelection()
{
    QString text = QStringLiteral("_");
    for (int i = 0; i < 10000; ++i) {
        // Writes i as four base-26 letters, lowest digit first: 0 gives AAAA, 1 gives BAAA, 26
        // gives ABAA. With 26^4 = 456,976 possible keys, the 10,000 are all different.
        for (int k = 0, n = i; k < 4; ++k, n /= 26)
            text += QLatin1Char(char('A' + n % 26));
        text += QLatin1Char('_');
    }
    // The exact length is 1 + 10,000 x 5 + 3 = 50,004 characters, more than a Firebird VARCHAR can
    // hold. The one real code stands at the very end, so a text cut short on the way would find no
    // rows.
    return text + QStringLiteral("04_");
}

// Shared by both databases: the comparison makes sense only if they are filled with the same
// options.
const host::demo::DemoOptions kDemo{.entries = 200};

// One SQLite file and one embedded Firebird file with the same demo data, built once.
class SameDemoData : public FirebirdSuite<SameDemoData> {
protected:
    // The base class calls Suite::build() from outside this class, and build() is protected here,
    // so it needs the friendship.
    friend FirebirdSuite;
    // An exception of the host's from here is kept by the suite, and each test then fails with its
    // text instead of running on half-built data.
    static void build()
    {
        host::demo::createDemoDatabaseFile(sqlitePath(), kDemo);
        createEmbeddedDemo(firebirdPath(), kDemo);
    }

    static QString sqlitePath() { return suiteFile(QStringLiteral("demo.db")); }
    static QString firebirdPath() { return suiteFile(QStringLiteral("demo.fdb")); }
    // Sets no engine: the test relies on the default of ConnectionSettings being SQLite.
    static host::ConnectionSettings sqlite()
    {
        host::ConnectionSettings s;
        s.path = sqlitePath();
        return s;
    }

    // Each case's rows, or the failure's text prefixed with "!".
    static std::vector<QStringList> runOn(const host::ConnectionSettings& s, const std::vector<LookupCase>& cases)
    {
        // Uses the host's one global connection, so the two engines are run one after the other,
        // and it is closed before the rows are returned.
        host::dtmDBGeral().open(s);
        std::vector<QStringList> out;
        for (const LookupCase& c : cases) {
            // Caught for each case, so that a failing lookup still adds one entry. The result
            // keeps the order and length of cases, which lets the test compare by index.
            try {
                out.push_back(lookupRows(*c.texts, c.bind, c.value));
            } catch (const EDatabaseError& e) {
                out.push_back({QStringLiteral("!") + e.Message()});
            }
        }
        host::dtmDBGeral().close();
        return out;
    }
};

// Runs the whole table on SQLite first and then on Firebird, and takes the SQLite rows as the
// yardstick for both content and order.
TEST_F(SameDemoData, EachLookupOffersTheSameRowsInTheSameOrderAsOnSqlite)
{
    // The lists come in the form the screen hands over, codes between underscores. In _04_99_ the
    // code 99 exists nowhere, and rows are still expected from 04. The empty lists must give no
    // rows, while the null parameter of the classifications must give some.
    const std::vector<LookupCase> cases = {
        {"companies of the operator", &kEmpresa, Bind::AsString, "_01_02_03_", true},
        {"companies, one unknown code", &kEmpresa, Bind::AsString, "_04_99_", true},
        {"companies, empty operator list", &kEmpresa, Bind::AsString, "", false},
        {"companies, 10,000-key list", &kEmpresa, Bind::AsString, longSelection(), true},
        {"branches of all the operator's companies", &kFilial, Bind::AsVariant, "_01_02_03_04_", true},
        {"branches of picked companies", &kFilial, Bind::AsVariant, "_03_01_", true},
        {"branches, nothing picked", &kFilial, Bind::AsVariant, "", false},
        {"branches, 10,000-key list", &kFilial, Bind::AsVariant, longSelection(), true},
        {"classifications, parameter null", &kClassFinanc, Bind::Clear, {}, true},
        {"classifications, one code", &kClassFinanc, Bind::AsString, "201001", true},
        {"settlement types", &kTpBaixa, Bind::Nothing, {}, true},
    };
    const auto onSqlite = runOn(sqlite(), cases);
    const auto onFirebird = runOn(embedded(firebirdPath()), cases);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].label);
        // Lists are equal only with the same rows in the same order, so a missing ORDER BY or
        // another sort order shows up here.
        EXPECT_EQ(onFirebird[i], onSqlite[i]);
        // Guards against an empty agreement: two engines that both returned nothing would pass the
        // line above.
        EXPECT_EQ(onSqlite[i].isEmpty(), !cases[i].rowsExpected) << onSqlite[i].join('\n').toStdString();
    }
}

// Checks the choice of text without running it: the query is never opened, and ActiveText() must
// give the InterBase lines joined by line breaks. TearDown() of the suite closes the connection.
TEST_F(SameDemoData, TheQueryComponentRunsTheInterBaseTextOnFirebird)
{
    host::dtmDBGeral().open(embedded(firebirdPath()));
    EXPECT_EQ(host::dtmDBGeral().dialect(), host::Dialect::InterBase);
    TADOIBQuery q;
    q.SQL = kFilial.sql;
    q.SQL_IB = kFilial.sqlIb;
    EXPECT_EQ(q.ActiveText(), kFilial.sqlIb.join(QLatin1Char('\n')));
}

// A pair of small databases of the test's own, for the failure paths that change the schema.
class FailingLookups : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The macro returns from SetUp() when it skips or fails, so nothing below runs without the
        // engine.
        FIREBIRD_REQUIRE(whyNoEmbedded());
        ASSERT_TRUE(dir.isValid());
        sqlite.path = dir.filePath(QStringLiteral("a.db"));
        host::demo::createDemoDatabaseFile(sqlite.path, host::demo::DemoOptions{.entries = 10});
        firebird = embedded(dir.filePath(QStringLiteral("a.fdb")), true);
        // Opened through the host, not with createEmbeddedDemo(): the host's open also creates the
        // objects, such as PARAM, that the lookups need. Without them the lookups would fail for
        // the wrong reason.
        host::dtmDBGeral().open(firebird);
        {
            // The copy of the connection lives in a block of its own, so that none is left when
            // the host closes it.
            QSqlDatabase db = host::dtmDBGeral().database();
            host::demo::createDemoDatabase(db, host::demo::DemoOptions{.entries = 10});
        }
        host::dtmDBGeral().close();
    }
    void TearDown() override { host::dtmDBGeral().close(); }

    // Drops the table on the engine and runs the lookup; the text of the failure, if any.
    std::optional<QString> lookupWithout(const host::ConnectionSettings& s, const QString& table,
                                         const LookupTexts& texts)
    {
        host::dtmDBGeral().open(s);
        {
            // The block ends the DROP statement before the lookup starts, so it cannot keep hold
            // of the table or the connection.
            QSqlQuery drop(host::dtmDBGeral().database());
            EXPECT_TRUE(drop.exec(QStringLiteral("DROP TABLE ") + table)) << host::databaseErrorText(drop).toStdString();
        }
        TADOIBQuery q;
        q.SQL = texts.sql;
        q.SQL_IB = texts.sqlIb;
        // Here every parameter gets a value, so that the missing table is the one thing left to
        // fail.
        for (const QString& p : texts.params)
            q.Params().CreateParam(host::TFieldType::ftString, p).AsString(QStringLiteral("_01_"));
        // Stays empty if the lookup opens; the caller tells by this whether it failed at all.
        std::optional<QString> failure;
        try {
            q.Open();
        } catch (const EDatabaseError& e) {
            failure = e.Message();
        }
        // A failed Open() must not leave the query looking open, with rows of nothing behind it.
        EXPECT_FALSE(q.Active());
        host::dtmDBGeral().close();
        return failure;
    }

    QTemporaryDir dir;
    host::ConnectionSettings sqlite, firebird;
};

TEST_F(FailingLookups, ADroppedTableFailsTheLookupWithTheEnginesWordsAsOnSqlite)
{
    // Both files are reused, so the drops add up: when TIPOBAIXAPAG has its turn, the other two
    // tables are gone as well. That is why the message is checked for the table of the current
    // case.
    const std::pair<QString, const LookupTexts*> cases[] = {
        {"FILIAL", &kFilial}, {"CLASSFINANC", &kClassFinanc}, {"TIPOBAIXAPAG", &kTpBaixa}};
    for (const auto& [table, texts] : cases) {
        SCOPED_TRACE(table.toStdString());
        const auto onSqlite = lookupWithout(sqlite, table, *texts);
        const auto onFirebird = lookupWithout(firebird, table, *texts);
        // These two stop the test before onFirebird is read without a value below.
        ASSERT_TRUE(onSqlite.has_value());
        ASSERT_TRUE(onFirebird.has_value());
        // Asked of Firebird alone; for SQLite it is enough that the lookup fails.
        EXPECT_TRUE(onFirebird->contains(table)) << onFirebird->toStdString();
    }
}

// ---------------------------------------------------------------------------------------------

class EmbeddedFirebird : public ::testing::Test {
protected:
    void SetUp() override
    {
        FIREBIRD_REQUIRE(whyNoEmbedded());
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        host::dtmDBGeral().close();
        // Clears what openRaw() registered. Removing a name that is already gone does nothing in
        // Qt, so a test may remove its connection earlier itself.
        for (const QString& name : opened)
            QSqlDatabase::removeDatabase(name);
    }
    // Opens below the host's layer, so the database stays without the objects that the host's own
    // open would add. The name is noted before opening, so it is cleaned up even when the open
    // throws.
    QSqlDatabase openRaw(const host::ConnectionSettings& s, const QString& name)
    {
        opened << name;
        return host::firebird::open(s, name);
    }
    // Returns the text of a database error, or an empty string when the action went through.
    // Exceptions of another type pass on and fail the test.
    static QString failureOf(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const EDatabaseError& e) {
            return e.Message();
        }
        return {};
    }
    // Looks the name up in the engine's own catalogue, where unquoted names are stored in upper
    // case. A query that fails counts as not found, because next() is then false.
    static bool hasObject(QSqlDatabase db, const char* table, const char* column, const char* name)
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = '%3'").arg(table, column, name));
        return q.next();
    }

    QTemporaryDir dir;
    QStringList opened;
};

TEST_F(EmbeddedFirebird, TheHostCreatesAMissingFileInUtf8WithItsObjects)
{
    // The folder sub does not exist either, so the host has to make it along with the file.
    const QString path = dir.filePath(QStringLiteral("sub/novo.fdb"));
    host::dtmDBGeral().open(embedded(path, true));
    EXPECT_TRUE(QFileInfo(path).isFile());
    {
        QSqlDatabase db = host::dtmDBGeral().database();
        QSqlQuery q(db);
        // RDB$DATABASE has exactly one row, and its names are padded with blanks, hence the TRIM.
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE")) && q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("UTF8"));
        EXPECT_TRUE(hasObject(db, "RDB$PROCEDURES", "RDB$PROCEDURE_NAME", "PARAM"));
        EXPECT_TRUE(hasObject(db, "RDB$FUNCTIONS", "RDB$FUNCTION_NAME", "INSTR"));
        EXPECT_TRUE(hasObject(db, "RDB$FUNCTIONS", "RDB$FUNCTION_NAME", "NVLSTR"));
    }
    host::dtmDBGeral().close();

    // Opening again finds them and leaves them alone.
    host::dtmDBGeral().open(embedded(path));
    // Opened this time without createIfMissing, on a database that already has the objects:
    // creating them a second time would be an error.
    EXPECT_TRUE(host::dtmDBGeral().isOpen());
}

// INSTR answers as Oracle's wherever a key stands whole in the selection text, and 0 where it
// stands only inside another key: the lookups' texts ask whether a row's key was picked.
TEST_F(EmbeddedFirebird, TheObjectsAnswerAsTheirOracleNamesakes)
{
    host::dtmDBGeral().open(embedded(dir.filePath(QStringLiteral("f.fdb")), true));
    // Positions count from 1. In _01_02_ the key 02 starts at 5, and in _1_10_123456_ the key 1 is
    // found at 2, while in _10_123456_ it stands only inside other keys and gives 0. In _açú_car_
    // the letters ç and ú take two bytes each, so car starts at byte 8, where counting characters
    // would give 6.
    const std::pair<const char*, QVariant> cases[] = {
        {"INSTR('_01_02_', '02')", 5},
        {"INSTR('_01_02_', '03')", 0},
        {"INSTR('_10_123456_', '1')", 0},
        {"INSTR('_10_123456_', '12')", 0},
        {"INSTR('_1_10_123456_', '1')", 2},
        {"INSTR('_10_123456_', '123456')", 5},
        {"INSTR('_R01_B01_', 'B01')", 6},
        {"INSTR('_01_', '')", 0},
        // Bytes: PARAM's octets are searched where they are; callers only ask whether it is there.
        {"INSTR('_açú_car_', 'car')", 8},
        {"INSTR(NULL, 'a')", QVariant()},
        {"INSTR('abc', NULL)", QVariant()},
        {"NVLSTR(NULL, 'b')", "b"},
        {"NVLSTR('a', 'b')", "a"},
        {"NVLSTR('', 'b')", ""},
        {"NVLSTR(NULL, NULL)", QVariant()},
        {"(SELECT COUNT(*) FROM PARAM('x'))", 1},
        {"(SELECT CAST(PARAM AS VARCHAR(10)) FROM PARAM('São'))", "São"},
        {"(SELECT PARAM IS NULL FROM PARAM(NULL))", true},
    };
    for (const auto& [expr, expected] : cases) {
        SCOPED_TRACE(expr);
        QSqlQuery q(host::dtmDBGeral().database());
        // A select from the one-row RDB$DATABASE evaluates any expression once, be it a function
        // call or a subselect on PARAM.
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT %1 FROM RDB$DATABASE").arg(QString::fromUtf8(expr))) && q.next())
            << host::databaseErrorText(q).toStdString();
        // Null is checked apart, because toString() would make it equal to an empty text. Other
        // values are compared as text, so the integer type the driver chooses does not matter.
        if (expected.isNull())
            EXPECT_TRUE(q.value(0).isNull()) << q.value(0).toString().toStdString();
        else
            EXPECT_EQ(q.value(0).toString(), expected.toString());
    }
}

TEST_F(EmbeddedFirebird, AMissingFileIsNamedAndNotCreated)
{
    const QString path = dir.filePath(QStringLiteral("ausente.fdb"));
    // createIfMissing is left at false, which is what turns the missing file into an error instead
    // of a new database.
    const host::ConnectionSettings s = embedded(path);
    EXPECT_EQ(failureOf([&] { host::dtmDBGeral().open(s); }),
              QStringLiteral("O banco de dados '%1' não foi encontrado.").arg(s.describe()));
    // The refusal must leave nothing behind: no file on disk and no half-open connection.
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(host::dtmDBGeral().isOpen());
}

TEST_F(EmbeddedFirebird, AFileThatIsNoDatabaseIsToldApart)
{
    const QString path = dir.filePath(QStringLiteral("texto.fdb"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Enough bytes to fill a database header, none of them valid, so that the refusal is about the
    // content and not about a file that is missing or empty.
    f.write(QByteArray(8192, 'x'));
    // Closing writes the bytes out before the engine looks at the file.
    f.close();
    const host::ConnectionSettings s = embedded(path);
    const QString message = failureOf([&] { host::dtmDBGeral().open(s); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("O arquivo do banco de dados '%1' não é um banco de dados Firebird.")
                                       .arg(s.describe())))
        << message.toStdString();
}

// The embedded engine opens a file for one program at a time: a second program is told which one
// holds it and what to do, in Portuguese, with the engine's words after.
TEST_F(EmbeddedFirebird, AFileAnotherProgramHoldsIsNamedWithTheProgramAndWhatToDo)
{
    const QString path = dir.filePath(QStringLiteral("ocupado.fdb"));
    // Leaves the file closed again, so the open on the next line is the one that holds it.
    createEmbeddedDemo(path, host::demo::DemoOptions{.entries = 5});
    host::dtmDBGeral().open(embedded(path)); // this program holds it
    QProcess second;
    prepareEmbeddedBatch(second, path, dir.path(), {}, {QStringLiteral("--dump-params")});
    second.start();
    // Also false when the program could not be started, so the exit code below is that of a real
    // run.
    ASSERT_TRUE(second.waitForFinished(120000));
    EXPECT_EQ(second.exitCode(), 2);
    const QStringList said = QString::fromUtf8(second.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    // Exactly two lines: the host's explanation and the engine's words. Anything else the program
    // printed to its error output would break this.
    ASSERT_EQ(said.size(), 2) << said.join(u'\n').toStdString();
    // The holder named is this test itself, by program name and process id, so renaming the test
    // binary means changing this text.
    EXPECT_EQ(said[0], QStringLiteral("O banco de dados '%1' está aberto por outro programa: test_firebird (processo %2). No modo "
                                      "embarcado (firebird:ARQUIVO) um arquivo é aberto por um programa de cada vez: feche o "
                                      "outro e tente de novo, ou use o banco num servidor Firebird "
                                      "(firebird://SERVIDOR/CAMINHO), em que muitos programas o abrem ao mesmo tempo.")
                          .arg(embedded(path).describe())
                          .arg(QCoreApplication::applicationPid()));
    EXPECT_TRUE(said[1].startsWith(QStringLiteral("Mensagem do Firebird: "))) << said[1].toStdString();
}

TEST_F(EmbeddedFirebird, ADatabaseWithoutTheObjectsGetsThemWhenTheHostOpensIt)
{
    const QString path = dir.filePath(QStringLiteral("antigo.fdb"));
    {
        // Opened raw, so the demo tables exist but PARAM, INSTR and NVLSTR do not, as in a
        // database the host has not opened yet.
        QSqlDatabase db = openRaw(embedded(path, true), QStringLiteral("antigo"));
        host::demo::createDemoDatabase(db, host::demo::DemoOptions{.entries = 5});
        QSqlQuery q(db);
        // The parameter is replaced by a literal because this query goes straight to Qt, without
        // the host's component. It must fail and name PARAM, which proves that the objects really
        // are missing before the host opens the file.
        EXPECT_FALSE(q.exec(kFilial.sqlIb.join('\n').replace(":P_CDEMPRESA", "'_01_'")));
        EXPECT_TRUE(host::databaseErrorText(q).contains(QStringLiteral("PARAM"))) << host::databaseErrorText(q).toStdString();
        db.close();
    }
    host::dtmDBGeral().open(embedded(path));
    // The same text now gives rows, so opening has added the objects to a database that already
    // existed.
    EXPECT_FALSE(lookupRows(kFilial, Bind::AsVariant, QStringLiteral("_01_")).isEmpty());
}

// The objects an earlier version created (over UTF8 text, a copy of the selection at every row)
// are replaced; an INSTR of the database owner's own stays.
TEST_F(EmbeddedFirebird, TheObjectsOfAnEarlierVersionAreReplacedAndOthersKept)
{
    // car stands inside açúcar, not as a whole key, so the host's INSTR gives 0. Both earlier
    // texts would give a position instead, 4 counted in characters or 6 in bytes. The owner's
    // gives -1, a value no search returns, so each outcome tells which function is in place.
    const struct {
        const char* what;
        const char* instr;
        const char* expected; // INSTR('açúcar', 'car') once the host has opened it
    } cases[] = {
        {"earlier version", "CREATE FUNCTION INSTR (TEXTO BLOB SUB_TYPE TEXT, PARTE VARCHAR(8191))\nRETURNS INTEGER\n"
                            "AS\nBEGIN\n  RETURN POSITION(PARTE IN TEXTO);\nEND",
         "0"},
        {"the version that found a code inside another",
         "CREATE FUNCTION INSTR (TEXTO BLOB SUB_TYPE TEXT CHARACTER SET OCTETS, PARTE VARCHAR(8191) CHARACTER SET OCTETS)\n"
         "RETURNS INTEGER\nAS\nBEGIN\n  -- octets: the blob PARAM gives is searched where it is\n"
         "  RETURN POSITION(PARTE IN TEXTO);\nEND",
         "0"},
        {"the owner's", "CREATE FUNCTION INSTR (TEXTO BLOB SUB_TYPE TEXT, PARTE VARCHAR(100)) RETURNS INTEGER AS "
                        "BEGIN RETURN -1; END",
         "-1"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own file and connection name, so that one case's functions cannot be
        // found by the next.
        const QString path = dir.filePath(QStringLiteral("versao%1.fdb").arg(++n));
        {
            QSqlDatabase db = openRaw(embedded(path, true), QStringLiteral("versao%1").arg(n));
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(QString::fromUtf8(c.instr))) << host::databaseErrorText(q).toStdString();
            // This PARAM works on text, where ç has length 1. It is created in all three cases, so
            // the check for 2 below shows that it was replaced even where the owner's INSTR was
            // kept.
            ASSERT_TRUE(q.exec(QStringLiteral("CREATE PROCEDURE PARAM (TEXTO BLOB SUB_TYPE TEXT) RETURNS (PARAM BLOB "
                                              "SUB_TYPE TEXT) AS\nBEGIN\n  PARAM = TEXTO;\n  SUSPEND;\nEND")))
                << host::databaseErrorText(q).toStdString();
            db.close();
        }
        // The replacement happens inside this open; the queries below only look at its result.
        host::dtmDBGeral().open(embedded(path));
        QSqlQuery q(host::dtmDBGeral().database());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT INSTR('açúcar', 'car'), (SELECT CHAR_LENGTH(PARAM) FROM PARAM('ç')) "
                                          "FROM RDB$DATABASE")) && q.next())
            << host::databaseErrorText(q).toStdString();
        EXPECT_EQ(q.value(0).toString(), QString::fromLatin1(c.expected));
        EXPECT_EQ(q.value(1).toInt(), 2); // PARAM of this version: octets
        host::dtmDBGeral().close();
    }
}

// A read-only database where the objects cannot be made is refused with one clear message; so is
// one whose INSTR is ours of an earlier version, which finds a code inside another and would let
// the lookups offer what nobody picked.
TEST_F(EmbeddedFirebird, AReadOnlyDatabaseWithoutTheObjectsIsRefusedWithOneClearMessage)
{
    const QString gfix = QStandardPaths::findExecutable(QStringLiteral("gfix"));
    if (gfix.isEmpty())
        GTEST_SKIP() << "gfix (firebird3.0-utils) is needed to make a database read-only";
    // The first database has no objects at all, so creating PARAM is what fails. The second has
    // all three, and INSTR alone is outdated, so the message must speak of replacing it. A null in
    // words means that no text of the engine's is asked for.
    const struct {
        const char* name;
        QStringList ddl;
        QString message;
        const char* words; // the engine's, when it says why
    } cases[] = {
        {"leitura", {}, QStringLiteral("não tem o procedimento PARAM, de que as consultas do Firebird precisam, e não foi "
                                       "possível criá-lo."),
         "read-only"},
        {"antiga",
         {"CREATE FUNCTION INSTR (TEXTO BLOB SUB_TYPE TEXT CHARACTER SET OCTETS, PARTE VARCHAR(8191) CHARACTER SET OCTETS)\n"
          "RETURNS INTEGER\nAS\nBEGIN\n  -- octets: the blob PARAM gives is searched where it is\n  RETURN POSITION(PARTE "
          "IN TEXTO);\nEND",
          "CREATE PROCEDURE PARAM (TEXTO BLOB SUB_TYPE TEXT CHARACTER SET OCTETS) RETURNS (PARAM BLOB SUB_TYPE TEXT CHARACTER "
          "SET OCTETS) AS\nBEGIN\n  PARAM = TEXTO;\n  SUSPEND;\nEND",
          "CREATE FUNCTION NVLSTR (A VARCHAR(8191), B VARCHAR(8191)) RETURNS VARCHAR(8191) AS BEGIN RETURN COALESCE(A, B); END"},
         QStringLiteral("tem a função INSTR de uma versão anterior, que acha um código dentro de outro, e não foi possível "
                        "substituí-la"),
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("%1.fdb").arg(QLatin1String(c.name)));
        {
            QSqlDatabase db = openRaw(embedded(path, true), QLatin1String(c.name));
            // Demo tables are made only for the case without statements of its own; the other
            // needs nothing but its three objects.
            if (c.ddl.isEmpty())
                host::demo::createDemoDatabase(db, host::demo::DemoOptions{.entries = 5});
            QSqlQuery q(db);
            for (const QString& ddl : c.ddl)
                ASSERT_TRUE(q.exec(ddl)) << host::databaseErrorText(q).toStdString();
            db.close();
        }
        // Needed before gfix runs: the embedded engine gives a file to one program at a time, and
        // a connection kept here would lock gfix out. The block above has already ended db, as
        // removeDatabase() requires.
        QSqlDatabase::removeDatabase(QLatin1String(c.name));
        QProcess p;
        // No password is given, because embedded access to a local file does not check one; the
        // user name alone decides the rights.
        p.start(gfix, {QStringLiteral("-mode"), QStringLiteral("read_only"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), path});
        ASSERT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0) << p.readAllStandardError().toStdString();

        const host::ConnectionSettings s = embedded(path);
        const QString message = failureOf([&] { host::dtmDBGeral().open(s); });
        // The start of the message is fixed up to the end of c.message; what follows is left open,
        // since it may carry the engine's own words.
        EXPECT_TRUE(message.startsWith(QStringLiteral("O banco de dados '%1' ").arg(s.describe()) + c.message))
            << message.toStdString();
        if (c.words) {
            EXPECT_TRUE(message.contains(QLatin1String(c.words))) << message.toStdString();
        }
        // A refused database must not stay open, or the lookups could still be run on it.
        EXPECT_FALSE(host::dtmDBGeral().isOpen());
    }
}

TEST_F(EmbeddedFirebird, AnUnreachableServerIsNamedWithoutThePassword)
{
    // A port on loopback that nobody listens on: the client is refused at once. The engine's
    // words name the host; a password that is part of the host's text must neither show nor
    // leave a mark where it stands.
    for (const QString& password : {QStringLiteral("Segredo-8431"), QStringLiteral("0.0"), QStringLiteral("127")}) {
        SCOPED_TRACE(password.toStdString());
        host::ConnectionSettings s;
        s.engine = host::Engine::Firebird;
        s.host = QStringLiteral("127.0.0.1");
        s.port = 9; // discard: closed on test machines
        s.path = QStringLiteral("/srv/caixa.fdb");
        s.user = QStringLiteral("CAIXA");
        s.password = password;
        const QString message = failureOf([&] { host::dtmDBGeral().open(s); });
        const QString head =
            QStringLiteral("Não foi possível abrir o banco de dados '%1': o servidor não responde").arg(s.describe());
        EXPECT_TRUE(message.startsWith(head)) << message.toStdString();
        // Everything after the first line, that is, the engine's part. The first line is left out
        // of the checks below because describe() may show the address, and with it the text 127.
        const QString words = message.section(QLatin1Char('\n'), 1);
        EXPECT_TRUE(words.startsWith(QStringLiteral("Mensagem do Firebird: "))) << message.toStdString();
        EXPECT_FALSE(words.contains(password)) << message.toStdString();
        // Masking would give the password away too: stars in place of 127 in an address show where
        // it fits.
        EXPECT_FALSE(words.contains(QStringLiteral("*"))) << message.toStdString();
    }
}

// ---------------------------------------------------------------------------------------------

class PasswordFile : public ::testing::Test {
protected:
    QString write(const QByteArray& content, QFile::Permissions permissions)
    {
        // The counter gives every call a new file, so a file made read-only by an earlier case is
        // not opened for writing again.
        const QString path = dir.filePath(QStringLiteral("senha-%1.ini").arg(++count));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        // Set after the content is written and closed, and set exactly, so that the process's
        // umask has no say in the result.
        EXPECT_TRUE(f.setPermissions(permissions));
        return path;
    }
    QTemporaryDir dir;
    int count = 0;
};

TEST_F(PasswordFile, IsReadOnlyWhenOnlyItsOwnerMayReadIt)
{
    const auto owner = QFile::ReadOwner | QFile::WriteOwner;
    // Blanks around a bare value are dropped, while quotes keep the trailing blank and undo the
    // escapes before a quote and a backslash. A password under [outro] is passed over for the one
    // under [database], and a file without one gives an empty text, not a refusal. Any right for
    // group or others is refused, even one to write only.
    const struct {
        QByteArray content;
        QFile::Permissions permissions;
        QString expected; // "!" + start of the refusal
    } cases[] = {
        {"password=abc123\n", owner, "abc123"},
        {"password=abc123\n", QFile::ReadOwner, "abc123"},
        {"# senha do caixa\n[database]\nuser = CAIXA\npassword =  com espaço  \n", owner, "com espaço"},
        {"[database]\npassword=\"a\\\"b\\\\c \"\n", owner, "a\"b\\c "},
        {"[outro]\npassword=nao\n[database]\npassword=sim\n", owner, "sim"},
        {"user=CAIXA\n", owner, ""},
        {"password=abc123\n", owner | QFile::ReadGroup, "!O arquivo de senha"},
        {"password=abc123\n", owner | QFile::ReadOther, "!O arquivo de senha"},
        {"password=abc123\n", owner | QFile::WriteGroup, "!O arquivo de senha"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        const QString path = write(c.content, c.permissions);
        QString got;
        try {
            got = host::firebird::readPassword(path);
        } catch (const EDatabaseError& e) {
            got = QStringLiteral("!") + e.Message();
            // The refusal may name the file but must not quote what is in it.
            EXPECT_FALSE(e.Message().contains(QStringLiteral("abc123")));
        }
        // One text carries both outcomes: with a leading ! the message need only start as
        // expected, otherwise the password must match exactly.
        EXPECT_TRUE(c.expected.startsWith('!') ? got.startsWith(c.expected) : got == c.expected) << got.toStdString();
    }
}

TEST_F(PasswordFile, ALinkAMissingFileAndAnotherOwnersFileAreRefused)
{
    // The target itself would be accepted, so when the link to it is refused, the link is the
    // reason.
    const QString target = write("password=abc123\n", QFile::ReadOwner | QFile::WriteOwner);
    const QString link = dir.filePath(QStringLiteral("link.ini"));
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_THROW(host::firebird::readPassword(link), EDatabaseError);
    EXPECT_THROW(host::firebird::readPassword(dir.filePath(QStringLiteral("nada.ini"))), EDatabaseError);
    // The path of a folder: it exists, but it is not a file to read from.
    EXPECT_THROW(host::firebird::readPassword(dir.path()), EDatabaseError);
    // Giving a file to another user takes root, so this part runs only there. The mode still
    // allows the owner alone, and root could read the file anyway, so the refusal has to come from
    // the check of ownership, which the message confirms.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(target).constData(), 65534, 65534), 0);
        try {
            host::firebird::readPassword(target);
            ADD_FAILURE() << "a file of another user was read";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("não pertence"))) << e.Message().toStdString();
        }
    }
}

} // namespace
