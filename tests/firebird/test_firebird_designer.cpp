// The designer's check before a save, on an embedded Firebird copy of the demo database: the
// InterBase texts are what is executed, and the demo definitions pass.
#include "firebird_support.h"

#include "tests/report/report_fixture.h"

#include "host/report/report_checks.h"

using namespace firebird_tests;
using namespace report_tests;

namespace {

class DesignerOnFirebird : public ReportFixture {
protected:
    static void SetUpTestSuite()
    {
        if (!whyNoEmbedded().isEmpty())
            return;
        dir_ = new QTemporaryDir;
        try {
            createEmbeddedDemo(dir_->filePath(QStringLiteral("demo.fdb")), host::demo::DemoOptions{});
        } catch (const host::Exception& e) {
            error_ = e.Message();
        }
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override
    {
        FIREBIRD_REQUIRE(whyNoEmbedded());
        ASSERT_TRUE(error_.isEmpty()) << error_.toStdString();
        ReportFixture::SetUp();
        host::dtmDBGeral().open(embedded(dir_->filePath(QStringLiteral("demo.fdb"))));
    }
    void TearDown() override { host::dtmDBGeral().close(); }

    static inline QTemporaryDir* dir_ = nullptr;
    static inline QString error_;
};

} // namespace

TEST_F(DesignerOnFirebird, ExecutesTheInterBaseTextsWithEveryParameterNull)
{
    for (const char* demo : {kMain, kZelquora, kMirvantel})
        EXPECT_EQ(failureOf([&] { host::checkDefinitionRuns(host::loadReportDefinition(demoReport(demo)), rpdd, demo); }), "")
            << demo;

    host::ReportDefinition d = host::loadReportDefinition(demoReport(kMain));
    for (QString& line : d.queries[1].sqlIb)
        line.replace(QStringLiteral("ORDER BY"), QStringLiteral("ORDER DY"));
    const QString shown = failureOf([&] { host::checkDefinitionRuns(d, rpdd, QStringLiteral("x.json")); });
    EXPECT_TRUE(shown.contains(QStringLiteral("\"movimento\""))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Token unknown"))) << shown.toStdString();

    // The default text is not what runs here: a fault there is not Firebird's to find.
    d = host::loadReportDefinition(demoReport(kMain));
    for (QString& line : d.queries[1].sql)
        line.replace(QStringLiteral("ORDER BY"), QStringLiteral("ORDER DY"));
    EXPECT_EQ(failureOf([&] { host::checkDefinitionRuns(d, rpdd, QStringLiteral("x.json")); }), "");
}
