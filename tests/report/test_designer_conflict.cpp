// The report designer saving a definition that another operator changed since it was opened.

#include "report_fixture.h"

#include "host/report/windows/report_designer_window.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

using namespace host;
using namespace report_tests;

namespace {

// The two titles mark whose version a file or an editor holds, so a single title comparison tells
// which side won.
const QString kMine = QStringLiteral("Minha versão");
const QString kTheirs = QStringLiteral("Versão do colega");

// Answers every conflict box that opens, as the operator would, by clicking the button of
// that caption; remembers what each box said and offered.
class ConflictAnswerer {
public:
    // Create it before pressing Save: the open box holds up the test's own code, and only the
    // timer, running in the box's event loop, can answer it. The timer is a member, so the
    // callback ends with the object it points to.
    explicit ConflictAnswerer(QString answer) : reply(std::move(answer))
    {
        // An interval of zero fires whenever the event loop has nothing else waiting.
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] { answerOpenBox(); });
        timer_.start();
    }
    // May be changed between two saves; the next box gets the new answer.
    QString reply;
    // The first two gain one entry per box, while the captions of all boxes run together in the
    // last.
    QStringList texts, informative, buttons;

private:
    void answerOpenBox()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            // Only the conflict box, known by its object name, is answered. Hidden ones are
            // skipped, since a box already answered may still exist.
            if (!box || !box->isVisible() || box->objectName() != u"conflitoDefinicao")
                continue;
            texts << box->text();
            informative << box->informativeText();
            // Starts from the default button, so that a caption the box does not offer still
            // closes it instead of leaving the test waiting.
            QAbstractButton* chosen = box->defaultButton();
            for (QAbstractButton* b : box->buttons()) {
                // The ampersand only marks the shortcut key; without it "&Salvar" compares as
                // "Salvar".
                const QString caption = b->text().remove(u'&');
                buttons << caption;
                if (caption == reply)
                    chosen = b;
            }
            chosen->click();
        }
    }
    QTimer timer_;
};

// Replaces the title in the raw bytes, leaving the rest of the file as it was. It works only on
// JSON that still has the demo's title, and returns anything else unchanged.
QByteArray withTitle(const QByteArray& json, const QString& title)
{
    QByteArray out = json;
    out.replace(QByteArray("\"title\": \"Entradas e Saídas do Caixa\""), "\"title\": \"" + title.toUtf8() + '"');
    return out;
}

// Goes through the real loader, so the file must also still be a readable definition.
QString titleIn(const QString& file) { return loadReportDefinition(file).title; }

} // namespace

class DesignerConflict : public ReportFixture {
protected:
    // The designer shown, with the title edited here.
    std::unique_ptr<ReportDesignerWindow> open(const QString& file, const ReportDefinition& d)
    {
        auto w = std::make_unique<ReportDesignerWindow>(d, file, rpdd);
        w->show();
        // Gives each opened editor an unsaved change of its own, so there is something to lose in
        // a conflict.
        w->titleEdit()->setText(kMine);
        return w;
    }

    // Presses the designer's own Save button.
    static void pressSave(ReportDesignerWindow& w)
    {
        // Clicks the button instead of calling save(), so the test takes the operator's path.
        for (QPushButton* b : w.findChildren<QPushButton*>())
            if (b->text() == u"&Salvar")
                b->click();
    }

    const QByteArray demo = readAll(demoReport(kMain));
};

TEST_F(DesignerConflict, AFileChangedSinceItWasOpenedIsNotOverwrittenWithoutAsking)
{
    // What happens to the file between opening the designer and pressing Save.
    enum class Other { Changes, Creates, Removes };
    enum class Kept { Mine, Theirs };
    struct Case {
        const char* what;
        Other other;
        const char* answer;
        Kept file;          // what the file holds afterwards
        const char* editor; // the title the editor shows afterwards
    } cases[] = {
        {"changed, cancel", Other::Changes, "Cancelar", Kept::Theirs, "Minha versão"},
        {"changed, overwrite", Other::Changes, "Sobrescrever", Kept::Mine, "Minha versão"},
        {"changed, reload", Other::Changes, "Recarregar", Kept::Theirs, "Versão do colega"},
        {"new definition, the name taken meanwhile", Other::Creates, "Cancelar", Kept::Theirs, "Minha versão"},
        {"removed, overwrite", Other::Removes, "Sobrescrever", Kept::Mine, "Minha versão"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("FXM475_01.json"));
        // For a new definition the path must be free at opening; the file appears only afterwards.
        if (c.other != Other::Creates)
            writeFile(file, demo);
        const auto w = open(file, c.other == Other::Creates ? newReportDefinition(QStringLiteral("FXM475"), kMine)
                                                         : loadReportDefinition(file));
        if (c.other == Other::Removes)
            ASSERT_TRUE(QFile::remove(file));
        else
            writeFile(file, withTitle(demo, kTheirs));

        ConflictAnswerer answer(QString::fromUtf8(c.answer));
        pressSave(*w);
        // Exactly one question per save, and checked first because its text is indexed below.
        ASSERT_EQ(answer.texts.size(), 1) << c.what;
        EXPECT_TRUE(answer.texts[0].contains(file)) << c.what << ": " << answer.texts[0].toStdString();
        // With the file removed there is nothing to load again, so that button must be missing.
        EXPECT_EQ(answer.buttons.contains(QStringLiteral("Recarregar")), c.other != Other::Removes) << c.what;
        // Cancelling and reloading both write nothing, so neither leaves a saved file behind.
        EXPECT_EQ(w->savedFile().isEmpty(), c.file == Kept::Theirs) << c.what;
        EXPECT_EQ(titleIn(file), c.file == Kept::Mine ? kMine : kTheirs) << c.what;
        EXPECT_EQ(w->titleEdit()->text(), QString::fromUtf8(c.editor)) << c.what;
        EXPECT_TRUE(fake.messageTexts().isEmpty()) << c.what << ": " << fake.messageTexts().join(u'|').toStdString();

        // Overwritten or reloaded, the editor knows the file as it is now; cancelled, it still asks.
        const bool cancelled = c.file == Kept::Theirs && w->titleEdit()->text() == kMine;
        // Forgets the first box, so that only those of the second save are counted. After
        // "changed, cancel" one more box comes and is answered with overwrite; after "changed,
        // reload" none does. Either way the file ends with the title "Depois".
        answer.texts.clear();
        answer.reply = QStringLiteral("Sobrescrever");
        w->titleEdit()->setText(QStringLiteral("Depois"));
        pressSave(*w);
        EXPECT_EQ(answer.texts.size(), cancelled ? 1 : 0) << c.what;
        EXPECT_EQ(titleIn(file), "Depois") << c.what;
    }
}

// A save must renew what the window remembers of the file, or its own writing would look like
// someone else's at the next save. What counts is the content, not that the file was written
// again.
TEST_F(DesignerConflict, OwnSavesAndAnUnchangedRewriteAreNoConflict)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("FXM475_01.json"));
    writeFile(file, demo);
    const auto w = open(file, loadReportDefinition(file));
    // Should a box open after all, this answer stops the save, and the title check fails along
    // with the one on the texts.
    ConflictAnswerer answer(QStringLiteral("Cancelar"));
    pressSave(*w);
    ASSERT_EQ(w->savedFile(), file) << fake.messageTexts().join(u'|').toStdString();

    writeFile(file, readAll(file)); // written again by someone, byte for byte the same
    w->titleEdit()->setText(QStringLiteral("Segunda gravação"));
    pressSave(*w);
    EXPECT_EQ(titleIn(file), "Segunda gravação");
    EXPECT_TRUE(answer.texts.isEmpty()) << answer.texts.join(u'|').toStdString();
}

// Before choosing, the operator sees what was changed in the editor and what in the file.
TEST_F(DesignerConflict, TheChoiceShowsWhatChangedOnEachSide)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("FXM475_01.json"));
    writeFile(file, demo);
    const auto w = open(file, loadReportDefinition(file)); // the title, here
    // Starts from the same file the designer opened, so the two sides differ from it in separate
    // things: the title in the editor, the columns and the chart in the file.
    ReportDefinition theirs = loadReportDefinition(file);
    theirs.layout.columns[1].caption = QStringLiteral("Número");
    theirs.layout.chart.reset();
    // The chart's queries go together with the chart. Running backwards keeps the indexes still to
    // be visited valid after a removal.
    for (qsizetype i = theirs.queries.size() - 1; i >= 0; --i)
        if (theirs.queries[i].role == ReportQuery::Role::Chart)
            theirs.queries.removeAt(i);
    writeFile(file, serializeReportDefinition(theirs));

    ConflictAnswerer answer(QStringLiteral("Cancelar"));
    pressSave(*w);
    ASSERT_EQ(answer.informative.size(), 1);
    const QString said = answer.informative[0];
    const qsizetype fileSide = said.indexOf(QStringLiteral("Alterado no arquivo pelo outro operador:"));
    // Above zero, not just found: the editor's own changes must stand before this heading.
    ASSERT_GT(fileSide, 0) << said.toStdString();
    const QString here = said.left(fileSide), there = said.mid(fileSide);
    EXPECT_TRUE(here.contains(QStringLiteral("título: \"Entradas e Saídas do Caixa\" → \"Minha versão\""))) << said.toStdString();
    EXPECT_FALSE(here.contains(QStringLiteral("as colunas"))) << said.toStdString();
    EXPECT_TRUE(there.contains(QStringLiteral("as colunas"))) << said.toStdString();
    EXPECT_TRUE(there.contains(QStringLiteral("o gráfico"))) << said.toStdString();
    // Each side is compared with the definition as it was opened. Compared with each other, the
    // title would show up here too, though the other operator never touched it.
    EXPECT_FALSE(there.contains(QStringLiteral("título"))) << said.toStdString();
    EXPECT_EQ(loadReportDefinition(file).layout.columns[1].caption, "Número") << "cancelled, the file stays theirs";
}
