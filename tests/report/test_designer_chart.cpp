// The designer's chart page: it shows the definition's chart, saves what was changed in it (and
// nothing else of the file), refuses a chart that would not run with its fault named, and shows
// the values the chart takes from the filter of the moment.

#include "report_fixture.h"

#include "host/report/windows/report_designer_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using namespace host;
using namespace report_tests;

namespace {

// The lines of after that differ from before, when both have as many lines; -1 otherwise.
int changedLines(const QByteArray& before, const QByteArray& after)
{
    // Split at the line feed, a text ending in one gives a last empty line, and the CR of a CRLF
    // file stays part of its line. A change of line endings alone therefore counts as a change.
    const auto a = before.split('\n'), b = after.split('\n');
    // Lines are compared by position, so one inserted line would make all that follow look
    // changed; -1 keeps that apart from a real count, and no test expects it.
    if (a.size() != b.size())
        return -1;
    int changed = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        changed += a[i] != b[i];
    return changed;
}

// What a grid shows in a cell: its text, or the word of its choice.
QString cell(const QTableWidget* t, int row, int column)
{
    // The widget is asked first: a choice lives in a combo box laid over the cell, and the item
    // below it need not hold the word shown.
    if (const auto* c = qobject_cast<const QComboBox*>(t->cellWidget(row, column)))
        return c->currentText();
    const QTableWidgetItem* item = t->item(row, column);
    // A cell without an item gives a marker text, so it fails a comparison with an empty text
    // instead of passing for an empty cell.
    return item ? item->text() : QStringLiteral("(sem célula)");
}

// Picks the entry by its exact word, case included. An unknown word fails at the assertion and
// leaves the choice as it was; the assertion ends this helper, not the test that called it.
void choose(QComboBox* c, const QString& word)
{
    const int i = c->findText(word);
    ASSERT_GE(i, 0) << word.toStdString();
    c->setCurrentIndex(i);
}

// The same for a grid cell, by way of the combo box in it; a cell that holds plain text fails
// here.
void choose(QTableWidget* t, int row, int column, const QString& word)
{
    auto* c = qobject_cast<QComboBox*>(t->cellWidget(row, column));
    ASSERT_TRUE(c);
    choose(c, word);
}

// The words in the order the list shows them, so a comparison also checks the order.
QStringList items(const QComboBox* c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

// "1.234,56" as the number it shows; NaN when it is no pt-BR amount.
double amount(const QString& text)
{
    // The thousands dots are required: "1.234,56" and "-12,00" match, "1234,56" and "12,0" do not.
    // The NaN given for those fails every EXPECT_NEAR, since no difference with it is within the
    // tolerance.
    static const QRegularExpression ptBr(QStringLiteral("^-?\\d{1,3}(\\.\\d{3})*,\\d{2}$"));
    if (!ptBr.match(text).hasMatch())
        return std::nan("");
    // The dots go before the comma becomes one: "1.234,56" turns into "1234,56" and then
    // "1234.56". In the other order the decimal point would be removed too.
    return QString(text).remove(u'.').replace(u',', u'.').toDouble();
}

// Columns of the chart values table, counted from 0 in the order the table shows them, so
// vBalanceStart is column 7. A column added or moved in the designer must be added or moved here.
enum ValueCell { vField, vLabel, vShape, vAxis, vFormat, vDecimals, vBalanceOf, vBalanceStart };

} // namespace

// Works on copies of the demo definitions, so that saving never touches the originals, and finds
// the designer's widgets by object name. The base fixture supplies the filter handler and the
// recorded messages.
class DesignerChart : public ReportFixture {
protected:
    // A copy of a demo definition, alone in a folder of its own.
    QString copyDemo(const char* demo)
    {
        // The folder belongs to one test. Copying the same demo twice within a test overwrites the
        // first copy, which gives each round a file in its original state.
        const QString file = folder.filePath(QLatin1String(demo));
        writeFile(file, readAll(demoReport(demo)));
        return file;
    }
    // Records a failure when no widget has that name and type, and still returns the null, since a
    // fatal assertion needs a void function. Tests that keep the pointers assert them before use.
    template <class T>
    static T* part(const ReportDesignerWindow& d, const char* name)
    {
        T* w = d.findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    QTemporaryDir folder;
};

// Compares the chart page with the demo definition, makes three edits, and checks the saved file
// twice: as text, for what moved, and read back, for what it means.
TEST_F(DesignerChart, ShowsTheChartAndSavesWhatChangedInItAlone)
{
    const QString file = copyDemo(kMain);
    const QByteArray before = readAll(file);
    ReportDesignerWindow designer(loadReportDefinition(file), file, rpdd);
    EXPECT_EQ(designer.pages()->tabText(2), "&Gráfico");
    EXPECT_TRUE(designer.chartCheck()->isChecked());
    auto* kind = part<QComboBox>(designer, "cbbTipoGrafico");
    auto* query = part<QComboBox>(designer, "cbbConsultaGrafico");
    ASSERT_TRUE(kind && query);
    EXPECT_EQ(kind->currentText(), "Barras e linha");
    EXPECT_EQ(items(query), QStringList{QStringLiteral("movimento")}) << "only the rows query and chart queries";
    EXPECT_EQ(part<QLineEdit>(designer, "edtTituloGrafico")->text(),
              "Entradas e saídas por semana; saldo ao fim de cada semana");
    EXPECT_EQ(part<QLineEdit>(designer, "edtCategoriaGrafico")->text(), "SEMANA");
    EXPECT_EQ(part<QComboBox>(designer, "cbbFormatoCategoria")->currentText(), "Data");
    EXPECT_EQ(part<QComboBox>(designer, "cbbPosicaoGrafico")->currentText(), "Após o cabeçalho");
    QTableWidget* values = designer.chartValuesTable();
    ASSERT_EQ(values->rowCount(), 3);
    // The third value is a running balance: its field cell is empty, and the last two cells name
    // what is added up and the query value it starts from.
    const QStringList saldo{"", "Saldo", "Linha", "Direito", "Monetário", "0", "VLLIQUIDO", "saldo.VLSALDOINI"};
    for (int col = 0; col < int(saldo.size()); ++col)
        EXPECT_EQ(cell(values, 2, col), saldo[col]) << "column " << col;
    EXPECT_EQ(cell(values, 0, vField), "VLENTRADA");
    EXPECT_EQ(cell(values, 0, vShape), "Barras");

    // Bars alone: the balance becomes bars too; and a label.
    choose(kind, QStringLiteral("Barras"));
    // Both choices are needed: the kind "Barras" refuses a value still drawn as a line, and the
    // designer would not save.
    choose(values, 2, vShape, QStringLiteral("Barras"));
    values->item(0, vLabel)->setText(QStringLiteral("Recebimentos"));
    ASSERT_TRUE(designer.save()) << fake.messageTexts().join(u'\n').toStdString();
    const QByteArray after = readAll(file);
    // One line each for the kind, the shape and the label. As unequal line counts give -1, a 3
    // also shows that no line was added or removed.
    EXPECT_EQ(changedLines(before, after), 3) << after.toStdString();
    // The leading blanks are part of the search, so the indentation is checked along with the
    // text.
    for (const char* line : {"      \"kind\": \"bars\",", "          \"label\": \"Recebimentos\","})
        EXPECT_TRUE(after.contains(line)) << line;
    // Copied out, because the definition it is read from is a temporary that ends with this
    // statement.
    const ReportChart saved = *loadReportDefinition(file).layout.chart;
    EXPECT_EQ(saved.kind, ReportChart::Kind::Bars);
    EXPECT_EQ(saved.values[0].label, "Recebimentos");
    EXPECT_EQ(saved.values[2].shape, ChartValue::Shape::Bars);
    // Drawing the balance as bars must not lose what it is a balance of.
    EXPECT_EQ(saved.values[2].balanceOf, "VLLIQUIDO");
}

// The expected definition is the loaded one with its chart reset, and the two are compared as
// serialized text, which covers the queries and the rest of the layout as well.
TEST_F(DesignerChart, TurnedOffTheChartLeavesTheFile)
{
    const QString file = copyDemo(kMain);
    ReportDefinition expected = loadReportDefinition(file);
    expected.layout.chart.reset();
    ReportDesignerWindow designer(loadReportDefinition(file), file, rpdd);
    designer.chartCheck()->setChecked(false);
    ASSERT_TRUE(designer.save()) << fake.messageTexts().join(u'\n').toStdString();
    // The quotes matter: the key "chart" and a query role "chart" would both be found, while a
    // longer word containing it would not.
    EXPECT_FALSE(readAll(file).contains("\"chart\""));
    EXPECT_EQ(serializeReportDefinition(loadReportDefinition(file)), serializeReportDefinition(expected));
}

// Each case opens its own designer on a fresh copy, makes one faulty edit and saves. The save must
// fail with a single message, leave the file's bytes alone and report no saved file.
TEST_F(DesignerChart, ABadChartIsNotSavedAndItsFaultIsNamed)
{
    struct Case {
        const char* what;
        const char* demo;
        std::function<void(ReportDesignerWindow&)> edit;
        // A part of the message that identifies the fault; the common opening of the message is
        // checked apart.
        QString named;
    };
    // Makes an edit that types text into one cell. It captures by value because the edit runs
    // after this call has returned. Rows count from 0 here but from 1 in the messages: row 1 is
    // reported as "valor 2".
    const auto valueCell = [](int row, int col, const char* text) {
        return [=](ReportDesignerWindow& d) { d.chartValuesTable()->item(row, col)->setText(QString::fromUtf8(text)); };
    };
    // The label case types a single blank, which has to count as empty. The last case uses the
    // demo whose chart has a query of its own, since that query is what makes turning the chart
    // off a fault.
    const Case cases[] = {
        {"turned on without categories", kZelquora, [](ReportDesignerWindow& d) { d.chartCheck()->setChecked(true); },
         QStringLiteral("campo de categorias \"\" inválido")},
        {"a category the query does not give", kMain,
         [](ReportDesignerWindow& d) { d.findChild<QLineEdit*>(QStringLiteral("edtCategoriaGrafico"))->setText(QStringLiteral("SEMANAX")); },
         QStringLiteral("\"SEMANAX\"")},
        {"bars with a line among its values", kMain,
         [](ReportDesignerWindow& d) { choose(d.findChild<QComboBox*>(QStringLiteral("cbbTipoGrafico")), QStringLiteral("Barras")); },
         QStringLiteral("tipo bars não tem valores de forma line")},
        {"a value without a label", kMain, valueCell(1, vLabel, " "), QStringLiteral("valor 2: rótulo vazio")},
        {"decimals that are no number", kMain, valueCell(0, vDecimals, "dois"),
         QStringLiteral("As casas decimais do valor 1 do gráfico")},
        {"a balance that starts from nothing", kMain, valueCell(2, vBalanceStart, "saldo"),
         QStringLiteral("início do saldo \"saldo\"")},
        {"no value", kMain, [](ReportDesignerWindow& d) { d.chartValuesTable()->setRowCount(0); },
         QStringLiteral("gráfico: nenhum valor")},
        {"turned off with a chart query left", kMirvantel, [](ReportDesignerWindow& d) { d.chartCheck()->setChecked(false); },
         QStringLiteral("há consulta de papel \"chart\" mas o leiaute não tem gráfico")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = copyDemo(c.demo);
        const QByteArray before = readAll(file);
        ReportDesignerWindow designer(loadReportDefinition(file), file, rpdd);
        c.edit(designer);
        // Cleared after the edit, so that the one message counted below comes from the save.
        fake.clearRecords();
        EXPECT_FALSE(designer.save());
        const QStringList shown = fake.messageTexts();
        // Fatal, as the lines below index the first message.
        ASSERT_EQ(shown.size(), 1) << shown.join(u'\n').toStdString();
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("O relatório não foi salvo. "))) << shown[0].toStdString();
        EXPECT_TRUE(shown[0].contains(c.named)) << shown[0].toStdString();
        EXPECT_EQ(readAll(file), before);
        EXPECT_TRUE(designer.savedFile().isEmpty());
    }
}

TEST_F(DesignerChart, TheChartReadsTheQueriesAsTheQueryPageLeavesThem)
{
    // A query of the chart's own role is shown as such and kept.
    const QString mirvantel = copyDemo(kMirvantel);
    {
        ReportDesignerWindow designer(loadReportDefinition(mirvantel), mirvantel, rpdd);
        // Going to another query and back makes the page show both in turn; the definition must
        // come out of that unchanged.
        designer.queryList()->setCurrentRow(1);
        EXPECT_EQ(part<QComboBox>(designer, "cbbPapelConsulta")->currentText(), "Dados do gráfico");
        designer.queryList()->setCurrentRow(0);
        EXPECT_EQ(serializeReportDefinition(designer.editedDefinition()), serializeReportDefinition(loadReportDefinition(mirvantel)));
    }

    const QString file = copyDemo(kMain);
    ReportDesignerWindow designer(loadReportDefinition(file), file, rpdd);
    auto* role = part<QComboBox>(designer, "cbbPapelConsulta");
    auto* name = part<QLineEdit>(designer, "edtNomeConsulta");
    auto* chartQuery = part<QComboBox>(designer, "cbbConsultaGrafico");
    ASSERT_TRUE(role && name && chartQuery);
    EXPECT_EQ(items(role), (QStringList{QStringLiteral("Linhas do relatório"), QStringLiteral("Valores para cabeçalho e rodapé"),
                                        QStringLiteral("Dados do gráfico"), QStringLiteral("Conferência dos valores")}));
    press(designer, QStringLiteral("&Nova consulta"));
    EXPECT_EQ(role->currentText(), "Valores para cabeçalho e rodapé") << "a new query gives values, as before";
    choose(role, QStringLiteral("Dados do gráfico"));
    // With the old name selected, the typed keys replace it, as an operator's typing would.
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("semanas"));
    // The list is read after turning to the chart page, by when it must offer the new query under
    // its typed name and role, with the choice made before still standing.
    designer.pages()->setCurrentIndex(2);
    EXPECT_EQ(items(chartQuery), (QStringList{QStringLiteral("movimento"), QStringLiteral("semanas")}));
    EXPECT_EQ(chartQuery->currentText(), "movimento");
    // Removes the query just added, which is still the current one; the count of 5 after saving
    // relies on it.
    press(designer, QStringLiteral("&Remover consulta"));

    // Renamed on the query page, the chart's query stays the chart's.
    designer.pages()->setCurrentIndex(0);
    designer.queryList()->setCurrentRow(1);
    ASSERT_EQ(name->text(), "movimento");
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("lancamentos"));
    ASSERT_TRUE(designer.save()) << fake.messageTexts().join(u'\n').toStdString();
    const ReportDefinition saved = loadReportDefinition(file);
    EXPECT_EQ(saved.queries.size(), 5);
    EXPECT_EQ(saved.queries[1].name, "lancamentos");
    // The chart refers to its query by name, so a rename has to reach this reference too, or the
    // chart would point at a query that is gone.
    EXPECT_EQ(saved.layout.chart->query, "lancamentos");
}

// Checks the view against figures computed here by separate SQL, then reuses the same designer for
// an empty period and for three faults.
TEST_F(DesignerChart, ShowsTheValuesTheChartTakesFromTheFilterNow)
{
    // Set before the refresh is enough: the handler binds the fixture's filter anew at each run,
    // so later changes to it also reach this designer.
    goldenFilter(kMain, filter); // 04/03 to 12/03/2026, every kind, every company; balance with credit limits
    const QString file = copyDemo(kMain);
    ReportDesignerWindow designer(loadReportDefinition(file), file, rpdd);
    EXPECT_EQ(designer.chartViewTable()->rowCount(), 0) << "nothing runs before it is asked";
    fake.clearRecords();
    // An empty result means the refresh succeeded; otherwise it is the text shown in the note.
    ASSERT_EQ(designer.refreshChartView(), "");
    EXPECT_TRUE(fake.messageTexts().isEmpty()) << fake.messageTexts().join(u'\n').toStdString();

    // The weeks from Sunday, with what the database holds for them under that filter.
    QSqlQuery weeks(dtmDBGeral().database());
    // %w is 0 on a Sunday, so taking that many days off gives the week's Sunday: 04/03/2026, a
    // Wednesday, goes back 3 days to 01/03, and 12/03 goes back 4 to 08/03. Ordering by the
    // day-first text matches the order of dates because both Sundays fall in the same month.
    ASSERT_TRUE(weeks.exec(QStringLiteral(
        "SELECT STRFTIME('%d/%m/%Y', DATE(DTVENCIMENTO, '-' || STRFTIME('%w', DTVENCIMENTO) || ' days')) AS SEMANA, "
        "       SUM(CASE WHEN TPMOVIMENTO = 'R' THEN VLLANCAMENTO ELSE 0 END), "
        "       SUM(CASE WHEN TPMOVIMENTO = 'P' THEN VLLANCAMENTO ELSE 0 END), "
        "       SUM(CASE WHEN TPMOVIMENTO = 'R' THEN VLLANCAMENTO ELSE -VLLANCAMENTO END) "
        "FROM FLUXOCAIXA WHERE DTVENCIMENTO BETWEEN '2026-03-04' AND '2026-03-12' "
        "  AND CDEMPRESA IN ('01', '02', '03', '04') AND TPFLUXO IN ('E', 'P', 'R') "
        "GROUP BY DATE(DTVENCIMENTO, '-' || STRFTIME('%w', DTVENCIMENTO) || ' days') ORDER BY 1")))
        << weeks.lastError().text().toStdString();
    QSqlQuery start(dtmDBGeral().database());
    // The filter asks for balances with credit limits, so the limit is added. Without COALESCE an
    // account with a null limit would give a null sum and drop out of the total, balance included.
    ASSERT_TRUE(start.exec(QStringLiteral("SELECT SUM(VLSALDO + COALESCE(VLLIMITE, 0)) FROM CONTACORRENTE "
                                          "WHERE CDEMPRESA IN ('01', '02', '03', '04')")) && start.next());
    double balance = start.value(0).toDouble();

    const QTableWidget* t = designer.chartViewTable();
    // The category and the three values; fatal because the header items are used next.
    ASSERT_EQ(t->columnCount(), 4);
    EXPECT_EQ(t->horizontalHeaderItem(1)->text(), "Entradas");
    EXPECT_EQ(t->horizontalHeaderItem(3)->text(), "Saldo");
    // Declared outside the loop because the count of weeks is checked after it.
    int row = 0;
    for (; weeks.next(); ++row) {
        SCOPED_TRACE(weeks.value(0).toString().toStdString());
        ASSERT_LT(row, t->rowCount());
        // Added before the comparison: a row shows the balance at the end of its week, not at its
        // start.
        balance += weeks.value(3).toDouble();
        EXPECT_EQ(t->item(row, 0)->text(), weeks.value(0).toString());
        // Half a cent, the most that rounding to the two decimals shown can take off.
        EXPECT_NEAR(amount(t->item(row, 1)->text()), weeks.value(1).toDouble(), 0.005) << t->item(row, 1)->text().toStdString();
        EXPECT_NEAR(amount(t->item(row, 2)->text()), weeks.value(2).toDouble(), 0.005) << t->item(row, 2)->text().toStdString();
        EXPECT_NEAR(amount(t->item(row, 3)->text()), balance, 0.005) << t->item(row, 3)->text().toStdString();
    }
    // Also keeps the test from passing when the SQL above finds no week and the loop never runs.
    EXPECT_EQ(row, 2) << "two weeks in the period";
    EXPECT_EQ(t->rowCount(), row);
    EXPECT_EQ(designer.chartViewNote()->text(), "2 categorias.");
    const QImage drawn = designer.chartPicture()->pixmap().toImage();
    ASSERT_FALSE(drawn.isNull());
    int inked = 0;
    // Samples every second pixel both ways, a quarter of the picture, and counts the dark ones; a
    // blank light picture would give none.
    for (int y = 0; y < drawn.height(); y += 2)
        for (int x = 0; x < drawn.width(); x += 2)
            inked += qGray(drawn.pixel(x, y)) < 128;
    EXPECT_GT(inked, 100) << "the chart is not drawn";

    // A period without entries, then faults: each one message in the view, and no box.
    filter.dataIni = filter.dataFin = host::fromQDate(QDate(2031, 1, 1));
    // A period without entries is a result and not a failure: the return is empty, the rows of the
    // previous refresh go, and the note says why.
    ASSERT_EQ(designer.refreshChartView(), "");
    EXPECT_EQ(t->rowCount(), 0);
    EXPECT_EQ(designer.chartViewNote()->text(), "Sem movimento no período");
    // The edits add up, as the designer is not reopened: the wrong category is still there when
    // the handler throws, and the handler still throws when the chart is turned off. The expected
    // texts thus also fix which fault is told first.
    const struct {
        const char* what;
        std::function<void()> edit;
        QString named;
    } faults[] = {
        {"a category the query does not give",
         [&] { part<QLineEdit>(designer, "edtCategoriaGrafico")->setText(QStringLiteral("SEMANAX")); },
         QStringLiteral("\"SEMANAX\"")},
        {"the filter's own failure", [&] { rpdd.BeforeGetQueryParams = [](TParams&, bool&) { throw EDatabaseError(QStringLiteral("Filtro sem empresas.")); }; },
         QStringLiteral("Filtro sem empresas.")},
        {"the chart turned off", [&] { designer.chartCheck()->setChecked(false); }, QStringLiteral("não tem gráfico")},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.what);
        f.edit();
        fake.clearRecords();
        const QString shown = designer.refreshChartView();
        EXPECT_TRUE(shown.contains(f.named)) << shown.toStdString();
        // The text returned and the note must agree, and the table and picture must be empty, so
        // that no values from an earlier run stand beside a fault.
        EXPECT_EQ(designer.chartViewNote()->text(), shown);
        EXPECT_EQ(t->rowCount(), 0);
        EXPECT_TRUE(designer.chartPicture()->pixmap().isNull());
        EXPECT_TRUE(fake.messageTexts().isEmpty()) << fake.messageTexts().join(u'\n').toStdString();
    }
}

// The view runs as a report does, on a worker: a chart query that never ends leaves the window
// responsive, its progress shows, and Cancelar ends it with the view saying so.
TEST_F(DesignerChart, AChartThatNeverEndsIsCancelledFromItsProgress)
{
    // The endless SQL goes into the definition in memory; the file on disk keeps the demo's own.
    // Its recursion has no limit, so COUNT(*) never gives its row, and the columns bear the names
    // the chart reads.
    const QString file = copyDemo(kMirvantel);
    ReportDefinition d = loadReportDefinition(file);
    for (ReportQuery& q : d.queries)
        if (q.role == ReportQuery::Role::Chart)
            q.sql = QStringList{QStringLiteral("WITH RECURSIVE R(N) AS (SELECT 1 UNION ALL SELECT N + 1 FROM R) "
                                               "SELECT COUNT(*) AS SEMANA, 1 AS VLARECEBER, 1 AS VLRECEBIDO FROM R")};
    ReportDesignerWindow designer(d, file, rpdd);
    designer.show();
    bool progressShown = false;
    // refreshChartView returns when the run is over, so the cancelling must come from a timer
    // started before it, which fires only if events are still handled during the run.
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == u"reportProgress" && w->isVisible()) {
                progressShown = true;
                // Invoked by name, which needs neither the dialog's type nor its header.
                QMetaObject::invokeMethod(w, "reject");
            }
    });
    poll.start();
    // Nothing was shown before this run, so the note is the plain word; the next test has an
    // earlier chart and expects the longer text.
    EXPECT_EQ(designer.refreshChartView(), "Cancelado.");
    EXPECT_TRUE(progressShown);
    EXPECT_TRUE(fake.messageTexts().isEmpty()) << fake.messageTexts().join(u'\n').toStdString();
}

// Cancelling a refresh stops the new run; the chart shown from the last one stays, and says so.
TEST_F(DesignerChart, ACancelledRefreshLeavesTheChartShown)
{
    // The filter must give this demo some rows: the test needs a filled chart before it can show
    // that a cancelled run keeps it.
    goldenFilter(kMirvantel, filter);
    const QString file = copyDemo(kMirvantel);
    ReportDesignerWindow designer(loadReportDefinition(file), file, rpdd);
    designer.show();
    ASSERT_EQ(designer.refreshChartView(), "") << fake.messageTexts().join(u'\n').toStdString();
    const int rows = designer.chartViewTable()->rowCount();
    ASSERT_GT(rows, 0);
    const QString firstCategory = designer.chartViewTable()->item(0, 0)->text();

    // The chart's query made endless on the queries page, as the author would type it.
    const ReportDefinition d = loadReportDefinition(file);
    // Stays -1 when no query has the chart role. The index found serves as the row in the
    // designer's query list, which keeps the definition's order.
    int chartQuery = -1;
    for (int i = 0; i < d.queries.size(); ++i)
        if (d.queries[i].role == ReportQuery::Role::Chart)
            chartQuery = i;
    ASSERT_GE(chartQuery, 0);
    designer.queryList()->setCurrentRow(chartQuery);
    // The SQL editors sit in tabs inside the queries page. The first one must hold the text the
    // demo database runs; otherwise the refresh would end by itself and the cancel text would not
    // appear.
    auto* dialects = designer.pages()->widget(0)->findChild<QTabWidget*>();
    ASSERT_TRUE(dialects);
    auto* text = qobject_cast<QPlainTextEdit*>(dialects->widget(0));
    ASSERT_TRUE(text);
    text->setPlainText(QStringLiteral("WITH RECURSIVE R(N) AS (SELECT 1 UNION ALL SELECT N + 1 FROM R) "
                                      "SELECT COUNT(*) AS SEMANA, 1 AS VLARECEBER, 1 AS VLRECEBIDO FROM R"));
    // Created after the first refresh, which has to finish; a poll already running could cancel
    // that one as well.
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == u"reportProgress" && w->isVisible())
                QMetaObject::invokeMethod(w, "reject");
    });
    poll.start();
    EXPECT_EQ(designer.refreshChartView(), "Atualização cancelada: o gráfico mostra os valores da atualização anterior.");
    // Rows, first category and picture are those of the first refresh, so the cancelled run must
    // not clear the view when it starts.
    EXPECT_EQ(designer.chartViewTable()->rowCount(), rows);
    EXPECT_EQ(designer.chartViewTable()->item(0, 0)->text(), firstCategory);
    EXPECT_FALSE(designer.chartPicture()->pixmap().isNull());
    EXPECT_TRUE(fake.messageTexts().isEmpty()) << fake.messageTexts().join(u'\n').toStdString();
}
