#pragma once
#include "host/core/host_global.h"

#include <QAbstractScrollArea>
#include <QImage>

namespace host {

class PdfPages;

// One page of a PDF at a time, at a zoom or at the width of the view. It keeps one picture: the
// page shown, drawn when it is first painted — the whole page, or, when the page is zoomed far
// larger than the view, the part in view and a margin round it — so what it holds depends on the
// view's size, never on the document's.
class HOST_EXPORT PdfPageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class ZoomMode { Custom, FitToWidth };

    explicit PdfPageView(QWidget* parent = nullptr);

    // The pages shown (not owned; they outlive the view or are set to null first).
    void setPages(PdfPages* pages);

    int currentPage() const { return page_; }
    // Shows the page (within the document), from its top.
    void setCurrentPage(int page);

    ZoomMode zoomMode() const { return mode_; }
    void setZoomMode(ZoomMode mode);
    // What a point of the page is shown at, in pixels per point at the screen's resolution: the
    // factor set, or at the page width, the one that fits.
    qreal zoomFactor() const;
    void setZoomFactor(qreal factor);

signals:
    void currentPageChanged(int page);
    void zoomChanged();
    // A page was drawn from the document.
    void pageRendered(int page);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QSizeF pointSize();
    QSize pageSize(); // in the view's pixels
    QRect pageRect(); // where the page stands in the viewport
    void layoutPage();

    static constexpr int kMargin = 6;

    PdfPages* pages_ = nullptr;
    int page_ = 0;
    ZoomMode mode_ = ZoomMode::Custom;
    qreal factor_ = 1.0;
    QSizeF pointSize_; // the current page's, asked once
    int pointSizeOf_ = -1;

    // The picture kept: which page, drawn at which size (device pixels), covering which part.
    int drawnPage_ = -1;
    QSize drawnSize_;
    QRect drawnArea_;
    QImage drawn_;
};

} // namespace host
