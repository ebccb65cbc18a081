/*
 * Cuts a face down to the glyphs a document uses and packs the result for embedding. subsetFont()
 * gives HarfBuzz the glyphs as a set, runs the plan, then asks that plan where each glyph went, so
 * that the answer follows the caller's list index by index. TrueType keeps the whole subset file;
 * CFF keeps its bare table, and the whole file is then opened in FreeType to learn the CIDs.
 * HarfBuzz objects are released by hand before failed() is called, because it throws.
 */
#include "host/report/layout/font_subset.h"

#include "host/report/definition/report_definition.h"
#include "host/report/layout/report_fonts.h"

#include <hb-subset.h>
#include <hb.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CID_H

namespace host {

namespace {

[[noreturn]] void failed(const FontFace& face)
{
    throw EReportError(QStringLiteral("A fonte \"%1\" não pode ser incorporada ao PDF: o subconjunto de glifos não "
                                      "pôde ser gerado.")
                           .arg(face.postScriptName()));
}

// Takes over the caller's reference: the bytes are copied before the blob is destroyed, since the
// data pointer belongs to it.
QByteArray bytesOf(hb_blob_t* blob)
{
    unsigned int length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    QByteArray b(data, qsizetype(length));
    hb_blob_destroy(blob);
    return b;
}

// The CID of each glyph of a CFF font: its charset's for a CID-keyed font, the glyph itself
// otherwise (a reader takes the CID for the glyph then).
std::vector<quint32> cidsOf(const QByteArray& font, const std::vector<quint32>& glyphs)
{
    // Starting from the glyph numbers makes them the answer whenever FreeType fails or the font is
    // not CID-keyed.
    std::vector<quint32> cids(glyphs);
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library))
        return cids;
    FT_Face face = nullptr;
    // FreeType reads the buffer in place, so font has to outlive face. Its functions return 0 on
    // success, hence the negations.
    if (!FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(font.constData()), FT_Long(font.size()), 0, &face)) {
        FT_Bool keyed = 0;
        if (!FT_Get_CID_Is_Internally_CID_Keyed(face, &keyed) && keyed) {
            for (std::size_t i = 0; i < glyphs.size(); ++i) {
                FT_UInt cid = 0;
                if (!FT_Get_CID_From_Glyph_Index(face, glyphs[i], &cid))
                    cids[i] = cid;
            }
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return cids;
}

} // namespace

FontSubset subsetFont(const FontFace& face, const std::vector<quint32>& glyphs)
{
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    if (!input)
        failed(face);
    hb_set_t* kept = hb_subset_input_glyph_set(input);
    hb_set_add(kept, 0);
    for (const quint32 g : glyphs)
        hb_set_add(kept, g);
    // The text is positioned already and the PDF maps codes to glyphs itself.
    hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char* tag : {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "kern", "morx", "mort", "kerx", "vhea",
                            "vmtx", "VORG", "DSIG", "hdmx", "LTSH", "VDMX", "COLR", "CPAL", "SVG ", "sbix", "CBDT",
                            "CBLC", "EBDT", "EBLC", "EBSC", "meta", "STAT", "fvar", "gvar", "avar", "HVAR", "MVAR"})
        hb_set_add(drop, hb_tag_from_string(tag, -1));
    // The missing glyph keeps its outline: it is what a reader shows for a code it cannot map.
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
    hb_subset_plan_t* plan = hb_subset_plan_create_or_fail(face.hbFace(), input);
    hb_subset_input_destroy(input);
    if (!plan)
        failed(face);
    hb_face_t* result = hb_subset_plan_execute_or_fail(plan);
    if (!result) {
        hb_subset_plan_destroy(plan);
        failed(face);
    }
    FontSubset subset;
    subset.cff = face.isCff();
    // The map belongs to the plan, which is therefore destroyed only after the loop.
    const hb_map_t* map = hb_subset_plan_old_to_new_glyph_mapping(plan);
    subset.glyphs.reserve(glyphs.size());
    for (const quint32 g : glyphs) {
        // A set has neither order nor duplicates, so each glyph is looked up by its old number.
        // Asked for 0, 40, 7, 40 with no composite parts, the subset numbers 7 as 1 and 40 as 2,
        // and the list becomes 0, 2, 1, 2.
        const hb_codepoint_t n = hb_map_get(map, g);
        subset.glyphs.push_back(n == HB_MAP_VALUE_INVALID ? 0 : n);
    }
    const QByteArray whole = bytesOf(hb_face_reference_blob(result));
    if (subset.cff) {
        subset.program = bytesOf(hb_face_reference_table(result, HB_TAG('C', 'F', 'F', ' ')));
        subset.cids = cidsOf(whole, subset.glyphs);
    } else {
        subset.program = whole;
    }
    hb_face_destroy(result);
    hb_subset_plan_destroy(plan);
    if (subset.program.isEmpty())
        failed(face);
    return subset;
}

} // namespace host
