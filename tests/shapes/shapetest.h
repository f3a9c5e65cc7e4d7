#pragma once
// Shared pieces of the shape, mesh and tile map tests: a texture made from
// pixels in memory, a recording engine for the life of a test, and geometry
// helpers over triangle lists.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "2dsg/dib.h"
#include "2dsg/graphicsbatch.h"
#include "2dsg/render/recordingshaderengine.h"
#include "2dsg/texturebase.h"
#include "libs/platform/gtexture.h"

namespace shapetest {

// A texture of w x h pixels (RGBA rows) on a power-of-two GPU texture.
class PixelTexture : public TextureBase {
public:
    PixelTexture(int w, int h, const std::vector<uint8_t>& rgba = {}, int filtering = eNearest)
        : TextureBase(nullptr) {
        Dib dib(nullptr, w, h, true);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t at = (static_cast<size_t>(y) * w + x) * 4;
                unsigned char p[4] = {255, 255, 255, 255};
                if (at + 4 <= rgba.size())
                    for (int c = 0; c < 4; ++c) p[c] = rgba[at + c];
                dib.setPixel(x, y, p);
            }
        TextureParameters parameters;
        parameters.filtering = filtering;
        data = factory()->createTextureFromDib(dib, parameters);
        updatePixelScale();
    }
};

class RecordingTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(engine = createRecordingShaderEngine(), nullptr); }
    void TearDown() override {
        deleteShaderEngine();
        gtexture_cleanup();
    }
    RecordingShaderEngine* engine = nullptr;
};

// Twice the signed area of a triangle list, summed as absolute areas.
inline double area(const std::vector<Vec2>& t) {
    double sum = 0;
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
        const double a = (t[i + 1].x - t[i].x) * (t[i + 2].y - t[i].y) -
                         (t[i + 2].x - t[i].x) * (t[i + 1].y - t[i].y);
        sum += a < 0 ? -a : a;
    }
    return sum / 2;
}

// How many triangles of the list contain the point.
inline int cover(const std::vector<Vec2>& t, float px, float py) {
    // Nudged off the shared edges of neighbouring triangles.
    px += 0.00037f;
    py += 0.00071f;
    int n = 0;
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
        auto side = [&](const Vec2& a, const Vec2& b) {
            return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
        };
        const float d1 = side(t[i], t[i + 1]), d2 = side(t[i + 1], t[i + 2]),
                    d3 = side(t[i + 2], t[i]);
        if ((d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0)) ++n;
    }
    return n;
}

// The triangles a batch draws, in index order.
inline std::vector<Vec2> triangles(const GraphicsBatch& b) {
    std::vector<Vec2> out;
    for (unsigned short i : b.indices.data) out.push_back(b.vertices.data[i]);
    return out;
}

}  // namespace shapetest
