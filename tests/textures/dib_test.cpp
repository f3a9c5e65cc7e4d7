// The RGBA image: component expansion, transparent colour, power-of-two padding
// filled from the edges, scaled variants, conversions and load errors.
#include <cstring>

#include "2dsg/application.h"
#include "2dsg/dib.h"
#include "2dsg/errorstatus.h"
#include "texturetest.h"

using namespace texturetest;

namespace {

// A read outside the buffer is reported as a non-fatal failure with its coordinates, and zeros are
// returned.
std::vector<uint8_t> px(const Dib& d, int x, int y) {
    unsigned char p[4] = {0, 0, 0, 0};
    EXPECT_TRUE(d.getPixel(x, y, p)) << x << "," << y;
    return {p[0], p[1], p[2], p[3]};
}

// The status of the exception a load throws; code 0 when it does not throw.
ErrorStatus loadError(Application* app, const char* name, bool withSuffix = false) {
    try {
        Dib d(app, name, withSuffix, false);
    } catch (const BrivaneException& e) {
        return e.status();
    }
    return ErrorStatus();
}

class DibTest : public ::testing::Test {
protected:
    Drives drives;
};

TEST(DibBlank, SizesAndZeroBytes) {
    Dib a(nullptr, 3, 5, true);
    EXPECT_EQ(a.width(), 3);
    EXPECT_EQ(a.height(), 5);
    EXPECT_EQ(a.baseWidth(), 3);
    EXPECT_EQ(a.baseHeight(), 5);
    // Each side goes up to the next power of two, 3 to 4 and 5 to 8, and the buffer holds 4 x 8
    // pixels of 4 bytes.
    EXPECT_EQ(a.allocatedWidth(), 4);
    EXPECT_EQ(a.allocatedHeight(), 8);
    EXPECT_EQ(a.pixels().size(), 4u * 8 * 4);
    for (unsigned char b : a.pixels()) ASSERT_EQ(b, 0);

    Dib b(nullptr, 16, 1, true);  // powers of two stay themselves
    EXPECT_EQ(b.allocatedWidth(), 16);
    EXPECT_EQ(b.allocatedHeight(), 1);
    Dib c(nullptr, 3, 5, false);
    EXPECT_EQ(c.allocatedWidth(), 3);
    EXPECT_EQ(c.allocatedHeight(), 5);
    Dib d(nullptr, -4, -1, false);
    EXPECT_EQ(d.width(), 0);
    EXPECT_TRUE(d.pixels().empty());
}

TEST(DibBlank, PixelAccessStaysInsideTheBuffer) {
    Dib d(nullptr, 3, 2, true);  // 4 x 2 buffer
    const unsigned char white[4] = {255, 255, 255, 255};
    unsigned char p[4] = {1, 2, 3, 4};
    // Column 3 lies beyond the image's width of 3 but inside the padded buffer, so both calls must
    // succeed; the limits are 0 to 3 across and 0 to 1 down.
    EXPECT_TRUE(d.setPixel(3, 1, white));
    EXPECT_TRUE(d.getPixel(3, 1, p));
    EXPECT_EQ(p[0], 255);
    for (auto xy : {std::make_pair(-1, 0), std::make_pair(4, 0), std::make_pair(0, 2),
                    std::make_pair(0, -1)}) {
        EXPECT_FALSE(d.getPixel(xy.first, xy.second, p));
        EXPECT_FALSE(d.setPixel(xy.first, xy.second, white));
    }
}

TEST_F(DibTest, PaddingRepeatsLastColumnRowAndCorner) {
    // 3 x 5 image, every pixel distinct.
    std::vector<uint8_t> img;
    // Red encodes the column and green the row, so a wrongly copied padding pixel shows where it
    // came from.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x) img.insert(img.end(), {(uint8_t)(x * 10), (uint8_t)(y * 10), 7, 255});
    ASSERT_TRUE(writePng(drives.res("p.png"), 3, 5, 4, img));
    Dib d(nullptr, "p.png", false, true);
    ASSERT_EQ(d.allocatedWidth(), 4);
    ASSERT_EQ(d.allocatedHeight(), 8);
    for (int y = 0; y < 5; ++y) {
        EXPECT_EQ(px(d, 1, y), (std::vector<uint8_t>{10, (uint8_t)(y * 10), 7, 255}));
        // Column 3 is padding and repeats column 2, whose red is 20.
        EXPECT_EQ(px(d, 3, y), (std::vector<uint8_t>{20, (uint8_t)(y * 10), 7, 255}));
    }
    for (int y = 5; y < 8; ++y) {
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(px(d, x, y), (std::vector<uint8_t>{(uint8_t)(x * 10), 40, 7, 255}));
        // The corner block takes the last real pixel, (2, 4): red 20, green 40.
        EXPECT_EQ(px(d, 3, y), (std::vector<uint8_t>{20, 40, 7, 255}));
    }
}

TEST_F(DibTest, ComponentsExpandToRgba) {
    // One to four components: grey spreads to red, green and blue, and a missing alpha becomes
    // 255.
    ASSERT_TRUE(writePng(drives.res("g.png"), 1, 1, 1, {90}));
    ASSERT_TRUE(writePng(drives.res("ga.png"), 1, 1, 2, {90, 33}));
    ASSERT_TRUE(writePng(drives.res("rgb.png"), 1, 1, 3, {1, 2, 3}));
    ASSERT_TRUE(writePng(drives.res("rgba.png"), 1, 1, 4, {1, 2, 3, 4}));
    ASSERT_TRUE(writeJpeg(drives.res("g.jpg"), 1, 1, 1, {90}));
    EXPECT_EQ(px(Dib(nullptr, "g.png", false, false), 0, 0), (std::vector<uint8_t>{90, 90, 90, 255}));
    EXPECT_EQ(px(Dib(nullptr, "ga.png", false, false), 0, 0), (std::vector<uint8_t>{90, 90, 90, 33}));
    EXPECT_EQ(px(Dib(nullptr, "rgb.png", false, false), 0, 0), (std::vector<uint8_t>{1, 2, 3, 255}));
    EXPECT_EQ(px(Dib(nullptr, "rgba.png", false, false), 0, 0), (std::vector<uint8_t>{1, 2, 3, 4}));
    std::vector<uint8_t> j = px(Dib(nullptr, "g.jpg", false, false), 0, 0);
    // JPEG is lossy, so the grey may be one off, but red and green must still agree.
    EXPECT_NEAR(j[0], 90, 1);
    EXPECT_EQ(j[0], j[1]);
    EXPECT_EQ(j[3], 255);
}

TEST_F(DibTest, TransparentColourClearsOnlyAlphaOfExactMatches) {
    // The pixels are an exact match, one whose green is off by 1, and black.
    ASSERT_TRUE(writePng(drives.res("m.png"), 3, 1, 3, {255, 0, 255, 255, 1, 255, 0, 0, 0}));
    Dib d(nullptr, "m.png", false, true, true, 0xff00ff);
    EXPECT_EQ(px(d, 0, 0), (std::vector<uint8_t>{255, 0, 255, 0}));  // colour kept
    EXPECT_EQ(px(d, 1, 0), (std::vector<uint8_t>{255, 1, 255, 255}));
    EXPECT_EQ(px(d, 2, 0), (std::vector<uint8_t>{0, 0, 0, 255}));
    EXPECT_EQ(px(d, 3, 0), (std::vector<uint8_t>{0, 0, 0, 255}));  // padding from the edge
    d.premultiplyAlpha();
    // Alpha 0 wipes the colour that the transparent colour step had kept.
    EXPECT_EQ(px(d, 0, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
    // The flag before the colour switches the matching off, so the same colour has no effect.
    Dib keep(nullptr, "m.png", false, false, false, 0xff00ff);
    EXPECT_EQ(px(keep, 0, 0)[3], 255);
}

TEST(DibConvert, GrayscalePremultiplyAndPackings) {
    Dib d(nullptr, 2, 2, false);
    const unsigned char p0[4] = {255, 128, 0, 255}, p1[4] = {10, 20, 30, 128},
                        p2[4] = {0, 0, 0, 0}, p3[4] = {255, 255, 255, 255};
    d.setPixel(0, 0, p0);
    d.setPixel(1, 0, p1);
    d.setPixel(0, 1, p2);
    d.setPixel(1, 1, p3);

    // Works on a copy, because the packing checks below need the original colours.
    Dib g(d);
    g.convertGrayscale();
    // The colour turns white and alpha carries the result. In these pixels it equals 255 minus
    // blue: 0 gives 255, 30 gives 225 and 255 gives 0; the source alpha of 128 plays no part.
    EXPECT_EQ(px(g, 0, 0), (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_EQ(px(g, 1, 0), (std::vector<uint8_t>{255, 255, 255, 225}));
    EXPECT_EQ(px(g, 1, 1), (std::vector<uint8_t>{255, 255, 255, 0}));

    d.premultiplyAlpha();
    // Each colour channel is scaled by 128 / 255: 10, 20 and 30 become 5, 10 and 15.
    EXPECT_EQ(px(d, 1, 0), (std::vector<uint8_t>{5, 10, 15, 128}));
    // Each channel keeps its top four bits, red highest: 15, 8, 0, 15 make 0xF80F, which is 63503.
    EXPECT_EQ(d.to4444()[0], 63503);  // (255, 128, 0, 255)
    // Green keeps six bits here, 128 >> 2 = 32, but five in 5551, 128 >> 3 = 16.
    EXPECT_EQ(d.to565()[0], (31 << 11) | (32 << 5) | 0);
    EXPECT_EQ(d.to5551()[0], (31 << 11) | (16 << 6) | 0 | 1);
    // The premultiplied pixel (5, 10, 15, 128) loses the low three bits of each colour, leaving 0,
    // 1 and 1, and its alpha sets the single last bit.
    EXPECT_EQ(d.to5551()[1], (0 << 11) | (1 << 6) | (1 << 1) | 1);
    EXPECT_EQ(d.to565()[3], 0xffff);
    EXPECT_EQ(d.to4444()[2], 0);
    const std::vector<unsigned char> rgb = d.to888();
    EXPECT_EQ(rgb, (std::vector<unsigned char>{255, 128, 0, 5, 10, 15, 0, 0, 0, 255, 255, 255}));
    // 16-bit values in native (little-endian) order.
    std::vector<uint16_t> v = d.to4444();
    // The low byte of 0xF80F, 0x0F, comes first in memory.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(v.data())[0], 63503 & 0xff);
}

TEST_F(DibTest, ScaledVariantsAndTheirBaseSize) {
    Application app;
    app.setImageScales({{"@2x", 2.0f}, {"@1.5x", 1.5f}});
    ASSERT_TRUE(writePng(drives.res("hero@2x.png"), 200, 100, 3, solid(200, 100, 3, {1, 2, 3})));
    ASSERT_TRUE(writePng(drives.res("hero@1.5x.png"), 200, 100, 3, solid(200, 100, 3, {4, 5, 6})));

    struct Case {
        int hardwareWidth, hardwareHeight;
        int width, height, baseWidth, baseHeight;
        // Differs between the two files, so it tells which variant was loaded.
        uint8_t red;
    };
    const Case cases[] = {
        {640, 960, 200, 100, 100, 50, 1},  // mean scale 2: the @2x file, base missing
        {480, 720, 200, 100, 133, 66, 4},  // 1.5: truncated quotients
    };
    app.setLogicalDimensions(320, 480);
    app.setScaleMode(eLetterbox);
    for (const Case& c : cases) {
        // Hardware over logical size gives the scale: 640 / 320 = 2, then 480 / 320 = 1.5, for
        // which 200 / 1.5 = 133.3 and 100 / 1.5 = 66.7 are cut to 133 and 66.
        app.setHardwareDimensions(c.hardwareWidth, c.hardwareHeight);
        Dib d(&app, "hero.png", true, true);
        EXPECT_EQ(d.width(), c.width);
        EXPECT_EQ(d.height(), c.height);
        EXPECT_EQ(d.baseWidth(), c.baseWidth);
        EXPECT_EQ(d.baseHeight(), c.baseHeight);
        EXPECT_EQ(d.allocatedWidth(), 256);
        EXPECT_EQ(d.allocatedHeight(), 128);
        EXPECT_EQ(px(d, 0, 0)[0], c.red);
    }

    // With the plain file present its size is the base size.
    ASSERT_TRUE(writePng(drives.res("hero.png"), 90, 40, 3, solid(90, 40, 3, {7, 8, 9})));
    app.setHardwareDimensions(640, 960);
    Dib d(&app, "hero.png", true, false);
    EXPECT_EQ(d.width(), 200);
    // Comes from the plain file, although 200 / 2 would give 100.
    EXPECT_EQ(d.baseWidth(), 90);
    EXPECT_EQ(d.baseHeight(), 40);
    // Without withSuffix the plain file itself.
    Dib plain(&app, "hero.png", false, false);
    EXPECT_EQ(plain.width(), 90);
    EXPECT_EQ(px(plain, 0, 0)[0], 7);
}

TEST_F(DibTest, LoadErrorsNameTheFile) {
    ASSERT_TRUE(writeFile(drives.res("notes.png"), "hello"));
    ASSERT_TRUE(writePng(drives.res("ok.png"), 16, 16, 4, solid(16, 16, 4, {1, 2, 3, 4})));
    const std::string ok = readFile(drives.res("ok.png"));
    // A PNG ends with a 12-byte IEND chunk, so dropping 30 bytes also cuts into what comes before
    // it; the start stays whole, which is why the format is still recognised and the reading fails
    // instead.
    ASSERT_TRUE(writeFile(drives.res("cut.png"), ok.substr(0, ok.size() - 30)));
    ASSERT_TRUE(writeJpeg(drives.res("cmyk.jpg"), 2, 2, 4, solid(2, 2, 4, {1, 2, 3, 4})));

    struct Case {
        const char* name;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"nothere.png", 6000, "nothere.png: No such file or directory."},
        {"notes.png", 6005, "notes.png: Image format is not supported."},
        {"cut.png", 6013, "cut.png: Error while reading image file."},
        {"cmyk.jpg", 6014, "cmyk.jpg: Image color format is not supported."},
    };
    for (const Case& c : cases) {
        ErrorStatus s = loadError(nullptr, c.name);
        EXPECT_EQ(s.code(), c.code) << c.name;
        EXPECT_STREQ(s.message(), c.message);
    }

    // A broken variant is reported under the variant's name.
    Application app;
    app.setImageScales({{"@2x", 2.0f}});
    app.setHardwareDimensions(640, 960);
    app.setScaleMode(eLetterbox);
    ASSERT_TRUE(writeFile(drives.res("b@2x.png"), "junk"));
    // No b.png exists here, so the variant is the file that gets opened.
    ErrorStatus s = loadError(&app, "b.png", true);
    EXPECT_EQ(s.code(), 6005);
    EXPECT_STREQ(s.message(), "b@2x.png: Image format is not supported.");
}

}  // namespace
