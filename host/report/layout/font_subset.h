#pragma once
#include "host/core/host_global.h"

#include <QByteArray>

#include <vector>

namespace host {

class FontFace;

// A face cut down to the glyphs a document uses, by HarfBuzz's subsetter, as a PDF embeds it.
struct FontSubset {
    bool cff = false;      // CFF outlines: program is the bare "CFF " table (FontFile3, CIDFontType0C)
    QByteArray program;    // TrueType: the whole font file (FontFile2)
    // For each glyph asked for (in the order given): its number in the subset, and for CFF the
    // character identifier the program knows it by (the CID of a CID-keyed font, else the glyph).
    std::vector<quint32> glyphs;
    std::vector<quint32> cids;
};

// The outlines of the glyphs (the missing glyph and the parts of composite glyphs included),
// their advances and the tables a reader of an embedded font needs; layout tables, bitmaps and
// colour tables left out. An EReportError when the subsetter cannot cut the face.
HOST_EXPORT FontSubset subsetFont(const FontFace& face, const std::vector<quint32>& glyphs);

} // namespace host
