// Bitmap fonts: both description formats, their errors, kerning and advances,
// measuring and the glyph quads, and the built-in font.
#include <cmath>
#include <cstring>
#include <string>

#include "2dsg/application.h"
#include "2dsg/builtinfont.h"
#include "2dsg/errorstatus.h"
#include "2dsg/font.h"
#include "2dsg/graphicsbatch.h"
#include "2dsg/render/recordingshaderengine.h"
#include "2dsg/texturefactory.h"
#include "fonttest.h"
#include "libs/platform/gtexture.h"

using namespace fonttest;

namespace {

class BMFont : public ::testing::Test {
protected:
    void SetUp() override {
        engine = createRecordingShaderEngine();
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(writePng(drives.res("glyphs.png"), 64, 32, solid(64, 32, 255, 255, 255, 255)));
    }
    void TearDown() override {
        deleteShaderEngine();
        gtexture_cleanup();
    }
    // A font from `description` written as "f.fnt"; the status is returned too.
    Font* load(const std::string& description, ErrorStatus* status,
               const char* name = "f.fnt") {
        EXPECT_TRUE(writeFile(drives.res(name), description));
        return new Font(nullptr, name, "glyphs.png", false, status);
    }

    Drives drives;
    RecordingShaderEngine* engine = nullptr;
};

const char* const kDescription =
    "info face=\"Test\" size=16\r\n"
    "common lineHeight = 20 base= 16 scaleW=64 scaleH=32 pages=1 alphaChnl=0 redChnl=4 "
    "greenChnl=4 blueChnl=4\r\n"
    "page id=0 file=\"glyphs.png\"\r\n"
    "chars count=2\r\n"
    "char id=65 x=0 y=0 width=10 height=12 xoffset=1 yoffset=4 xadvance=11 page=0\r\n"
    "char id=86 x=16 y=0 width=9 height=12 xoffset=0 yoffset=4 xadvance=10 page=0\r\n"
    "char id=233 x=32 y=0 width=8 height=14 xoffset=0 yoffset=2 xadvance=9 page=0\r\n"
    "kernings count=1\r\n"
    "kerning first=65 second=86 amount=-2\r\n"
    "kerning first=86 second=65 amount=3";  // no newline at the end

TEST_F(BMFont, TextFormatRecordsAndMetrics) {
    ErrorStatus status;
    Font* font = load(kDescription, &status);
    ASSERT_FALSE(status.failed()) << status.message();
    EXPECT_EQ(font->getType(), 0);
    EXPECT_FLOAT_EQ(font->getLineHeight(), 20);
    EXPECT_FLOAT_EQ(font->getAscender(), 16);
    EXPECT_TRUE(font->tintable());
    const AtlasLayout& l = font->layout();
    ASSERT_EQ(l.glyphs.size(), 3u);  // "chars" and "kernings" lines are not glyphs
    const AtlasGlyph& a = l.glyphs.at(65);
    EXPECT_EQ(a.chr, 65);
    EXPECT_EQ(a.width, 10);
    EXPECT_EQ(a.height, 12);
    EXPECT_EQ(a.left, 1);
    EXPECT_EQ(a.top, 12);  // ascender - yoffset
    EXPECT_EQ(a.advance, 11 * 64);
    ASSERT_EQ(l.kernings.size(), 2u);
    EXPECT_EQ(l.kernings.at({65, 86}), -128);
    EXPECT_EQ(l.kernings.at({86, 65}), 192);  // the last line, without newline, is read
    EXPECT_EQ(l.kerning(65, 86), -2);
    font->unref();
}

TEST_F(BMFont, LongLinesBlanksAndLinesBeforeCommon) {
    // A "char" line before any "common" line hangs from a 0 ascender; a line far
    // longer than one read buffer is still one line; a repeated id replaces.
    std::string padding(600, ' ');
    ErrorStatus status;
    Font* font = load("char id=66 x=1 y=2 width=3 height=4 xoffset=0 yoffset=5 xadvance=6\n"
                      "char id=67" + padding + "x=1 y=2 width=3 height=4 xoffset=0 yoffset=5 "
                      "xadvance=7\n"
                      "char id=67 x=1 y=2 width=3 height=4 xoffset=0 yoffset=5 xadvance=8\n"
                      "common lineHeight=10 base=8 alphaChnl=0 redChnl=4 greenChnl=4\n",
                      &status);
    ASSERT_FALSE(status.failed()) << status.message();
    EXPECT_EQ(font->layout().glyphs.at(66).top, -5);
    EXPECT_EQ(font->layout().glyphs.at(67).advance, 8 * 64);
    EXPECT_FALSE(font->tintable()) << "no blueChnl: not tintable";
    font->unref();
}

TEST_F(BMFont, MalformedLinesFailWithTheFileName) {
    const char* const bad[] = {
        "common lineHeight=10\n",                                          // no base
        "common lineHeight=10a base=8\n",                                  // letter after value
        "common lineHeight:10 base=8\n",                                   // not '='
        "common lineHeight= base=8\n",                                     // no digits
        "char id=65 xadvance=5 x=1 y=2 width=3 height=4 xoffset=0 yoffset=0\n",  // x found in xadvance
        "char id=65 x=1 y=2 width=3 height=4 xoffset=0 yoffset=0\n",       // truncated: no xadvance
        "kerning first=1 second=2\n",                                      // no amount
        "kerning first=1 second=2 amount=--3\n",
    };
    for (const char* text : bad) {
        ErrorStatus status;
        Font* font = load(text, &status);
        EXPECT_EQ(status.code(), 6016) << text;
        EXPECT_STREQ(status.message(), "f.fnt: Error while reading FNT file.") << text;
        font->unref();
    }
    // Huge values are clamped rather than overflowing.
    ErrorStatus status;
    Font* font = load("common lineHeight=99999999999999 base=-99999999999999\n", &status);
    EXPECT_FALSE(status.failed());
    EXPECT_GT(font->getLineHeight(), 0);
    EXPECT_LT(font->getAscender(), 0);
    font->unref();
}

TEST_F(BMFont, MissingFilesAndFilesWithoutLines) {
    ErrorStatus status;
    Font* font = new Font(nullptr, "nothere.fnt", "glyphs.png", false, &status);
    EXPECT_EQ(status.code(), 6000);
    EXPECT_STREQ(status.message(), "nothere.fnt: No such file or directory.");
    font->unref();

    writeFile(drives.res("ok.fnt"), kDescription);
    status = ErrorStatus();
    font = new Font(nullptr, "ok.fnt", "noimage.png", false, &status);
    EXPECT_EQ(status.code(), 6000);
    EXPECT_STREQ(status.message(), "noimage.png: No such file or directory.");
    font->unref();

    // Nothing recognised (an empty file included) is an empty font, not an error.
    for (const char* text : {"", "hello\nworld\n", "commons lineHeight=1\n"}) {
        status = ErrorStatus();
        font = load(text, &status);
        EXPECT_FALSE(status.failed()) << text;
        EXPECT_TRUE(font->layout().glyphs.empty());
        EXPECT_FLOAT_EQ(font->getLineHeight(), 0);
        font->unref();
    }
}

TEST_F(BMFont, NumericFormat) {
    // Leading integer ignored; nine integers per glyph; advances already in 1/64.
    ErrorStatus status;
    Font* font = load("0\n65 1 2 5 7 0 7 384 0\n 66 8 2 5 9 1 7 -1 0\n65 1 2 5 8 0 6 100 0\n",
                      &status);
    ASSERT_FALSE(status.failed()) << status.message();
    EXPECT_TRUE(font->tintable());
    ASSERT_EQ(font->layout().glyphs.size(), 2u);
    EXPECT_EQ(font->layout().glyphs.at(65).height, 8);  // replaced
    // maxTop 7, maxBelow 2: line height trunc(9 * 1.25), ascender trunc(7 * 1.25).
    EXPECT_FLOAT_EQ(font->getLineHeight(), 11);
    EXPECT_FLOAT_EQ(font->getAscender(), 8);
    // Advances shift right by 6 as a floor: 100 -> 1, -1 -> -1.
    EXPECT_FLOAT_EQ(font->getAdvanceX("A", 0), 1);
    EXPECT_FLOAT_EQ(font->getAdvanceX("B", 0), -1);
    font->unref();

    // A record cut short and a token that is no number are damaged files (and
    // never a hang).
    for (const char* text : {"0 65 1 2 5 7 0 7 384", "0 65 1 2 x 7 0 7 384 0\n", "0 65 1 2 5 7 0 7 384 0 zz"}) {
        status = ErrorStatus();
        font = load(text, &status);
        EXPECT_EQ(status.code(), 6016) << text;
        font->unref();
    }
    status = ErrorStatus();
    font = load("0", &status);
    EXPECT_FALSE(status.failed());
    EXPECT_FLOAT_EQ(font->getLineHeight(), 0);
    font->unref();
}

TEST_F(BMFont, AdvancesKerningAndBounds) {
    ErrorStatus status;
    Font* font = load(kDescription, &status);
    ASSERT_FALSE(status.failed());
    struct Case {
        const char* text;
        float spacing;
        int size;
        float advance;
    } cases[] = {
        {"AV", 0, -1, 11 - 2 + 10},
        {"AV", 0, 1, 11 - 2},        // the pen before V, its kerning included
        {"AV", 0, 0, 0},             // only the pair (0, 'A')
        {"AV", 0, 99, 19},
        {"AV", 2.5f, -1, 19 + 5},
        {"VA", 0, -1, 10 + 3 + 11},
        {"A?V", 0, -1, 19},          // '?' has no glyph: skipped, kerning A-V kept
        {"A\xc3\xa9", 0, -1, 20},    // UTF-8 e-acute
        {"A\xc3", 0, -1, 0},         // not UTF-8: empty
        {"", 0, -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(font->getAdvanceX(c.text, c.spacing, c.size), c.advance) << c.text;

    float x0, y0, x1, y1;
    font->getBounds("AV", 1, &x0, &y0, &x1, &y1);
    EXPECT_FLOAT_EQ(x0, 1);                 // A's left
    EXPECT_FLOAT_EQ(x1, 11 - 2 + 1 + 9);    // V after A's advance, kerning and spacing
    EXPECT_FLOAT_EQ(y0, -12);
    EXPECT_FLOAT_EQ(y1, 0);
    font->getBounds("", 0, &x0, &y0, &x1, &y1);
    EXPECT_EQ(x0, 1e30f);
    EXPECT_EQ(y0, 1e30f);
    EXPECT_EQ(x1, -1e30f);
    EXPECT_EQ(y1, -1e30f);
    font->getBounds("\xff", 0, &x0, nullptr, nullptr, &y1);  // null outputs are allowed
    EXPECT_EQ(x0, 1e30f);
    font->unref();
}

TEST_F(BMFont, DrawTextQuadsColourAndMissingGlyphs) {
    ErrorStatus status;
    Font* font = load(kDescription, &status);
    ASSERT_FALSE(status.failed());
    const uint32_t av[] = {'A', 'V', 0};
    GraphicsBatch batch;
    font->drawText(&batch, av, 1, 0.5f, 0, 0);
    ASSERT_EQ(batch.vertices.size(), 8u);
    ASSERT_EQ(batch.indices.size(), 12u);
    EXPECT_EQ(batch.texture, font->texture());
    EXPECT_FALSE(batch.plainColor);
    EXPECT_FLOAT_EQ(batch.g, 0.5f);
    // A: x 1..11, y -12..0; V: pen 11 - 2.
    EXPECT_FLOAT_EQ(batch.vertices[0].x, 1);
    EXPECT_FLOAT_EQ(batch.vertices[0].y, -12);
    EXPECT_FLOAT_EQ(batch.vertices[2].x, 11);
    EXPECT_FLOAT_EQ(batch.vertices[2].y, 0);
    EXPECT_FLOAT_EQ(batch.vertices[4].x, 9);
    // Texture coordinates over the allocated 64 x 32 texture.
    EXPECT_FLOAT_EQ(batch.textureCoordinates[4].x, 16.0f / 64);
    EXPECT_FLOAT_EQ(batch.textureCoordinates[6].x, 25.0f / 64);
    EXPECT_FLOAT_EQ(batch.textureCoordinates[6].y, 12.0f / 32);
    const unsigned short expected[] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(batch.indices[i], expected[i]);

    // A character without a glyph: a zero quad, and the pen stays.
    const uint32_t aq[] = {'A', '?', 0};
    font->drawText(&batch, aq, 1, 1, 1, 0);
    ASSERT_EQ(batch.vertices.size(), 8u);
    EXPECT_TRUE(batch.plainColor);
    for (int i = 4; i < 8; ++i) {
        EXPECT_EQ(batch.vertices[i].x, 0);
        EXPECT_EQ(batch.vertices[i].y, 0);
    }
    EXPECT_EQ(batch.indices[6], 4);

    const uint32_t empty[] = {0};
    font->drawText(&batch, empty, 1, 0, 0, 0);
    EXPECT_TRUE(batch.vertices.empty());
    EXPECT_EQ(batch.texture, nullptr);
    font->unref();

    // Not tintable: white whatever the colour.
    status = ErrorStatus();
    font = load("common lineHeight=10 base=8\nchar id=65 x=0 y=0 width=1 height=1 xoffset=0 "
                "yoffset=0 xadvance=1\n", &status);
    font->drawText(&batch, av, 0, 0, 0, 0);
    EXPECT_TRUE(batch.plainColor);
    EXPECT_FLOAT_EQ(batch.r, 1);
    font->unref();
}

TEST_F(BMFont, ScaledGlyphFileOfAnImageVariant) {
    Application app;
    app.setLogicalDimensions(100, 100);
    app.setHardwareDimensions(200, 200);
    app.setScaleMode(eLetterbox);
    app.setImageScales({{"@2x", 2}});
    ASSERT_TRUE(writePng(drives.res("glyphs@2x.png"), 128, 64, solid(128, 64, 255, 255, 255, 255)));
    writeFile(drives.res("f.fnt"), "common lineHeight=10 base=8\n"
                                   "char id=65 x=4 y=0 width=2 height=2 xoffset=0 yoffset=0 xadvance=4\n");
    writeFile(drives.res("f@2x.fnt"), "common lineHeight=20 base=16\n"
                                      "char id=65 x=8 y=0 width=4 height=4 xoffset=0 yoffset=0 xadvance=8\n");
    ErrorStatus status;
    Font* font = new Font(&app, "f.fnt", "glyphs.png", true, &status);
    ASSERT_FALSE(status.failed()) << status.message();
    // The variant's description, in its own pixels, shown at half size.
    EXPECT_FLOAT_EQ(font->getLineHeight(), 10);
    EXPECT_FLOAT_EQ(font->getAdvanceX("A", 0), 4);
    EXPECT_EQ(font->texture()->parameters.filtering, eNearest);  // true means nearest
    font->unref();

    // Without the variant description, the base one addresses the larger image.
    std::remove(drives.res("f@2x.fnt").c_str());
    status = ErrorStatus();
    font = new Font(&app, "f.fnt", "glyphs.png", false, &status);
    ASSERT_FALSE(status.failed()) << status.message();
    EXPECT_FLOAT_EQ(font->layout().uvScaleX, 2);
    EXPECT_FLOAT_EQ(font->getLineHeight(), 10);
    font->unref();
}

TEST_F(BMFont, BuiltinFont) {
    Font* font = new Font(nullptr);
    EXPECT_FLOAT_EQ(font->getLineHeight(), 10);
    EXPECT_FLOAT_EQ(font->getAscender(), 8);
    EXPECT_TRUE(font->tintable());
    ASSERT_EQ(font->layout().glyphs.size(), 95u);
    ASSERT_NE(font->texture(), nullptr);
    EXPECT_EQ(font->texture()->width, 128);
    EXPECT_TRUE(font->texture()->parameters.grayscale);
    const unsigned char* coverage = builtinFontCoverage();
    for (int c = 32; c <= 126; ++c) {
        const AtlasGlyph& g = font->layout().glyphs.at(c);
        ASSERT_GE(g.x, 0);
        ASSERT_LE(g.x + g.width, 128);
        ASSERT_LE(g.y + g.height, 128);
        int ink = 0;
        for (int y = g.y; y < g.y + g.height; ++y)
            for (int x = g.x; x < g.x + g.width; ++x) ink += coverage[y * 128 + x] != 0;
        if (c == ' ')
            EXPECT_EQ(ink, 0);
        else
            EXPECT_GT(ink, 2) << "glyph " << char(c);
        EXPECT_EQ(g.advance >> 6, 6);
    }
    EXPECT_FLOAT_EQ(font->getAdvanceX("Hello", 0), 30);
    font->unref();

    // One per application, kept until the scene goes.
    Application app;
    Font* first = getBuiltinFont(&app);
    EXPECT_EQ(getBuiltinFont(&app), first);
    EXPECT_EQ(app.builtinFont(), first);
    app.destroyScene();  // lets the font go
    EXPECT_EQ(app.builtinFont(), nullptr);
}

}  // namespace
