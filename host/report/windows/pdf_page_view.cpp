/*
 * Shows one page of a PDF in a scrolled, zoomable viewport and keeps a single rendered picture of
 * it. A change of page, zoom or view size runs layoutPage() to renew the scroll ranges.
 * paintEvent() then places the page by pageRect() and renders only when the kept picture is of
 * another page or size, or does not cover the part in view. Sizes go from points to view pixels in
 * pageSize(), and to device pixels only while painting.
 */
#include "host/report/windows/pdf_page_view.h"

#include "host/report/windows/pdf_pages.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace host {

PdfPageView::PdfPageView(QWidget* parent) : QAbstractScrollArea(parent)
{
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
}

void PdfPageView::setPages(PdfPages* pages)
{
    pages_ = pages;
    page_ = 0;
    // Both caches are keyed by page number alone, so page 0 of the new document would pass for
    // page 0 of the old one without this reset.
    pointSizeOf_ = drawnPage_ = -1;
    drawn_ = QImage();
    layoutPage();
    viewport()->update();
}

void PdfPageView::setCurrentPage(int page)
{
    const int last = pages_ ? pages_->pageCount() - 1 : 0;
    // With no pages last is -1; the inner max keeps the upper bound from falling below the lower,
    // which std::clamp does not allow.
    page = std::clamp(page, 0, std::max(0, last));
    if (page == page_)
        return;
    page_ = page;
    layoutPage();
    // Comes after layoutPage(), so that the range is already the new page's.
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
    viewport()->update();
    emit currentPageChanged(page_);
}

void PdfPageView::setZoomMode(ZoomMode mode)
{
    if (mode == mode_)
        return;
    mode_ = mode;
    layoutPage();
    viewport()->update();
    emit zoomChanged();
}

void PdfPageView::setZoomFactor(qreal factor)
{
    // An equal factor is no reason to return while fitting to width: the mode still has to change.
    if (mode_ == ZoomMode::Custom && factor == factor_)
        return;
    mode_ = ZoomMode::Custom;
    factor_ = factor;
    layoutPage();
    viewport()->update();
    emit zoomChanged();
}

qreal PdfPageView::zoomFactor() const
{
    if (mode_ == ZoomMode::Custom)
        return factor_;
    // pointSize() fills its cache on first use, hence the cast in a const method.
    auto* self = const_cast<PdfPageView*>(this);
    const QSizeF points = self->pointSize();
    const qreal perPoint = logicalDpiX() / 72.0;
    if (points.width() <= 0)
        return factor_;
    // A view 812 pixels wide leaves 800 between the margins; a page of 600 points at 96 dpi is 800
    // pixels at full size, so the factor is 1.0. The floor keeps it positive when the view is
    // narrower than its margins.
    return std::max<qreal>(0.01, (viewport()->width() - 2 * kMargin) / (points.width() * perPoint));
}

QSizeF PdfPageView::pointSize()
{
    if (pointSizeOf_ != page_) {
        pointSize_ = pages_ ? pages_->pageSize(page_) : QSizeF();
        pointSizeOf_ = page_;
    }
    return pointSize_;
}

QSize PdfPageView::pageSize()
{
    const QSizeF points = pointSize();
    if (points.isEmpty())
        return {};
    const qreal scale = zoomFactor() * logicalDpiX() / 72.0;
    return QSize(std::max(1, int(std::lround(points.width() * scale))), std::max(1, int(std::lround(points.height() * scale))));
}

QRect PdfPageView::pageRect()
{
    const QSize size = pageSize();
    const int width = size.width() + 2 * kMargin;
    // A page narrower than the view is centred: 400 in 1000 starts at 300. A wider one starts at
    // the margin, less the scroll position.
    const int x = (std::max(width, viewport()->width()) - size.width()) / 2 - horizontalScrollBar()->value();
    return QRect(QPoint(x, kMargin - verticalScrollBar()->value()), size);
}

void PdfPageView::layoutPage()
{
    const QSize size = pageSize();
    const QSize view = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, size.width() + 2 * kMargin - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setRange(0, std::max(0, size.height() + 2 * kMargin - view.height()));
    verticalScrollBar()->setPageStep(view.height());
}

void PdfPageView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    layoutPage();
    // The fitted factor follows the view's width, while a custom one is unaffected by resizing.
    if (mode_ == ZoomMode::FitToWidth)
        emit zoomChanged();
}

void PdfPageView::scrollContentsBy(int, int)
{
    // Nothing is shifted here; the repaint reads the new scroll bar values through pageRect().
    viewport()->update();
}

void PdfPageView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().brush(QPalette::Dark));
    const QRect page = pageRect();
    if (!pages_ || page.isEmpty())
        return;
    painter.fillRect(page, Qt::white);

    // In device pixels: the page's size and the part of it in view.
    const qreal ratio = devicePixelRatioF();
    const QSize size = (QSizeF(page.size()) * ratio).toSize();
    // Translated to count from the page's own corner, as drawnArea_ does.
    const QRect inView = page.intersected(viewport()->rect()).translated(-page.topLeft());
    if (inView.isEmpty())
        return;
    const QRect wanted(QPointF(inView.topLeft() * ratio).toPoint(), (QSizeF(inView.size()) * ratio).toSize());
    if (drawnPage_ != page_ || drawnSize_ != size || !drawnArea_.contains(wanted)) {
        // A page not much larger than the view is drawn whole; a larger one in the part in view,
        // with half a view round it, so that scrolling a little draws nothing anew.
        const QSize view = viewport()->size() * ratio;
        QRect area(QPoint(), size);
        // Counted in 64 bits, since 60000 by 60000 pixels overflows an int. For a view of 1000 by
        // 800 at (2000, 3000) in a large page, the area becomes 2000 by 1600 at (1500, 2600), cut
        // at the page's edges.
        if (qint64(size.width()) * size.height() > 3 * qint64(view.width()) * view.height())
            area = wanted.adjusted(-view.width() / 2, -view.height() / 2, view.width() / 2, view.height() / 2)
                       .intersected(area);
        drawn_ = QImage(); // let the old picture go before the new one is made
        drawn_ = pages_->render(page_, size, area == QRect(QPoint(), size) ? QRect() : area);
        drawnPage_ = page_;
        drawnSize_ = size;
        // After a failed render the area is empty and contains nothing, so the next paint tries
        // again.
        drawnArea_ = drawn_.isNull() ? QRect() : area;
        if (!drawn_.isNull())
            emit pageRendered(page_);
    }
    if (drawn_.isNull())
        return;
    // Back from device pixels to the view's, which the painter works in.
    const QRectF target(page.topLeft() + QPointF(drawnArea_.topLeft()) / ratio, QSizeF(drawnArea_.size()) / ratio);
    painter.drawImage(target, drawn_);
}

} // namespace host
