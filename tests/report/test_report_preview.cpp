// The preview window over a report's PDF: pages, zoom and paging keys, saving a copy.
#include "report_fixture.h"

#include "host/report/windows/report_preview.h"

#include <QPdfView>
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

} // namespace
