#include "host/report/layout/font_files.h"

#include <QHash>

#include <fontconfig/fontconfig.h>

#include <mutex>

namespace host {

struct FontChoices::Private {
    struct Entry {
        FontFile file;
        FcCharSet* charset = nullptr; // a reference of our own
    };
    std::vector<Entry> entries;

    ~Private()
    {
        for (Entry& e : entries)
            FcCharSetDestroy(e.charset);
    }
};

namespace {

QString stringOf(FcPattern* p, const char* object)
{
    FcChar8* s = nullptr;
    return FcPatternGetString(p, object, 0, &s) == FcResultMatch ? QString::fromUtf8(reinterpret_cast<const char*>(s))
                                                                 : QString();
}

// What a PDF can embed and poppler, pdfium or a printer's interpreter draw: outlines in TrueType
// or CFF, in an sfnt file. Colour faces (bitmaps or layered glyphs) would print nothing.
bool embeddable(FcPattern* p)
{
    FcBool b = FcFalse;
    if (FcPatternGetBool(p, FC_OUTLINE, 0, &b) == FcResultMatch && !b)
        return false;
    if (FcPatternGetBool(p, FC_COLOR, 0, &b) == FcResultMatch && b)
        return false;
    const QString format = stringOf(p, FC_FONTFORMAT);
    return format == u"TrueType" || format == u"CFF";
}

} // namespace

FontChoices::~FontChoices() = default;

std::shared_ptr<const FontChoices> FontChoices::of(const QString& family, bool bold)
{
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<const FontChoices>> made;
    const QString key = family + (bold ? QStringLiteral("/b") : QStringLiteral("/r"));
    const std::lock_guard<std::mutex> lock(mutex);
    if (auto found = made.value(key))
        return found;

    std::shared_ptr<FontChoices> choices(new FontChoices);
    choices->d = std::make_unique<Private>();
    FcInit();
    FcPattern* pattern = FcPatternCreate();
    const QByteArray name = family.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // Untrimmed: a face that adds no character to the ones before it still stands in for the
    // family when those are not embeddable.
    FcFontSet* sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
    if (sorted) {
        for (int i = 0; i < sorted->nfont; ++i) {
            FcPattern* p = sorted->fonts[i];
            FcCharSet* charset = nullptr;
            int index = 0;
            const QString path = stringOf(p, FC_FILE);
            if (path.isEmpty() || !embeddable(p) || FcPatternGetCharSet(p, FC_CHARSET, 0, &charset) != FcResultMatch)
                continue;
            FcPatternGetInteger(p, FC_INDEX, 0, &index);
            // Variable faces are listed once per named instance: the file's default is what embeds.
            index &= 0xFFFF;
            bool seen = false;
            for (const Private::Entry& e : choices->d->entries)
                seen = seen || (e.file.path == path && e.file.index == index);
            if (seen)
                continue;
            choices->d->entries.push_back({FontFile{path, index, stringOf(p, FC_FAMILY)}, FcCharSetCopy(charset)});
        }
        FcFontSetDestroy(sorted);
    }
    made.insert(key, choices);
    return choices;
}

FontFile FontChoices::primary() const { return d->entries.empty() ? FontFile{} : d->entries.front().file; }

std::vector<FontFile> FontChoices::covering(char32_t c) const
{
    std::vector<FontFile> found;
    for (const Private::Entry& e : d->entries)
        if (FcCharSetHasChar(e.charset, FcChar32(c)))
            found.push_back(e.file);
    return found;
}

} // namespace host
