#pragma once
#include "host/core/host_global.h"

#include <QString>

#include <memory>
#include <vector>

namespace host {

// A face in a font file; index picks the face of a collection (.ttc).
struct FontFile {
    QString path;
    int index = 0;
    QString family; // as fontconfig names it
    bool valid() const { return !path.isEmpty(); }
};

// The faces fontconfig offers for a family and weight, best first: the family's own face, then
// the faces it falls back on. Only faces a PDF can embed are listed (TrueType or CFF outlines in
// an OpenType file; no bitmaps, no colour glyphs), so that what the report draws can be written.
class HOST_EXPORT FontChoices {
public:
    // Built once per family and weight, shared.
    static std::shared_ptr<const FontChoices> of(const QString& family, bool bold);

    // The face the family resolves to (fontconfig's substitute when it is not installed); none
    // when no embeddable face is installed at all.
    FontFile primary() const;
    // The faces of the list, the primary included, whose character set has c, best first; empty
    // when no installed face has it.
    std::vector<FontFile> covering(char32_t c) const;

    ~FontChoices();
    FontChoices(const FontChoices&) = delete;
    FontChoices& operator=(const FontChoices&) = delete;

private:
    FontChoices() = default;
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace host
