#pragma once
// The atlas font read from a glyph description file and its image, and the
// engine's built-in font.
#include <string>

#include "fontbase.h"

class ErrorStatus;
struct TextureData;

class Font : public BMFontBase {
public:
    // The built-in font: 95 glyphs (32 to 126), line height 10, ascender 8.
    explicit Font(Application* application);
    // A font from files. Never throws: a loading failure is assigned to *status
    // (when not null) and leaves an unusable font for the caller to release.
    Font(Application* application, const char* glyphFile, const char* imageFile, bool filtering,
         ErrorStatus* status);
    ~Font() override;

    void getBounds(const char* text, float letterSpacing, float* minx, float* miny, float* maxx,
                   float* maxy) const override;
    float getAdvanceX(const char* text, float letterSpacing, int size = -1) const override;
    float getAscender() const override { return ascender_ * layout_.sizeScaleY; }
    float getLineHeight() const override { return lineHeight_ * layout_.sizeScaleY; }
    int getType() const override { return eFont; }
    void drawText(GraphicsBatch* batch, const uint32_t* text, float r, float g, float b,
                  float letterSpacing) const override;

    bool tintable() const { return tintable_; }
    const AtlasLayout& layout() const { return layout_; }
    TextureData* texture() const { return texture_; }

    // The glyph readers, exposed for tests; both throw BrivaneException.
    void readBMFontFormat(const char* fileName);
    void readNumericFormat(const char* fileName);

private:
    void init(const char* glyphFile, const char* imageFile, bool filtering);
    void finishNumericFormat();

    int lineHeight_;
    int ascender_;
    bool tintable_;
    AtlasLayout layout_;
    TextureData* texture_;
};

// The application's built-in font, made on first use and kept by the
// application until its scene is destroyed. No reference is added for the caller.
Font* getBuiltinFont(Application* application);
