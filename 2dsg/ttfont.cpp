/*
 * Opens a font through the virtual file system, sizes it in hardware pixels, and measures or draws
 * strings one code point at a time. FreeType reads through a stream on demand, so the file stays
 * open as long as the face. Measuring and rendering walk the text with the same whole-pixel pen
 * steps of kerning, advance and letter spacing; changing one walk alone makes text miss its
 * measured box. The walks share the face's single glyph slot, so a glyph's data lasts only until
 * the next load.
 */
#include "ttfont.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include FT_OUTLINE_H

#include "application.h"
#include "dib.h"
#include "errorstatus.h"
#include "libs/vfs/gstdio.h"
#include "util/utf8.h"

namespace ttfont {

namespace {

// FT_Done_FreeType also destroys the faces still open on the library, so fonts must be released
// before static destruction begins.
struct LibraryHolder {
    FT_Library library = nullptr;
    LibraryHolder() { FT_Init_FreeType(&library); }
    ~LibraryHolder() {
        if (library) FT_Done_FreeType(library);
    }
};

// FreeType passes absolute offsets, hence the seek on each call. A count of 0 is a pure seek whose
// result is an error code, so 0 there means success; otherwise the result is the number of bytes
// read.
unsigned long readStream(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                         unsigned long count) {
    FILE* f = static_cast<FILE*>(stream->descriptor.pointer);
    g_fseek(f, static_cast<long>(offset), SEEK_SET);
    if (count == 0) return 0;
    return static_cast<unsigned long>(g_fread(buffer, 1, count, f));
}

void closeStream(FT_Stream stream) {
    g_fclose(static_cast<FILE*>(stream->descriptor.pointer));
    // The null pointer marks the stream as closed; openFace tests it after a failed open so that
    // the file is not closed twice.
    stream->descriptor.pointer = nullptr;
}

// Both round 26.6 values to whole pixels by clearing the low six bits, also below zero:
// floor64(-70) is -128 and ceil64(-70) is -64.
long floor64(long v) { return v & -64L; }
long ceil64(long v) { return (v + 63) & -64L; }

// A float rounded into FreeType's long, kept in a range where the conversion
// is defined.
FT_F26Dot6 roundedLong(double v) {
    // Written as a negated range test so that NaN lands here too and gives 0, as do large negative
    // values; large positive ones are capped.
    if (!(v > -1e9 && v < 1e9)) return v > 0 ? 1000000000L : 0L;
    return static_cast<FT_F26Dot6>(std::floor(v + 0.5));
}

}  // namespace

FT_Library library() {
    static LibraryHolder holder;
    return holder.library;
}

FaceStream::FaceStream() { std::memset(&stream, 0, sizeof(stream)); }

// The face keeps a pointer to the stream record, so *s must stay in place until FT_Done_Face. A
// missing file is reported as 6000 even when the size is bad as well, since the size is checked
// only once the file has opened.
FT_Face openFace(FaceStream* s, const char* file, float size, float scaleX, float scaleY) {
    if (!file) file = "";
    FILE* f = g_fopen(file, "rb");
    if (f && !std::isfinite(size)) {
        g_fclose(f);
        throw BrivaneException(ErrorStatus(6017));
    }
    if (!f) throw BrivaneException(ErrorStatus(6000, file));
    std::memset(&s->stream, 0, sizeof(s->stream));
    g_fseek(f, 0, SEEK_END);
    const long length = g_ftell(f);
    g_fseek(f, 0, SEEK_SET);
    s->stream.base = nullptr;
    // A failed g_ftell gives a negative length, which must not wrap into a huge unsigned size.
    s->stream.size = length > 0 ? static_cast<unsigned long>(length) : 0;
    s->stream.pos = 0;
    s->stream.descriptor.pointer = f;
    s->stream.read = readStream;
    s->stream.close = closeStream;

    FT_Open_Args args;
    std::memset(&args, 0, sizeof(args));
    args.flags = FT_OPEN_STREAM;
    args.stream = &s->stream;
    FT_Face face = nullptr;
    if (FT_Open_Face(library(), &args, 0, &face) != 0) {
        // A failed open does not always close the stream.
        if (s->stream.descriptor.pointer) closeStream(&s->stream);
        throw BrivaneException(ErrorStatus(6012, file));
    }
    // At 72 dpi a point is a pixel, so the scale goes into the resolution: size 20 at scale 2 is
    // passed as 1280 (20 in 26.6) at 144 dpi and gives 40 pixels. The zero width means the same as
    // the height.
    if (FT_Set_Char_Size(face, 0, roundedLong(size * 64.0), static_cast<FT_UInt>(roundedLong(72.0 * scaleX)),
                         static_cast<FT_UInt>(roundedLong(72.0 * scaleY))) != 0) {
        // Releasing the face also closes the stream, and with it the file, through closeStream.
        FT_Done_Face(face);
        throw BrivaneException(ErrorStatus(6017));
    }
    return face;
}

// Index 0 is FreeType's missing glyph, so such characters are skipped by the callers instead of
// being drawn as a box. On failure neither *index nor *m is written; on success the glyph stays in
// the slot, ready for renderText to rasterise.
bool loadGlyph(FT_Face face, uint32_t code, FT_UInt* index, GlyphMetrics* m) {
    const FT_UInt i = FT_Get_Char_Index(face, code);
    if (i == 0) return false;
    if (FT_Load_Glyph(face, i, FT_LOAD_DEFAULT) != 0) return false;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_BBox box;
        FT_Outline_Get_CBox(&slot->outline, &box);
        // The edges are rounded outwards so that partly covered pixels count: xMin -70 and xMax
        // 130 give left -2 and width (192 + 128) / 64 = 5.
        m->left = static_cast<int>(box.xMin >> 6);
        m->top = static_cast<int>(ceil64(box.yMax) / 64);
        m->width = static_cast<int>((ceil64(box.xMax) - floor64(box.xMin)) / 64);
        m->height = static_cast<int>((ceil64(box.yMax) - floor64(box.yMin)) / 64);
    } else if (slot->format == FT_GLYPH_FORMAT_BITMAP) {
        m->left = slot->bitmap_left;
        m->top = slot->bitmap_top;
        m->width = static_cast<int>(slot->bitmap.width);
        m->height = static_cast<int>(slot->bitmap.rows);
    } else {
        return false;
    }
    m->advance = static_cast<int>(slot->advance.x);
    *index = i;
    return true;
}

}  // namespace ttfont

using namespace ttfont;

TTFont::TTFont(Application* application, const char* file, float size, bool filtering,
               ErrorStatus* status)
    : FontBase(application), face_(nullptr), ascender_(0), height_(0), filtering_(filtering) {
    try {
        // If this throws, face_ stays null, and the methods that need the face test for that.
        face_ = openFace(&stream_, file, size, scaleX(), scaleY());
        ascender_ = static_cast<int>(face_->size->metrics.ascender >> 6);
        height_ = static_cast<int>(face_->size->metrics.height >> 6);
    } catch (const BrivaneException& e) {
        if (status) *status = e.status();
    }
}

TTFont::~TTFont() {
    // The face still reads stream_ here, which is a member and so outlives this body.
    if (face_) FT_Done_Face(face_);
}

float TTFont::scaleX() const {
    const float s = application_ ? application_->getLogicalScaleX() : 1.0f;
    // A zero, negative or NaN scale also becomes 1, because callers divide by the result.
    return s > 0 ? s : 1.0f;
}

float TTFont::scaleY() const {
    const float s = application_ ? application_->getLogicalScaleY() : 1.0f;
    return s > 0 ? s : 1.0f;
}

int TTFont::spacingPixels(float letterSpacing) const {
    const float s = scaleX() * letterSpacing;
    // NaN and huge spacings count as none, which keeps the conversion to int defined. The
    // conversion truncates towards zero, so 1.5 pixels become 1 and -1.5 become -1.
    if (!(std::fabs(s) < 1e6f)) return 0;
    return static_cast<int>(s);
}

float TTFont::getAscender() const { return ascender_ / scaleY(); }
float TTFont::getLineHeight() const { return height_ / scaleY(); }

int TTFont::kerning(FT_UInt left, FT_UInt right) const {
    if (!face_ || !(face_->face_flags & FT_FACE_FLAG_KERNING)) return 0;
    FT_Vector v{0, 0};
    if (FT_Get_Kerning(face_, left, right, FT_KERNING_DEFAULT, &v) != 0) return 0;
    return static_cast<int>(v.x);
}

void TTFont::getPixelBounds(const uint32_t* text, float letterSpacing, int* minx, int* miny,
                            int* maxx, int* maxy) const {
    // The box starts inverted, so the first glyph sets all four sides, and a box still inverted at
    // the end tells renderText that nothing was loaded.
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -INT_MAX, y1 = -INT_MAX;
    if (face_ && text) {
        const int space = spacingPixels(letterSpacing);
        int pen = 0;
        FT_UInt previous = 0;
        for (const uint32_t* c = text; *c; ++c) {
            FT_UInt index = 0;
            GlyphMetrics m;
            if (!loadGlyph(face_, *c, &index, &m)) continue;
            const int kern = kerning(previous, index) >> 6;
            const int gx = m.left + kern + pen;
            // A space in an outline font has an empty box but still takes part, so a text of
            // spaces alone yields a valid box of no height.
            x0 = std::min(x0, gx);
            x1 = std::max(x1, gx + m.width);
            y0 = std::min(y0, -m.top);
            y1 = std::max(y1, m.height - m.top);
            // Each advance is cut to whole pixels before it is added: 650 in 26.6 moves the pen by
            // 10.
            pen += (m.advance >> 6) + kern + space;
            previous = index;
        }
    }
    if (minx) *minx = x0;
    if (miny) *miny = y0;
    if (maxx) *maxx = x1;
    if (maxy) *maxy = y1;
}

Dib* TTFont::renderText(const uint32_t* text, float letterSpacing, int* minx, int* miny,
                        int* maxx, int* maxy) const {
    int x0, y0, x1, y1;
    getPixelBounds(text, letterSpacing, &x0, &y0, &x1, &y1);
    if (minx) *minx = x0;
    if (miny) *miny = y0;
    if (maxx) *maxx = x1;
    if (maxy) *maxy = y1;
    // Nothing drawn: the box is inverted and its size would overflow.
    if (x0 > x1 || y0 > y1) return nullptr;

    // One pixel of margin on each side: a box from 2 to 12 makes an image 12 wide.
    const int width = x1 - x0 + 2, height = y1 - y0 + 2;
    Dib* dib = new Dib(application_, width, height, true);
    unsigned char* px = dib->data();
    const int aw = dib->allocatedWidth(), ah = dib->allocatedHeight();
    for (int i = 0; i < aw * ah; ++i) {
        // Even fully transparent pixels are white, so that filtering at glyph edges does not mix
        // in a dark colour.
        px[4 * i] = px[4 * i + 1] = px[4 * i + 2] = 255;
        px[4 * i + 3] = 0;
    }

    const int space = spacingPixels(letterSpacing);
    int pen = 1;
    FT_UInt previous = 0;
    for (const uint32_t* c = text; *c; ++c) {
        FT_UInt index = 0;
        GlyphMetrics m;
        if (!loadGlyph(face_, *c, &index, &m)) continue;
        const int kern = kerning(previous, index) >> 6;
        if (FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL) != 0) continue;
        const FT_Bitmap& bm = face_->glyph->bitmap;
        const int rows = std::min(static_cast<int>(bm.rows), m.height);
        const int cols = std::min(static_cast<int>(bm.width), m.width);
        for (int j = 0; j < rows; ++j) {
            const unsigned char* src = bm.buffer + static_cast<long>(j) * bm.pitch;
            // The topmost glyph has -m.top equal to y0, so its first row lands on row 1, just
            // below the margin. The pen starts at 1 for the same reason in x.
            const int y = j - m.top - y0 + 1;
            if (y < 0 || y >= ah) continue;
            for (int k = 0; k < cols; ++k) {
                const int x = m.left + kern + pen + k - x0;
                // A glyph that failed to render earlier leaves the pen short of
                // the measured box: stay inside the image.
                if (x < 0 || x >= aw) continue;
                unsigned char& a = px[4 * (y * aw + x) + 3];
                // Coverage is added and capped at 255, so where neighbouring glyphs overlap
                // neither wipes out the other.
                a = static_cast<unsigned char>(std::min(255, a + src[k]));
            }
        }
        pen += (m.advance >> 6) + kern + space;
        previous = index;
    }
    return dib;
}

void TTFont::getBounds(const char* text, float letterSpacing, float* minx, float* miny,
                       float* maxx, float* maxy) const {
    std::vector<uint32_t> codes = decodeUtf8(std::string(text ? text : ""));
    codes.push_back(0);
    int x0, y0, x1, y1;
    getPixelBounds(codes.data(), letterSpacing, &x0, &y0, &x1, &y1);
    const float sx = scaleX(), sy = scaleY();
    if (minx) *minx = x0 / sx;
    if (miny) *miny = y0 / sy;
    if (maxx) *maxx = x1 / sx;
    if (maxy) *maxy = y1 / sy;
}

// The size counts code points, not bytes; a negative or too large one means the whole text.
float TTFont::getAdvanceX(const char* text, float letterSpacing, int size) const {
    std::vector<uint32_t> codes = decodeUtf8(std::string(text ? text : ""));
    const size_t m = size < 0 || static_cast<size_t>(size) > codes.size()
                         ? codes.size()
                         : static_cast<size_t>(size);
    // The terminator makes codes[m] readable below even when the whole text is measured.
    codes.push_back(0);
    const float sx = scaleX();
    if (!face_) return 0;
    const int space = spacingPixels(letterSpacing);
    int pen = 0;
    FT_UInt previous = 0;
    for (size_t j = 0; j < m; ++j) {
        // Any glyph that loads advances the pen, whatever its format.
        const FT_UInt index = FT_Get_Char_Index(face_, codes[j]);
        if (index == 0 || FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT) != 0) continue;
        const int kern = kerning(previous, index) >> 6;
        pen += static_cast<int>(face_->glyph->advance.x >> 6) + kern + space;
        previous = index;
    }
    const FT_UInt next = FT_Get_Char_Index(face_, codes[m]);
    // Kerning with the character after the measured part is included, so the result for the first
    // letter of "AV" is where the V starts.
    return (pen + (kerning(previous, next) >> 6)) / sx;
}
