// Reports on data from other systems, through hostapp --batch on embedded Firebird: codes of
// one, two and six characters side by side, sums past what a report holds, extremes it still
// counts, a NUL and a value past the bound. Firebird's typed columns hold no text amount nor a
// date that is no date: those cases are SQLite's.
#include "firebird_support.h"

#include "host/data/firebird.h"
#include "tests/app/report_data.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace hostapp_tests;
using namespace report_data;

namespace {

class FirebirdReportData : public firebird_tests::FirebirdSuite<FirebirdReportData, ReportDataRuns> {
public:
    static void build()
    {
        HostAppBatch::SetUpTestSuite();
        path_ = suiteFile(QStringLiteral("dados.fdb"));
        const QString connection = QStringLiteral("dados.setup");
        {
            QSqlDatabase db = host::firebird::open(firebird_tests::embedded(path_, true), connection);
            const auto exec = [&](const QStringList& statements) {
                for (const QString& sql : statements) {
                    QSqlQuery q(db);
                    if (!q.exec(sql))
                        throw host::Exception(sql + QStringLiteral(": ") + q.lastError().text());
                }
            };
            exec(kWideTables);
            host::demo::createDemoDatabase(db);
            exec(keyRows() + valueRows(true));
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
    }
    static void release() { HostAppBatch::TearDownTestSuite(); }

protected:
    QString databaseSpec() const override { return QStringLiteral("firebird:") + path_; }

    static inline QString path_;
};

TEST_F(FirebirdReportData, NoKeyOutsideTheSelectionReachesTheReport) { keysOfEveryLength(); }
TEST_F(FirebirdReportData, PickersOfferWholeKeysOnly) { pickersOfferWholeKeys(); }
TEST_F(FirebirdReportData, SumsThatWouldOverflowStopTheRun) { sumsAreChecked(); }
TEST_F(FirebirdReportData, LongValuesAreCutAndNoNulIsWritten) { longValuesAreCut(); }

} // namespace
