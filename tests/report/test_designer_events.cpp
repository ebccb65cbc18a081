// The report designer's buttons run through the event guard: whatever fails in one is shown
// once, and the window goes on working.

#include "report_fixture.h"

#include "host/report/windows/report_designer_window.h"
#include "tests/support/unexpected_failures.h"

#include <QLineEdit>
#include <QTableWidget>

using namespace host;
using namespace report_tests;

class DesignerEvents : public ReportFixture {};

TEST_F(DesignerEvents, AFailingPreviewIsShownOnceAndTheNextActionsWork)
{
    for (const auto& c : testing_support::unexpectedFailures()) {
        SCOPED_TRACE(c.what);
        std::function<void()> fail = c.raise;
        QStringList previewed; // the titles of the definitions handed to the preview
        ReportDesignerWindow designer(loadReportDefinition(demoReport(kMain)), demoReport(kMain), rpdd,
                                      [&](QWidget*, const ReportDefinition& edited, const QString&) {
                                          previewed << edited.title;
                                          if (fail)
                                              fail();
                                      });
        designer.show();
        designer.titleEdit()->setText(QStringLiteral("Rascunho"));
        fake.clearRecords();
        press(designer, QStringLiteral("&Visualizar"));
        EXPECT_EQ(fake.messageTexts(), QStringList{c.shown});
        // The window still works: a column is added, and the preview runs again on the unsaved edits.
        const int columns = designer.columnsTable()->rowCount();
        press(designer, QStringLiteral("Nova col&una"));
        EXPECT_EQ(designer.columnsTable()->rowCount(), columns + 1);
        fail = nullptr;
        press(designer, QStringLiteral("&Visualizar"));
        EXPECT_EQ(previewed, (QStringList{QStringLiteral("Rascunho"), QStringLiteral("Rascunho")}));
        EXPECT_EQ(fake.messageTexts(), QStringList{c.shown});
        EXPECT_TRUE(designer.isVisible());
    }
}
