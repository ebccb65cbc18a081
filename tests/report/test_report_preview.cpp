// The preview window over a report's PDF: pages, zoom and paging keys, saving a copy; the PDF
// engine shown stretches of the file, and a page drawn in parts.
#include "report_fixture.h"

#include "host/report/windows/report_preview.h"
#include "host/report/windows/pdf_page_view.h"
#include "host/report/windows/pdf_pages.h"

#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryFile>
#include <QTest>

using namespace report_tests;

namespace {

class ReportPreview : public ReportFixture {
protected:
    // The main demo report over a month, written as the preview's temporary PDF.
    QTemporaryFile* monthPdf()
    {
        auto* pdf = new QTemporaryFile(QDir::temp().filePath(QStringLiteral("previa-XXXXXX.pdf")));
        EXPECT_TRUE(pdf->open());
        pdf->close();
        filter.dataFin = host::fromQDate(QDate(2026, 4, 30));
        filter.empenho = filter.previsto = filter.real = true;
        host::exportReport(entry(kMain), rpdd, env, host::ExportFormat::Pdf, pdf->fileName());
        return pdf;
    }
};

// The mean difference of two pictures' coverage (alpha over white), 0 to 255, over a's area with
// b's picture moved by (dx, dy).
double difference(const QImage& a, const QImage& b, int dx = 0, int dy = 0)
{
    double sum = 0;
    long n = 0;
    for (int y = 1; y + 1 < a.height(); ++y)
        for (int x = 1; x + 1 < a.width(); ++x, ++n)
            sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x + dx, y + dy)));
    return n ? sum / double(n) : 0;
}

// A picture with transparent ground laid on paper, as a viewer shows it.
QImage onPaper(const QImage& image)
{
    QImage paper(image.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter(&paper).drawImage(0, 0, image);
    return paper;
}

TEST_F(ReportPreview, OpensAtPageWidthAndTurnsPagesAndZoomsFromTheKeyboard)
{
    QSettings().remove(QStringLiteral("preview/zoom"));
    QTemporaryFile* pdf = monthPdf();
    const QString file = pdf->fileName();
    auto* w = new host::ReportPreviewWindow(pdf, QStringLiteral("Entradas e Saídas do Caixa"), QStringLiteral("caixa.pdf"));
    QPointer<host::ReportPreviewWindow> window(w);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    ASSERT_GT(w->pageCount(), 3);
    EXPECT_TRUE(w->fitsWidth());
    EXPECT_EQ(w->currentPage(), 0);

    QTest::keyClick(w, Qt::Key_PageDown);
    EXPECT_EQ(w->currentPage(), 1);
    QTest::keyClick(w, Qt::Key_End);
    EXPECT_EQ(w->currentPage(), w->pageCount() - 1);
    QTest::keyClick(w, Qt::Key_PageDown);
    EXPECT_EQ(w->currentPage(), w->pageCount() - 1) << "no page after the last";
    QTest::keyClick(w, Qt::Key_Home);
    EXPECT_EQ(w->currentPage(), 0);

    const qreal width = w->zoomFactor();
    QTest::keyClick(w, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_FALSE(w->fitsWidth());
    EXPECT_GT(w->zoomFactor(), width * 1.1);
    QTest::keyClick(w, Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_LT(w->zoomFactor(), width);
    QTest::keyClick(w, Qt::Key_0, Qt::ControlModifier);
    EXPECT_TRUE(w->fitsWidth());

    // The zoom chosen last is where the next preview opens.
    QTest::keyClick(w, Qt::Key_Plus, Qt::ControlModifier);
    const qreal chosen = w->zoomFactor();
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }));
    EXPECT_TRUE(window.isNull()) << "Esc closes the preview";
    EXPECT_FALSE(QFileInfo::exists(file)) << "the preview's PDF goes with it";

    auto* again = new host::ReportPreviewWindow(monthPdf(), QStringLiteral("t"), QStringLiteral("caixa.pdf"));
    EXPECT_FALSE(again->fitsWidth());
    EXPECT_NEAR(again->zoomFactor(), chosen, 1e-6);
    delete again;
    QSettings().remove(QStringLiteral("preview/zoom"));
}

TEST_F(ReportPreview, SavesAWholeCopyAndRefusesWhatIsNoPdf)
{
    QTemporaryFile* pdf = monthPdf();
    const QByteArray bytes = readAll(pdf->fileName());
    host::ReportPreviewWindow w(pdf, QStringLiteral("t"), QStringLiteral("caixa.pdf"));
    const QString copy = outFile(QStringLiteral("copia.pdf"));
    w.saveTo(copy);
    EXPECT_EQ(readAll(copy), bytes);

    auto* notPdf = new QTemporaryFile;
    ASSERT_TRUE(notPdf->open());
    notPdf->write("isto não é um PDF");
    notPdf->close();
    const QString fault = failureOf([&] { host::ReportPreviewWindow bad(notPdf, QStringLiteral("Caixa"), QString()); });
    EXPECT_TRUE(fault.contains(QStringLiteral("não pôde ser aberta"))) << fault.toStdString();
}

// The engine holds a stretch of pages at a time; what it shows of each page is what the whole
// file shows, whichever way the operator goes through it.
TEST_F(ReportPreview, ShowsEveryPageOfTheFileThroughStretchesOfIt)
{
    std::unique_ptr<QTemporaryFile> pdf(monthPdf());
    QPdfDocument whole;
    ASSERT_EQ(whole.load(pdf->fileName()), QPdfDocument::Error::None);
    ASSERT_GT(whole.pageCount(), 4);
    host::PdfPages pages(pdf->fileName(), 2);
    ASSERT_TRUE(pages.isOpen());
    EXPECT_TRUE(pages.inStretches());
    ASSERT_EQ(pages.pageCount(), whole.pageCount());
    const int last = pages.pageCount() - 1;
    for (int page : {last, 0, 1, last / 2, last - 1, 2, last}) {
        const QSizeF size = pages.pageSize(page);
        EXPECT_EQ(size, whole.pagePointSize(page)) << "page " << page + 1;
        const QSize pixels = (size * 1.5).toSize();
        EXPECT_TRUE(pages.render(page, pixels) == whole.render(page, pixels)) << "page " << page + 1;
        EXPECT_LE(pages.pagesHeld(), 2);
    }
    EXPECT_TRUE(pages.render(last + 1, QSize(100, 100)).isNull());
    EXPECT_TRUE(pages.pageSize(-1).isEmpty());
}

// Files the stretches cannot be cut from are opened whole, and odd files fail as the engine fails
// them: never another page, a hang or a crash.
TEST_F(ReportPreview, OpensWholeWhatItCannotCutAndFailsWhatIsNoPdf)
{
    std::unique_ptr<QTemporaryFile> pdf(monthPdf());
    const QByteArray ours = readAll(pdf->fileName());
    const QRegularExpressionMatch trailer =
        QRegularExpression(QStringLiteral("(?s)/Size (\\d+)/Root 1 0 R.*startxref\n(\\d+)")).match(QString::fromLatin1(ours));
    ASSERT_TRUE(trailer.hasMatch());
    const QByteArray size = trailer.captured(1).toLatin1(), table = trailer.captured(2).toLatin1();

    const QString qtFile = outFile(QStringLiteral("qt.pdf"));
    {
        QPdfWriter writer(qtFile);
        QPainter painter(&writer);
        for (int i = 0; i < 5; ++i) {
            if (i)
                writer.newPage();
            painter.drawText(300, 300 + 200 * i, QStringLiteral("Página %1").arg(i + 1));
        }
    }
    // An update appended: the title object written again, with a table of its own.
    QByteArray updated = ours;
    const qint64 title = updated.size();
    updated.append("4 0 obj\n<</Title(outro)>>\nendobj\n");
    const qint64 updateTable = updated.size();
    updated.append("xref\n0 1\n0000000000 65535 f\r\n4 1\n" + QByteArray::number(title).rightJustified(10, '0') +
                   " 00000 n\r\ntrailer\n<</Size " + size + "/Root 1 0 R/Prev " + table + ">>\nstartxref\n" +
                   QByteArray::number(updateTable) + "\n%%EOF\n");
    QByteArray moved = ours;
    moved.replace("startxref\n" + table, "startxref\n" + QByteArray::number(table.toLongLong() - 7));

    const struct {
        const char* what;
        QByteArray bytes; // or the Qt file when empty
        bool inStretches;
    } files[] = {
        {"our own", ours, true},
        {"Qt's writer's", {}, true},
        {"an update appended", updated, false},
        {"the table not where the end says", moved, false},
        {"cut in half", ours.left(ours.size() / 2), false},
        {"no PDF", QByteArray("isto não é um PDF"), false},
        {"empty", QByteArray(), false},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        QString file = qtFile;
        if (!f.bytes.isEmpty() || std::string_view(f.what) == "empty") {
            file = outFile(QStringLiteral("odd.pdf"));
            writeFile(file, f.bytes);
        }
        QPdfDocument whole;
        const bool opens = whole.load(file) == QPdfDocument::Error::None && whole.pageCount() > 0;
        host::PdfPages pages(file, 2);
        ASSERT_EQ(pages.isOpen(), opens);
        EXPECT_EQ(pages.inStretches(), f.inStretches);
        if (!opens)
            continue;
        ASSERT_EQ(pages.pageCount(), whole.pageCount());
        for (int page : {pages.pageCount() - 1, pages.pageCount() / 2, 0}) {
            const QSize pixels = (whole.pagePointSize(page) / 2).toSize();
            EXPECT_TRUE(pages.render(page, pixels) == whole.render(page, pixels)) << "page " << page + 1;
        }
    }
}

// A page zoomed far larger than the window is drawn in parts; a part is the page drawn whole,
// within a fraction of a pixel (the engine takes the scale of a part as a whole number of pixels).
TEST_F(ReportPreview, DrawsAPartOfAPageWhereThePageDrawnWholeHasIt)
{
    std::unique_ptr<QTemporaryFile> pdf(monthPdf());
    host::PdfPages pages(pdf->fileName());
    ASSERT_TRUE(pages.isOpen());
    const QSize size = (pages.pageSize(1) * 3).toSize();
    const QImage whole = onPaper(pages.render(1, size));
    for (const QRect part : {QRect(0, 0, 400, 300), QRect(900, 600, 700, 500), QRect(size.width() - 527, size.height() - 287, 527, 287)}) {
        const QImage drawn = onPaper(pages.render(1, size, part));
        ASSERT_EQ(drawn.size(), part.size());
        const QImage there = whole.copy(part.adjusted(-2, -2, 2, 2));
        const double aligned = difference(drawn, there, 2, 2);
        EXPECT_LT(aligned, 6.0) << "the part at " << part.x() << "," << part.y();
        for (const QPoint off : {QPoint(0, 2), QPoint(4, 2), QPoint(2, 0), QPoint(2, 4)})
            EXPECT_LT(aligned, difference(drawn, there, off.x(), off.y()) / 2)
                << "the part at " << part.x() << "," << part.y() << " is nearer the page two pixels off";
    }
}

// Zoomed in and scrolled, the window shows what lies there on the page, not what it drew before.
TEST_F(ReportPreview, ShowsThePartOfAZoomedPageScrolledTo)
{
    QSettings().remove(QStringLiteral("preview/zoom"));
    std::unique_ptr<QTemporaryFile> copy(monthPdf());
    host::PdfPages pages(copy->fileName());
    host::ReportPreviewWindow w(copy.release(), QStringLiteral("Caixa"), QStringLiteral("caixa.pdf"));
    w.resize(700, 500);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.goToPage(2);
    for (int i = 0; i < 8; ++i)
        w.zoomIn();
    host::PdfPageView* view = w.view();
    int drawn = 0;
    QObject::connect(view, &host::PdfPageView::pageRendered, &w, [&] { ++drawn; });
    const qreal perPoint = view->logicalDpiX() / 72.0 * w.zoomFactor();
    const QSize size = (pages.pageSize(2) * perPoint).toSize();
    ASSERT_GT(size.width(), 4 * view->viewport()->width());
    const QImage whole = onPaper(pages.render(2, size));
    for (const double at : {0.0, 0.5, 0.55, 1.0}) {
        view->horizontalScrollBar()->setValue(int(at * view->horizontalScrollBar()->maximum()));
        view->verticalScrollBar()->setValue(int(at * view->verticalScrollBar()->maximum()));
        const QImage shown = view->viewport()->grab().toImage();
        // The page's top left stands at the margin, less what is scrolled away.
        const QPoint origin(6 - view->horizontalScrollBar()->value(), 6 - view->verticalScrollBar()->value());
        const QRect onPage = QRect(-origin, shown.size()).intersected(QRect(QPoint(), size)).adjusted(1, 1, -1, -1);
        const QImage there = whole.copy(onPage.adjusted(-2, -2, 2, 2));
        const QImage seen = shown.copy(onPage.translated(origin));
        const double aligned = difference(seen, there, 2, 2);
        EXPECT_LT(aligned, 6.0) << "scrolled to " << at;
        EXPECT_LT(aligned, difference(seen, there, 2, 0) / 2) << "scrolled to " << at;
        EXPECT_LT(aligned, difference(seen, there, 0, 2) / 2) << "scrolled to " << at;
    }
    EXPECT_GE(drawn, 2) << "scrolling far draws the part scrolled to";
    EXPECT_LE(drawn, 4) << "a little scroll draws nothing anew";
    QSettings().remove(QStringLiteral("preview/zoom"));
}

} // namespace
