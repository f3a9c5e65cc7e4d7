// Region lists, packs from a list and its image (plain and scaled), and packs
// packed from separate images.
#include <cstring>

#include "2dsg/application.h"
#include "2dsg/errorstatus.h"
#include "2dsg/render/recordingshaderengine.h"
#include "2dsg/texturepack.h"
#include "libs/platform/gtexture.h"
#include "texturetest.h"

using namespace texturetest;

namespace {

// Turns the exception of a failed read into its status, so that a table of cases can compare it. A
// read that succeeds gives a default status.
ErrorStatus readError(const char* name) {
    std::vector<TextureLocation> l;
    std::map<std::string, int> n;
    try {
        readTextureList(name, l, n);
    } catch (const BrivaneException& e) {
        return e.status();
    }
    return ErrorStatus();
}

// Both containers start with leftover entries, so the tests also show that a read replaces their
// contents instead of adding to them.
class RegionList : public ::testing::Test {
protected:
    // Returns void because ASSERT_TRUE leaves the function with a plain return. The file is
    // written by full path but read by its bare name through the default drive.
    void read(const std::string& text) {
        ASSERT_TRUE(writeFile(drives.res("list.txt"), text));
        readTextureList("list.txt", locations, names);
    }
    Drives drives;
    std::vector<TextureLocation> locations{{9, 9, 9, 9, 9, 9, 9, 9}};
    std::map<std::string, int> names{{"stale", 0}};
};

TEST_F(RegionList, LinesFieldsAndNames) {
    // The short line has too few fields and is skipped, so long.png becomes region 1. Fields past
    // the ninth are ignored, as are blanks around a field and the carriage return. The empty line
    // ends the list, which is why after.png never appears.
    read("hero.png, 0, 0, 64, 32, 2, 1, 2, 1\r\n"
         "short.png, 1, 2, 3\n"
         "long.png,1,2,3,4,5,6,7,8,ignored\n"
         " spaced name ,\t 10 , x7 , -3,+4,5,6,7,8\n"
         "hero.png, 5, 5, 5, 5, 0, 0, 0, 0\n"
         "big.png, 99999999999, -99999999999, 1, 1, 0, 0, 0, 0\n"
         "\n"
         "after.png, 1, 1, 1, 1, 0, 0, 0, 0\n");
    ASSERT_EQ(locations.size(), 5u);
    const TextureLocation& h = locations[0];
    EXPECT_EQ(h.width, 64);
    EXPECT_EQ(h.height, 32);
    EXPECT_EQ(h.dx1, 2);
    EXPECT_EQ(h.dy2, 1);
    EXPECT_EQ(locations[1].x, 1);
    EXPECT_EQ(locations[1].dy2, 8);
    EXPECT_EQ(locations[2].x, 10);
    EXPECT_EQ(locations[2].y, 0);  // no digits
    EXPECT_EQ(locations[2].width, -3);
    EXPECT_EQ(locations[2].height, 4);
    // Numbers too large for an int stop at its limits instead of wrapping round.
    EXPECT_EQ(locations[4].x, 2147483647);
    // Written as a subtraction because 2147483648 does not fit into an int, so its negation would
    // have a wider type.
    EXPECT_EQ(locations[4].y, -2147483647 - 1);
    // Five regions but four names: hero.png occurs twice, and its first region can be reached only
    // by position.
    EXPECT_EQ(names.size(), 4u);
    EXPECT_EQ(names.at("hero.png"), 3);  // the later line takes the name
    EXPECT_EQ(names.at("spaced name"), 2);
    EXPECT_EQ(names.count("short.png"), 0u);
    EXPECT_EQ(names.count("after.png"), 0u);
    EXPECT_EQ(names.count("stale"), 0u);
}

TEST_F(RegionList, LastLineWithoutNewlineAndLongLines) {
    read("a, 1, 2, 3, 4, 0, 0, 0, 0");
    ASSERT_EQ(locations.size(), 1u);
    EXPECT_EQ(locations[0].height, 4);

    // A line longer than one read comes back as two.
    const std::string name(1100, 'n');
    // This second read also starts over: the indices below count from 0, without the region left
    // from the first.
    read(name + ", 1, 1, 1, 1, 0, 0, 0, 0\nb, 2, 2, 2, 2, 0, 0, 0, 0\n");
    // The first 1,023 characters are one field and skipped; the rest is a line.
    ASSERT_EQ(locations.size(), 2u);
    // The name is split after 1,023 characters. The remaining 77 and the fields behind them form a
    // complete line, so the region is kept under the shortened name.
    EXPECT_EQ(names.at(std::string(1100 - 1023, 'n')), 0);
    EXPECT_EQ(names.at("b"), 1);
}

TEST_F(RegionList, Errors) {
    ASSERT_TRUE(writeFile(drives.res("empty.txt"), ""));
    // An empty first line ends the list before a region has been read, so the valid line after it
    // does not count and the file is treated like an empty one.
    ASSERT_TRUE(writeFile(drives.res("blankfirst.txt"), "\na, 1, 1, 1, 1, 0, 0, 0, 0\n"));
    ASSERT_TRUE(writeFile(drives.res("junk.txt"), "not, a, region\nnor this\n"));
    struct Case {
        const char* name;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"missing.txt", 6000, "missing.txt: No such file or directory."},
        {"empty.txt", 6008, "empty.txt: File does not contain texture region information."},
        {"blankfirst.txt", 6008, "blankfirst.txt: File does not contain texture region information."},
        {"junk.txt", 6008, "junk.txt: File does not contain texture region information."},
    };
    for (const Case& c : cases) {
        ErrorStatus s = readError(c.name);
        EXPECT_EQ(s.code(), c.code) << c.name;
        EXPECT_STREQ(s.message(), c.message);
    }
}

// Packs are built on the recording engine, which keeps uploaded pixels in memory, so the tests can
// inspect a texture without a window.
class Pack : public ::testing::Test {
protected:
    // The engine has to exist before a pack is constructed, because building one creates a
    // texture.
    void SetUp() override { ASSERT_NE(engine = createRecordingShaderEngine(), nullptr); }
    void TearDown() override {
        deleteShaderEngine();
        gtexture_cleanup();
    }
    // The cast holds only because SetUp installs the recording engine. The reference points into
    // the texture, so it must not be used after the pack is released.
    static const std::vector<uint8_t>& gpuPixels(const TexturePack* p) {
        return static_cast<RecordingShaderTexture*>(p->data->getInternalTexture())->pixels;
    }
    Drives drives;
    RecordingShaderEngine* engine = nullptr;
};

TEST_F(Pack, FromListLookups) {
    ASSERT_TRUE(writePng(drives.res("atlas.png"), 64, 32, 4, solid(64, 32, 4, {1, 2, 3, 255})));
    ASSERT_TRUE(writeFile(drives.res("atlas.txt"),
                          "a.png, 0, 0, 32, 32, 0, 0, 0, 0\nb.png, 32, 0, 16, 8, 1, 2, 3, 4\n"
                          "a.png, 48, 0, 16, 16, 0, 0, 0, 0\n"));
    TexturePack* p = new TexturePack(nullptr, "atlas.txt", "atlas.png", eLinear, eClamp,
                                     eRGBA8888, false, 0);
    // A repeated name still adds a region, so the three lines give three regions with two names.
    EXPECT_EQ(p->regionCount(), 3);
    int x, y, w, h, dx1, dy1, dx2, dy2;
    ASSERT_TRUE(p->getLocation("b.png", &x, &y, &w, &h, &dx1, &dy1, &dx2, &dy2));
    EXPECT_EQ(x, 32);
    EXPECT_EQ(h, 8);
    EXPECT_EQ(dy2, 4);
    // Outputs that are null are skipped, so a caller asks only for the values it needs. The name
    // leads to the later a.png, at x = 48.
    ASSERT_TRUE(p->getLocation("a.png", &x, nullptr, &w, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(x, 48);
    // Position 0 reaches the first a.png, 32 wide, which its name no longer finds.
    ASSERT_TRUE(p->getLocation(0, &x, nullptr, &w, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(w, 32);
    // Positions run from 0 to 2 here. Names are compared with their case, and a null name is
    // simply not found.
    EXPECT_FALSE(p->getLocation(-1, &x, &y, &w, &h, &dx1, &dy1, &dx2, &dy2));
    EXPECT_FALSE(p->getLocation(3, &x, &y, &w, &h, &dx1, &dy1, &dx2, &dy2));
    EXPECT_FALSE(p->getLocation("A.png", &x, &y, &w, &h, &dx1, &dy1, &dx2, &dy2));
    EXPECT_FALSE(p->getLocation((const char*)nullptr, &x, &y, &w, &h, &dx1, &dy1, &dx2, &dy2));
    EXPECT_FLOAT_EQ(p->displayScaleX, 1);
    EXPECT_FLOAT_EQ(p->pixelScaleX, 1);
    p->unref();
    // The pack owns its texture, so dropping the last reference to the pack must also free that.
    EXPECT_EQ(gtexture_getTextureCount(), 0);
}

TEST_F(Pack, ScaledListOrScaledImageOnly) {
    Application app;
    app.setImageScales({{"@2x", 2.0f}});
    app.setHardwareDimensions(640, 960);
    app.setScaleMode(eLetterbox);
    // Only the scaled file is written, so a pack asking for s.png must find it through the suffix.
    ASSERT_TRUE(writePng(drives.res("s@2x.png"), 128, 64, 3, solid(128, 64, 3, {1, 1, 1})));
    ASSERT_TRUE(writeFile(drives.res("s.txt"), "r, 0, 0, 32, 16, 0, 0, 0, 0\n"));

    // Only the image is scaled: the list counts pixels of the unscaled image.
    TexturePack* plain = new TexturePack(&app, "s.txt", "s.png", eNearest, eClamp, eRGBA8888,
                                         false, 0);
    EXPECT_FLOAT_EQ(plain->displayScaleX, 1);
    // The 128 pixels of the file stand for 128 / 2 = 64 in the list's units. Region coordinates
    // are therefore multiplied by 2 to reach the pixels, and the display size needs no correction.
    EXPECT_FLOAT_EQ(plain->pixelScaleX, 2);
    EXPECT_EQ(plain->data->baseWidth, 64);
    plain->unref();

    ASSERT_TRUE(writeFile(drives.res("s@2x.txt"), "r, 0, 0, 64, 32, 0, 0, 0, 0\n"));
    TexturePack* scaled = new TexturePack(&app, "s.txt", "s.png", eNearest, eClamp, eRGBA8888,
                                          false, 0);
    // Now the list itself counts pixels of the large image: a region 64 wide is shown at 64 * 0.5
    // = 32 units, and its coordinates need no factor on the way to the texture.
    EXPECT_FLOAT_EQ(scaled->displayScaleX, 0.5f);
    EXPECT_FLOAT_EQ(scaled->displayScaleY, 0.5f);
    EXPECT_FLOAT_EQ(scaled->pixelScaleX, 1);
    int w = 0;
    // The location comes back as the list has it, without the display scale applied.
    scaled->getLocation("r", nullptr, nullptr, &w, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(w, 64);
    scaled->unref();
}

TEST_F(Pack, FromListErrorsNameTheirFile) {
    ASSERT_TRUE(writePng(drives.res("i.png"), 4, 4, 3, solid(4, 4, 3, {1, 1, 1})));
    ASSERT_TRUE(writeFile(drives.res("bad.txt"), "nothing here\n"));
    struct Case {
        const char* list;
        const char* image;
        const char* message;
    };
    // The last case is wrong in both files and reports the image, so a missing image takes
    // precedence over a list without regions.
    const Case cases[] = {
        {"none.txt", "i.png", "none.txt: No such file or directory."},
        {"bad.txt", "i.png", "bad.txt: File does not contain texture region information."},
        {"bad.txt", "none.png", "none.png: No such file or directory."},
    };
    for (const Case& c : cases) {
        try {
            TexturePack p(nullptr, c.list, c.image, eNearest, eClamp, eRGBA8888, false, 0);
            // Reached only when the constructor did not throw.
            ADD_FAILURE() << c.list;
        } catch (const BrivaneException& e) {
            EXPECT_STREQ(e.status().message(), c.message);
        }
        // A constructor that throws runs no destructor for the pack, so whatever texture it had
        // already loaded must be released before the exception leaves.
        EXPECT_EQ(gtexture_getTextureCount(), 0);
    }
}

TEST_F(Pack, FromImagesBuildsTheAtlas) {
    const std::vector<std::vector<uint8_t>> colours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    // The first file is listed again to check that a repeated image gets a region of its own. Only
    // the first three names need writing.
    const char* files[] = {"r.png", "g.png", "b.png", "r.png", nullptr};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(writePng(drives.res(files[i]), 10, 10, 3, solid(10, 10, 3, colours[i])));
    // The last two arguments make pure blue the transparent colour, which affects only b.png.
    TexturePack* p = new TexturePack(nullptr, files, 0, eNearest, eClamp, eRGBA8888, true, 0x0000ff);
    ASSERT_NE(p->data, nullptr);
    EXPECT_EQ(p->data->width, 32);  // four images of 10 x 10: 32 x 16 holds only three
    EXPECT_EQ(p->data->height, 32);
    EXPECT_EQ(p->data->allocatedWidth, 32);
    ASSERT_EQ(p->regionCount(), 4);
    EXPECT_EQ(p->names().at("r.png"), 3);  // the later position
    const std::vector<uint8_t>& px = gpuPixels(p);
    for (int i = 0; i < 4; ++i) {
        int x, y, w, h, dx1;
        ASSERT_TRUE(p->getLocation(i, &x, &y, &w, &h, &dx1, nullptr, nullptr, nullptr));
        EXPECT_EQ(w, 10);
        EXPECT_EQ(dx1, 0);
        // Looks at a pixel in the middle of the region, at offset (5, 5). The row length is 32,
        // the width of the atlas, with 4 bytes per pixel.
        const uint8_t* q = &px[((y + 5) * 32 + x + 5) * 4];
        // Position 3 is r.png again, so 3 % 3 leads back to red.
        const std::vector<uint8_t>& c = colours[i % 3];
        if (i == 2) {  // blue was the transparent colour: premultiplied to nothing
            EXPECT_EQ(q[3], 0);
            EXPECT_EQ(q[2], 0);
        } else {
            EXPECT_EQ(std::vector<uint8_t>(q, q + 4), (std::vector<uint8_t>{c[0], c[1], c[2], 255}));
        }
    }
    EXPECT_FLOAT_EQ(p->displayScaleX, 1);
    EXPECT_FLOAT_EQ(p->pixelScaleX, 1);
    p->unref();

    // A list with no files is not an error: the pack exists but has neither a texture nor regions.
    const char* none[] = {nullptr};
    TexturePack* empty = new TexturePack(nullptr, none, 2, eNearest, eClamp, eRGBA8888, false, 0);
    EXPECT_EQ(empty->data, nullptr);
    EXPECT_EQ(empty->regionCount(), 0);
    empty->unref();
    // Covers both packs of this test, as each was released before.
    EXPECT_EQ(gtexture_getTextureCount(), 0);
}

TEST_F(Pack, FromImagesFailures) {
    // Two of these side by side would need 2200 pixels, more than 2048, so four cannot share an
    // atlas.
    ASSERT_TRUE(writePng(drives.res("big.png"), 1100, 1100, 1, solid(1100, 1100, 1, {0})));
    const char* tooMany[] = {"big.png", "big.png", "big.png", "big.png", nullptr};
    try {
        TexturePack p(nullptr, tooMany, 0, eNearest, eClamp, eRGBA8888, false, 0);
        ADD_FAILURE() << "packed";
    } catch (const BrivaneException& e) {
        EXPECT_EQ(e.status().code(), 1);
        // The message starts with the first file of the list, although no single image is at
        // fault.
        EXPECT_STREQ(e.status().message(),
                     "big.png: The images do not fit into one texture of 2048 x 2048 pixels.");
    }
    // One big.png would fit, so this failure comes from the missing second file alone, and the
    // message names that one.
    const char* missing[] = {"big.png", "gone.png", nullptr};
    try {
        TexturePack p(nullptr, missing, 0, eNearest, eClamp, eRGBA8888, false, 0);
        ADD_FAILURE() << "packed";
    } catch (const BrivaneException& e) {
        EXPECT_STREQ(e.status().message(), "gone.png: No such file or directory.");
    }
    EXPECT_EQ(gtexture_getTextureCount(), 0);
}

}  // namespace
