#pragma once
// A TrueType font rendered once, for a given set of characters, into a glyph
// atlas; afterwards it draws and measures like the bitmap font.
#include "fontbase.h"

class ErrorStatus;
struct TextureData;

class TTBMFont : public BMFontBase {
public:
    // Never throws: a loading failure is assigned to *status (when not null) and
    // leaves an unusable font for the caller to release. Glyphs that do not fit
    // the largest atlas (2048 x 2048) fail it with 6017, "Invalid font size.".
    TTBMFont(Application* application, const char* file, float size, const char* characters,
             bool filtering, ErrorStatus* status);
    ~TTBMFont() override;

    void getBounds(const char* text, float letterSpacing, float* minx, float* miny, float* maxx,
                   float* maxy) const override;
    float getAdvanceX(const char* text, float letterSpacing, int size = -1) const override;
    float getAscender() const override { return ascender_ * layout_.sizeScaleY; }
    float getLineHeight() const override { return lineHeight_ * layout_.sizeScaleY; }
    int getType() const override { return eTTBMFont; }
    void drawText(GraphicsBatch* batch, const uint32_t* text, float r, float g, float b,
                  float letterSpacing) const override;

    const AtlasLayout& layout() const { return layout_; }
    TextureData* texture() const { return texture_; }

private:
    void init(const char* file, float size, const char* characters, bool filtering);

    int lineHeight_;
    int ascender_;
    AtlasLayout layout_;
    TextureData* texture_;
};
