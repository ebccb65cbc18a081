#pragma once
#include "host/core/host_global.h"

#include <QImage>
#include <QSizeF>
#include <QString>
#include <memory>

namespace host {

// The pages of a PDF file for a viewer, with the PDF engine holding a stretch of them at a time.
//
// Qt's PDF engine keeps, for as long as a document is open, its table of every object of the file
// (twice: once to check the file is all there, once to read it), the list of every page, and what
// it parsed of each page it has drawn. For a report of 24,000 pages that is megabytes that grow
// with the report, not with what the operator looks at. So the engine is never shown the whole
// file: it is shown the same file with a page tree and an object table of its own that name only a
// stretch of pages (the objects those pages share, fonts and resources, are always named), and when
// the operator goes past the stretch, another stretch around the page asked for. The file's own
// bytes are read where they are; nothing is copied.
//
// A file this cannot cut in stretches (an object table in a stream, updates appended, encryption,
// a page tree it cannot walk) is opened whole, as any viewer would.
class HOST_EXPORT PdfPages {
public:
    static constexpr int kStretch = 64;

    // Opens the file; isOpen() says whether it is a PDF with pages.
    explicit PdfPages(const QString& fileName, int stretch = kStretch);
    ~PdfPages();
    PdfPages(const PdfPages&) = delete;
    PdfPages& operator=(const PdfPages&) = delete;

    bool isOpen() const;
    int pageCount() const;
    // In points; empty for a page that is not there.
    QSizeF pageSize(int page);
    // The page drawn at size, or, with a clip, the part of the page drawn at size that the clip
    // covers. Where the page has nothing drawn the image is transparent: lay it on paper. Null
    // when the page cannot be drawn.
    QImage render(int page, QSize size, QRect clip = {});

    // The pages the engine holds now: a stretch, or every page of a file opened whole.
    int pagesHeld() const;
    bool inStretches() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace host
