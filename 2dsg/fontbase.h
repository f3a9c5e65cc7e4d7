#pragma once
// The face every font shows to text fields and to Lua: measuring and metrics.
// Atlas fonts (all glyphs in one texture) also fill a batch with glyph quads.
#include <cstddef>
#include <cstdint>

#include "libs/core/greferenced.h"

class Application;
class GraphicsBatch;

class FontBase : public GReferenced {
public:
    enum Type { eFont = 0, eTTFont = 1, eTTBMFont = 2 };

    explicit FontBase(Application* application) : application_(application) {}
    ~FontBase() override {}

    // The box of the text's glyphs in logical units, the baseline at y = 0 and y
    // downwards; max < min when nothing is drawn. Any output may be null. Text
    // that is not valid UTF-8 measures as empty.
    virtual void getBounds(const char* text, float letterSpacing, float* minx, float* miny,
                           float* maxx, float* maxy) const = 0;
    // The pen position after the first `size` characters (negative: all),
    // kerning with the following character included.
    virtual float getAdvanceX(const char* text, float letterSpacing, int size = -1) const = 0;
    virtual float getAscender() const = 0;
    virtual float getLineHeight() const = 0;
    virtual int getType() const = 0;

    Application* application() const { return application_; }

protected:
    Application* application_;
};

class BMFontBase : public FontBase {
public:
    explicit BMFontBase(Application* application) : FontBase(application) {}
    // One quad per character of the zero-terminated code points; characters
    // without a glyph get an empty quad at the origin.
    virtual void drawText(GraphicsBatch* batch, const uint32_t* text, float r, float g, float b,
                          float letterSpacing) const = 0;
};

#include <map>
#include <utility>
#include <vector>

// Glyph records and kerning of an atlas font, and the pen walk that drawing and
// measuring share. Advances and kerning amounts are in 1/64 units and used
// shifted right by 6 (a floor division).
struct AtlasGlyph {
    int chr = 0;
    int index = 0;      // glyph index in the face (TrueType atlases only)
    int x = 0, y = 0;   // top-left corner in the image
    int width = 0, height = 0;
    int left = 0;       // glyph box from the pen
    int top = 0;        // box top above the baseline
    int advance = 0;    // 1/64 units
    int advanceY = 0;   // 1/64 units (TrueType atlases only)
};

class AtlasLayout {
public:
    // Most characters one batch can hold with 16-bit indices.
    static const size_t MAX_DRAWN_CHARACTERS = 16383;

    std::map<int, AtlasGlyph> glyphs;
    std::map<std::pair<int, int>, int> kernings;
    float sizeScaleX = 1, sizeScaleY = 1;  // logical units per description unit
    float uvScaleX = 1, uvScaleY = 1;      // image pixels per description unit
    bool wholePixelSpacing = false;        // letter spacing truncated to whole units

    int kerning(int first, int second) const;
    // Fills the batch's arrays (texture and colour are the caller's).
    void layout(GraphicsBatch* batch, const uint32_t* text, float letterSpacing,
                int textureWidth, int textureHeight) const;
    void bounds(const std::vector<uint32_t>& text, float letterSpacing, float* minx,
                float* miny, float* maxx, float* maxy) const;
    float advance(std::vector<uint32_t> text, float letterSpacing, int size) const;

private:
    float spacing(float letterSpacing) const;
};
