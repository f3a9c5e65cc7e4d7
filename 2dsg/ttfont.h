#pragma once
// A TrueType (or any FreeType-readable) font kept open for its whole life,
// rendering whole strings into images. Glyphs are sized in hardware pixels at
// construction; metrics are reported in logical units at the current scale.
#include <cstdint>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "fontbase.h"

class Dib;
class ErrorStatus;

namespace ttfont {

// The process's FreeType library, made on first use.
FT_Library library();

// One glyph's box in whole pixels (see glyphMetrics).
struct GlyphMetrics {
    int left, top, width, height, advance;  // advance in 1/64 units
};
// Looks the code point up and loads its glyph into the face's slot; false when
// it has no glyph, does not load, or is of a format other than outline or bitmap.
bool loadGlyph(FT_Face face, uint32_t code, FT_UInt* index, GlyphMetrics* metrics);

// A stream over a file of the virtual file system, and the face opened on it.
// Throws BrivaneException 6000 (no file), 6012 (no face) or 6017 (bad size).
struct FaceStream {
    FT_StreamRec stream;
    FaceStream();
};
FT_Face openFace(FaceStream* stream, const char* file, float size, float scaleX, float scaleY);

}  // namespace ttfont

class TTFont : public FontBase {
public:
    // Never throws: a loading failure is assigned to *status (when not null) and
    // leaves an unusable font for the caller to release.
    TTFont(Application* application, const char* file, float size, bool filtering,
           ErrorStatus* status);
    ~TTFont() override;

    void getBounds(const char* text, float letterSpacing, float* minx, float* miny, float* maxx,
                   float* maxy) const override;
    float getAdvanceX(const char* text, float letterSpacing, int size = -1) const override;
    float getAscender() const override;
    float getLineHeight() const override;
    int getType() const override { return eTTFont; }

    // 26.6 kerning of two glyph indices; 0 when the face has none.
    int kerning(FT_UInt left, FT_UInt right) const;
    // Whole hardware pixels, baseline at y = 0, y downwards. An empty box (no
    // glyph drawn) is 2147483647, 2147483647, -2147483647, -2147483647.
    void getPixelBounds(const uint32_t* text, float letterSpacing, int* minx, int* miny,
                        int* maxx, int* maxy) const;
    // The string with a one-pixel transparent margin, white with the coverage
    // in alpha; the caller owns it. Null when no character has a glyph.
    Dib* renderText(const uint32_t* text, float letterSpacing, int* minx, int* miny, int* maxx,
                    int* maxy) const;

    bool filtering() const { return filtering_; }
    bool valid() const { return face_ != nullptr; }

private:
    float scaleX() const;
    float scaleY() const;
    int spacingPixels(float letterSpacing) const;

    FT_Face face_;
    int ascender_;
    int height_;
    ttfont::FaceStream stream_;
    bool filtering_;
};
