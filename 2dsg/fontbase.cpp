/*
 * Places atlas glyphs along a baseline, either to fill a batch with textured quads or to measure
 * text. Drawing, bounds and advance each walk the characters with the same pen rule: kerning with
 * the previous known glyph, then the glyph's advance, then letter spacing. The three loops must
 * stay in step, or measured text will not match drawn text. The pen runs in unscaled atlas units,
 * and the size scale is applied only when a position is produced.
 */
#include "fontbase.h"

#include <algorithm>
#include <cmath>

#include "graphicsbatch.h"

int AtlasLayout::kerning(int first, int second) const {
    auto it = kernings.find(std::make_pair(first, second));
    // Values are in 1/64 pixel and the shift drops the fraction: 128 becomes 2 and -64 becomes -1.
    return it == kernings.end() ? 0 : (it->second >> 6);
}

float AtlasLayout::spacing(float letterSpacing) const {
    // Dividing here cancels the later multiplication by the scale: spacing 3 at scale 0.5 is 6 in
    // pen units and 3 again when drawn.
    const float s = sizeScaleX != 0 ? letterSpacing / sizeScaleX : 0.0f;
    if (!wholePixelSpacing) return s;
    // Out-of-range values (NaN included) would make the int conversion undefined.
    if (!(std::fabs(s) < 1e9f)) return 0;
    return static_cast<float>(static_cast<int>(s));
}

void AtlasLayout::layout(GraphicsBatch* batch, const uint32_t* text, float letterSpacing,
                         int textureWidth, int textureHeight) const {
    size_t n = 0;
    while (text[n] && n < MAX_DRAWN_CHARACTERS) n++;
    batch->vertices.resize(4 * n);
    batch->textureCoordinates.resize(4 * n);
    batch->indices.resize(6 * n);
    const float W = textureWidth > 0 ? static_cast<float>(textureWidth) : 1.0f;
    const float H = textureHeight > 0 ? static_cast<float>(textureHeight) : 1.0f;
    const float space = spacing(letterSpacing);
    float pen = 0;
    int previous = 0;
    for (size_t j = 0; j < n; ++j) {
        const int c = static_cast<int>(text[j]);
        Vec2* v = &batch->vertices[4 * j];
        Vec2* t = &batch->textureCoordinates[4 * j];
        auto it = glyphs.find(c);
        if (it == glyphs.end()) {
            // An unknown character keeps its slot as a quad of no area, so quad j still belongs to
            // character j. Pen and previous are untouched, so kerning applies across the gap.
            for (int k = 0; k < 4; ++k) v[k] = t[k] = Vec2{0, 0};
        } else {
            const AtlasGlyph& g = it->second;
            const int kern = kerning(previous, c);
            previous = c;
            const float x0 = sizeScaleX * (kern + pen + g.left);
            const float x1 = sizeScaleX * (kern + pen + g.left + g.width);
            // y grows downward with the baseline at 0: top 7 and height 9 span -7 to 2 at scale 1.
            const float y0 = -sizeScaleY * g.top;
            const float y1 = sizeScaleY * (g.height - g.top);
            v[0] = {x0, y0};
            v[1] = {x1, y0};
            v[2] = {x1, y1};
            v[3] = {x0, y1};
            const float u0 = g.x / W * uvScaleX, u1 = (g.x + g.width) / W * uvScaleX;
            const float v0 = g.y / H * uvScaleY, v1 = (g.y + g.height) / H * uvScaleY;
            t[0] = {u0, v0};
            t[1] = {u1, v0};
            t[2] = {u1, v1};
            t[3] = {u0, v1};
            pen = kern + pen + (g.advance >> 6) + space;
        }
        unsigned short* idx = &batch->indices[6 * j];
        // Indices are 16 bits wide, so four times the character cap must not exceed 65536.
        const unsigned short base = static_cast<unsigned short>(4 * j);
        idx[0] = base;
        idx[1] = static_cast<unsigned short>(base + 1);
        idx[2] = static_cast<unsigned short>(base + 2);
        idx[3] = base;
        idx[4] = static_cast<unsigned short>(base + 2);
        idx[5] = static_cast<unsigned short>(base + 3);
    }
}

void AtlasLayout::bounds(const std::vector<uint32_t>& text, float letterSpacing, float* minx,
                         float* miny, float* maxx, float* maxy) const {
    // The inverted start values survive if no glyph is found, so empty text reports a minimum of
    // 1e30 and a maximum of -1e30; callers must expect that.
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    const float space = spacing(letterSpacing);
    float pen = 0;
    int previous = 0;
    for (uint32_t code : text) {
        const int c = static_cast<int>(code);
        auto it = glyphs.find(c);
        if (it == glyphs.end()) continue;
        const AtlasGlyph& g = it->second;
        const int kern = kerning(previous, c);
        previous = c;
        const float gx0 = sizeScaleX * (kern + pen + g.left);
        const float gx1 = sizeScaleX * (kern + pen + g.left + g.width);
        const float gy0 = -sizeScaleY * g.top;
        const float gy1 = sizeScaleY * (g.height - g.top);
        // Both edges are compared because a negative width or scale would swap them.
        x0 = std::min(x0, std::min(gx0, gx1));
        x1 = std::max(x1, std::max(gx0, gx1));
        y0 = std::min(y0, std::min(gy0, gy1));
        y1 = std::max(y1, std::max(gy0, gy1));
        pen = kern + pen + (g.advance >> 6) + space;
    }
    if (minx) *minx = x0;
    if (miny) *miny = y0;
    if (maxx) *maxx = x1;
    if (maxy) *maxy = y1;
}

// Takes the text by value because a terminating zero is appended, which keeps text[m] readable
// when the whole text is measured. A negative or too large size means all of it.
float AtlasLayout::advance(std::vector<uint32_t> text, float letterSpacing, int size) const {
    const size_t m = size < 0 || static_cast<size_t>(size) > text.size() ? text.size()
                                                                          : static_cast<size_t>(size);
    text.push_back(0);
    const float space = spacing(letterSpacing);
    float pen = 0;
    int previous = 0;
    for (size_t j = 0; j < m; ++j) {
        const int c = static_cast<int>(text[j]);
        auto it = glyphs.find(c);
        if (it == glyphs.end()) continue;
        const int kern = kerning(previous, c);
        previous = c;
        pen = kern + pen + (it->second.advance >> 6) + space;
    }
    // Adds the kerning towards the character after the measured part. Measuring 1 character of
    // "AV" therefore includes the A-V pair and gives the pen position at which V is placed.
    const int kern = kerning(previous, static_cast<int>(text[m]));
    return (kern + pen) * sizeScaleX;
}
