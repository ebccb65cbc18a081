#pragma once
#include "host/core/host_global.h"
#include "host/report/layout/missing_characters.h"
#include "host/report/layout/report_pages.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

class QIODevice;

namespace host {

// The paper and the document's properties.
struct PdfDocument {
    QString title;
    QString creator;
    QDateTime created;
    double pageWidth = 595.28, pageHeight = 841.89; // points; A4 portrait
    // Points; 10 mm on every side unless a printer's paper says otherwise.
    double marginLeft = 28.35, marginTop = 28.35, marginRight = 28.35, marginBottom = 28.35;
};

// Writes laid-out pages straight into a PDF file as they come: each text run shaped, its glyphs
// in show-strings of embedded subsets of its faces (the report's, and the fallback faces that
// draw what it lacks; TrueType or CFF), with ToUnicode maps, so that text is extracted and
// copied as it reads; each rule a line. Page contents are compressed (on worker threads
// when there are several processors) and written in order; only the pages being compressed are
// held. "Página x de y" goes into a small second content stream of every page, written after
// the last one, when y is known.
class HOST_EXPORT PdfWriter final : public PageBackEnd {
public:
    struct Options {
        int compressionLevel = 6; // zlib's, 1 to 9
        int workers = -1;         // compressing threads besides the caller's; -1: from the processors
    };
    // failed is called with the device's reason when a write fails and must throw; without it
    // the writer throws an EReportError that says so.
    PdfWriter(QIODevice& device, const ReportFonts& fonts, const PdfDocument& document, Options options,
              std::function<void(const QString& reason)> failed = {});
    PdfWriter(QIODevice& device, const ReportFonts& fonts, const PdfDocument& document)
        : PdfWriter(device, fonts, document, Options{})
    {
    }
    ~PdfWriter() override;
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    // The area the layout fills: the page less its margins.
    PageArea area() const;

    void beginPage(int page) override;
    void text(PageFont font, double x, double baseline, QStringView text) override;
    void rule(double x1, double x2, double y, double thickness) override;
    void pageNumber(PageFont font, double right, double baseline, int page) override;
    void box(double x, double y, double w, double h, double gray, double outline, QStringView note) override;
    void path(const std::vector<QPointF>& points, double thickness, double gray, bool dashed) override;
    void endPage() override;
    // Late drawing goes into the page's second content stream, beside its number.
    bool drawsLate() const override;
    void beginLatePage(int page) override;
    void endLatePage() override;

    // After the last page: the page numbers, the fonts, the page tree and the cross-reference table.
    void finish();
    // The characters drawn as the replacement because no installed face has them.
    const MissingCharacters& missingCharacters() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace host
