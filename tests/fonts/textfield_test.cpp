// Text fields: layout and bounds with letter spacing and UTF-8, what each
// setter rebuilds, invalid text, and the TrueType field's quad and texture.
#include <algorithm>
#include <cmath>
#include <string>
#include <limits>

#include "2dsg/errorstatus.h"
#include "2dsg/font.h"
#include "2dsg/render/recordingshaderengine.h"
#include "2dsg/textfield.h"
#include "2dsg/texturefactory.h"
#include "2dsg/ttbmfont.h"
#include "2dsg/ttfont.h"
#include "2dsg/tttextfield.h"
#include "fonttest.h"
#include "libs/platform/gtexture.h"

using namespace fonttest;

namespace {

// Gives a test a white 32x32 texture and a font of two glyphs, A and €, with metrics small enough
// to work out expected bounds by hand. The recording engine takes the place of a real GPU; it is
// created before the font and deleted after it.
class TextFields : public ::testing::Test {
protected:
    void SetUp() override {
        engine = createRecordingShaderEngine();
        ASSERT_TRUE(writePng(drives.res("g.png"), 32, 32, solid(32, 32, 255, 255, 255, 255)));
        writeFile(drives.res("g.fnt"),
                  "common lineHeight=10 base=8 alphaChnl=0 redChnl=4 greenChnl=4 blueChnl=4\n"
                  "char id=65 x=0 y=0 width=4 height=6 xoffset=1 yoffset=2 xadvance=6\n"
                  "char id=8364 x=8 y=0 width=5 height=8 xoffset=0 yoffset=0 xadvance=7\n"
                  "kerning first=65 second=8364 amount=-1\n");
        ErrorStatus status;
        font = new Font(nullptr, "g.fnt", "g.png", false, &status);
        ASSERT_FALSE(status.failed()) << status.message();
        ASSERT_TRUE(copyDejaVu(drives, "sans.ttf"));
    }
    // Runs even when an assertion in SetUp stopped early, so the font may still be null here.
    void TearDown() override {
        if (font) font->unref();
        deleteShaderEngine();
        gtexture_cleanup();
    }
    static void bounds(Sprite* s, float b[4]) { s->getContentBounds(&b[0], &b[1], &b[2], &b[3]); }
    // Draws the field and reports whether its arrays were refilled since the last draw.
    static bool rebuiltSinceDraw(TextField* f) { return f->batch().vertices.modified; }
    // The huge clip rectangle keeps the sprite inside the drawn area. Tests call this to clear the
    // batch's modified flag before they try a setter.
    static void draw(Sprite* s) { s->draw(Matrix4x4(), -1e6f, -1e6f, 1e6f, 1e6f); }

    Drives drives;
    RecordingShaderEngine* engine = nullptr;
    Font* font = nullptr;
};

TEST_F(TextFields, LayoutBoundsSpacingAndUtf8) {
    // "A€A": A at 1..5; € after A's advance 6 and kerning -1 at 5..10; A after 7 more.
    TextField* f = new TextField(nullptr, font, "A\xe2\x82\xac" "A");
    // Five bytes decode to three characters; the fourth element is the terminator.
    EXPECT_EQ(f->decodedText().size(), 4u);
    float b[4];
    bounds(f, b);
    // The left edge is the first A's xoffset of 1. The top comes from €, whose yoffset 0 less the
    // base 8 gives -8, above A's 2 - 8 = -6.
    EXPECT_FLOAT_EQ(b[0], 1);
    EXPECT_FLOAT_EQ(b[1], -8);
    // The last A's pen is at 6 - 1 + 7 = 12; its xoffset 1 and width 4 put the right edge at 17.
    EXPECT_FLOAT_EQ(b[2], 12 + 1 + 4);
    EXPECT_FLOAT_EQ(b[3], 0);
    EXPECT_EQ(f->getTextColor(), 0);
    EXPECT_FALSE(f->batch().plainColor);  // black is applied
    f->setLetterSpacing(1.5f);
    bounds(f, b);
    // Two gaps of 1.5 lie before the last A, so it moves by 3. The spacing after the last
    // character does not widen the bounds.
    EXPECT_FLOAT_EQ(b[2], 12 + 3 + 1 + 4);
    EXPECT_FLOAT_EQ(f->getLetterSpacing(), 1.5f);

    // A character the font lacks draws an empty quad at the origin, which the
    // bounds include.
    f->setLetterSpacing(0);
    f->setText("xA");
    bounds(f, b);
    // A alone would start at 1; the empty quad for x pulls the left edge to 0. The right edge of 1
    // + 4 = 5 shows that x adds no advance.
    EXPECT_FLOAT_EQ(b[0], 0);
    EXPECT_FLOAT_EQ(b[2], 5);
    EXPECT_FLOAT_EQ(b[1], -6);
    f->unref();
}

TEST_F(TextFields, InvalidAndEmptyTextDrawNothing) {
    // After the empty string come a lead byte with nothing behind it, an encoded surrogate and a
    // five-byte form. One bad sequence rejects the whole text, so the valid A in front of it is
    // not drawn either.
    for (const char* text : {"", "A\xc0", "\xed\xa0\x80", "A\xf8\x88\x80\x80\x80zz\xff"}) {
        TextField* f = new TextField(nullptr, font, text);
        EXPECT_STREQ(f->getText(), text);
        float b[4];
        bounds(f, b);
        // Empty bounds are inverted, with the minimum at 1e30 and the maximum at -1e30, so merging
        // them with a real box leaves that box as it is.
        EXPECT_EQ(b[0], 1e30f) << text;
        EXPECT_EQ(b[2], -1e30f);
        EXPECT_TRUE(f->batch().indices.empty());
        f->unref();
    }
    TextField* f = new TextField(nullptr, nullptr, "A");  // no font: nothing
    EXPECT_TRUE(f->batch().vertices.empty());
    f->unref();
}

TEST_F(TextFields, WhatEachSetterRebuilds) {
    TextField* f = new TextField(nullptr, font, "AA");
    // Drawing clears the modified flag, so the next check reports only what the setter after this
    // draw did.
    draw(f);
    ASSERT_FALSE(rebuiltSinceDraw(f));
    f->setText("AA");
    EXPECT_FALSE(rebuiltSinceDraw(f)) << "the same text is no change";
    f->setTextColor(0);
    EXPECT_TRUE(rebuiltSinceDraw(f)) << "colour rebuilds even when unchanged";
    draw(f);
    f->setLetterSpacing(0);
    EXPECT_TRUE(rebuiltSinceDraw(f));
    draw(f);
    f->setText("AAA");
    EXPECT_TRUE(rebuiltSinceDraw(f));

    f->setTextColor(0xFF8000);
    EXPECT_EQ(f->getTextColor(), 0xFF8000);
    // The green byte of 0xFF8000 is 0x80, which is 128 of 255.
    EXPECT_FLOAT_EQ(f->batch().g, 128 / 255.0f);
    // White multiplies the texture by one, so the batch needs no tint and reports a plain colour,
    // unlike the default black.
    f->setTextColor(0xFFFFFF);
    EXPECT_TRUE(f->batch().plainColor);
    f->unref();
}

TEST_F(TextFields, TextBeyondSixteenBitIndicesIsCut) {
    // 16-bit indices address 65,536 vertices: 16,383 quads at most.
    TextField* f = new TextField(nullptr, font, std::string(20000, 'A').c_str());
    EXPECT_EQ(f->batch().vertices.size(), 4u * 16383);
    unsigned short largest = 0;
    for (unsigned short i : f->batch().indices.data) largest = std::max(largest, i);
    // The last vertex kept is 4 * 16383 - 1 = 65531. A wrapped index would show up as a wrong
    // vertex rather than a larger number, so the vertex count above is checked as well.
    EXPECT_EQ(largest, 4 * 16383 - 1);
    EXPECT_EQ(std::string(f->getText()).size(), 20000u);  // the text itself is kept
    f->unref();
}

TEST_F(TextFields, HoldsAReferenceOnItsFont) {
    // The count is compared with its value before the field exists, so the fixture's own reference
    // does not matter.
    const int before = font->refCount();
    TextField* f = new TextField(nullptr, font);
    EXPECT_EQ(font->refCount(), before + 1);
    f->unref();
    EXPECT_EQ(font->refCount(), before);
}

TEST_F(TextFields, AtlasFontFieldUsesWholePixelSpacing) {
    ErrorStatus status;
    TTBMFont* atlas = new TTBMFont(nullptr, "sans.ttf", 16, "HI", false, &status);
    ASSERT_FALSE(status.failed());
    TextField* f = new TextField(nullptr, atlas, "HI");
    float a[4], b[4];
    bounds(f, a);
    f->setLetterSpacing(3.9f);
    bounds(f, b);
    // 3.9 is cut to 3, and HI has one gap before its last glyph, so the right edge moves by
    // exactly 3.
    EXPECT_FLOAT_EQ(b[2] - a[2], 3);
    f->unref();
    atlas->unref();
}

TEST_F(TextFields, TrueTypeFieldQuadTextureAndSetters) {
    ErrorStatus status;
    TTFont* tt = new TTFont(nullptr, "sans.ttf", 20, true, &status);
    ASSERT_FALSE(status.failed());
    // Taken once the font exists, so the difference at the end counts only textures left behind by
    // the field.
    const int initialTextures = gtexture_getTextureCount();
    TTTextField* f = new TTTextField(nullptr, tt);
    EXPECT_EQ(f->texture(), nullptr);
    float b[4];
    bounds(f, b);
    EXPECT_EQ(b[0], 1e30f);

    f->setText("Hi");
    ASSERT_NE(f->texture(), nullptr);
    EXPECT_EQ(f->texture()->parameters.filtering, eNearest);
    int px0, py0, px1, py1;
    // The font's pixel functions take code points ended by a zero, not UTF-8.
    const uint32_t hi[] = {'H', 'i', 0};
    tt->getPixelBounds(hi, 0, &px0, &py0, &px1, &py1);
    bounds(f, b);
    EXPECT_FLOAT_EQ(b[0], px0);
    EXPECT_FLOAT_EQ(b[3], py1);
    // The quad reaches one pixel beyond the bounds on every side.
    const GraphicsBatch& batch = f->batch();
    ASSERT_EQ(batch.vertices.size(), 4u);
    EXPECT_EQ(batch.primitive, 5);
    // Vertex 0 is the top left corner and vertex 2 the bottom right, since the corners are stored
    // going round the quad.
    EXPECT_FLOAT_EQ(batch.vertices[0].x, px0 - 1);
    EXPECT_FLOAT_EQ(batch.vertices[0].y, py0 - 1);
    EXPECT_FLOAT_EQ(batch.vertices[2].x, px1 + 1);
    EXPECT_FLOAT_EQ(batch.vertices[2].y, py1 + 1);
    // The texture may be allocated larger than the image, so the far edge is the used share of it
    // and not simply 1.
    EXPECT_FLOAT_EQ(batch.textureCoordinates[2].x,
                    float(f->texture()->width) / f->texture()->allocatedWidth);
    // The third index names vertex 3, not 2, because the corners are stored round the quad and not
    // in drawing order.
    EXPECT_EQ(batch.indices[2], 3);

    // Colour: no re-render. Letter spacing: only a change re-renders.
    TextureData* texture = f->texture();
    f->setTextColor(0x00FF00);
    EXPECT_EQ(f->texture(), texture);
    EXPECT_FLOAT_EQ(f->batch().g, 1);
    EXPECT_FALSE(f->batch().plainColor);
    f->setLetterSpacing(0);
    EXPECT_EQ(f->texture(), texture);
    f->setText("Hi");
    EXPECT_EQ(f->texture(), texture);
    // Counts are compared here instead of pointers, because a new texture may get the address of
    // the one just freed.
    const int textures = gtexture_getTextureCount();
    f->setLetterSpacing(4);
    EXPECT_NE(f->texture(), nullptr);
    EXPECT_EQ(gtexture_getTextureCount(), textures) << "the old texture is freed";
    float wide[4];
    bounds(f, wide);
    // Only the gap between H and i counts, so a spacing of 4 moves the right edge by 4.
    EXPECT_FLOAT_EQ(wide[2], b[2] + 4);
    texture = f->texture();
    // A comparison with the old value reports a change on both calls, so the second one goes
    // through the re-render path as well.
    f->setLetterSpacing(std::numeric_limits<float>::quiet_NaN());
    f->setLetterSpacing(std::numeric_limits<float>::quiet_NaN());  // NaN is never equal
    EXPECT_TRUE(std::isnan(f->getLetterSpacing()));

    // Text without any glyph, and empty text, show nothing and hold no texture.
    for (const char* text : {"\x01\x02", "", "\xff"}) {
        f->setText(text);
        EXPECT_EQ(f->texture(), nullptr) << text;
        bounds(f, b);
        EXPECT_EQ(b[0], 1e30f);
        EXPECT_TRUE(f->batch().vertices.empty());
    }
    f->unref();
    EXPECT_EQ(gtexture_getTextureCount(), initialTextures);
    tt->unref();
}

}  // namespace
