// Textures, bitmaps, regions and render targets drawn through the OpenGL 2
// engine into a framebuffer object and read back.
#include <GL/glew.h>

#include "2dsg/bitmap.h"
#include "2dsg/bitmapdata.h"
#include "2dsg/grendertarget.h"
#include "2dsg/render/ogl2shaderengine.h"
#include "2dsg/texture.h"
#include "2dsg/texturepack.h"
#include "libs/platform/gtexture.h"
#include "glwindowtest.h"
#include "texturetest.h"

using namespace texturetest;

namespace {

using testsupport::near;
using testsupport::Rgba;

// Transparent black is what a pixel reads back as when nothing has been drawn on it.
const Rgba kClear{0, 0, 0, 0};
const Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255};

// The tests draw nodes made with new, whose creation reference the fixture holds until TearDown. A
// failing ASSERT that leaves a test early therefore still gets its objects released.
class GLTextures : public testsupport::GLWindowTest {
protected:
    static const int W = 64, H = 64;

    GLTextures() : GLWindowTest(W, H) {}

    // The references go first and the base class tears down after them, so the textures and
    // bitmaps are given up before the base fixture ends.
    void TearDown() override {
        for (GReferenced* o : owned) o->unref();
        owned.clear();
        GLWindowTest::TearDown();
    }

    void drawScene(Sprite* s) { s->draw(Matrix4x4(), 0, 0, W, H); }

    // Hands the creation reference of o to the fixture and returns the pointer with its own type,
    // so the call can wrap a new expression. The test must not unref the object itself.
    template <class T>
    T* own(T* o) {
        owned.push_back(o);
        return o;
    }

    // Writes the PNG into the resource directory, then opens it by its bare name, which resolves
    // there because Drives makes that the default drive. Nearest filtering keeps neighbouring
    // texels from mixing, so a pixel close to a stripe edge still has one exact colour.
    Texture* load(const char* name, int w, int h, const std::vector<uint8_t>& rgba,
                  int format = eRGBA8888) {
        EXPECT_TRUE(writePng(drives.res(name), w, h, 4, rgba));
        return own(new Texture(nullptr, name, eNearest, eClamp, format, false, 0));
    }

    // As a member it is constructed before the test body, so the directories exist when load()
    // writes, and it is destroyed only after TearDown has released the textures.
    Drives drives;
    std::vector<GReferenced*> owned;
};

// Four columns red, green, blue, white over two rows; the second row half transparent.
std::vector<uint8_t> stripes() {
    // The colours are stored unmultiplied, as PNG holds them: the lower red texel is (255, 0, 0,
    // 128), and drawing is expected to turn it into (128, 0, 0, 128).
    std::vector<uint8_t> px;
    for (int y = 0; y < 2; ++y)
        for (auto c : {kRed, kGreen, kBlue, kWhite})
            px.insert(px.end(), {(uint8_t)c.r, (uint8_t)c.g, (uint8_t)c.b, (uint8_t)(y ? 128 : 255)});
    return px;
}

TEST_F(GLTextures, BitmapLandsWhereItsTransformPutsIt) {
    // At scale 4 a texel covers 4 x 4 pixels: red takes columns 10 to 13, green 14 to 17, blue 18
    // to 21 and white 22 to 25. The opaque row takes rows 20 to 23, the half transparent one 24 to
    // 27.
    Texture* t = load("s.png", 4, 2, stripes());
    Bitmap* b = own(new Bitmap(nullptr, t));
    b->setXY(10, 20);
    b->setScale(4);  // 16 x 8 pixels at (10, 20)
    drawScene(b);
    EXPECT_TRUE(near(pixel(11, 21), kRed));
    EXPECT_TRUE(near(pixel(15, 23), Rgba{0, 255, 0, 255}));
    EXPECT_TRUE(near(pixel(19, 21), kBlue));
    EXPECT_TRUE(near(pixel(25, 23), kWhite));
    // Second row: premultiplied, blended onto transparent black.
    EXPECT_TRUE(near(pixel(11, 25), Rgba{128, 0, 0, 128}));
    EXPECT_TRUE(near(pixel(25, 27), Rgba{128, 128, 128, 128}));
    // These probes lie just outside the four edges: left of column 10, right of column 25, above
    // row 20 and below row 27.
    for (auto xy : {std::make_pair(9, 21), std::make_pair(26, 21), std::make_pair(11, 19),
                    std::make_pair(11, 28)})
        EXPECT_TRUE(near(pixel(xy.first, xy.second), kClear)) << xy.first << "," << xy.second;

    // Anchored at its centre and turned half a circle about (40, 40).
    engine->clearColor(0, 0, 0, 0);
    // With the anchor in the middle, the 16 x 8 pixels span columns 32 to 47 and rows 36 to 43.
    // Columns 31 and 48 are then the first ones outside.
    b->setAnchorPoint(0.5f, 0.5f);
    b->setScale(4);
    b->setRotation(180);
    b->setXY(40, 40);
    drawScene(b);
    // Red was the left column and the opaque row the top: now right and bottom.
    EXPECT_TRUE(near(pixel(46, 42), kRed));
    EXPECT_TRUE(near(pixel(46, 37), Rgba{128, 0, 0, 128}));
    EXPECT_TRUE(near(pixel(33, 37), Rgba{128, 128, 128, 128}));
    EXPECT_TRUE(near(pixel(33, 42), kWhite));
    EXPECT_TRUE(near(pixel(31, 40), kClear));
    EXPECT_TRUE(near(pixel(48, 40), kClear));
}

TEST_F(GLTextures, RegionShowsOnlyItsRegion) {
    // 4 x 4 quadrants: red, green / blue, white.
    std::vector<uint8_t> px;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const Rgba c = y < 2 ? (x < 2 ? kRed : kGreen) : (x < 2 ? kBlue : kWhite);
            px.insert(px.end(), {(uint8_t)c.r, (uint8_t)c.g, (uint8_t)c.b, 255});
        }
    Texture* t = load("q.png", 4, 4, px);
    // The region starts at texel (2, 2), is 2 x 2 in size and has one unit of padding on the left
    // and top only. At scale 8 it takes (1 + 2) * 8 = 24 pixels each way, the range the loops
    // check.
    BitmapData* r = own(new BitmapData(t, 2, 2, 2, 2, 1, 1, 0, 0));  // the white quadrant, padded
    Bitmap* b = own(new Bitmap(nullptr, r));
    b->setScale(8);
    drawScene(b);
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 24; ++x) {
            const bool inQuad = x >= 8 && y >= 8;  // padding of one region unit = 8 pixels
            ASSERT_TRUE(near(pixel(x, y), inQuad ? kWhite : kClear)) << x << "," << y;
        }
    }
}

TEST_F(GLTextures, RenderTargetClearDrawAndShow) {
    GRenderTarget* rt = own(new GRenderTarget(nullptr, 20, 20, eNearest));
    // The framebuffer is read directly, so the target's contents are checked before its drawing as
    // a bitmap comes into play.
    ShaderBuffer* fb = gtexture_RenderTargetGetFBO(rt->data->id);
    ASSERT_NE(fb, nullptr);
    uint8_t p[4];

    rt->clear(0xff0000, 0.5f);
    fb->readPixels(5, 5, 1, 1, ShaderTexture::FMT_RGBA, ShaderTexture::PK_UBYTE, p);
    // The clear colour is stored premultiplied: 255 * 0.5 is about 128 in red, with the same value
    // in alpha.
    EXPECT_TRUE(near(Rgba{p[0], p[1], p[2], p[3]}, Rgba{128, 0, 0, 128}));

    // A 10 x 10 blue bitmap at (0, 0) fills the first ten rows and columns.
    rt->clear(0, 0);
    Texture* blue = load("b.png", 10, 10, solid(10, 10, 4, {0, 0, 255, 255}));
    Bitmap* b = own(new Bitmap(nullptr, blue));
    rt->draw(b);
    std::vector<uint8_t> block(20 * 20 * 4);
    fb->readPixels(0, 0, 20, 20, ShaderTexture::FMT_RGBA, ShaderTexture::PK_UBYTE, block.data());
    // Pixel (x, y) starts at byte (y * 20 + x) * 4. The square sits in one corner, so a target
    // stored upside down would show it in rows 10 to 19 and fail here.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const uint8_t* q = &block[(y * 20 + x) * 4];
            ASSERT_TRUE(near(Rgba{q[0], q[1], q[2], q[3]}, x < 10 && y < 10 ? kBlue : kClear))
                << x << "," << y;
        }

    // The window was not touched, and the target shows upright as a bitmap.
    beginWindowFrame();
    // Checked before the target is shown, so blue found at this pixel afterwards can only come
    // from drawing the target.
    EXPECT_TRUE(near(pixel(2, 2), kClear));
    Bitmap* shown = own(new Bitmap(nullptr, rt));
    drawScene(shown);
    EXPECT_TRUE(near(pixel(2, 2), kBlue));
    EXPECT_TRUE(near(pixel(9, 9), kBlue));
    EXPECT_TRUE(near(pixel(12, 2), kClear));
    EXPECT_TRUE(near(pixel(2, 12), kClear));
}

TEST_F(GLTextures, FormatsConvertAsTheyPack) {
    // (255, 128, 0) opaque: each packing keeps its top bits.
    struct Case {
        int format;
        Rgba want;
    };
    // Green shows the loss: 128 becomes 32 in six bits, 8 in four and 16 in five. Scaled back, 32
    // * 255 / 63 is about 130, 8 * 255 / 15 is 136 and 16 * 255 / 31 is about 132. Red and blue
    // sit at the ends of the range and survive unchanged.
    const Case cases[] = {
        {eRGBA8888, {255, 128, 0, 255}},
        {eRGB888, {255, 128, 0, 255}},
        {eRGB565, {255, 130, 0, 255}},   // 32 / 63
        {eRGBA4444, {255, 136, 0, 255}}, // 8 / 15
        {eRGBA5551, {255, 132, 0, 255}}, // 16 / 31
    };
    int x = 0;
    for (const Case& c : cases) {
        // The format is part of the file name, so no case loads a file written for another.
        const std::string name = "f" + std::to_string(c.format) + ".png";
        Texture* t = load(name.c_str(), 3, 3, solid(3, 3, 4, {255, 128, 0, 255}), c.format);
        Bitmap* b = own(new Bitmap(nullptr, t));
        b->setX((float)x);
        drawScene(b);
        EXPECT_TRUE(near(pixel(x + 1, 1), c.want, 3)) << "format " << c.format;
        // The pictures are 3 pixels wide and placed 4 apart, so one frame holds them side by side,
        // and the probe at x + 1 hits the middle of its own picture.
        x += 4;
    }
}

TEST_F(GLTextures, PackFromImagesRegionsShowTheirImages) {
    // The list of files ends with a null pointer, so the pack needs no count.
    const char* files[] = {"r.png", "g.png", "b.png", nullptr};
    const std::vector<uint8_t> colours[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    // Width and height differ, so a region with its sides swapped would leave part of the checked
    // 6 x 5 block uncoloured.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(writePng(drives.res(files[i]), 6, 5, 4, solid(6, 5, 4, colours[i])));
    TexturePack* pack = own(new TexturePack(nullptr, files, 2, eNearest, eClamp, eRGBA8888, false, 0));
    const Rgba want[] = {kRed, kGreen, kBlue};
    for (int i = 0; i < 3; ++i) {
        int x, y, w, h;
        ASSERT_TRUE(pack->getLocation(files[i], &x, &y, &w, &h, nullptr, nullptr, nullptr, nullptr));
        BitmapData* r = own(new BitmapData(pack, x, y, w, h));
        Bitmap* b = own(new Bitmap(nullptr, r));
        b->setXY(10.0f * i, 30);
        b->setScale(1);
        drawScene(b);
        for (int yy = 0; yy < 5; ++yy)
            for (int xx = 0; xx < 6; ++xx)
                ASSERT_TRUE(near(pixel(10 * i + xx, 30 + yy), want[i])) << i;
        // The regions are drawn 10 pixels apart and are 6 wide, so column 6 and the row below the
        // fifth must stay clear. A region that reached into its neighbour in the atlas would show
        // up here.
        EXPECT_TRUE(near(pixel(10 * i + 6, 30), kClear));
        EXPECT_TRUE(near(pixel(10 * i, 35), kClear));
    }
}

}  // namespace
