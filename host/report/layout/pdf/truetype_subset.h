#pragma once
#include "host/core/host_global.h"

#include <QByteArray>
#include <vector>

namespace host {

class FontFace;

// A TrueType font file holding only the outlines of the given glyphs (and of the glyphs they
// are built from), for embedding in a PDF. Glyph numbers stay those of the face, so text refers
// to glyphs the same way before and after; the other glyphs are left empty. Tables that a PDF
// reader does not use for an embedded font (names, character maps, kerning) are left out.
HOST_EXPORT QByteArray subsetTrueType(const FontFace& face, const std::vector<quint16>& glyphs);

} // namespace host
