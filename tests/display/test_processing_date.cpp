// The branch's processing date that the database holds and that is no date, in the window: said
// as it is and where, once, at the first activation; the screen stays usable.
#include "tests/display/display_fixture.h"

#include <QSqlDatabase>
#include <QSqlQuery>

using namespace display_tests;

namespace {

class ImpossibleProcessingDate : public HostWindow {
protected:
    static void SetUpTestSuite()
    {
        HostWindow::SetUpTestSuite();
        if (!dir_)
            return;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("data.impossivel"));
            db.setDatabaseName(database_);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(QStringLiteral("UPDATE FILIAL SET DTPROC = '2026-02-30' WHERE CDFILIAL = '0101'")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("data.impossivel"));
    }
};

TEST_F(ImpossibleProcessingDate, IsSaidAsItIsOnceAndTheScreenStaysUsable)
{
    const QString said = QStringLiteral("A data de processamento da filial 0101 no banco de dados, '2026-02-30', não é "
                                        "uma data válida (FILIAL.DTPROC). Corrija-a no cadastro da filial.");
    ASSERT_TRUE(waitForMessages(1)) << messages().join(u'\n').toStdString();
    settle(1500); // a box that came back by itself at every activation would be here by now
    EXPECT_EQ(messages(), QStringList{said});
    // The period is the operator's to type; the report says nothing of an empty period before.
    focusAndType(control("depDataIni"), QStringLiteral("01122026"));
    focusAndType(control("depDataFin"), QStringLiteral("31122026"));
    EXPECT_EQ(control<host::TDateEditPlus>("depDataIni")->Date(), host::fromQDate(QDate(2026, 12, 1)));
    EXPECT_EQ(messages(), QStringList{said});
}

} // namespace
