// The report designer on the real display: Enter typed in a field, the close question in
// Portuguese, room for the grids at the size the designer opens with, the letters of every
// page, and the chart page walked with Tab.
#include "tests/display/display_fixture.h"

#include "host/report/definition/report_definition.h"
#include "host/report/windows/report_designer_window.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>

namespace display_tests {

namespace {

QByteArray readAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class DesignerOnDisplay : public HostWindow {
protected:
    static void SetUpTestSuite()
    {
        HostWindow::SetUpTestSuite();
        // As hostapp starts: Qt's own texts (standard buttons) in Portuguese.
        static const bool installed = host::installPortuguese();
        portuguese_ = installed;
    }

    void SetUp() override
    {
        HostWindow::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(portuguese_) << "Qt's Portuguese translations are missing";
        file_ = reports_.filePath(QStringLiteral("FXM475_01_entradas_saidas.json"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(HOST_REPORTS_DIR "/FXM475_01_entradas_saidas.json"), file_));
        designer_ = std::make_unique<host::ReportDesignerWindow>(host::loadReportDefinition(file_), file_,
                                                                 *screen_->rpddPadrao, host::DesignerPreview{}, window_.get());
        designer_->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(designer_.get(), 10000));
        settle();
    }

    void TearDown() override
    {
        designer_.reset();
        HostWindow::TearDown();
    }

    QTabWidget* pages() const { return designer_->findChild<QTabWidget*>(); }

    // Puts the focus on a control of the designer, as a click would.
    void focusOn(QWidget* w)
    {
        w->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == w; }, 5000));
    }

    static bool portuguese_;
    QTemporaryDir reports_;
    QString file_;
    std::unique_ptr<host::ReportDesignerWindow> designer_;
};

bool DesignerOnDisplay::portuguese_ = false;

} // namespace

TEST_F(DesignerOnDisplay, EnterInAFieldEndsThatFieldAndSavesNothing)
{
    const QByteArray before = readAll(file_);

    QLineEdit* title = designer_->titleEdit();
    focusOn(title);
    title->selectAll();
    ASSERT_TRUE(testing_support::typeText(QStringLiteral("Fluxo novo")));
    keys({QStringLiteral("Return")});
    EXPECT_EQ(title->text(), "Fluxo novo");

    // A grid cell: F2 edits it, Enter commits the cell alone.
    pages()->setCurrentIndex(1);
    QTableWidget* columns = designer_->columnsTable();
    focusOn(columns);
    columns->setCurrentCell(1, 1);
    keys({QStringLiteral("F2"), QStringLiteral("ctrl+a")});
    ASSERT_TRUE(testing_support::typeText(QStringLiteral("Lancamento")));
    keys({QStringLiteral("Return")});
    EXPECT_EQ(columns->item(1, 1)->text(), "Lancamento");
    EXPECT_EQ(QApplication::focusWidget(), columns) << "the cell's editor is closed";

    // The chart's title, on its own page.
    pages()->setCurrentIndex(2);
    auto* chartTitle = designer_->findChild<QLineEdit*>(QStringLiteral("edtTituloGrafico"));
    ASSERT_TRUE(chartTitle);
    focusOn(chartTitle);
    chartTitle->selectAll();
    ASSERT_TRUE(testing_support::typeText(QStringLiteral("Semanas")));
    keys({QStringLiteral("Return")});
    EXPECT_EQ(chartTitle->text(), "Semanas");
    EXPECT_EQ(QApplication::focusWidget(), chartTitle);

    settle(300);
    EXPECT_TRUE(readAll(file_) == before) << "Enter saved the definition";
    EXPECT_TRUE(designer_->savedFile().isEmpty());
    EXPECT_TRUE(designer_->isVisible());
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'|').toStdString();

    // Saving is asked for: Ctrl+S, with what the fields hold.
    keys({QStringLiteral("ctrl+s")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !designer_->savedFile().isEmpty(); }, 8000))
        << messages().join(u'|').toStdString();
    const host::ReportDefinition saved = host::loadReportDefinition(file_);
    // Said where the operator looks, in the window's status bar.
    EXPECT_TRUE(designer_->statusBar()->isVisible());
    EXPECT_EQ(designer_->statusBar()->currentMessage(),
              QStringLiteral("Definição do relatório salva em %1.").arg(QDir::toNativeSeparators(file_)));
    EXPECT_EQ(saved.title, "Fluxo novo");
    EXPECT_EQ(saved.layout.columns[1].caption, "Lancamento");
    EXPECT_EQ(saved.layout.chart->title, "Semanas");
}

TEST_F(DesignerOnDisplay, TheCloseQuestionOffersItsChoicesInPortuguese)
{
    designer_->titleEdit()->setText(QStringLiteral("Fluxo revisto"));
    focusOn(designer_->titleEdit());
    keys({QStringLiteral("Escape")}); // the question; the watcher answers it with Return
    ASSERT_TRUE(waitForSeen(1)) << "no question";
    const MessageWatcher::Seen question = seen().constFirst();
    EXPECT_EQ(question.title, "Salvar as alterações do relatório antes de fechar?");
    QStringList words = question.words;
    for (QString& w : words)
        w.remove(u'&');
    for (const char* button : {"Salvar", "Descartar", "Cancelar"})
        EXPECT_TRUE(words.contains(QString::fromLatin1(button))) << button << " in " << words.join(u'|').toStdString();
    // Return is its default, Salvar: saved, and the designer closes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !designer_->isVisible(); }, 8000));
    EXPECT_EQ(host::loadReportDefinition(file_).title, "Fluxo revisto");
}

// Each answer of the close question has a letter of its own: Alt+D drops the edits and closes.
TEST_F(DesignerOnDisplay, TheCloseQuestionIsAnsweredByItsLetters)
{
    const QByteArray before = readAll(file_);
    designer_->titleEdit()->setText(QStringLiteral("Fluxo descartado"));
    focusOn(designer_->titleEdit());
    QStringList letters;
    watcher_->answer = [&](QWidget* front) -> QString {
        auto* box = qobject_cast<QMessageBox*>(front);
        if (!box)
            return {};
        for (QAbstractButton* b : box->buttons())
            letters << QString(mnemonicOf(b->text()));
        return QStringLiteral("alt+d");
    };
    keys({QStringLiteral("Escape")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !designer_->isVisible(); }, 8000)) << "Alt+D did not answer the question";
    letters.sort();
    EXPECT_EQ(letters, (QStringList{QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("s")}));
    EXPECT_TRUE(readAll(file_) == before) << "discarded edits were saved";
    EXPECT_TRUE(designer_->savedFile().isEmpty());
}

TEST_F(DesignerOnDisplay, ItsGridsShowEightRowsAtTheSizeItOpensWith)
{
    const struct {
        int page;
        QTableWidget* grid;
    } grids[] = {{0, designer_->storedParamsTable()}, {0, designer_->filterValuesTable()}, {1, designer_->columnsTable()}};
    for (const auto& g : grids) {
        SCOPED_TRACE(g.grid->objectName().toStdString());
        pages()->setCurrentIndex(g.page);
        settle();
        const int rows = g.grid->viewport()->height() / g.grid->verticalHeader()->defaultSectionSize();
        EXPECT_GE(rows, 8) << "designer " << designer_->width() << "x" << designer_->height();
    }
}

// Alt and a letter reach one thing on whichever page is shown: the pages' own letters, the
// buttons below them and the fields of the page.
TEST_F(DesignerOnDisplay, EveryLetterNamesOneThingOnEachPage)
{
    QTabWidget* tabs = pages();
    ASSERT_EQ(tabs->count(), 3);
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        settle();
        const Mnemonics keys = windowMnemonics(designer_.get());
        EXPECT_TRUE(keys.count(u'c') && keys.count(u'l') && keys.count(u'g')) << "the pages' letters were not walked";
        expectUnique(keys, tabs->tabText(i));
    }
}

// Alt+G opens the chart page; Tab walks its controls in the order they are placed (the values
// grid, then the choices in its cells, then its buttons) up to the view of what the filter gives now.
TEST_F(DesignerOnDisplay, TheChartPageIsReachedAndWalkedFromTheKeyboard)
{
    focusOn(designer_->titleEdit());
    keys({QStringLiteral("alt+g")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return pages()->currentIndex() == 2; }, 3000)) << "Alt+G did not open the chart page";

    focusOn(designer_->chartCheck());
    QStringList walked; // each control the focus comes to, by name; a choice in a grid's cell by its grid's
    QTableWidget* values = designer_->chartValuesTable();
    const auto connection = QObject::connect(qApp, &QApplication::focusChanged, designer_.get(), [&](QWidget*, QWidget* now) {
        if (now)
            walked << (now->parentWidget() == values->viewport() ? QStringLiteral("escolha de ") + values->objectName()
                                                                 : now->objectName());
    });
    keys(QStringList(24, QStringLiteral("Tab")));
    settle(300);
    QObject::disconnect(connection);
    QStringList order{"cbbTipoGrafico", "cbbPosicaoGrafico", "cbbConsultaGrafico", "edtTituloGrafico",
                      "edtCategoriaGrafico", "cbbFormatoCategoria", "grdValoresGrafico"};
    for (int i = 0; i < values->rowCount() * 3; ++i) // form, axis and format of each value
        order << QStringLiteral("escolha de grdValoresGrafico");
    order << QStringList{"btnNovoValorGrafico", "btnRemoverValorGrafico", "btnValorGraficoAcima", "btnValorGraficoAbaixo",
                         "btnAtualizarGrafico", "grdGraficoAgora"};
    ASSERT_EQ(values->rowCount(), 3);
    EXPECT_EQ(walked.mid(0, order.size()), order) << walked.join(u' ').toStdString();
    EXPECT_TRUE(designer_->chartCheck()->isChecked());
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'|').toStdString();

    // The letters of the page reach their fields.
    const auto reaches = [&](const char* key, const char* name) {
        keys({QString::fromLatin1(key)});
        return QTest::qWaitFor([&] { return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == QLatin1String(name); },
                               3000);
    };
    EXPECT_TRUE(reaches("alt+d", "edtCategoriaGrafico"));
    EXPECT_TRUE(reaches("alt+n", "cbbConsultaGrafico"));
    EXPECT_TRUE(reaches("alt+u", "edtTituloGrafico"));
}

// Tab leaves every grid of the designer, as it leaves any field: it used to go round the columns'
// cells for ever.
TEST_F(DesignerOnDisplay, TabLeavesTheColumnsGrid)
{
    keys({QStringLiteral("alt+l")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return pages()->currentIndex() == 1; }, 3000)) << "Alt+L did not open the layout page";
    QTableWidget* columns = designer_->columnsTable();
    focusOn(columns);
    columns->setCurrentCell(0, 0);
    keys({QStringLiteral("Tab")});
    settle(200);
    const QWidget* now = QApplication::focusWidget();
    ASSERT_TRUE(now);
    EXPECT_NE(now, columns);
    EXPECT_EQ(columns->currentRow(), 0);
    EXPECT_EQ(columns->currentColumn(), 0) << "Tab moved to another cell";
}

} // namespace display_tests
