// A shape, a mesh and a tile map drawn through the OpenGL 2 engine into a
// framebuffer object and read back.
#include <GL/glew.h>

#include "2dsg/gmesh.h"
#include "2dsg/render/ogl2shaderengine.h"
#include "2dsg/shape.h"
#include "2dsg/tilemap.h"
#include "glwindowtest.h"
#include "shapetest.h"

using namespace shapetest;

namespace {

using testsupport::near;
using testsupport::Rgba;

const Rgba kClear{0, 0, 0, 0};

class GLShapes : public testsupport::GLWindowTest {
protected:
    static const int W = 64, H = 64;

    GLShapes() : GLWindowTest(W, H) {}

    void TearDown() override {
        for (GReferenced* o : owned) o->unref();
        owned.clear();
        GLWindowTest::TearDown();
    }

    void drawScene(Sprite* s) {
        s->draw(Matrix4x4(), 0, 0, W, H);
        engine->flush();
    }

    template <class T>
    T* own(T* o) {
        owned.push_back(o);
        return o;
    }

    std::vector<GReferenced*> owned;
};

TEST_F(GLShapes, FilledTriangleWithOutline) {
    Shape* s = own(new Shape(nullptr));
    s->setSolidFillStyle(0xff0000, 1);
    s->setLineStyle(2, 0x0000ff, 1);
    s->moveTo(8, 8);
    s->lineTo(56, 8);
    s->lineTo(8, 56);
    s->closePath();
    s->endPath();
    drawScene(s);
    EXPECT_TRUE(near(pixel(20, 20), {255, 0, 0, 255}));
    EXPECT_TRUE(near(pixel(50, 50), kClear));  // beyond the hypotenuse
    EXPECT_TRUE(near(pixel(30, 8), {0, 0, 255, 255}));  // the outline over the top edge
    EXPECT_TRUE(near(pixel(30, 3), kClear));
}

TEST_F(GLShapes, MeshWithVertexColoursUnderHalfAlpha) {
    Sprite* parent = own(new Sprite(nullptr));
    GMesh* m = new GMesh(nullptr, false);
    parent->addChild(m);
    m->unref();  // the parent holds it
    const float v[] = {0, 0, 32, 0, 32, 64, 0, 64, 64, 0, 64, 64};
    m->setVertexArray(v, 12);
    const unsigned short idx[] = {0, 1, 2, 0, 2, 3, 1, 4, 5, 1, 5, 2};
    m->setIndexArray(idx, 12);
    const unsigned int colors[] = {0xff0000, 0xff0000, 0xff0000, 0xff0000, 0x00ff00, 0x00ff00};
    const float alphas[] = {1, 1, 1, 1, 1, 1};
    m->setColorArray(colors, alphas, 6);
    parent->setAlpha(0.5f);
    drawScene(parent);
    EXPECT_TRUE(near(pixel(8, 32), {128, 0, 0, 128}));
    // The right half blends from red at x = 32 to green at x = 64.
    const Rgba right = pixel(60, 32);
    EXPECT_GT(right.g, right.r);
    EXPECT_TRUE(near({0, 0, 0, right.a}, {0, 0, 0, 128}));
}

TEST_F(GLShapes, TileShowsItsSheetRegionFlipped) {
    // A 4 x 2 sheet of two 2 x 2 tiles: left red, right blue, each with a white
    // top-left pixel.
    std::vector<uint8_t> px;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool corner = (x == 0 || x == 2) && y == 0;
            if (corner)
                px.insert(px.end(), {255, 255, 255, 255});
            else if (x < 2)
                px.insert(px.end(), {255, 0, 0, 255});
            else
                px.insert(px.end(), {0, 0, 255, 255});
        }
    PixelTexture* sheet = own(new PixelTexture(4, 2, px));
    TileMap* map = own(new TileMap(nullptr, 2, 1, sheet, 2, 2, 0, 0, 0, 0, 2, 2));
    map->setTile(0, 0, 1, 0, 0);
    map->setTile(1, 0, 1, 0, TileMap::FLIP_HORIZONTAL);
    map->setScale(16);  // each sheet pixel 16 x 16
    drawScene(map);
    EXPECT_TRUE(near(pixel(8, 8), {255, 255, 255, 255}));
    EXPECT_TRUE(near(pixel(24, 24), {0, 0, 255, 255}));
    EXPECT_TRUE(near(pixel(56, 8), {255, 255, 255, 255}));  // mirrored: white on the right
    EXPECT_TRUE(near(pixel(40, 8), {0, 0, 255, 255}));
    EXPECT_TRUE(near(pixel(8, 40), kClear));
}

}  // namespace
