/*
 * Builds a bitmap font at run time: it rasterizes the requested characters of a font file with
 * FreeType into one atlas texture, then measures and draws text from it. The constructor runs
 * init, which collects metrics and kerning, packs the glyph boxes, renders the glyphs into an
 * image and uploads it. Measuring and drawing afterwards use only layout_ and texture_; the font
 * file is no longer needed. Characters not passed at construction are not added later.
 */
#include "ttbmfont.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "application.h"
#include "dib.h"
#include "errorstatus.h"
#include "graphicsbatch.h"
#include "maxrectspacker.h"
#include "texturebase.h"
#include "texturefactory.h"
#include "ttfont.h"
#include "util/utf8.h"

using namespace ttfont;

namespace {

// Fonts made without an application share one factory that lives as long as the process.
TextureFactory* factoryOf(Application* application) {
    static TextureFactory standalone(nullptr);
    return application ? application->getTextureFactory() : &standalone;
}

// Closes the face on every way out of init, exceptions included.
struct FaceCloser {
    FT_Face face;
    ~FaceCloser() {
        if (face) FT_Done_Face(face);
    }
};

struct PackerHolder {
    TexturePacker* packer;
    ~PackerHolder() { releaseTexturePacker(packer); }
};

}  // namespace

// A BrivaneException does not leave the constructor: it goes to status when given, and the font
// remains with a null texture_, for which drawText just clears the batch.
TTBMFont::TTBMFont(Application* application, const char* file, float size,
                   const char* characters, bool filtering, ErrorStatus* status)
    : BMFontBase(application), lineHeight_(0), ascender_(0), texture_(nullptr) {
    installTextureResolver();
    layout_.wholePixelSpacing = true;
    try {
        init(file, size, characters, filtering);
    } catch (const BrivaneException& e) {
        if (status) *status = e.status();
    }
}

TTBMFont::~TTBMFont() {
    // Uses a temporary factory, so application_ is not read here.
    if (texture_) TextureFactory(nullptr).destroyTexture(texture_);
}

void TTBMFont::init(const char* file, float size, const char* characters, bool filtering) {
    float sx = application_ ? application_->getLogicalScaleX() : 1.0f;
    float sy = application_ ? application_->getLogicalScaleY() : 1.0f;
    // Zero, negative and NaN scales all fall back to 1, which also keeps the reciprocals at the
    // end finite.
    if (!(sx > 0)) sx = 1;
    if (!(sy > 0)) sy = 1;
    // Declared before the face so that it is destroyed after it: FreeType may still use the stream
    // while closing the face.
    FaceStream stream;
    FaceCloser face{openFace(&stream, file, size, sx, sy)};
    // FreeType gives these in 1/64 pixel; the shift rounds down, so 1250 becomes 19.
    lineHeight_ = static_cast<int>(face.face->size->metrics.height >> 6);
    ascender_ = static_cast<int>(face.face->size->metrics.ascender >> 6);

    layout_.glyphs.clear();
    // A character that cannot be loaded is left out, and a repeated one overwrites its own entry,
    // so each glyph is packed once.
    for (uint32_t c : decodeUtf8(std::string(characters ? characters : ""))) {
        FT_UInt index = 0;
        GlyphMetrics m;
        if (!loadGlyph(face.face, c, &index, &m)) continue;
        AtlasGlyph& g = layout_.glyphs[static_cast<int>(c)];
        g.chr = static_cast<int>(c);
        g.index = static_cast<int>(index);
        g.x = g.y = 0;
        g.width = m.width;
        g.height = m.height;
        g.left = m.left;
        g.top = m.top;
        g.advance = m.advance;
        // Read from the face's current glyph slot, so this has to come before the next character
        // is loaded.
        g.advanceY = static_cast<int>(face.face->glyph->advance.y);
    }

    layout_.kernings.clear();
    if (face.face->face_flags & FT_FACE_FLAG_KERNING) {
        // Tries every ordered pair, so the work grows with the square of the character count: 100
        // glyphs mean 10000 lookups. Only non-zero values are stored, in 1/64 pixel.
        for (const auto& first : layout_.glyphs)
            for (const auto& second : layout_.glyphs) {
                FT_Vector v{0, 0};
                if (FT_Get_Kerning(face.face, first.second.index, second.second.index,
                                   FT_KERNING_DEFAULT, &v) == 0 &&
                    v.x != 0)
                    layout_.kernings[std::make_pair(first.first, second.first)] =
                        static_cast<int>(v.x);
            }
    }

    PackerHolder packer{createTexturePacker()};
    packer.packer->setNumRects(static_cast<int>(layout_.glyphs.size()));
    // Rectangles are identified by their position in this loop. The rendering loop below walks the
    // same unchanged map, so its counter finds the matching one.
    for (const auto& entry : layout_.glyphs)
        packer.packer->addRect(entry.second.width, entry.second.height);
    int W = 0, H = 0;
    if (!packer.packer->packRects(&W, &H, 2, false))
        throw BrivaneException(ErrorStatus(6017));
    // With no glyphs the size could be 0; the image gets at least one pixel.
    W = std::max(W, 1);
    H = std::max(H, 1);

    Dib dib(application_, W, H, true);
    unsigned char* px = dib.data();
    const int aw = dib.allocatedWidth(), ah = dib.allocatedHeight();
    // White everywhere with zero alpha: only alpha varies between glyph and background, so
    // blending neighbouring texels does not darken the edges. The fill covers the allocated size,
    // which may exceed W by H.
    for (int i = 0; i < aw * ah; ++i) {
        px[4 * i] = px[4 * i + 1] = px[4 * i + 2] = 255;
        px[4 * i + 3] = 0;
    }
    int i = 0;
    for (auto& entry : layout_.glyphs) {
        AtlasGlyph& g = entry.second;
        int x = 0, y = 0, w = 0, h = 0;
        // The counter advances before the checks below, so a glyph that fails to render does not
        // shift the rectangles of those after it.
        packer.packer->getRect(i++, &x, &y, &w, &h);
        const FT_UInt index = FT_Get_Char_Index(face.face, static_cast<FT_ULong>(g.chr));
        if (index == 0 || FT_Load_Glyph(face.face, index, FT_LOAD_DEFAULT) != 0 ||
            FT_Render_Glyph(face.face->glyph, FT_RENDER_MODE_NORMAL) != 0)
            continue;
        g.x = x;
        g.y = y;
        const FT_Bitmap& bm = face.face->glyph->bitmap;
        // Held to the packed rectangle, so a bitmap larger than its measured size cannot run into
        // a neighbour.
        const int rows = std::min(static_cast<int>(bm.rows), h);
        const int cols = std::min(static_cast<int>(bm.width), w);
        for (int r = 0; r < rows; ++r) {
            if (y + r < 0 || y + r >= ah) continue;
            // Rows are pitch bytes apart, which may differ from the bitmap's width.
            const unsigned char* src = bm.buffer + static_cast<long>(r) * bm.pitch;
            for (int c = 0; c < cols; ++c) {
                if (x + c < 0 || x + c >= aw) continue;
                // The coverage byte becomes alpha. Rows of the image are aw pixels long, not W.
                px[4 * ((y + r) * aw + x + c) + 3] = src[c];
            }
        }
    }

    TextureParameters parameters;
    parameters.filtering = filtering ? eNearest : eLinear;
    parameters.wrap = eClamp;
    parameters.format = eRGBA8888;
    parameters.grayscale = false;
    texture_ = factoryOf(application_)->createTextureFromDib(dib, parameters);

    // Undoes the scale the face was opened with: at a logical scale of 2 the factor is 0.5.
    layout_.sizeScaleX = 1 / sx;
    layout_.sizeScaleY = 1 / sy;
    layout_.uvScaleX = layout_.uvScaleY = 1;
}

void TTBMFont::getBounds(const char* text, float letterSpacing, float* minx, float* miny,
                         float* maxx, float* maxy) const {
    // Null text is measured as an empty string, since std::string must not be built from null.
    layout_.bounds(decodeUtf8(std::string(text ? text : "")), letterSpacing, minx, miny, maxx,
                   maxy);
}

float TTBMFont::getAdvanceX(const char* text, float letterSpacing, int size) const {
    return layout_.advance(decodeUtf8(std::string(text ? text : "")), letterSpacing, size);
}

// Takes code points ending with 0, not UTF-8 as the measuring methods do.
void TTBMFont::drawText(GraphicsBatch* batch, const uint32_t* text, float r, float g, float b,
                        float letterSpacing) const {
    if (!text || !text[0] || !texture_) {
        batch->clear();
        return;
    }
    batch->texture = texture_;
    batch->setColor(r, g, b, 1);
    batch->plainColor = r == 1 && g == 1 && b == 1;
    // Glyph positions are atlas pixels, so the allocated size is what they are measured against.
    layout_.layout(batch, text, letterSpacing, texture_ ? texture_->allocatedWidth : 1,
                   texture_ ? texture_->allocatedHeight : 1);
}
