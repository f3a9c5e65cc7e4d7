// Bitmaps and regions through the recording engine: quads, texture
// coordinates, bounds with padding, anchors, switching sources, the shared strip.
#include "2dsg/application.h"
#include "2dsg/bitmap.h"
#include "2dsg/bitmapdata.h"
#include "2dsg/render/recordingshaderengine.h"
#include "2dsg/texture.h"
#include "libs/platform/gtexture.h"
#include "texturetest.h"

using namespace texturetest;

namespace {

struct Box {
    float minX, minY, maxX, maxY;
};

Box bounds(const Bitmap* b) {
    Box r;
    b->getContentBounds(&r.minX, &r.minY, &r.maxX, &r.maxY);
    return r;
}

void expectBox(const Box& got, Box want) {
    EXPECT_FLOAT_EQ(got.minX, want.minX);
    EXPECT_FLOAT_EQ(got.minY, want.minY);
    EXPECT_FLOAT_EQ(got.maxX, want.maxX);
    EXPECT_FLOAT_EQ(got.maxY, want.maxY);
}

// Spreads the points into x, y pairs so that a whole array can be compared in one expectation.
std::vector<float> flat(const GpuArray<Vec2>& a) {
    std::vector<float> r;
    for (const Vec2& v : a.data) r.insert(r.end(), {v.x, v.y});
    return r;
}

// Gives each test a recording engine and a 100 x 50 texture, whose storage is padded to 128 x 64.
// The texture is released before the engine and the texture store go, and the tests drop their own
// bitmaps and regions before they end.
class BitmapTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(engine = createRecordingShaderEngine(), nullptr);
        ASSERT_TRUE(writePng(drives.res("t.png"), 100, 50, 3, solid(100, 50, 3, {1, 2, 3})));
        texture = new Texture(nullptr, "t.png", eNearest, eClamp, eRGBA8888, false, 0);
    }
    void TearDown() override {
        texture->unref();
        deleteShaderEngine();
        gtexture_cleanup();
    }
    Drives drives;
    RecordingShaderEngine* engine = nullptr;
    Texture* texture = nullptr;
};

TEST_F(BitmapTest, WholeTextureQuadAndAnchor) {
    Bitmap* b = new Bitmap(nullptr, texture);
    // One reference is the fixture's, the other the bitmap's; the count falls back to 1 once the
    // bitmap is gone.
    EXPECT_EQ(texture->refCount(), 2);
    expectBox(bounds(b), {0, 0, 100, 50});
    EXPECT_EQ(flat(b->batch().vertices), (std::vector<float>{0, 0, 100, 0, 100, 50, 0, 50}));
    // Coordinates are fractions of the padded storage, so the image's far edge lies at 0.78125 in
    // both directions, not at 1.
    const float u = 100.0f / 128, v = 50.0f / 64;
    EXPECT_EQ(flat(b->batch().textureCoordinates), (std::vector<float>{0, 0, u, 0, u, v, 0, v}));
    EXPECT_EQ(b->batch().primitive, ShaderProgram::TriangleStrip);

    b->setAnchorPoint(0.5f, 0.5f);
    expectBox(bounds(b), {-50, -25, 50, 25});
    float ax, ay;
    b->getAnchorPoint(&ax, &ay);
    EXPECT_FLOAT_EQ(ax, 0.5f);
    b->getAnchorPoint(nullptr, nullptr);
    b->unref();
    EXPECT_EQ(texture->refCount(), 1);
}

TEST_F(BitmapTest, RegionQuadCoversTheRegionBoundsIncludePadding) {
    BitmapData* r = new BitmapData(texture, 10, 20, 30, 40, 2, 3, 4, 5);
    // The region spans x 10 to 40 and y 20 to 60; the padding has no part in the texture
    // coordinates.
    EXPECT_FLOAT_EQ(r->uLeft, 10.0f / 128);
    EXPECT_FLOAT_EQ(r->vTop, 20.0f / 64);
    EXPECT_FLOAT_EQ(r->uRight, 40.0f / 128);
    EXPECT_FLOAT_EQ(r->vBottom, 60.0f / 64);
    Bitmap* b = new Bitmap(nullptr, r);
    // The quad starts at the left and top padding (2, 3) and keeps the region's 30 x 40; the
    // bounds add both sides: 2 + 30 + 4 = 36 and 3 + 40 + 5 = 48.
    EXPECT_EQ(flat(b->batch().vertices), (std::vector<float>{2, 3, 32, 3, 32, 43, 2, 43}));
    expectBox(bounds(b), {0, 0, 36, 48});
    b->setAnchorPoint(1, 1);
    expectBox(bounds(b), {-36, -48, 0, 0});
    // The anchor moves the quad by the whole padded size: 2 - 36 = -34 and 3 - 48 = -45.
    EXPECT_EQ(flat(b->batch().vertices), (std::vector<float>{-34, -45, -4, -45, -4, -5, -34, -5}));

    int x, y, w, h, dx1, dy1, dx2, dy2;
    r->setRegion(0, 0, 8, 8, 0, 0, 0, 0);
    r->getRegion(&x, &y, &w, &h, &dx1, &dy1, &dx2, &dy2);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(dx1, 0);
    EXPECT_FLOAT_EQ(r->uRight, 8.0f / 128);
    r->getRegion(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);

    // Back to the whole texture: the anchor fractions stay, the offset follows the size.
    b->setTexture(texture);
    expectBox(bounds(b), {-100, -50, 0, 0});
    // Switching to the texture made the bitmap drop its reference to the region.
    EXPECT_EQ(r->refCount(), 1);
    EXPECT_EQ(b->region(), nullptr);
    b->setTextureRegion(r);
    EXPECT_EQ(b->texture(), nullptr);
    // The region was cut to 8 x 8 without padding above, and the anchor is still (1, 1).
    expectBox(bounds(b), {-8, -8, 0, 0});
    b->unref();
    r->unref();
    EXPECT_EQ(texture->refCount(), 1);
}

TEST_F(BitmapTest, WholeTextureRegionOfAScaledVariant) {
    Application app;
    app.setImageScales({{"@2x", 2.0f}});
    app.setHardwareDimensions(640, 960);
    app.setScaleMode(eLetterbox);
    // Only the @2x file exists, so the base size comes from dividing: 200 / 2 = 100 and 100 / 2 =
    // 50.
    ASSERT_TRUE(writePng(drives.res("v@2x.png"), 200, 100, 3, solid(200, 100, 3, {1, 1, 1})));
    Texture* t = new Texture(&app, "v.png", eNearest, eClamp, eRGBA8888, false, 0);
    BitmapData* r = new BitmapData(t);
    EXPECT_EQ(r->width, 100);  // the base size
    EXPECT_EQ(r->height, 50);
    EXPECT_FLOAT_EQ(r->uRight, 200.0f / 256);  // width / allocatedWidth, not twice that
    EXPECT_FLOAT_EQ(r->vBottom, 100.0f / 128);
    Bitmap* b = new Bitmap(&app, t);
    expectBox(bounds(b), {0, 0, 100, 50});  // logical size
    b->unref();
    r->unref();
    t->unref();
}

TEST_F(BitmapTest, DrawsAStripWithTheSharedIndices) {
    Bitmap* a = new Bitmap(nullptr, texture);
    Bitmap* b = new Bitmap(nullptr, texture);
    b->setX(10);
    engine->reset();
    engine->clear();
    a->draw(Matrix4x4(), 0, 0, 100, 100);
    b->draw(Matrix4x4(), 0, 0, 100, 100);
    ASSERT_EQ(engine->draws.size(), 2u);
    for (const auto& d : engine->draws) {
        EXPECT_EQ(d.primitive, ShaderProgram::TriangleStrip);
        // The vertices run around the quad, while a strip needs them in zigzag order; swapping the
        // last two gives triangles 0, 1, 3 and 1, 3, 2.
        EXPECT_EQ(d.indices, (std::vector<unsigned int>{0, 1, 3, 2}));
        EXPECT_EQ(d.program, ShaderProgram::TexturedProgram);
        EXPECT_EQ(d.textures[0], texture->data->getInternalTexture());
    }
    EXPECT_TRUE(engine->draws[0].indicesModified);  // uploaded once for every bitmap
    EXPECT_FALSE(engine->draws[1].indicesModified);
    // Positions stay local, listed here in index order; the bitmap's x of 10 shows up only in the
    // model matrix.
    EXPECT_EQ(engine->draws[1].positions(),
              (std::vector<float>{0, 0, 100, 0, 0, 50, 100, 50}));
    EXPECT_FLOAT_EQ(engine->draws[1].model.m[12], 10);
    a->unref();
    b->unref();
}

TEST_F(BitmapTest, NothingToShowDrawsNothing) {
    TextureBase* empty = new TextureBase(nullptr);  // like a pack made from no images
    Bitmap* b = new Bitmap(nullptr, empty);
    BitmapData* r = new BitmapData(empty);
    Bitmap* c = new Bitmap(nullptr, r);
    engine->clear();
    b->draw(Matrix4x4(), 0, 0, 100, 100);
    c->draw(Matrix4x4(), 0, 0, 100, 100);
    EXPECT_TRUE(engine->draws.empty());
    Box box = bounds(b);
    // Empty bounds come back inverted, the minimum above the maximum.
    EXPECT_GT(box.minX, box.maxX);
    b->unref();
    c->unref();
    r->unref();
    empty->unref();
}

}  // namespace
