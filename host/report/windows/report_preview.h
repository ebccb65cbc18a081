#pragma once
#include "host/core/host_global.h"
#include "host/report/run/report_job.h"
#include "host/report/run/printer_paper.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QPrinter;
class QTemporaryFile;

namespace host {

class PdfPageView;
class PdfPages;

// The preview of a report: the PDF the report run wrote, shown page by page as the operator
// turns them — a page is drawn when it comes into view, and the PDF engine holds a stretch of
// pages around it (PdfPages), so the window holds what it shows, not the report. Opens at the page width (or the zoom last used); Ctrl++ / Ctrl+- / Ctrl+0 zoom,
// PgUp / PgDn / Home / End page; prints and saves from its toolbar. Owns the PDF file it shows
// and removes it when it closes. It prints by running its report again, with the filter it was
// made with, on the printer's own pages as a report job (vector text, progress, Cancelar); its
// pages are those of the printer it was laid out for, and its status bar says whose they are.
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
    PdfPageView* view() const { return view_; }

    void goToPage(int page);
    void zoomIn();
    void zoomOut();
    void fitWidth();
    // What it prints: the run it shows, and the paper that run was laid out on. Without it the
    // window cannot print.
    void setReprint(ReportRequest rerun, const PrinterPaper& paper);
    bool canPrint() const { return rerun_.has_value(); }
    // Asks the operator for a printer, pages and copies, then prints.
    void print();
    // Prints on the printer as the dialog left it (its pages, copies, the current page as a range
    // of one); the job runs on, its end said in the status bar. Null when nothing started.
    ReportJob* printTo(std::shared_ptr<QPrinter> printer);
    ReportJob* printJob() const { return printJob_.data(); }
    // Saves a copy of the PDF where the operator says.
    void saveAs();
    // Copies the PDF to file (whole, or the old file stays). Fails with EReportError.
    void saveTo(const QString& file) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setZoom(qreal factor);
    void updateStatus();
    void rememberZoom() const;
    void printEnded(ReportJob& job, const QString& where, bool otherPaper);

    QTemporaryFile* pdf_;
    QString suggested_;
    std::unique_ptr<PdfPages> pages_;
    PdfPageView* view_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    QLabel* zoomLabel_ = nullptr;
    QLabel* paperLabel_ = nullptr;
    QAction* printAction_ = nullptr;
    std::optional<ReportRequest> rerun_;
    PrinterPaper paper_;
    QPointer<ReportJob> printJob_;
    bool placed_ = false;
};

} // namespace host
