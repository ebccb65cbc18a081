// The screen's four lookups, through the real screen, on embedded Firebird and on SQLite with the
// same demo data: the same rows offered in the same order, the same messages and focus moves.
#include "firebird_support.h"

#include "tests/screen/screen_fixture.h"

#include "host/app/demo/demo_database.h"
#include "host/data/firebird.h"

using namespace firebird_tests;
using namespace screen_tests;

namespace {

const QString kZelquora = QStringLiteral("Movimentações por Classificação Financeira (Consolidado) - Zelquora");

class ScreenOnFirebird : public ScreenFixture {
protected:
    void SetUp() override
    {
        FIREBIRD_REQUIRE(whyNoEmbedded());
        ScreenFixture::SetUp();
        host::dtmDBGeral().close();
        const host::demo::DemoOptions demo{.entries = 20};
        sqlite.path = dir.filePath(QStringLiteral("demo.db"));
        host::demo::createDemoDatabaseFile(sqlite.path, demo);
        firebird = embedded(dir.filePath(QStringLiteral("demo.fdb")), true);
        host::dtmDBGeral().open(firebird);
        {
            QSqlDatabase db = host::dtmDBGeral().database();
            host::demo::createDemoDatabase(db, demo);
        }
        host::dtmDBGeral().close();
        firebird.createIfMissing = false;
    }

    TfrmEntradSai& openScreen(const QString& empresasOper)
    {
        fake.empresasOper = empresasOper;
        TfrmEntradSai& s = open();
        selectReport(s, kZelquora); // enables the settlement-type box
        activate();
        fake.clearRecords();
        return s;
    }
    void closeScreen()
    {
        host::Application().closeAllForms();
        settle();
        Cli_fxm47500::bostCriado = false;
    }

    // One line per lookup: caption, keys offered, messages shown, where the focus ended.
    QString lookup(TfrmEntradSai& s, QRadioButton* list, host::TButtonFlat* button, const QString& pick = {})
    {
        list->setChecked(true);
        offered.clear();
        fake.clearRecords();
        scriptPicker(pick.isEmpty() ? std::nullopt : std::optional<QString>(pick));
        s.cbbStatus->setFocus();
        button->click();
        QStringList messages;
        for (const auto& m : fake.messages)
            messages << (m.text.contains(QStringLiteral("Firebird")) || m.text.contains(QStringLiteral("SQLite"))
                             ? QStringLiteral("<erro do banco>")
                             : m.text);
        return QStringLiteral("%1 | %2 | %3 | %4")
            .arg(fake.pickerCalls.empty() ? QStringLiteral("(sem seletor)") : fake.pickerCalls[0].caption,
                 offered.empty() ? QString() : offered[0].join(QLatin1Char(',')), messages.join(QLatin1Char('/')),
                 focusName(s));
    }

    // Everything the user meets in the four lookups on one engine.
    QStringList observe(const host::ConnectionSettings& settings)
    {
        host::dtmDBGeral().open(settings);
        QStringList seen;
        {
            TfrmEntradSai& s = openScreen(QStringLiteral("_01_02_03_"));
            seen << lookup(s, s.rdgLista, s.sbtLista);
            s.rdgTodos->setChecked(true);
            seen << lookup(s, s.rdgListaFilial, s.sbtListaFilial);
            seen << lookup(s, s.rdgLista, s.sbtLista, QStringLiteral("_02_04_"));
            seen << lookup(s, s.rdgListaFilial, s.sbtListaFilial);
            seen << lookup(s, s.rdgLClassFinanc, s.sbtListaClass);
            seen << lookup(s, s.rgdLTpBaixa, s.sbtListaTpBaixa);
            // A failing query: the message, the focus on the list, the selection kept.
            QSqlQuery(host::dtmDBGeral().database()).exec(QStringLiteral("DROP TABLE CLASSFINANC"));
            seen << lookup(s, s.rdgLClassFinanc, s.sbtListaClass) + QStringLiteral(" | ") + bound(s, "P_CDCLASSFINA");
            closeScreen();
        }
        {
            // No company of the operator's list exists: the empty-result message, no picker.
            TfrmEntradSai& s = openScreen(QStringLiteral("_77_88_"));
            seen << lookup(s, s.rdgLista, s.sbtLista);
            seen << lookup(s, s.rdgListaFilial, s.sbtListaFilial);
            closeScreen();
        }
        host::dtmDBGeral().close();
        return seen;
    }

    host::ConnectionSettings sqlite, firebird;
};

TEST_F(ScreenOnFirebird, TheLookupsOfferWhatTheyOfferOnSqlite)
{
    const QStringList onSqlite = observe(sqlite);
    const QStringList onFirebird = observe(firebird);
    EXPECT_EQ(onFirebird, onSqlite);
    ASSERT_EQ(onSqlite.size(), 9);
    EXPECT_TRUE(onSqlite[0].startsWith(QStringLiteral("Empresa | 01,02,03 |"))) << onSqlite[0].toStdString();
    EXPECT_TRUE(onSqlite[6].contains(QStringLiteral("<erro do banco>"))) << onSqlite[6].toStdString();
    EXPECT_TRUE(onSqlite[7].startsWith(QStringLiteral("(sem seletor) |  | Não há empresa cadastrada. | rdgLista")))
        << onSqlite[7].toStdString();
}

} // namespace
