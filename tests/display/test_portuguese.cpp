// Every window the host opens speaks Portuguese to the operator: our own texts and Qt's (file
// dialog, standard buttons, print dialog, preview, calendar, a text box's menu), with Qt's
// translations loaded as hostapp loads them.
#include "tests/display/display_fixture.h"

#include "host/report/windows/report_preview.h"

#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRadioButton>
#include <QRegularExpression>
#include <map>

namespace display_tests {

namespace {

// Words of Qt's dialogs as they read untranslated, none of them Portuguese.
const QRegularExpression& englishWords()
{
    // Whole words only, in either case: "Cancelar" passes because "cancel" is followed by another
    // letter there, while "Cancel" or "CANCEL" matches. The pattern is not in Unicode mode, so an
    // accented letter counts as a word boundary; a short word added here could match a fragment of
    // a Portuguese word between accents.
    static const QRegularExpression words(
        QStringLiteral("\\b(look in|file name|files of type|save|open|cancel|close|print|printer|properties|"
                       "options|copies|collate|reverse|pages?|preview|previous|next|first|last|zoom|fit|"
                       "landscape|portrait|setup|yes|discard|apply|help|back|forward|parent|folder|"
                       "directory|view|detail|name|size|type|modified|month|year|today|sunday|monday|"
                       "january|december|select|all|undo|redo|cut|copy|paste|delete|rename|hidden|show|"
                       "the|of|and|to|with|file|files|computer|recent|output|color|duplex|export)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return words;
}

// What the system says of its printers (name, model, place) is data shown as it is, not the
// host's words.
bool printerData(const QString& text)
{
    // The whole text must equal one of the printer's strings. A label that only contains a
    // printer's name is still checked, and empty strings are skipped so that they excuse nothing.
    for (const QPrinterInfo& p : QPrinterInfo::availablePrinters())
        for (const QString& own : {p.printerName(), p.makeAndModel(), p.location(), p.description()})
            if (!own.isEmpty() && text.trimmed() == own)
                return true;
    return false;
}

class Portuguese : public HostWindow {
protected:
    // A failed ASSERT leaves a test before it clears takeOver, whose lambda holds references to
    // that test's locals. It is cleared here before the base class takes the window down.
    void TearDown() override
    {
        if (watcher_)
            watcher_->takeOver = nullptr;
        HostWindow::TearDown();
    }

    void focusOn(QWidget* w)
    {
        w->setFocus(Qt::OtherFocusReason);
        // A failed ASSERT here returns from this helper only; the calling test goes on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == w; }, 5000)) << focusedName().toStdString();
    }

    // Opens what the operator opens from inside the event loop, as a script would.
    static void later(std::function<void()> open) { QTimer::singleShot(0, qApp, std::move(open)); }
};

} // namespace

TEST_F(Portuguese, EveryWindowTheHostOpensSpeaksPortuguese)
{
    // Without the translations each Qt dialog would fail word by word, so the test stops here with
    // the one cause.
    ASSERT_TRUE(g_portuguese) << "Qt's Portuguese translations were not found";
    struct Case {
        const char* name;
        std::function<void()> open;
        std::map<QString, const char*> menuLetters; // menus on the way: the letter typed in each
    };
    const Case cases[] = {
        {"mensagem de erro",
         [&] {
             control<QRadioButton>("rdgLista")->setChecked(true);
             focusOn(control("cbbStatus"));
             keys({QStringLiteral("ctrl+p")});
         },
         {}},
        {"pergunta com Salvar, Descartar e Cancelar",
         [&] {
             // question() blocks until it is answered, so it is started from a timer and runs once
             // the event loop turns. Called directly, it would hold the case inside open().
             later([this] {
                 QMessageBox::question(window_.get(), QStringLiteral("Editor de relatórios"),
                                       QStringLiteral("Salvar as alterações do relatório antes de fechar?"),
                                       QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
             });
             settle();
         },
         {}},
        {"pergunta com Sim e Não",
         [&] {
             // No buttons are passed, so Qt adds its default Yes and No, whose texts must come
             // from Qt's own translations.
             later([this] { QMessageBox::question(window_.get(), QStringLiteral("Pergunta"), QStringLiteral("Continuar?")); });
             settle();
         },
         {}},
        {"salvar como", [&] { keys({QStringLiteral("ctrl+s")}); }, {{QStringLiteral("ppmSalvarRelatorio"), "c"}}},
        {"imprimir", [&] { keys({QStringLiteral("ctrl+p")}); }, {}},
        {"diálogo de impressão",
         [&] {
             later([this] {
                 // The printer is declared before the dialog that points to it, and so outlives
                 // it.
                 QPrinter printer;
                 QPrintDialog dialog(&printer, window_.get());
                 dialog.exec();
             });
             settle();
         },
         {}},
        {"calendário",
         [&] {
             focusOn(control("depDataIni"));
             keys({QStringLiteral("alt+Down")});
         },
         {}},
        {"menu de um campo de texto",
         [&] {
             focusOn(control("depDataIni"));
             keys({QStringLiteral("Menu")});
         },
         {}},
        {"seletor",
         [&] {
             auto* lista = control<QRadioButton>("rdgLista");
             lista->setChecked(true);
             focusOn(lista);
             keys({QStringLiteral("F9")});
         },
         {}},
        {"novo relatório", [&] { keys({QStringLiteral("ctrl+e")}); }, {{QStringLiteral("ppmEditReport"), "n"}}},
        {"editor de relatórios", [&] { keys({QStringLiteral("ctrl+e")}); }, {{QStringLiteral("ppmEditReport"), "e"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new window, so options checked by one case do not reach the next and
        // waitForSeen(1) counts from nothing. The calls pair up with the framework's own: its
        // SetUp is undone by the first TearDown here, and its TearDown undoes the last SetUp.
        TearDown();
        SetUp();
        watcher_->takeOver = [&](QWidget* front) {
            auto* menu = qobject_cast<QMenu*>(front);
            // Only a menu named in the case is answered with a letter; any other window gives
            // end() and is left to the watcher. In "salvar como", ppmSalvarRelatorio gets "c", and
            // the file dialog that follows is no QMenu, so it is recorded. The text box's menu has
            // no entry and is recorded itself.
            const auto letter = menu ? c.menuLetters.find(menu->objectName()) : c.menuLetters.end();
            if (letter == c.menuLetters.end())
                return false;
            EXPECT_TRUE(testing_support::pressKeys({QString::fromLatin1(letter->second)}));
            return true;
        };
        focusOn(control("cbbStatus"));
        c.open();
        ASSERT_TRUE(waitForSeen(1, 20000)) << "nothing opened";
        watcher_->takeOver = nullptr;
        for (const MessageWatcher::Seen& s : seen()) {
            // With no words the loop below would check nothing and the case would pass.
            EXPECT_FALSE(s.words.isEmpty()) << s.title.toStdString() << ": no texts read";
            for (QString text : s.words) {
                if (printerData(text))
                    continue;
                // The mnemonic mark would split a word and hide it: "Sa&ve" matches only as
                // "Save". It goes after the printer check, since a printer's name may hold an
                // ampersand of its own.
                text.remove(u'&');
                EXPECT_FALSE(englishWords().match(text).hasMatch())
                    << s.kind.toStdString() << " \"" << s.title.toStdString() << "\" shows \"" << text.toStdString() << '"';
            }
        }
    }
}

// The report preview window: its tool bar's texts and tool tips, the key of each included.
TEST_F(Portuguese, ThePreviewWindowSpeaksPortuguese)
{
    ASSERT_TRUE(g_portuguese) << "Qt's Portuguese translations were not found";
    auto* pdf = new QTemporaryFile(QDir::temp().filePath(QStringLiteral("previa-XXXXXX.pdf")));
    ASSERT_TRUE(pdf->open());
    {
        // The block ends the painter first, then the writer, which completes the PDF before the
        // file is closed and shown.
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("Entradas e Saídas do Caixa"));
        writer.newPage();
        painter.drawText(100, 100, QStringLiteral("Página 2"));
    }
    pdf->close();
    const QPointer<host::ReportPreviewWindow> preview =
        new host::ReportPreviewWindow(pdf, QStringLiteral("Entradas e Saídas do Caixa"), QStringLiteral("caixa.pdf"));
    // Closing then deletes the window, which the QPointer shows by turning null at the end of the
    // test.
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
    const QStringList words = MessageWatcher::wordsOf(preview);
    EXPECT_GT(words.size(), 8);
    for (QString text : words) {
        text.remove(u'&');
        EXPECT_FALSE(englishWords().match(text).hasMatch()) << "the preview shows \"" << text.toStdString() << '"';
        EXPECT_FALSE(text.contains(QStringLiteral("PgDown"))) << "the keys read as on the keyboard: " << text.toStdString();
    }
    preview->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return preview.isNull(); }, 5000));
}

// Qt's file dialog shows a file's size and date as the operator reads them here, whatever the
// environment's locale (the tests run with the machine's, English or none).
TEST_F(Portuguese, TheFileDialogShowsSizesAndDatesInPortuguese)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath(QStringLiteral("caixa.csv")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 8430000 / 1048576 = 8.0395, shown with two decimals and a comma. Resizing comes before the
    // time is set, because it would change the modification time.
    ASSERT_TRUE(file.resize(8430000)); // 8,04 MiB
    // Day 19 cannot be a month, so a month-first date would be told apart.
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2026, 12, 19), QTime(10, 30)), QFileDevice::FileModificationTime));
    file.close();
    QString size, date;
    watcher_->takeOver = [&](QWidget* front) {
        auto* dialog = qobject_cast<QFileDialog*>(front);
        if (!dialog)
            return false;
        auto* model = dialog->findChild<QFileSystemModel*>();
        EXPECT_TRUE(model);
        if (model) {
            // The model reads the folder in the background, so the row and its size may come late.
            // Column 1 is the size and column 3 the modification date.
            EXPECT_TRUE(QTest::qWaitFor([&] { return model->index(file.fileName()).isValid() && !model->index(file.fileName(), 1).data().toString().isEmpty(); }, 5000));
            size = model->index(file.fileName(), 1).data().toString();
            date = model->index(file.fileName(), 3).data().toString();
        }
        // Ends the blocking getOpenFileName call, so that the wait below can go on.
        dialog->reject();
        return true;
    };
    later([&] {
        // Only Qt's own dialog has the QFileSystemModel child that the handler looks for.
        QFileDialog::getOpenFileName(window_.get(), QStringLiteral("Abrir"), folder.path(), QString(), nullptr,
                                     QFileDialog::DontUseNativeDialog);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !size.isEmpty(); }, 10000)) << "no dialog";
    EXPECT_EQ(size, QStringLiteral("8,04 MiB"));
    // Only the start is compared, as the time of day follows the date.
    EXPECT_TRUE(date.startsWith(QStringLiteral("19/12/2026"))) << date.toStdString();
}

} // namespace display_tests
