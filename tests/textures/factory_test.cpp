// The texture factory over the platform store, drawn through the recording
// engine: sharing by file and settings, user counts, deletion at the last user,
// memory accounting, formats and flags as the engine receives them.
#include <cstring>

#include "2dsg/application.h"
#include "2dsg/dib.h"
#include "2dsg/errorstatus.h"
#include "2dsg/grendertarget.h"
#include "2dsg/render/recordingshaderengine.h"
#include "2dsg/texture.h"
#include "2dsg/texturefactory.h"
#include "libs/platform/gtexture.h"
#include "libs/vfs/gpath.h"
#include "texturetest.h"

using namespace texturetest;

namespace {

// Each test starts with a recording engine, a 3 x 2 half-transparent a.png and a store that holds
// no textures. The counts and byte totals come from functions that take no factory, so they cover
// the whole store, and the exact numbers in the tests hold only when nothing is left over from an
// earlier one.
class Factory : public ::testing::Test {
protected:
    // The engine has to exist before a test loads anything, because without one the factory makes
    // records with id 0. A failed ASSERT here also keeps the test body from running.
    void SetUp() override {
        engine = createRecordingShaderEngine();
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(writePng(drives.res("a.png"), 3, 2, 4, solid(3, 2, 4, {255, 255, 255, 128})));
        ASSERT_EQ(gtexture_getTextureCount(), 0);
    }
    // Objects on a test's stack are destroyed before this runs, so they let go of their textures
    // while the engine still exists.
    void TearDown() override {
        deleteShaderEngine();
        gtexture_cleanup();
    }
    // The cast is unchecked and relies on SetUp having installed the recording engine. The result
    // belongs to the store, so read it before the texture's last user goes.
    static RecordingShaderTexture* gpu(const TextureData* d) {
        return static_cast<RecordingShaderTexture*>(d->getInternalTexture());
    }

    Drives drives;
    RecordingShaderEngine* engine = nullptr;
    TextureFactory factory{nullptr};
};

// Follows one shared texture from first load to last release. The user count belongs to the
// store's id, while each Texture holds a separate record that carries that id.
TEST_F(Factory, SameFileAndSettingsShareOneTexture) {
    Texture* a = new Texture(nullptr, "a.png", eLinear, eClamp, eRGBA8888, false, 0);
    Texture* b = new Texture(nullptr, "|R|a.png", eLinear, eClamp, eRGBA8888, false, 0);
    Texture* c = new Texture(nullptr, "a.png", eLinear, eClamp, eRGBA8888, false, 0);
    EXPECT_NE(a->data->id, 0);
    EXPECT_NE(b->data->id, a->data->id);  // another name is another file as far as the key goes
    EXPECT_EQ(c->data->id, a->data->id);
    EXPECT_NE(c->data, a->data);  // every holder its own record
    EXPECT_EQ(c->data->width, 3);
    EXPECT_EQ(c->data->allocatedWidth, 4);
    EXPECT_EQ(gtexture_getUserCount(a->data->id), 2);
    EXPECT_EQ(gtexture_getTextureCount(), 2);
    // Two textures of 4 x 2 texels at 4 bytes make 64 bytes. The image width of 3 is charged as
    // the allocated 4, and the shared texture is charged once although it has two users.
    EXPECT_EQ(gtexture_getMemoryUsage(), 2u * 4 * 2 * 4);
    EXPECT_EQ(engine->callsOf(RecordingShaderEngine::CreateTexture).size(), 2u);

    // The id is copied because a must not be read after its unref, while the store is still asked
    // about that id.
    const int id = a->data->id;
    a->unref();
    EXPECT_EQ(gtexture_getUserCount(id), 1);
    EXPECT_NE(gtexture_getInternalTexture(id), nullptr);
    c->unref();  // the last user: the texture and its kept record go
    EXPECT_EQ(gtexture_getUserCount(id), 0);
    EXPECT_EQ(gtexture_getInternalTexture(id), nullptr);
    EXPECT_EQ(gtexture_getTextureCount(), 1);
    EXPECT_EQ(gtexture_getMemoryUsage(), 4u * 2 * 4);
    // Loading again after the last user went makes a new texture.
    Texture* d = new Texture(nullptr, "a.png", eLinear, eClamp, eRGBA8888, false, 0);
    // The old id is not handed out again here, so a stale id cannot be mistaken for the reloaded
    // texture.
    EXPECT_NE(d->data->id, id);
    EXPECT_EQ(gtexture_getUserCount(d->data->id), 1);
    d->unref();
    b->unref();
    EXPECT_EQ(gtexture_getTextureCount(), 0);
    EXPECT_EQ(gtexture_getMemoryUsage(), 0u);
}

// Each variant differs from base in exactly one field, so a setting left out of the key would give
// two records the same id and fail one of the comparisons.
TEST_F(Factory, EverySettingIsPartOfTheKey) {
    TextureParameters base;
    // Set explicitly so that the eNearest variant below really differs from base.
    base.filtering = eLinear;
    TextureData* first = factory.createTextureFromFile("a.png", base);
    TextureData* again = factory.createTextureFromFile("a.png", base);
    EXPECT_EQ(again->id, first->id);

    std::vector<TextureParameters> variants(6, base);
    variants[0].filtering = eNearest;
    variants[1].wrap = eRepeat;
    variants[2].format = eRGBA4444;
    variants[3].maketransparent = true;
    variants[4].grayscale = true;
    variants[5].transparentColor = 0x123456;
    std::vector<TextureData*> made;
    for (const TextureParameters& p : variants) {
        made.push_back(factory.createTextureFromFile("a.png", p));
        EXPECT_NE(made.back()->id, first->id);
        // The bound i + 1 < size stops before the newest entry, which would otherwise be compared
        // with itself. With three made, entries 0 and 1 are compared with entry 2.
        for (size_t i = 0; i + 1 < made.size(); ++i) EXPECT_NE(made[i]->id, made.back()->id);
    }
    // Six variants plus the one texture that first and again share.
    EXPECT_EQ(gtexture_getTextureCount(), 7);
    for (TextureData* d : made) factory.destroyTexture(d);
    factory.destroyTexture(again);
    factory.destroyTexture(first);
    // A null record is accepted and changes no count.
    factory.destroyTexture(nullptr);
    EXPECT_EQ(gtexture_getTextureCount(), 0);
}

// On a writable drive a file can change under an unchanged name, so the name and settings alone
// are not enough to decide on sharing.
TEST_F(Factory, WritableDrivesAlsoKeyOnTheFileItself) {
    ASSERT_TRUE(writePng(drives.docs("shot.png"), 2, 2, 3, solid(2, 2, 3, {1, 1, 1})));
    TextureParameters p;
    TextureData* a = factory.createTextureFromFile("|D|shot.png", p);
    TextureData* b = factory.createTextureFromFile("|D|shot.png", p);
    EXPECT_EQ(a->id, b->id);
    // Rewritten at once (same second): still a new texture.
    ASSERT_TRUE(writePng(drives.docs("shot.png"), 4, 4, 3, solid(4, 4, 3, {2, 2, 2})));
    TextureData* c = factory.createTextureFromFile("|D|shot.png", p);
    // a and b still hold the old texture, so a match on the name alone would have returned their
    // id. The width of 4 shows that the new contents were read.
    EXPECT_NE(c->id, a->id);
    EXPECT_EQ(c->width, 4);

    // Absolute names carry the writable flags too.
    const std::string abs = drives.docs("shot.png");
    // Only d and e are compared: the absolute path shares with itself, and nothing is claimed
    // about sharing with |D|shot.png.
    TextureData* d = factory.createTextureFromFile(abs.c_str(), p);
    TextureData* e = factory.createTextureFromFile(abs.c_str(), p);
    EXPECT_EQ(d->id, e->id);

    // A drive without either key bit never shares.
    gpath_addDrivePrefix(GPATH_DRIVE_TEMPORARY, "|T|");
    // |T| points at the same docs directory but has only the writable flag. The file does not
    // change between the two loads, so the different ids come from the drive's flags alone.
    gpath_setDriveFlags(GPATH_DRIVE_TEMPORARY, GPATH_FLAG_WRITABLE);
    gpath_setDrivePath(GPATH_DRIVE_TEMPORARY, (drives.root() + "/docs").c_str());
    TextureData* f = factory.createTextureFromFile("|T|shot.png", p);
    TextureData* g = factory.createTextureFromFile("|T|shot.png", p);
    EXPECT_NE(f->id, g->id);
    // Every record is released once, including those that share an id: a and b are two users of
    // one texture, and skipping either would leave the count above zero.
    for (TextureData* t : {a, b, c, d, e, f, g}) factory.destroyTexture(t);
    EXPECT_EQ(gtexture_getTextureCount(), 0);
}

TEST_F(Factory, FlagsReachTheEngineAsItsOwnCodes) {
    // Both objects load the same file with different filtering and wrap, so neither can be served
    // from the other's texture.
    Texture linearClamp(nullptr, "a.png", eLinear, eClamp, eRGBA8888, false, 0);
    Texture nearestRepeat(nullptr, "a.png", eNearest, eRepeat, eRGBA8888, false, 0);
    EXPECT_EQ(gpu(linearClamp.data)->filtering, ShaderTexture::FILT_LINEAR);
    EXPECT_EQ(gpu(linearClamp.data)->wrap, ShaderTexture::WRAP_CLAMP);
    EXPECT_EQ(gpu(nearestRepeat.data)->filtering, ShaderTexture::FILT_NEAREST);
    EXPECT_EQ(gpu(nearestRepeat.data)->wrap, ShaderTexture::WRAP_REPEAT);
    linearClamp.ref();  // on the stack: never reach zero through unref
    nearestRepeat.ref();
}

// The image is 2 x 1, already a power of two each way, so the upload has no padding and the two
// pixels are the whole buffer. White at alpha 128 premultiplies to 255 * 128 / 255 = 128 in each
// colour channel.
TEST_F(Factory, FormatsUploadPremultipliedPixelsInTheirPacking) {
    // One pixel (255, 128, 0) opaque beside one half-transparent white.
    ASSERT_TRUE(writePng(drives.res("f.png"), 2, 1, 4, {255, 128, 0, 255, 255, 255, 255, 128}));
    struct Case {
        int format, gpuFormat, packing;
        size_t bytesPerPixel;
        std::vector<uint8_t> firstTwoPixels;
    };
    // A channel of 128 becomes 8 in four bits, 16 in five and 32 in six. The single alpha bit of
    // 5551 is set for alpha 128.
    const uint16_t w4444 = (8 << 12) | (8 << 8) | (8 << 4) | 8;  // (128, 128, 128, 128)
    const uint16_t w565 = (16 << 11) | (32 << 5) | 16;
    const uint16_t w5551 = (16 << 11) | (16 << 6) | (16 << 1) | 1;
    const uint16_t o565 = (31 << 11) | (32 << 5);
    const uint16_t o5551 = (31 << 11) | (16 << 6) | 1;
    // Splits two packed pixels into bytes, low byte first, as a little-endian machine stores them.
    // w565 is 0x8410 and gives 0x10, 0x84.
    auto le = [](uint16_t a, uint16_t b) {
        return std::vector<uint8_t>{(uint8_t)(a & 0xff), (uint8_t)(a >> 8), (uint8_t)(b & 0xff),
                                    (uint8_t)(b >> 8)};
    };
    // The formats without alpha still expect 128 for the white pixel, so premultiplying comes
    // before alpha is dropped. In the 4444 row, 63503 is 0xF80F: red 15, green 8, blue 0, alpha
    // 15.
    const Case cases[] = {
        {eRGBA8888, ShaderTexture::FMT_RGBA, ShaderTexture::PK_UBYTE, 4,
         {255, 128, 0, 255, 128, 128, 128, 128}},
        {eRGB888, ShaderTexture::FMT_RGB, ShaderTexture::PK_UBYTE, 3, {255, 128, 0, 128, 128, 128}},
        {eRGB565, ShaderTexture::FMT_RGB, ShaderTexture::PK_USHORT_565, 2, le(o565, w565)},
        {eRGBA4444, ShaderTexture::FMT_RGBA, ShaderTexture::PK_USHORT_4444, 2, le(63503, w4444)},
        {eRGBA5551, ShaderTexture::FMT_RGBA, ShaderTexture::PK_USHORT_5551, 2, le(o5551, w5551)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        TextureParameters p;
        p.format = c.format;
        TextureData* d = factory.createTextureFromFile("f.png", p);
        RecordingShaderTexture* t = gpu(d);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->format, c.gpuFormat);
        EXPECT_EQ(t->packing, c.packing);
        EXPECT_EQ(t->width, 2);
        EXPECT_EQ(t->height, 1);
        // Must be fatal, since the iterators below would run past a shorter buffer. For RGB888 the
        // size is 6 bytes, so rows are not padded to four.
        ASSERT_EQ(t->pixels.size(), 2 * c.bytesPerPixel);
        EXPECT_EQ(std::vector<uint8_t>(t->pixels.begin(), t->pixels.begin() + 2 * c.bytesPerPixel),
                  c.firstTwoPixels);
        // The charge follows the packed format, for example 4 bytes for RGB565 and 8 for RGBA8888.
        // The total is exact because each pass destroys its texture before the next begins.
        EXPECT_EQ(gtexture_getMemoryUsage(), 2 * c.bytesPerPixel);
        factory.destroyTexture(d);
    }
}

// Alpha is 255 minus the grey level and the colour is white premultiplied by it: black becomes
// (255, 255, 255, 255) and white becomes (0, 0, 0, 0).
TEST_F(Factory, GrayscaleTurnsDarknessIntoAlpha) {
    ASSERT_TRUE(writePng(drives.res("glyph.png"), 2, 1, 3, {0, 0, 0, 255, 255, 255}));
    TextureParameters p;
    p.grayscale = true;
    TextureData* d = factory.createTextureFromFile("glyph.png", p);
    // A reference into the engine's texture, so it has to be used before destroyTexture below.
    const std::vector<uint8_t>& px = gpu(d)->pixels;
    EXPECT_EQ(std::vector<uint8_t>(px.begin(), px.begin() + 8),
              (std::vector<uint8_t>{255, 255, 255, 255, 0, 0, 0, 0}));
    factory.destroyTexture(d);
}

TEST_F(Factory, ScaledVariantRecordsItsBaseSize) {
    // Declared before the texture, so it is destroyed after it.
    Application app;
    app.setImageScales({{"@2x", 2.0f}});
    app.setHardwareDimensions(640, 960);
    app.setScaleMode(eLetterbox);
    ASSERT_TRUE(writePng(drives.res("hero@2x.png"), 200, 100, 3, solid(200, 100, 3, {9, 9, 9})));
    Texture t(&app, "hero.png", eNearest, eClamp, eRGBA8888, false, 0);
    EXPECT_EQ(t.data->width, 200);
    EXPECT_EQ(t.data->baseWidth, 100);
    EXPECT_EQ(t.data->baseHeight, 50);
    // Allocation rounds the real pixel size up to powers of two, 200 to 256 and 100 to 128, not
    // the base size.
    EXPECT_EQ(t.data->allocatedWidth, 256);
    EXPECT_EQ(t.data->allocatedHeight, 128);
    EXPECT_FLOAT_EQ(t.pixelScaleX, 2);
    EXPECT_FLOAT_EQ(t.pixelScaleY, 2);
    EXPECT_FLOAT_EQ(t.displayScaleX, 1);
    t.ref();
}

// Two uploads of the same Dib with equal settings get separate ids, and no user data is kept in
// the store for them.
TEST_F(Factory, FromDibLeavesTheDibAndNeverShares) {
    Dib dib(nullptr, 3, 3, true);
    const unsigned char half[4] = {200, 100, 50, 128};
    dib.setPixel(0, 0, half);
    TextureParameters p;
    TextureData* a = factory.createTextureFromDib(dib, p);
    TextureData* b = factory.createTextureFromDib(dib, p);
    EXPECT_NE(a->id, b->id);
    EXPECT_EQ(gtexture_getUserData(a->id), nullptr);
    unsigned char q[4];
    dib.getPixel(0, 0, q);
    EXPECT_EQ(q[0], 200);  // not premultiplied in place
    // 200 * 128 / 255 is about 100.4, so the uploaded red is 100 while the Dib still reads 200.
    EXPECT_EQ(gpu(a)->pixels[0], 100);
    EXPECT_EQ(a->allocatedWidth, 4);
    EXPECT_EQ(a->width, 3);
    factory.destroyTexture(a);
    factory.destroyTexture(b);
    EXPECT_EQ(gtexture_getTextureCount(), 0);
}

// Render targets round up to powers of two like images: 100 x 30 is allocated as 128 x 32 and
// charged 16384 bytes.
TEST_F(Factory, RenderTargetSizesAndAccounting) {
    GRenderTarget* rt = new GRenderTarget(nullptr, 100, 30, eLinear);
    EXPECT_EQ(rt->data->width, 100);
    EXPECT_EQ(rt->data->baseHeight, 30);
    EXPECT_EQ(rt->data->allocatedWidth, 128);
    EXPECT_EQ(rt->data->allocatedHeight, 32);
    EXPECT_NE(gtexture_RenderTargetGetFBO(rt->data->id), nullptr);
    RecordingShaderTexture* t = gpu(rt->data);
    EXPECT_EQ(t->format, ShaderTexture::FMT_RGBA);
    EXPECT_EQ(t->wrap, ShaderTexture::WRAP_CLAMP);
    EXPECT_EQ(t->filtering, ShaderTexture::FILT_LINEAR);
    for (uint8_t b : t->pixels) ASSERT_EQ(b, 0);  // starts transparent
    EXPECT_EQ(gtexture_getMemoryUsage(), 128u * 32 * 4);
    EXPECT_FLOAT_EQ(rt->pixelScaleX, 1);

    // Sizes out of range are clamped and do not fail: -5 becomes 1, and 1 << 30 becomes the
    // maximum.
    GRenderTarget* odd = new GRenderTarget(nullptr, -5, 1 << 30, eNearest);
    EXPECT_EQ(odd->data->width, 1);
    EXPECT_EQ(odd->data->height, TextureFactory::MAX_RENDER_TARGET_SIZE);
    rt->unref();
    odd->unref();
    EXPECT_EQ(gtexture_getTextureCount(), 0);
    EXPECT_EQ(gtexture_getMemoryUsage(), 0u);
}

// The constructor throws, so no Texture exists to release, and the count shows that nothing was
// left in the store. The message carries the name as it was asked for.
TEST_F(Factory, MissingFileThrowsAndMakesNothing) {
    try {
        Texture t(nullptr, "none.png", eNearest, eClamp, eRGBA8888, false, 0);
        ADD_FAILURE() << "no exception";
    } catch (const BrivaneException& e) {
        EXPECT_EQ(e.status().code(), 6000);
        EXPECT_STREQ(e.status().message(), "none.png: No such file or directory.");
    }
    EXPECT_EQ(gtexture_getTextureCount(), 0);
}

// Uses no fixture, so no engine is created. The image is still decoded for its size, but the
// record has id 0 and no internal texture, and destroyTexture has to accept such a record.
TEST(FactoryNoEngine, RecordsWithoutATexture) {
    Drives drives;
    ASSERT_TRUE(writePng(drives.res("a.png"), 2, 2, 3, solid(2, 2, 3, {1, 2, 3})));
    TextureFactory factory(nullptr);
    TextureData* d = factory.createTextureFromFile("a.png", TextureParameters());
    EXPECT_EQ(d->id, 0);
    EXPECT_EQ(d->width, 2);
    EXPECT_EQ(d->getInternalTexture(), nullptr);
    factory.destroyTexture(d);
    TextureData* rt = factory.createRenderTarget(8, 8, TextureParameters());
    EXPECT_EQ(rt->id, 0);
    factory.destroyTexture(rt);
    EXPECT_EQ(gtexture_getTextureCount(), 0);
}

// Calls the store directly. A texture is reused only when format, packing, wrap, filter and the
// signature bytes with their length all match.
TEST(TextureStore, ReuseAndDeleteRules) {
    RecordingShaderEngine* engine = createRecordingShaderEngine();
    ASSERT_NE(engine, nullptr);
    const unsigned char px[4] = {0, 0, 0, 0};
    const char sig[] = "key";
    const int a = gtexture_create(1, 1, 2, 0, 1, 1, px, sig, 3);
    // A successful reuse also adds a user, which is why the count is 2 further down and two
    // deletes are needed.
    EXPECT_EQ(gtexture_reuse(2, 0, 1, 1, sig, 3), a);
    EXPECT_EQ(gtexture_reuse(2, 0, 0, 1, sig, 3), 0);  // other wrap
    EXPECT_EQ(gtexture_reuse(2, 0, 1, 0, sig, 3), 0);  // other filter
    EXPECT_EQ(gtexture_reuse(1, 0, 1, 1, sig, 3), 0);  // other format
    EXPECT_EQ(gtexture_reuse(2, 2, 1, 1, sig, 3), 0);  // other packing
    EXPECT_EQ(gtexture_reuse(2, 0, 1, 1, "kez", 3), 0);
    // The length is compared too: the first two bytes of "key" do not match the three-byte
    // signature.
    EXPECT_EQ(gtexture_reuse(2, 0, 1, 1, sig, 2), 0);
    const int unsigned_ = gtexture_create(1, 1, 2, 0, 1, 1, px, nullptr, 0);
    EXPECT_EQ(gtexture_reuse(2, 0, 1, 1, nullptr, 0), 0);  // no signature never matches
    EXPECT_NE(unsigned_, a);
    EXPECT_EQ(gtexture_getUserCount(a), 2);
    // The result tells whether this call removed the texture: false while a user remains, true for
    // the last one.
    EXPECT_FALSE(gtexture_delete(a));
    EXPECT_TRUE(gtexture_delete(a));
    EXPECT_FALSE(gtexture_delete(a));  // gone: unknown ids are ignored
    EXPECT_EQ(gtexture_reuse(2, 0, 1, 1, sig, 3), 0);
    EXPECT_TRUE(gtexture_delete(unsigned_));
    EXPECT_EQ(gtexture_create(0, 1, 2, 0, 1, 1, px, nullptr, 0), 0);
    // px holds a single pixel, so this size has to be refused before any pixels are read.
    EXPECT_EQ(gtexture_create(1, GTEXTURE_MAX_SIZE + 1, 2, 0, 1, 1, px, nullptr, 0), 0);
    EXPECT_EQ(gtexture_RenderTargetCreate(-1, 4, 1, 1), 0);
    EXPECT_EQ(gtexture_getUserData(12345), nullptr);
    gtexture_setUserData(12345, (void*)&px);  // ignored
    EXPECT_EQ(gtexture_getUserData(12345), nullptr);
    EXPECT_EQ(gtexture_getTextureCount(), 0);
    deleteShaderEngine();
    EXPECT_EQ(gtexture_create(1, 1, 2, 0, 1, 1, px, nullptr, 0), 0);  // no engine
    gtexture_cleanup();
}

}  // namespace
