#pragma once
#include "host/core/host_global.h"

#include <QPixmap>

namespace host {

// The report actions' glyphs, 16×16, drawn here so that each action has its own picture whatever
// the style offers: a printer, a floppy disk, an eye (the lookups have the magnifier), a pencil.
HOST_EXPORT QPixmap printGlyph();
HOST_EXPORT QPixmap saveAsGlyph();
HOST_EXPORT QPixmap previewGlyph();
HOST_EXPORT QPixmap editGlyph();
// The preview's zoom: a magnifier with a plus, with a minus, over a page's width.
HOST_EXPORT QPixmap zoomInGlyph();
HOST_EXPORT QPixmap zoomOutGlyph();
HOST_EXPORT QPixmap pageWidthGlyph();

} // namespace host
