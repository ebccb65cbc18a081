// Save-as from the keyboard: the format menu, a file proposed under the report's title and
// period in the folder used last, and the status bar saying where the file went.
#include "tests/display/display_fixture.h"

#include "host/forms/report_output.h"

#include <QFileDialog>
#include <QMainWindow>
#include <QSettings>
#include <QStatusBar>

namespace display_tests {

namespace {
class SaveAs : public HostWindow {};
} // namespace

TEST_F(SaveAs, ProposesTitleAndPeriodRemembersTheFolderAndSaysWhereTheFileWent)
{
    QTemporaryDir folder;
    QSettings().setValue(QStringLiteral("export/lastFolder"), folder.path());
    QSettings().setValue(QStringLiteral("export/lastFormat"), int(host::ExportFormat::Csv));
    control<host::TDateEditPlus>("depDataIni")->setText(QStringLiteral("01/12/2026"));
    control<host::TDateEditPlus>("depDataFin")->setText(QStringLiteral("31/12/2026"));
    settle();
    QString proposed, menuItem;
    watcher_->answer = [&](QWidget* front) -> QString {
        if (auto* menu = qobject_cast<QMenu*>(front)) {
            menuItem = menu->activeAction() ? menu->activeAction()->text() : QString();
            return QStringLiteral("Return"); // the format chosen last is the one under the pointer
        }
        if (auto* dialog = qobject_cast<QFileDialog*>(front)) {
            const QStringList files = dialog->selectedFiles();
            proposed = files.isEmpty() ? QString() : files.first();
            return QStringLiteral("Return"); // save where proposed
        }
        return QString(); // anything else: the watcher's way
    };
    focusOn("cbbStatus");
    keys({QStringLiteral("ctrl+s")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !proposed.isEmpty(); }, 10000)) << "no file dialog";
    EXPECT_TRUE(menuItem.contains(QStringLiteral("csv"), Qt::CaseInsensitive)) << menuItem.toStdString();
    EXPECT_EQ(QFileInfo(proposed).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
    EXPECT_EQ(QFileInfo(proposed).fileName(), QStringLiteral("Entradas e Saídas do Caixa 01-12-2026 a 31-12-2026.csv"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(proposed) && !screen_->runningJob(); }, 20000));
    const QString said = window_->statusBar()->currentMessage();
    EXPECT_TRUE(said.contains(QDir::toNativeSeparators(proposed))) << said.toStdString();
    EXPECT_TRUE(messages().isEmpty()) << messages().join(QStringLiteral(" | ")).toStdString();
    QSettings().remove(QStringLiteral("export"));
}

} // namespace display_tests
