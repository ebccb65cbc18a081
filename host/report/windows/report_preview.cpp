/*
 * Shows a finished PDF page by page and lets the operator turn pages, zoom, save a copy or print.
 * Toolbar actions, window keys and the wheel filter all turn pages through goToPage, while zoom
 * changes go to the view and are kept in the settings for the next window. Saving copies the PDF
 * already on disk; printing runs the report again as a job on the chosen printer, so it needs
 * setReprint first and allows one run at a time. That job can outlive the window, so its end is
 * handled without relying on the window still being there.
 */
#include "host/report/windows/report_preview.h"

#include "host/core/atomic_output.h"
#include "host/core/services.h"
#include "host/report/definition/report_definition.h"
#include "host/report/run/print_spooler.h"
#include "host/report/run/report_progress.h"
#include "host/report/windows/pdf_page_view.h"
#include "host/report/windows/pdf_pages.h"
#include "host/widgets/action_glyphs.h"
#include "host/widgets/event_guard.h"
#include "host/widgets/window_fit.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QTemporaryFile>
#include <QTimer>
#include <QToolBar>

namespace host {

namespace {

// Steps multiply, so the percentages are not evenly spaced: 100% goes to 125%, then 156%. At the
// ends setZoom clamps: 500% times 1.25 would be 625% and becomes 600%, and the next step out gives
// 480%, not 500%.
constexpr qreal kZoomStep = 1.25;
constexpr qreal kZoomMin = 0.25;
constexpr qreal kZoomMax = 6.0;

const QString kZoomSetting = QStringLiteral("preview/zoom"); // "largura" or a factor

QString percent(qreal factor) { return QStringLiteral("%1%").arg(qRound(factor * 100)); }

// A key as the keyboards here label it: Qt says "PgDown" where the key reads "PgDn".
QString keyName(const QKeySequence& key)
{
    QString name = key.toString(QKeySequence::NativeText);
    name.replace(QStringLiteral("PgDown"), QStringLiteral("PgDn"));
    return name;
}

// A document name that is also a safe file name (the print dialog proposes one from it).
QString documentName(const QString& title)
{
    // Whitespace is collapsed first, then each run of characters that file names refuse becomes
    // one hyphen: "Vendas 01/02" gives "Vendas 01-02". A blank title falls back to a fixed name,
    // so the result is never empty.
    QString name = title.simplified();
    name.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|]+")), QStringLiteral("-"));
    return name.isEmpty() ? QStringLiteral("relatorio") : name;
}

} // namespace

ReportPreviewWindow::ReportPreviewWindow(QTemporaryFile* pdf, const QString& title, const QString& suggestedFileName,
                                         QWidget* parent)
    : QMainWindow(parent, Qt::Window), pdf_(pdf), suggested_(suggestedFileName)
{
    // The window takes ownership before anything can fail: if the throw below happens, the base
    // class still deletes its children, and the temporary file goes with them.
    pdf_->setParent(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("reportPreview"));
    setWindowTitle(QStringLiteral("Visualizar: %1").arg(title));

    pages_ = std::make_unique<PdfPages>(pdf_->fileName());
    if (!pages_->isOpen())
        throw EReportError(QStringLiteral("A visualização do relatório \"%1\" não pôde ser aberta.").arg(title));

    view_ = new PdfPageView(this);
    view_->setObjectName(QStringLiteral("previewView"));
    view_->setPages(pages_.get());
    // Wheel events arrive at the viewport, not at this window, so they are caught there; see
    // eventFilter.
    view_->viewport()->installEventFilter(this);
    setCentralWidget(view_);

    QToolBar* bar = addToolBar(QStringLiteral("Visualização"));
    bar->setObjectName(QStringLiteral("previewToolBar"));
    bar->setMovable(false);
    // Makes one toolbar button with its shortcut, the key shown in the tooltip as in "Imprimir
    // (Ctrl+P)". The action is returned so that callers can replace the style's standard icon with
    // a drawn glyph or keep a pointer to it.
    const auto action = [&](const QString& text, QStyle::StandardPixmap icon, const QKeySequence& key, auto slot) {
        QAction* a = bar->addAction(style()->standardIcon(icon), text);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        a->setToolTip(QStringLiteral("%1 (%2)").arg(text, keyName(key)));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QAction* printAction =
        action(QStringLiteral("Imprimir"), QStyle::SP_FileIcon, QKeySequence(Qt::CTRL | Qt::Key_P), [this] { print(); });
    printAction->setObjectName(QStringLiteral("previewPrint"));
    printAction->setIcon(QIcon(printGlyph()));
    printAction->setEnabled(false); // until it knows what to print
    printAction_ = printAction;
    QAction* saveAction =
        action(QStringLiteral("Salvar como"), QStyle::SP_DialogSaveButton, QKeySequence(Qt::CTRL | Qt::Key_S), [this] { saveAs(); });
    saveAction->setObjectName(QStringLiteral("previewSave"));
    saveAction->setIcon(QIcon(saveAsGlyph()));
    bar->addSeparator();
    action(QStringLiteral("Ampliar"), QStyle::SP_ArrowUp, QKeySequence(Qt::CTRL | Qt::Key_Plus), [this] { zoomIn(); })
        ->setIcon(QIcon(zoomInGlyph()));
    action(QStringLiteral("Reduzir"), QStyle::SP_ArrowDown, QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] { zoomOut(); })
        ->setIcon(QIcon(zoomOutGlyph()));
    action(QStringLiteral("Largura da página"), QStyle::SP_TitleBarMaxButton, QKeySequence(Qt::CTRL | Qt::Key_0),
           [this] { fitWidth(); })
        ->setIcon(QIcon(pageWidthGlyph()));
    // Ctrl+= is where many keyboards have Ctrl++ without Shift.
    auto* zoomInAlt = new QAction(this);
    zoomInAlt->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal));
    connect(zoomInAlt, &QAction::triggered, this, [this] { zoomIn(); });
    // Added to the window and not to the toolbar: the shortcut works without a second zoom button
    // appearing.
    addAction(zoomInAlt);
    bar->addSeparator();
    action(QStringLiteral("Primeira página"), QStyle::SP_MediaSkipBackward, QKeySequence(Qt::Key_Home), [this] { goToPage(0); });
    action(QStringLiteral("Página anterior"), QStyle::SP_MediaSeekBackward, QKeySequence(Qt::Key_PageUp),
           [this] { goToPage(currentPage() - 1); });
    action(QStringLiteral("Próxima página"), QStyle::SP_MediaSeekForward, QKeySequence(Qt::Key_PageDown),
           [this] { goToPage(currentPage() + 1); });
    action(QStringLiteral("Última página"), QStyle::SP_MediaSkipForward, QKeySequence(Qt::Key_End),
           [this] { goToPage(pageCount() - 1); });
    bar->addSeparator();
    action(QStringLiteral("Fechar"), QStyle::SP_DialogCloseButton, QKeySequence(Qt::Key_Escape), [this] { close(); });

    // The labels must exist before the view's signals are connected and before the zoom is
    // restored below, since both lead to updateStatus, which writes to them.
    pageLabel_ = new QLabel(this);
    zoomLabel_ = new QLabel(this);
    paperLabel_ = new QLabel(this);
    paperLabel_->setObjectName(QStringLiteral("previewPaper"));
    statusBar()->addWidget(pageLabel_, 1);
    statusBar()->addPermanentWidget(paperLabel_);
    statusBar()->addPermanentWidget(zoomLabel_);
    connect(view_, &PdfPageView::currentPageChanged, this, [this] { updateStatus(); });
    connect(view_, &PdfPageView::zoomChanged, this, [this] { updateStatus(); });

    // The zoom the operator last chose, else the page width.
    const QString remembered = QSettings().value(kZoomSetting).toString();
    bool isFactor = false;
    const qreal factor = remembered.toDouble(&isFactor);
    // The stored word for page width, a missing setting and a number outside the limits all end in
    // the page width. A stored 0.1 is therefore ignored, not raised to the minimum.
    if (isFactor && factor >= kZoomMin && factor <= kZoomMax)
        setZoom(factor);
    else
        view_->setZoomMode(PdfPageView::ZoomMode::FitToWidth);

    if (const QScreen* s = parent ? parent->screen() : QApplication::primaryScreen()) {
        // Nine tenths of the free screen area, the width capped at 1000: an area of 1920 by 1040
        // gives 1000 by 936. The place on the screen is settled later, in showEvent.
        const QRect avail = s->availableGeometry();
        resize(qMin(1000, avail.width() * 9 / 10), avail.height() * 9 / 10);
    }
    updateStatus();
}

void ReportPreviewWindow::showEvent(QShowEvent* event)
{
    // Over the window it came from, inside the screen, whatever the screen's scale.
    if (!placed_) {
        // A window gets a show event each time it is shown again; the flag keeps a later one from
        // moving it away from where the operator put it.
        placed_ = true;
        fitOnScreenWhenFramed(this, parentWidget() ? parentWidget()->window() : nullptr);
    }
    QMainWindow::showEvent(event);
}

// Turns printing on: print and printTo do nothing until this has stored a request. The paper is
// kept both for its note in the status bar and for comparison with the chosen printer's page in
// printTo.
void ReportPreviewWindow::setReprint(ReportRequest rerun, const PrinterPaper& paper)
{
    rerun_ = std::move(rerun);
    paper_ = paper;
    printAction_->setEnabled(true);
    paperLabel_->setText(paper_.note());
}

// Members are destroyed before the base class deletes the child widgets, so without this call the
// view would outlive pages_ and keep a pointer to freed pages.
ReportPreviewWindow::~ReportPreviewWindow()
{
    // The view draws from the pages: let it go first.
    view_->setPages(nullptr);
}

int ReportPreviewWindow::pageCount() const { return pages_->pageCount(); }
int ReportPreviewWindow::currentPage() const { return view_->currentPage(); }
qreal ReportPreviewWindow::zoomFactor() const { return view_->zoomFactor(); }
bool ReportPreviewWindow::fitsWidth() const { return view_->zoomMode() == PdfPageView::ZoomMode::FitToWidth; }

// Takes a 0-based page and clamps it, so callers may pass the current page plus or minus one
// without checking the ends: in a 10-page report, -1 stays on page 0 and 10 on page 9.
void ReportPreviewWindow::goToPage(int page)
{
    view_->setCurrentPage(qBound(0, page, pageCount() - 1));
    updateStatus();
}

// Clamps and applies but does not store the factor. The constructor uses it to restore a setting;
// only the operator's own zoom commands call rememberZoom as well.
void ReportPreviewWindow::setZoom(qreal factor)
{
    view_->setZoomFactor(qBound(kZoomMin, factor, kZoomMax));
    updateStatus();
}

void ReportPreviewWindow::zoomIn()
{
    setZoom(zoomFactor() * kZoomStep);
    rememberZoom();
}

void ReportPreviewWindow::zoomOut()
{
    setZoom(zoomFactor() / kZoomStep);
    rememberZoom();
}

void ReportPreviewWindow::fitWidth()
{
    view_->setZoomMode(PdfPageView::ZoomMode::FitToWidth);
    // Must follow the mode change: rememberZoom asks the view which mode it is in to decide
    // between the word and a number.
    rememberZoom();
    updateStatus();
}

bool ReportPreviewWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The wheel past the end of a page turns to the next one, past its top to the one before.
    if (watched == view_->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        QScrollBar* bar = view_->verticalScrollBar();
        const int delta = wheel->angleDelta().y();
        // On a page that fits whole, the bar's minimum and maximum are equal, so both edge tests
        // hold and each wheel event turns a page. On the last page going down, or the first going
        // up, the event passes on to the base class.
        if (delta < 0 && bar->value() >= bar->maximum() && currentPage() + 1 < pageCount()) {
            goToPage(currentPage() + 1);
            // The bar is set after the page has turned, so its limits are read then. Going forward
            // lands at the top of the new page, going back at the bottom of the previous one, and
            // reading continues without a jump. Returning true keeps the view from also scrolling
            // by the same event.
            bar->setValue(bar->minimum());
            return true;
        }
        if (delta > 0 && bar->value() <= bar->minimum() && currentPage() > 0) {
            goToPage(currentPage() - 1);
            bar->setValue(bar->maximum());
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void ReportPreviewWindow::rememberZoom() const
{
    // Stores either the fixed word or a plain number; the constructor tells them apart by whether
    // the text converts to a number.
    QSettings().setValue(kZoomSetting, fitsWidth() ? QStringLiteral("largura") : QString::number(zoomFactor()));
}

void ReportPreviewWindow::updateStatus()
{
    // Pages are counted from 0 inside and from 1 for the operator.
    pageLabel_->setText(QStringLiteral("Página %1 de %2").arg(currentPage() + 1).arg(pageCount()));
    zoomLabel_->setText(fitsWidth() ? QStringLiteral("Largura da página") : percent(zoomFactor()));
}

void ReportPreviewWindow::keyPressEvent(QKeyEvent* event)
{
    // The view scrolls by screenfuls; these keys turn pages, as in the report's other viewers.
    switch (event->key()) {
    case Qt::Key_PageDown: goToPage(currentPage() + 1); return;
    case Qt::Key_PageUp: goToPage(currentPage() - 1); return;
    case Qt::Key_Home: goToPage(0); return;
    case Qt::Key_End: goToPage(pageCount() - 1); return;
    default: break;
    }
    QMainWindow::keyPressEvent(event);
}

void ReportPreviewWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    updateStatus();
}

void ReportPreviewWindow::print()
{
    if (!rerun_)
        return;
    // printJob_ empties itself when the finished job is deleted, so no code has to reset it before
    // the next print.
    if (printJob_) {
        statusBar()->showMessage(QStringLiteral("Aguarde o fim da impressão em andamento."), 8000);
        return;
    }
    // Shared, because the run goes on using the printer after this function has returned.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    if (!paper_.printer.isEmpty())
        printer->setPrinterName(paper_.printer);
    // The dialog starts from the printer the preview was laid out for, when there is one, and from
    // the report's own orientation; the operator may change either before accepting.
    printer->setDocName(documentName(rerun_->definition.title));
    printer->setPageOrientation(rerun_->definition.layout.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    QPrintDialog dialog(printer.get(), this);
    dialog.setWindowTitle(QStringLiteral("Imprimir: %1").arg(rerun_->definition.title));
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                      QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintShowPageSize |
                      QAbstractPrintDialog::PrintCurrentPage);
    dialog.setMinMax(1, pageCount());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The job runs the report anew and knows nothing of the page on screen, so "current page" is
    // turned into a range of one. With the 0-based page 3 showing, the range is 4 to 4.
    if (printer->printRange() == QPrinter::CurrentPage) {
        printer->setPrintRange(QPrinter::PageRange);
        printer->setFromTo(currentPage() + 1, currentPage() + 1);
    }
    printTo(printer);
}

// Starts the run and returns at once; the job reports its end through its finished signal. Returns
// null without a stored request, without a printer or while another run is going, and passes on
// what start throws.
ReportJob* ReportPreviewWindow::printTo(std::shared_ptr<QPrinter> printer)
{
    if (!rerun_ || printJob_ || !printer)
        return nullptr;
    // Output to a PDF file is not a choice of printer, so it leaves the remembered one alone.
    const bool toFile = printer->outputFormat() == QPrinter::PdfFormat;
    if (!toFile)
        rememberPrinter(printer->printerName());
    // Pages laid out on another paper than the preview's are not the pages shown here.
    const bool otherPaper =
        !paper_.layout || paper_.layout->paintRect(QPageLayout::Point) != printer->pageLayout().paintRect(QPageLayout::Point);
    // The run outlives the window when the window goes first: the operator asked for the paper.
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    // Works on a copy: the stored request keeps its own target and can be printed again.
    ReportRequest request = *rerun_;
    request.target = ReportTarget::toPrinter(printer);
    // The job and its progress dialog belong to the window this one was opened from, so closing
    // the preview does not end them. Without such a window they belong to the preview and go with
    // it.
    auto* job = new ReportJob(std::move(request), owner ? static_cast<QObject*>(owner) : this);
    try {
        job->start();
    } catch (...) {
        // printJob_ is not set yet at this point, so a run that failed to start does not block the
        // next attempt.
        delete job;
        throw;
    }
    printJob_ = job;
    const QString where = job->target().describe();
    const QPointer<ReportPreviewWindow> self(this);
    // The job itself is the connection's context, so the handler also runs after this window has
    // closed; the guarded pointer tells the two cases apart. Deletion is requested first because
    // either branch may throw, and it is deferred, so the job can still be read below. With the
    // window gone, only a failure is reported.
    guardedConnect(job, &ReportJob::finished, job, [self, job, where, otherPaper] {
        job->deleteLater();
        if (self)
            self->printEnded(*job, where, otherPaper);
        else if (job->state() == ReportJob::State::Failed)
            throw Exception(job->failure());
    });
    new ReportProgressDialog(*job, owner ? owner : this); // shows itself after a moment, goes with the run
    statusBar()->showMessage(QStringLiteral("Imprimindo em %1…").arg(where));
    return job;
}

void ReportPreviewWindow::printEnded(ReportJob& job, const QString& where, bool otherPaper)
{
    statusBar()->clearMessage();
    switch (job.state()) {
    case ReportJob::State::Succeeded:
        statusBar()->showMessage(otherPaper ? QStringLiteral("Relatório enviado para %1, em páginas do papel dessa impressora, "
                                                             "que não são as desta visualização.")
                                                  .arg(where)
                                            : QStringLiteral("Relatório enviado para %1.").arg(where),
                                 20000);
        return;
    case ReportJob::State::Failed:
        statusBar()->showMessage(QStringLiteral("O relatório não foi impresso."), 20000);
        // Thrown after the status text is set, so the operator gets both the short note here and
        // the full reason through the guarded connection.
        throw Exception(job.failure());
    default: statusBar()->showMessage(QStringLiteral("Impressão cancelada: nada foi enviado."), 20000); return;
    }
}

void ReportPreviewWindow::saveAs()
{
    const QString dir = QSettings().value(QStringLiteral("export/lastFolder"), QDir::homePath()).toString();
    QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Salvar relatório como"), QDir(dir).filePath(suggested_),
                                                QStringLiteral("Documento PDF (*.pdf)"));
    if (file.isEmpty())
        return;
    // A name typed without a suffix gets one, so "vendas" becomes "vendas.pdf"; a name that has a
    // suffix is kept as typed.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".pdf");
    try {
        saveTo(file);
    } catch (const Exception& e) {
        // A failed save is told in the status bar and ends here, so the remembered folder changes
        // only after a file was really written.
        statusBar()->showMessage(e.Message(), 15000);
        return;
    }
    QSettings().setValue(QStringLiteral("export/lastFolder"), QFileInfo(file).absolutePath());
    statusBar()->showMessage(QStringLiteral("Relatório salvo em %1").arg(QDir::toNativeSeparators(file)), 15000);
}

void ReportPreviewWindow::saveTo(const QString& file) const
{
    // Reads through a file object of its own, opened by name, which leaves the read position of
    // pdf_ untouched.
    QFile in(pdf_->fileName());
    AtomicOutput out(file);
    if (!in.open(QIODevice::ReadOnly))
        out.fail(in.errorString());
    char buffer[1 << 16];
    // Copies in blocks of 65,536 bytes: a file of 150,000 takes two full blocks and one of 18,928.
    // The loop stops both at the end (0) and on a read error (-1), so the error is checked
    // afterwards, before commit puts the copy in place.
    for (qint64 n; (n = in.read(buffer, sizeof buffer)) > 0;)
        out.write(buffer, n);
    if (in.error() != QFileDevice::NoError)
        out.fail(in.errorString());
    out.commit();
}

} // namespace host
