#pragma once
#include "host/core/host_global.h"

#include <QMainWindow>
#include <QString>

class QAction;
class QLabel;
class QPdfDocument;
class QPdfView;
class QTemporaryFile;

namespace host {

// The preview of a report: the PDF the report run wrote, shown page by page as the operator
// scrolls — pages are rendered when they come into view, so the window holds what it shows, not
// the report. Opens at the page width (or the zoom last used); Ctrl++ / Ctrl+- / Ctrl+0 zoom,
// PgUp / PgDn / Home / End page; prints and saves from its toolbar. Owns the PDF file it shows
// and removes it when it closes.
class HOST_EXPORT ReportPreviewWindow : public QMainWindow {
    Q_OBJECT
public:
    // Takes the file (a temporary the caller made); fails with EReportError when it is no PDF.
    ReportPreviewWindow(QTemporaryFile* pdf, const QString& title, const QString& suggestedFileName, QWidget* parent = nullptr);
    ~ReportPreviewWindow() override;

    int pageCount() const;
    int currentPage() const; // 0-based
    qreal zoomFactor() const;
    bool fitsWidth() const;
    QPdfView* view() const { return view_; }

    void goToPage(int page);
    void zoomIn();
    void zoomOut();
    void fitWidth();
    // Prints on a printer the operator chooses, page by page at the printer's resolution.
    void print();
    // Saves a copy of the PDF where the operator says.
    void saveAs();
    // Copies the PDF to file (whole, or the old file stays). Fails with EReportError.
    void saveTo(const QString& file) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setZoom(qreal factor);
    void updateStatus();
    void rememberZoom() const;
    void pageTurned();

    static constexpr int kPagesBeforeReopen = 200;
    int pagesSinceOpen_ = 0;

    QTemporaryFile* pdf_;
    QString suggested_;
    QPdfDocument* document_ = nullptr;
    QPdfView* view_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    QLabel* zoomLabel_ = nullptr;
};

} // namespace host
