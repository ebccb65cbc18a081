// The report designer as it looks at the scale it is shown at (test_display runs these at 1, and
// test_display_125 again at 1.25): each field has room for what it holds, the text boxes keep
// their frames, and a picture of each page is left in the build's screenshots folder.
#include "tests/display/display_fixture.h"

#include "host/report/definition/report_definition.h"
#include "host/report/windows/report_designer_window.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>

#include <cmath>

namespace display_tests {

namespace {

class DesignerLooks : public HostWindow {
protected:
    void SetUp() override
    {
        HostWindow::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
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

    // The page shown, and a picture of it for whoever looks at the designer at this scale.
    void showPage(int page, const QString& name)
    {
        designer_->pages()->setCurrentIndex(page);
        settle();
        const QString dir = QStringLiteral(TEST_BINARY_DIR "/screenshots");
        QDir().mkpath(dir);
        designer_->grab().save(QStringLiteral("%1/designer-%2-%3.png")
                                   .arg(dir, name, QString::number(designer_->devicePixelRatioF())));
    }

    // Whether each side of a widget's frame shows in the window as drawn, to the device pixel: a
    // line darker than the inside along most of that side, at most a pixel from where it stands.
    static QString frameGaps(QWidget* w)
    {
        QWidget* window = w->window();
        const QImage image = window->grab().toImage();
        const qreal dpr = image.devicePixelRatio();
        const QRectF r(QPointF(w->mapTo(window, QPoint(0, 0))) * dpr, QSizeF(w->size()) * dpr);
        const int inside = qGray(image.pixel(int(r.center().x()), int(r.center().y())));
        const auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < inside - 30; };
        const auto line = [&](bool vertical, int at) {
            int hits = 0, n = 0;
            const int from = int(std::ceil((vertical ? r.top() : r.left()) + 3 * dpr));
            const int to = int((vertical ? r.bottom() : r.right()) - 3 * dpr);
            for (int i = from; i < to; ++i, ++n)
                hits += vertical ? dark(at, i) : dark(i, at);
            return n > 0 && hits * 10 >= n * 9;
        };
        const auto side = [&](bool vertical, qreal edge, int inward) {
            for (int d = -1; d <= 2; ++d)
                if (line(vertical, int(std::floor(edge)) + inward * d))
                    return true;
            return false;
        };
        QStringList gaps;
        if (!side(true, r.left(), 1))
            gaps << QStringLiteral("left");
        if (!side(true, r.right() - 1, -1))
            gaps << QStringLiteral("right");
        if (!side(false, r.top(), 1))
            gaps << QStringLiteral("top");
        if (!side(false, r.bottom() - 1, -1))
            gaps << QStringLiteral("bottom");
        return gaps.join(u' ');
    }

    QTemporaryDir reports_;
    QString file_;
    std::unique_ptr<host::ReportDesignerWindow> designer_;
};

} // namespace

TEST_F(DesignerLooks, EachFieldHasRoomForWhatItHolds)
{
    // The values of every query's stored parameters: never squeezed below a date and time.
    showPage(0, QStringLiteral("consultas"));
    QTableWidget* stored = designer_->storedParamsTable();
    const int dateAndTime = stored->fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000 00:00:00"));
    for (int q = 0; q < designer_->queryList()->count(); ++q) {
        designer_->queryList()->setCurrentRow(q);
        settle();
        SCOPED_TRACE(designer_->queryList()->item(q)->text().toStdString());
        EXPECT_GE(stored->columnWidth(2), dateAndTime);
        EXPECT_GE(stored->columnWidth(0) + stored->columnWidth(1) + stored->columnWidth(2), stored->viewport()->width())
            << "the values leave room unused";
    }

    // The group's templates, whole.
    showPage(1, QStringLiteral("leiaute"));
    for (const char* name : {"edtCabecalhoGrupo", "edtRodapeGrupo"}) {
        auto* field = designer_->findChild<QLineEdit*>(QString::fromLatin1(name));
        ASSERT_TRUE(field) << name;
        ASSERT_FALSE(field->text().isEmpty()) << name;
        EXPECT_GE(field->width() - 12, field->fontMetrics().horizontalAdvance(field->text())) << name << ": " << field->text().toStdString();
    }

    // The boxes of the texts before the first line and after the totals, framed on every side.
    const QList<QPlainTextEdit*> boxes = designer_->pages()->widget(1)->findChildren<QPlainTextEdit*>();
    ASSERT_EQ(boxes.size(), 2);
    for (QPlainTextEdit* box : boxes)
        EXPECT_EQ(frameGaps(box), QString()) << "at " << box->x() << "," << box->y() << " " << box->width() << "x" << box->height();

    showPage(2, QStringLiteral("grafico"));
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'|').toStdString();
}

} // namespace display_tests
