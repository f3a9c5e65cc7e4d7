// TrueType fonts over DejaVu Sans: opening and sizing, metrics against
// FreeType's own, kerning, pixel bounds, string rendering, and the glyph atlas.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <limits>
#include <set>

#include "2dsg/application.h"
#include "2dsg/dib.h"
#include "2dsg/errorstatus.h"
#include "2dsg/font.h"
#include "2dsg/graphicsbatch.h"
#include "2dsg/render/recordingshaderengine.h"
#include "2dsg/texturefactory.h"
#include "2dsg/ttbmfont.h"
#include "2dsg/ttfont.h"
#include "fonttest.h"
#include "libs/platform/gtexture.h"

using namespace fonttest;

namespace {

// Opens the same typeface a second time straight through FreeType, so expected values are computed
// at run time instead of being written down for one FreeType build. The fonts under test read the
// copy placed among the resources.
class TrueType : public ::testing::Test {
protected:
    void SetUp() override {
        engine = createRecordingShaderEngine();
        ASSERT_TRUE(copyDejaVu(drives, "sans.ttf")) << "fonts-dejavu-core is not installed";
        ASSERT_EQ(FT_Init_FreeType(&lib), 0);
        ASSERT_EQ(FT_New_Face(lib, kDejaVu, 0, &face), 0);
    }
    // The face goes first: closing the library also frees the faces it still owns, and releasing
    // one afterwards would touch freed memory.
    void TearDown() override {
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
        deleteShaderEngine();
        gtexture_cleanup();
    }
    // FreeType's own view of one glyph at `px` pixels.
    void reference(uint32_t c, int px, FT_BBox* box, long* advance) {
        // At 72 dpi a point is one pixel, so px * 64 in 26.6 fixed point asks for px pixels; the
        // zero width means the same as the height. This resizes the shared face, so metrics read
        // from it later belong to the size set last.
        FT_Set_Char_Size(face, 0, px * 64, 72, 72);
        FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_DEFAULT);
        FT_Outline_Get_CBox(&face->glyph->outline, box);
        *advance = face->glyph->advance.x;
    }

    Drives drives;
    RecordingShaderEngine* engine = nullptr;
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
};

TEST_F(TrueType, OpensSizesAndReportsMetrics) {
    ErrorStatus status;
    TTFont* font = new TTFont(nullptr, "sans.ttf", 20, false, &status);
    ASSERT_FALSE(status.failed()) << status.message();
    EXPECT_EQ(font->getType(), 1);
    FT_Set_Char_Size(face, 0, 20 * 64, 72, 72);
    // FreeType gives 26.6 fixed point, 64 units to the pixel; the shift drops the fraction.
    EXPECT_FLOAT_EQ(font->getAscender(), face->size->metrics.ascender >> 6);
    EXPECT_FLOAT_EQ(font->getLineHeight(), face->size->metrics.height >> 6);
    EXPECT_GT(font->getLineHeight(), 20);

    FT_BBox box;
    long advance;
    reference('H', 20, &box, &advance);
    float x0, y0, x1, y1;
    font->getBounds("H", 0, &x0, &y0, &x1, &y1);
    EXPECT_FLOAT_EQ(x0, box.xMin >> 6);
    // The top edge is rounded up to a whole pixel before it is negated, as FreeType's y axis
    // points up and the font's points down. A yMax of 920 becomes 983 & -64 = 960, so 15 pixels
    // and a y0 of -15.
    EXPECT_FLOAT_EQ(y0, -((box.yMax + 63) & -64) / 64);
    EXPECT_FLOAT_EQ(y1, 0);  // H sits on the baseline
    EXPECT_FLOAT_EQ(font->getAdvanceX("H", 0), advance >> 6);
    EXPECT_FLOAT_EQ(font->getAdvanceX("HH", 0), 2 * (advance >> 6));
    // The third argument is a character index: the measure stops at the pen of that character,
    // here after the first H.
    EXPECT_FLOAT_EQ(font->getAdvanceX("HH", 0, 1), advance >> 6);
    // 2.7 is cut to 2 and added after both characters, the last one included, which gives the 4.
    EXPECT_FLOAT_EQ(font->getAdvanceX("HH", 2.7f), 2 * (advance >> 6) + 4);  // 2 px each

    // Kerning: A-V at 20 px is -64 in 26.6, so the pen before V moves back one pixel.
    const FT_UInt a = FT_Get_Char_Index(face, 'A'), v = FT_Get_Char_Index(face, 'V');
    // This kerning takes glyph indices, not characters, and returns 26.6 units; the atlas font's
    // table is keyed by characters.
    EXPECT_EQ(font->kerning(a, v), -64);
    reference('A', 20, &box, &advance);
    EXPECT_FLOAT_EQ(font->getAdvanceX("AV", 0, 1), (advance >> 6) - 1);

    // With nothing to enclose, the box keeps its starting values, the int limits, with left
    // greater than right. Callers can test x0 > x1 to recognise it.
    font->getBounds("", 0, &x0, &y0, &x1, &y1);
    EXPECT_FLOAT_EQ(x0, 2147483647.0f);
    EXPECT_FLOAT_EQ(x1, -2147483647.0f);
    // The y results are not wanted here; null is accepted for them.
    font->getBounds("A\xe0", 0, &x0, nullptr, &x1, nullptr);  // not UTF-8: empty
    EXPECT_GT(x0, x1);
    font->unref();
}

TEST_F(TrueType, LogicalScaleSizesInPixelsAndReportsInUnits) {
    // A 100 unit screen stretched to 200 pixels gives a scale of 2, so a font of size 10 is opened
    // at 20 pixels.
    Application app;
    app.setLogicalDimensions(100, 100);
    app.setHardwareDimensions(200, 200);
    app.setScaleMode(eStretch);
    ASSERT_FLOAT_EQ(app.getLogicalScaleX(), 2);
    ErrorStatus status;
    TTFont* font = new TTFont(&app, "sans.ttf", 10, false, &status);
    ASSERT_FALSE(status.failed());
    FT_Set_Char_Size(face, 0, 20 * 64, 72, 72);
    // Metrics come back in logical units: the line height of the 20 pixel face is divided by the
    // scale.
    EXPECT_FLOAT_EQ(font->getLineHeight(), (face->size->metrics.height >> 6) / 2.0f);
    int x0, y0, x1, y1;
    const uint32_t h[] = {'H', 0};
    // Pixel bounds, unlike getBounds, are not divided by the scale, so they match the 20 pixel
    // reference directly.
    font->getPixelBounds(h, 0, &x0, &y0, &x1, &y1);
    FT_BBox box;
    long advance;
    reference('H', 20, &box, &advance);
    EXPECT_EQ(x1, static_cast<int>(((box.xMax + 63) & -64) / 64));
    font->unref();
}

TEST_F(TrueType, ErrorsNameTheFile) {
    // This file opens but cannot be parsed, which has to give another code than a file that is
    // missing.
    writeFile(drives.res("text.ttf"), "this is not a font");
    // One row is a font request and the exact code and message it must give. The sizes cover too
    // large, NaN and infinity; NaN needs its own row because ordered comparisons with it are
    // false.
    struct Case {
        const char* file;
        float size;
        int code;
        const char* message;
    } cases[] = {
        {"missing.ttf", 12, 6000, "missing.ttf: No such file or directory."},
        {"text.ttf", 12, 6012, "text.ttf: Error while reading font file."},
        {"sans.ttf", 100000, 6017, "Invalid font size."},
        {"sans.ttf", std::numeric_limits<float>::quiet_NaN(), 6017, "Invalid font size."},
        {"sans.ttf", std::numeric_limits<float>::infinity(), 6017, "Invalid font size."},
    };
    for (const Case& c : cases) {
        ErrorStatus status;
        TTFont* font = new TTFont(nullptr, c.file, c.size, false, &status);
        EXPECT_EQ(status.code(), c.code) << c.file;
        EXPECT_STREQ(status.message(), c.message);
        // A font whose constructor reported an error is still an object with a reference, which
        // the caller has to release.
        font->unref();
        // Starts from a clean status, so a code left by the first font cannot pass for the atlas
        // font's own.
        status = ErrorStatus();
        TTBMFont* atlas = new TTBMFont(nullptr, c.file, c.size, "abc", false, &status);
        EXPECT_EQ(status.code(), c.code) << c.file;
        atlas->unref();
    }
}

TEST_F(TrueType, RenderTextImageAndMargins) {
    ErrorStatus status;
    TTFont* font = new TTFont(nullptr, "sans.ttf", 20, false, &status);
    ASSERT_FALSE(status.failed());
    const uint32_t one[] = {'o', 0};
    int x0, y0, x1, y1;
    Dib* dib = font->renderText(one, 0, &x0, &y0, &x1, &y1);
    ASSERT_NE(dib, nullptr);
    // A box from x0 = 1 to x1 = 11 gives an image 12 wide: 10 for the glyph and one on either
    // side.
    EXPECT_EQ(dib->width(), x1 - x0 + 2);   // the glyph box and a pixel each side
    EXPECT_EQ(dib->height(), y1 - y0 + 2);
    int ink = 0, edge = 0;
    unsigned char px[4];
    // The loop covers the allocated size, so padding beyond the image counts as margin and must be
    // empty too.
    for (int y = 0; y < dib->allocatedHeight(); ++y)
        for (int x = 0; x < dib->allocatedWidth(); ++x) {
            dib->getPixel(x, y, px);
            // The colour is white even where nothing is drawn; only alpha carries the glyph's
            // coverage.
            EXPECT_EQ(px[0], 255);
            const bool margin = x == 0 || y == 0 || x >= dib->width() - 1 || y >= dib->height() - 1;
            (margin ? edge : ink) += px[3];
        }
    EXPECT_EQ(edge, 0);
    // Coverage adds up to more than 20 fully opaque pixels, enough to show that a glyph was drawn
    // without tying the test to exact antialiasing.
    EXPECT_GT(ink, 255 * 20);
    delete dib;

    // Nothing with a glyph: no image (the inverted box would overflow its size).
    const uint32_t none[] = {1, 0x10FFFF, 0};
    EXPECT_EQ(font->renderText(none, 0, &x0, &y0, &x1, &y1), nullptr);
    EXPECT_GT(x0, x1);
    // A space has an empty box but adds its pen position and the baseline.
    const uint32_t space[] = {' ', 0};
    font->getPixelBounds(space, 0, &x0, &y0, &x1, &y1);
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(x1, 0);
    EXPECT_EQ(y0, 0);
    EXPECT_EQ(y1, 0);
    font->unref();
}

TEST_F(TrueType, AtlasGlyphsKerningAndPacking) {
    ErrorStatus status;
    // A and V occur several times but get one entry each, so ten characters lead to five glyphs.
    TTBMFont* font = new TTBMFont(nullptr, "sans.ttf", 20, "AVAV\xc3\xa9 Ag\x01", false, &status);
    ASSERT_FALSE(status.failed()) << status.message();
    EXPECT_EQ(font->getType(), 2);
    const AtlasLayout& l = font->layout();
    // A, V, e-acute, space and g; \x01 has no glyph.
    ASSERT_EQ(l.glyphs.size(), 5u);
    EXPECT_EQ(l.glyphs.count(1), 0u);
    // The table keeps 26.6 units, while kerning() below returns whole pixels: -64 becomes -1.
    EXPECT_EQ(l.kernings.at({'A', 'V'}), -64);
    EXPECT_EQ(l.kerning('A', 'V'), -1);
    // Every placed box lies inside the atlas, two pixels apart from the others.
    const TextureData* t = font->texture();
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->parameters.grayscale);
    std::vector<const AtlasGlyph*> boxes;
    for (const auto& e : l.glyphs) {
        const AtlasGlyph& g = e.second;
        // The space has an advance but no image, so it takes no place in the atlas.
        if (g.width == 0) continue;
        EXPECT_GE(g.x, 0);
        EXPECT_LE(g.x + g.width, t->width);
        EXPECT_LE(g.y + g.height, t->height);
        for (const AtlasGlyph* o : boxes) {
            // A gap along one axis is enough: the other box may start level with this one as long
            // as it is two pixels away sideways, or the reverse.
            const bool apart = g.x + g.width + 2 <= o->x || o->x + o->width + 2 <= g.x ||
                               g.y + g.height + 2 <= o->y || o->y + o->height + 2 <= g.y;
            EXPECT_TRUE(apart) << g.chr << " and " << o->chr;
        }
        boxes.push_back(&g);
    }
    // The atlas holds the glyphs' coverage where they were placed.
    auto* gpu = static_cast<RecordingShaderTexture*>(t->getInternalTexture());
    ASSERT_NE(gpu, nullptr);
    const AtlasGlyph& a = l.glyphs.at('A');
    int ink = 0;
    // The recorded texture has four bytes per pixel and rows of gpu->width pixels; byte 3 is
    // alpha, which holds the coverage.
    for (int y = a.y; y < a.y + a.height; ++y)
        for (int x = a.x; x < a.x + a.width; ++x) ink += gpu->pixels[4 * (y * gpu->width + x) + 3];
    EXPECT_GT(ink, 255 * 10);

    // Outside the set: nothing drawn and no advance.
    EXPECT_FLOAT_EQ(font->getAdvanceX("AxV", 0), font->getAdvanceX("AV", 0));
    // Spacing in whole pixels: 2.7 adds 2 per character.
    EXPECT_FLOAT_EQ(font->getAdvanceX("AV", 2.7f), font->getAdvanceX("AV", 0) + 4);
    // Truncation goes towards zero: -2.7 becomes -2, not -3, so two characters lose 4.
    EXPECT_FLOAT_EQ(font->getAdvanceX("AV", -2.7f), font->getAdvanceX("AV", 0) - 4);

    // Drawing always tints.
    GraphicsBatch batch;
    const uint32_t av[] = {'A', 'x', 0};
    font->drawText(&batch, av, 0, 0, 0, 0);
    EXPECT_FALSE(batch.plainColor);
    EXPECT_FLOAT_EQ(batch.r, 0);
    // The x has no glyph but still gets its four vertices, so quads stay in step with characters.
    // Vertex 5 belongs to that second quad, which is collapsed at the origin.
    ASSERT_EQ(batch.vertices.size(), 8u);
    EXPECT_EQ(batch.vertices[5].x, 0);
    font->unref();
}

TEST_F(TrueType, AtlasThatCannotHoldItsGlyphsFails) {
    ErrorStatus status;
    // Sixteen glyphs at 900 pixels do not fit the atlas. That is reported with the same code as an
    // invalid size, and no texture is left.
    TTBMFont* font = new TTBMFont(nullptr, "sans.ttf", 900, "ABCDEFGHIJKLMNOP", false, &status);
    EXPECT_EQ(status.code(), 6017);
    EXPECT_EQ(font->texture(), nullptr);
    font->unref();
    status = ErrorStatus();
    // An empty character set is not an error: the font opens and its layout holds no glyphs.
    font = new TTBMFont(nullptr, "sans.ttf", 12, "", false, &status);
    EXPECT_FALSE(status.failed()) << status.message();
    EXPECT_TRUE(font->layout().glyphs.empty());
    font->unref();
}

TEST_F(TrueType, AtlasAndBitmapFontLetterSpacingDiffer) {
    // The bitmap font adds the spacing as is; the atlas truncates to pixels.
    writeFile(drives.res("f.fnt"), "common lineHeight=10 base=8\nchar id=65 x=0 y=0 width=4 "
                                   "height=4 xoffset=0 yoffset=4 xadvance=5\n");
    ASSERT_TRUE(writePng(drives.res("f.png"), 8, 8, solid(8, 8, 255, 255, 255, 255)));
    ErrorStatus status;
    Font* bitmap = new Font(nullptr, "f.fnt", "f.png", false, &status);
    ASSERT_FALSE(status.failed()) << status.message();
    // Two advances of 5 and two spacings of 2.7 give 15.4; the fraction is kept.
    EXPECT_FLOAT_EQ(bitmap->getAdvanceX("AA", 2.7f), 10 + 5.4f);
    bitmap->unref();
}

}  // namespace
