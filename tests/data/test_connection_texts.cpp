#include "host/core/exceptions.h"
#include "host/data/database.h"

#include <gtest/gtest.h>

using host::ConnectionSettings;
using host::Engine;

namespace {

struct GoodText {
    const char* text;
    Engine engine;
    const char* path;
    const char* host;
    int port;
};

class ConnectionTextParses : public ::testing::TestWithParam<GoodText> {};

TEST_P(ConnectionTextParses, IntoEngineAndPlace)
{
    const GoodText& c = GetParam();
    const ConnectionSettings s = ConnectionSettings::parse(QString::fromUtf8(c.text));
    EXPECT_EQ(s.engine, c.engine);
    EXPECT_EQ(s.path, QString::fromUtf8(c.path));
    EXPECT_EQ(s.host, QString::fromUtf8(c.host));
    EXPECT_EQ(s.port, c.port);
    EXPECT_FALSE(s.createIfMissing);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ConnectionTextParses,
    ::testing::Values(GoodText{"caixa.db", Engine::SQLite, "caixa.db", "", 0},
                      GoodText{"/dados/caixa com espaço.db", Engine::SQLite, "/dados/caixa com espaço.db", "", 0},
                      GoodText{"sqlite:caixa.db", Engine::SQLite, "caixa.db", "", 0},
                      GoodText{"SQLite:/x/y.db", Engine::SQLite, "/x/y.db", "", 0},
                      GoodText{"firebird:/dados/caixa.fdb", Engine::Firebird, "/dados/caixa.fdb", "", 0},
                      GoodText{"firebird://srv/caixa", Engine::Firebird, "caixa", "srv", 0},
                      GoodText{"firebird://srv.local:3051//dados/caixa.fdb", Engine::Firebird, "/dados/caixa.fdb",
                               "srv.local", 3051},
                      // One slash before folders: meant from the root; an alias or a drive stays as it is.
                      GoodText{"firebird://srv:3050/dados/caixa.fdb", Engine::Firebird, "/dados/caixa.fdb", "srv", 3050},
                      GoodText{"firebird://srv:3050/caixa.fdb", Engine::Firebird, "caixa.fdb", "srv", 3050},
                      GoodText{"firebird://srv/C:/dados/caixa.fdb", Engine::Firebird, "C:/dados/caixa.fdb", "srv", 0}));

class ConnectionTextRejected : public ::testing::TestWithParam<const char*> {};

TEST_P(ConnectionTextRejected, WithPortugueseMessageNamingIt)
{
    const QString text = QString::fromUtf8(GetParam());
    try {
        ConnectionSettings::parse(text);
        FAIL() << "accepted " << GetParam();
    } catch (const host::EDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Texto de conexão inválido: '"))) << e.what();
        if (!text.trimmed().isEmpty()) {
            EXPECT_TRUE(e.Message().contains(text.trimmed().left(8))) << e.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Malformed, ConnectionTextRejected,
                         ::testing::Values("", "   ", "sqlite:", "firebird:", "firebird://", "firebird://srv",
                                           "firebird://srv/", "firebird://:3050/caixa", "firebird://srv:0/caixa",
                                           "firebird://srv:70000/caixa", "firebird://srv:abc/caixa",
                                           "postgres://srv/caixa"));

TEST(ConnectionText, CredentialsInTheTextAreRejectedWithoutEchoingThem)
{
    try {
        ConnectionSettings::parse(QStringLiteral("firebird://sysdba:segredo123@srv/caixa"));
        FAIL();
    } catch (const host::EDatabaseError& e) {
        EXPECT_FALSE(e.Message().contains(QStringLiteral("segredo123"))) << e.what();
        EXPECT_FALSE(e.Message().contains(QStringLiteral("sysdba"))) << e.what();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("srv/caixa"))) << e.what();
    }
}

TEST(ConnectionText, DescribeNamesEngineAndDatabaseButNeverThePassword)
{
    ConnectionSettings s = ConnectionSettings::parse(QStringLiteral("firebird://srv:3051/caixa"));
    s.user = QStringLiteral("SYSDBA");
    s.password = QStringLiteral("segredo123");
    const QString shown = s.describe();
    EXPECT_TRUE(shown.contains(QStringLiteral("Firebird"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("srv:3051/caixa"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("segredo123"))) << shown.toStdString();

    EXPECT_EQ(ConnectionSettings::parse(QStringLiteral("arquivo.db")).describe(), QStringLiteral("SQLite arquivo.db"));
}

TEST(DialectText, EachEngineRunsItsOwnTextAndAnEmptyOneFallsBackToTheDefault)
{
    const QStringList sql{QStringLiteral("S")}, oracle{QStringLiteral("O")}, mssql{QStringLiteral("M")},
        ib{QStringLiteral("I")};
    const std::pair<Engine, QString> cases[] = {
        {Engine::SQLite, "S"}, {Engine::PostgreSQL, "S"}, {Engine::Other, "S"}, {Engine::None, "S"},
        {Engine::Firebird, "I"}, {Engine::Oracle, "O"}, {Engine::MSSQL, "M"},
    };
    for (const auto& [engine, expected] : cases)
        EXPECT_EQ(host::chooseText(host::dialectFor(engine), sql, oracle, mssql, ib).join(QString()), expected)
            << host::engineName(engine).toStdString();

    const QStringList blank{QStringLiteral(" "), QString()};
    EXPECT_EQ(host::chooseText(host::Dialect::InterBase, sql, oracle, mssql, blank).join(QString()), "S");
    EXPECT_EQ(host::chooseText(host::Dialect::MSSQL, sql, oracle, {}, ib).join(QString()), "S");
}

struct NamesCase {
    const char* sql;
    QStringList names;
};

class DeclaredNames : public ::testing::TestWithParam<NamesCase> {};

TEST_P(DeclaredNames, AreFoundOutsideLiteralsAndComments)
{
    EXPECT_EQ(host::declaredParamNames(QString::fromUtf8(GetParam().sql)), GetParam().names) << GetParam().sql;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DeclaredNames,
    ::testing::Values(
        NamesCase{"SELECT * FROM T WHERE A = :P_A AND B = :P_B", {"P_A", "P_B"}},
        NamesCase{"WHERE A = :P_A OR :p_a IS NULL OR B = :P_B OR C = :P_A", {"P_A", "P_B"}},
        NamesCase{"WHERE A = ':NAO' AND B = 'it''s :NAO' AND C = :SIM", {"SIM"}},
        NamesCase{"SELECT \"COL:NAO\" FROM T WHERE X = :SIM", {"SIM"}},
        NamesCase{"SELECT 1 -- :NAO\nFROM T WHERE X = :SIM /* :NAO\n :NAO */ AND Y = :S2", {"SIM", "S2"}},
        NamesCase{"SELECT X::int, Y:::Z FROM T WHERE A = :B", {"B"}},
        NamesCase{"WHERE A = :P$1 AND B=:_x9 AND C=(:Ç)", {"P$1", "_x9", "Ç"}},
        NamesCase{"SELECT ':' || '' FROM T WHERE A = : B", {}},
        NamesCase{"SELECT 'unterminated :NAO", {}},
        NamesCase{"SELECT 1 /* unterminated :NAO", {}},
        NamesCase{"WHERE A = :LAST", {"LAST"}}));

} // namespace
