// The OpenGL 2 engine drawing into an offscreen framebuffer, read back.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "glfixture.h"
#include "libs/platform/glog.h"

TEST_F(GLTest, ClearIsPremultipliedAndReadsBack) {
    EXPECT_STREQ(engine->getVersion(), "GL2");
    engine->clearColor(1.0f, 0.5f, 0.0f, 0.5f);
    // Red 1.0 times alpha 0.5 gives 128, green 0.5 times 0.5 gives 64, and alpha itself stays 128.
    // The two opposite corners show that the clear reaches the whole framebuffer.
    EXPECT_TRUE(near(pixel(0, 0), {128, 64, 0, 128}));
    EXPECT_TRUE(near(pixel(W - 1, H - 1), {128, 64, 0, 128}));
}

TEST_F(GLTest, FlatQuadLandsWhereTheProjectionPutsIt) {
    engine->setColor(0, 1, 0, 1);
    // Covers x 10 to 17 and y 20 to 23. The probes take the first and last covered pixel and one
    // pixel beyond each side, so a shift or a flip by a single pixel is noticed.
    drawRect(10, 20, 8, 4);
    EXPECT_TRUE(near(scenePixel(10, 20), {0, 255, 0, 255}));
    EXPECT_TRUE(near(scenePixel(17, 23), {0, 255, 0, 255}));
    EXPECT_TRUE(near(scenePixel(9, 20), {0, 0, 0, 0}));
    EXPECT_TRUE(near(scenePixel(18, 20), {0, 0, 0, 0}));
    EXPECT_TRUE(near(scenePixel(10, 19), {0, 0, 0, 0}));
    EXPECT_TRUE(near(scenePixel(10, 24), {0, 0, 0, 0}));

    // The model matrix moves it; the combined matrix follows setModel.
    engine->clearColor(0, 0, 0, 0);
    Matrix4x4 model;
    model.translate(30, 5, 0);
    // The rectangle at the origin now starts at (30, 5). The colour is not set again and has to
    // survive the clear and the matrix change.
    engine->setModel(model);
    drawRect(0, 0, 2, 2);
    EXPECT_TRUE(near(scenePixel(30, 5), {0, 255, 0, 255}));
    EXPECT_TRUE(near(scenePixel(0, 0), {0, 0, 0, 0}));
}

TEST_F(GLTest, ColourIsDrawnAsGivenPremultipliedOverTheBackground) {
    engine->clearColor(0, 0, 1, 1);
    // Callers hand the colour premultiplied; the default blend is one, one minus source alpha.
    engine->setColor(0.5f, 0, 0, 0.5f);
    drawRect(0, 0, W, H);
    // Red is 0.5 and blue is 1 * (1 - 0.5), both 128; alpha is 0.5 + 1 * 0.5, which is 255.
    EXPECT_TRUE(near(scenePixel(5, 5), {128, 0, 128, 255}));
}

TEST_F(GLTest, BlendFactors) {
    // One pair of factors with the pixel it must give. For example DST_COLOR with ZERO multiplies
    // the source by the destination: red and green become 0.5 * 0, blue 0 * 1 and alpha 0.5 * 1,
    // hence (0, 0, 0, 128). SRC_ALPHA with ZERO halves the source once more, giving 64.
    struct Case {
        int src, dst;
        Rgba want;
    };
    // Destination (0, 0, 1, 1) after the clear, source (0.5, 0.5, 0, 0.5).
    const Case cases[] = {
        {ShaderEngine::ONE, ShaderEngine::ONE_MINUS_SRC_ALPHA, {128, 128, 128, 255}},
        {ShaderEngine::ZERO, ShaderEngine::ONE, {0, 0, 255, 255}},
        {ShaderEngine::ONE, ShaderEngine::ZERO, {128, 128, 0, 128}},
        {ShaderEngine::ONE, ShaderEngine::ONE, {128, 128, 255, 255}},
        {ShaderEngine::SRC_ALPHA, ShaderEngine::ZERO, {64, 64, 0, 64}},
        {ShaderEngine::DST_ALPHA, ShaderEngine::ZERO, {128, 128, 0, 128}},
        {ShaderEngine::ONE_MINUS_DST_ALPHA, ShaderEngine::ONE, {0, 0, 255, 255}},
        {ShaderEngine::DST_COLOR, ShaderEngine::ZERO, {0, 0, 0, 128}},
        {ShaderEngine::ONE, ShaderEngine::SRC_COLOR, {128, 128, 0, 255}},
        {ShaderEngine::ONE, ShaderEngine::ONE_MINUS_SRC_COLOR, {128, 128, 255, 255}},
        // Numbers outside 2..11 mean zero.
        {99, ShaderEngine::ONE, {0, 0, 255, 255}},
        {-1, ShaderEngine::ONE, {0, 0, 255, 255}},
        {ShaderEngine::ONE, 0, {128, 128, 0, 128}},
    };
    for (const Case& c : cases) {
        // Each case starts from the same factors and not from those the case before it left.
        engine->setBlendFunc(ShaderEngine::ONE, ShaderEngine::ZERO);
        engine->clearColor(0, 0, 1, 1);
        engine->setBlendFunc(c.src, c.dst);
        engine->setColor(0.5f, 0.5f, 0, 0.5f);
        drawRect(0, 0, W, H);
        EXPECT_TRUE(near(scenePixel(1, 1), c.want)) << "factors " << c.src << ", " << c.dst;
    }
    // A frame reset brings back one, one minus source alpha.
    engine->reset();
    // Set again after reset, in the same order as in SetUp, so the quad still covers the window.
    setSceneProjection();
    engine->clearColor(0, 0, 1, 1);
    engine->setColor(0.5f, 0.5f, 0, 0.5f);
    drawRect(0, 0, W, H);
    EXPECT_TRUE(near(scenePixel(1, 1), {128, 128, 128, 255}));
}

TEST_F(GLTest, ClipRectangleClipsAndNestedClipsIntersect) {
    engine->setColor(1, 1, 1, 1);
    // Arguments are x, y, width and height, so the area ends before 30 and pixel 29 is the last
    // one drawn.
    engine->pushClip(10, 10, 20, 20);
    drawRect(0, 0, W, H);
    EXPECT_TRUE(near(scenePixel(10, 10), {255, 255, 255, 255}));
    EXPECT_TRUE(near(scenePixel(29, 29), {255, 255, 255, 255}));
    EXPECT_TRUE(near(scenePixel(9, 10), {0, 0, 0, 0}));
    EXPECT_TRUE(near(scenePixel(30, 29), {0, 0, 0, 0}));
    EXPECT_TRUE(near(scenePixel(29, 30), {0, 0, 0, 0}));

    // Inside: only the overlap (20..29 x 20..29) is drawn.
    engine->setColor(1, 0, 0, 1);
    // On its own this would reach from 20 to 49; the clip below it ends at 29 and cuts it there.
    engine->pushClip(20, 20, 30, 30);
    drawRect(0, 0, W, H);
    EXPECT_TRUE(near(scenePixel(20, 20), {255, 0, 0, 255}));
    EXPECT_TRUE(near(scenePixel(29, 29), {255, 0, 0, 255}));
    EXPECT_TRUE(near(scenePixel(19, 20), {255, 255, 255, 255}));
    EXPECT_TRUE(near(scenePixel(30, 30), {0, 0, 0, 0}));

    // A rectangle that does not overlap clips everything.
    engine->setColor(0, 0, 1, 1);
    engine->pushClip(50, 50, 5, 5);
    drawRect(0, 0, W, H);
    // Drawn neither in the new rectangle nor in the one below it: (52, 52) stays empty and (25,
    // 25) keeps its red.
    EXPECT_TRUE(near(scenePixel(52, 52), {0, 0, 0, 0}));
    EXPECT_TRUE(near(scenePixel(25, 25), {255, 0, 0, 255}));
    // Back to the overlap of the first two clips; the next pop leaves only the first one, 10 to
    // 29.
    engine->popClip();

    // Popping restores the one below; popping the last turns clipping off.
    engine->popClip();
    engine->setColor(0, 1, 0, 1);
    drawRect(0, 0, W, H);
    EXPECT_TRUE(near(scenePixel(25, 25), {0, 255, 0, 255}));
    // Still outside the first clip, which shows that one pop did not remove both.
    EXPECT_TRUE(near(scenePixel(5, 5), {0, 0, 0, 0}));
    engine->popClip();
    engine->popClip();  // empty: nothing happens
    drawRect(0, 0, W, H);
    EXPECT_TRUE(near(scenePixel(5, 5), {0, 255, 0, 255}));

    // Width and height 0 keep scissoring on and clip everything.
    engine->clearColor(0, 0, 0, 0);
    engine->setClip(0, 0, 0, 0);
    // The colour is still green, so a draw that got through the empty clip would show at (5, 5).
    drawRect(0, 0, W, H);
    engine->setClip(-1, -1, -1, -1);
    EXPECT_TRUE(near(scenePixel(5, 5), {0, 0, 0, 0}));
}

TEST_F(GLTest, ClipFollowsTheModelMatrix) {
    Matrix4x4 model;
    // The calls compose so that a point is scaled first and moved second: 0 goes to 8 and 4 goes
    // to 2 * 4 + 8 = 16. The other order would put the clip at 16 to 24.
    model.scale(2, 2, 1);
    model.translate(8, 8, 0);
    engine->setModel(model);
    engine->pushClip(0, 0, 4, 4);  // scene 8..16
    // The clip is fixed in scene space when it is pushed. Resetting the model must move the
    // following draw but not the clip.
    engine->setModel(Matrix4x4());
    engine->setColor(1, 1, 1, 1);
    drawRect(0, 0, W, H);
    engine->popClip();
    EXPECT_TRUE(near(scenePixel(8, 8), {255, 255, 255, 255}));
    EXPECT_TRUE(near(scenePixel(15, 15), {255, 255, 255, 255}));
    EXPECT_TRUE(near(scenePixel(16, 16), {0, 0, 0, 0}));
    EXPECT_TRUE(near(scenePixel(7, 7), {0, 0, 0, 0}));
}

// Positions go to attribute 0 and texture coordinates to attribute 2, while attribute 1, the
// colour of the vertex colour programs, is not filled. Texture v = 0 lies on the upper edge, so
// the first row of the texture data appears at the top of the rectangle.
static void drawTexturedRect(float x, float y, float w, float h, ShaderProgram* program) {
    const float v[8] = {x, y, x + w, y, x + w, y + h, x, y + h};
    const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    const unsigned short idx[6] = {0, 1, 2, 0, 2, 3};
    program->setData(0, ShaderProgram::DFLOAT, 2, v, 4, true, nullptr);
    program->setData(2, ShaderProgram::DFLOAT, 2, uv, 4, true, nullptr);
    program->drawElements(ShaderProgram::Triangles, 6, ShaderProgram::DUSHORT, idx, true, nullptr);
}

TEST_F(GLTest, TexturedQuadShowsTheTextureTintedByTheColour) {
    // 2x2, first row first: red, green / blue, transparent.
    const uint8_t px[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 0};
    // Nearest filtering over a 32 pixel quad turns each texel into a block of 16 x 16, so the
    // probes at 4 and 20 lie well inside different texels.
    ShaderTexture* tex = engine->createTexture(ShaderTexture::FMT_RGBA, ShaderTexture::PK_UBYTE, 2,
                                               2, px, ShaderTexture::WRAP_CLAMP,
                                               ShaderTexture::FILT_NEAREST);
    engine->clearColor(1, 1, 1, 1);
    engine->bindTexture(0, tex);
    engine->setColor(1, 1, 1, 1);
    drawTexturedRect(0, 0, 32, 32, ShaderProgram::TexturedProgram);
    EXPECT_TRUE(near(scenePixel(4, 4), {255, 0, 0, 255}));
    EXPECT_TRUE(near(scenePixel(20, 4), {0, 255, 0, 255}));
    EXPECT_TRUE(near(scenePixel(4, 20), {0, 0, 255, 255}));
    // Alpha 0 texels are discarded: the background stays.
    EXPECT_TRUE(near(scenePixel(20, 20), {255, 255, 255, 255}));

    engine->clearColor(0, 0, 0, 1);
    engine->setColor(0.5f, 0.5f, 0.5f, 0.5f);
    drawTexturedRect(0, 0, 32, 32, ShaderProgram::TexturedProgram);
    // The premultiplied tint halves the whole texel to (128, 0, 0, 128); over opaque black the
    // alpha adds up to 255 again.
    EXPECT_TRUE(near(scenePixel(4, 4), {128, 0, 0, 255}));
    // The caller owns the texture and deletes it while the engine that made it still exists.
    delete tex;
}

TEST_F(GLTest, NarrowRgbTextureRowsAreNotPadded) {
    // One pixel wide, three rows of three bytes: red, green, blue from the top.
    const uint8_t px[9] = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    // With GL's default unpack alignment of 4, the second row would be read from byte 4 instead of
    // byte 3 and come out as red, and the third would begin at the last byte of the array.
    ShaderTexture* tex = engine->createTexture(ShaderTexture::FMT_RGB, ShaderTexture::PK_UBYTE, 1,
                                               3, px, ShaderTexture::WRAP_CLAMP,
                                               ShaderTexture::FILT_NEAREST);
    engine->bindTexture(0, tex);
    // Each texel covers ten rows, so the probes at 5, 15 and 25 hit the three rows. No colour is
    // set here: the values rely on the colour after the fixture's reset leaving texels unchanged.
    drawTexturedRect(0, 0, 30, 30, ShaderProgram::TexturedProgram);
    EXPECT_TRUE(near(scenePixel(15, 5), {255, 0, 0, 255}));
    EXPECT_TRUE(near(scenePixel(15, 15), {0, 255, 0, 255}));
    EXPECT_TRUE(near(scenePixel(15, 25), {0, 0, 255, 255}));
    delete tex;
}

TEST_F(GLTest, VertexColourProgramUsesTheColourAttribute) {
    const float v[8] = {0, 0, 32, 0, 32, 32, 0, 32};
    // Four bytes for each of the four corners, all opaque red, so interpolation gives the same
    // colour everywhere.
    const uint8_t c[16] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    const unsigned short idx[6] = {0, 1, 2, 0, 2, 3};
    ShaderProgram* p = ShaderProgram::VertexColorProgram;
    p->setData(0, ShaderProgram::DFLOAT, 2, v, 4, true, nullptr);
    p->setData(1, ShaderProgram::DUBYTE, 4, c, 4, true, nullptr);
    p->drawElements(ShaderProgram::Triangles, 6, ShaderProgram::DUSHORT, idx, true, nullptr);
    EXPECT_TRUE(near(scenePixel(10, 10), {255, 0, 0, 255}));
    // Back to the flat program: the colour array of the other program is switched off.
    engine->setColor(0, 0, 1, 1);
    // The flat program fills attribute 0 only. Were attribute 1 still enabled, this draw would go
    // on reading the colour array set above.
    drawRect(40, 40, 10, 10);
    EXPECT_TRUE(near(scenePixel(45, 45), {0, 0, 255, 255}));
}

TEST_F(GLTest, BufferCachesKeepTheirDataUntilModified) {
    // Large enough to live in a buffer object: 4 vertices used, 196 more carried.
    std::vector<float> v(400, 0.0f);
    const float quad[8] = {0, 0, 16, 0, 16, 16, 0, 16};
    std::copy(quad, quad + 8, v.begin());
    // Only the first six indices form the quad. The other 594 are 0, so their triangles collapse
    // into vertex 0 and cover no pixel.
    std::vector<unsigned short> idx(600, 0);
    const unsigned short tri[6] = {0, 1, 2, 0, 2, 3};
    std::copy(tri, tri + 6, idx.begin());
    ShaderBufferCache* vcache = nullptr;
    ShaderBufferCache* icache = nullptr;
    ShaderProgram* p = ShaderProgram::FlatColorProgram;
    engine->setColor(1, 0, 0, 1);
    // 200 vertices of two floats match the 400 floats of the vector. Passing the address of an
    // empty slot lets the engine put a cache object there.
    p->setData(0, ShaderProgram::DFLOAT, 2, v.data(), 200, true, &vcache);
    p->drawElements(ShaderProgram::Triangles, 600, ShaderProgram::DUSHORT, idx.data(), true, &icache);
    ASSERT_NE(vcache, nullptr);
    ASSERT_NE(icache, nullptr);
    EXPECT_TRUE(near(scenePixel(8, 8), {255, 0, 0, 255}));

    // Unmodified: the GPU copy is drawn, whatever memory holds now.
    for (int i = 0; i < 8; ++i) v[i] += 32;
    engine->clearColor(0, 0, 0, 0);
    // The memory now holds a quad at 32 to 47, but the flag says unmodified, so the picture must
    // still come from the first upload at 0 to 15.
    p->setData(0, ShaderProgram::DFLOAT, 2, v.data(), 200, false, &vcache);
    p->drawElements(ShaderProgram::Triangles, 600, ShaderProgram::DUSHORT, idx.data(), false, &icache);
    EXPECT_TRUE(near(scenePixel(8, 8), {255, 0, 0, 255}));
    EXPECT_TRUE(near(scenePixel(40, 40), {0, 0, 0, 0}));

    // Modified: uploaded again.
    engine->clearColor(0, 0, 0, 0);
    p->setData(0, ShaderProgram::DFLOAT, 2, v.data(), 200, true, &vcache);
    // The vertex data was marked as modified and the index data was not: each slot follows its own
    // flag.
    p->drawElements(ShaderProgram::Triangles, 600, ShaderProgram::DUSHORT, idx.data(), false, &icache);
    EXPECT_TRUE(near(scenePixel(8, 8), {0, 0, 0, 0}));
    EXPECT_TRUE(near(scenePixel(40, 40), {255, 0, 0, 255}));

    // The caller owns the cache objects. Setting them up through the slots does not tie them to
    // the program.
    delete vcache;
    delete icache;
    // Drawing from memory after the buffers are gone.
    engine->clearColor(0, 0, 0, 0);
    // GL reads a vertex pointer as an offset while a buffer is bound, so the deleted buffers must
    // not be left bound for this draw from memory.
    drawRect(0, 0, 4, 4);
    EXPECT_TRUE(near(scenePixel(2, 2), {255, 0, 0, 255}));
}

TEST_F(GLTest, SmallCachedArraysDrawTheirCurrentData) {
    // Small arrays are drawn from memory: the caller's array is the data, with or
    // without a cache slot, and a stale GPU copy never shows.
    float v[8] = {0, 0, 16, 0, 16, 16, 0, 16};
    const unsigned short idx[6] = {0, 1, 2, 0, 2, 3};
    ShaderBufferCache* vcache = nullptr;
    ShaderBufferCache* icache = nullptr;
    ShaderProgram* p = ShaderProgram::FlatColorProgram;
    engine->setColor(0, 0, 1, 1);
    // Frame 0 marks the arrays as modified and frame 1 does not; the picture must be the same in
    // both.
    for (int frame = 0; frame < 2; ++frame) {
        engine->clearColor(0, 0, 0, 0);
        p->setData(0, ShaderProgram::DFLOAT, 2, v, 4, frame == 0, &vcache);
        p->drawElements(ShaderProgram::Triangles, 6, ShaderProgram::DUSHORT, idx, frame == 0, &icache);
        EXPECT_TRUE(near(scenePixel(8, 8), {0, 0, 255, 255}));
    }
    // The slots may still be null for arrays this small, and deleting null does nothing.
    delete vcache;
    delete icache;
}

TEST_F(GLTest, RenderTargetReceivesTheDrawAndReadsBack) {
    // Null data gives the texture storage without contents; the clear below fills it before
    // anything is read.
    ShaderTexture* tex = engine->createTexture(ShaderTexture::FMT_RGBA, ShaderTexture::PK_UBYTE,
                                               32, 32, nullptr, ShaderTexture::WRAP_CLAMP,
                                               ShaderTexture::FILT_NEAREST);
    ShaderBuffer* target = engine->createRenderTarget(tex);
    ASSERT_NE(target, nullptr);

    // Returns the target that was bound before, with null standing for the window. The switch back
    // below therefore returns the target.
    EXPECT_EQ(engine->setFramebuffer(target), nullptr);
    target->prepareDraw();
    engine->setViewport(0, 0, 32, 32);
    // The third and fourth arguments are the other way round from setSceneProjection, so y is not
    // flipped and y = 0 lands in framebuffer row 0.
    engine->setProjection(engine->makeOrthoFrustum(0, 32, 0, 32, -1, 1));
    engine->setModel(Matrix4x4());
    engine->clearColor(0, 0, 1, 1);
    engine->setColor(1, 1, 0, 1);
    drawRect(0, 0, 8, 4);  // y = 0 is the texture's first row
    EXPECT_EQ(engine->setFramebuffer(nullptr), target);

    // The window was not touched.
    EXPECT_TRUE(near(pixel(1, 1), {0, 0, 0, 0}));

    uint8_t block[4 * 4 * 4];
    // Covers x 6 to 9 and y 2 to 5, straddling the corner of the yellow rectangle, which ends at x
    // 7 and y 3. A swapped axis or a flipped row order would change the probes.
    target->readPixels(6, 2, 4, 4, ShaderTexture::FMT_RGBA, ShaderTexture::PK_UBYTE, block);
    // Row 0 of the block is y = 2: x 6, 7 yellow, 8, 9 blue; rows y >= 4 blue.
    EXPECT_TRUE(near({block[0], block[1], block[2], block[3]}, {255, 255, 0, 255}));
    EXPECT_TRUE(near({block[4], block[5], block[6], block[7]}, {255, 255, 0, 255}));
    EXPECT_TRUE(near({block[8], block[9], block[10], block[11]}, {0, 0, 255, 255}));
    // A row has 4 pixels of 4 bytes, so the third one starts at byte 32. It is y = 4, the first
    // row under the yellow rectangle.
    const uint8_t* row2 = block + 2 * 16;
    EXPECT_TRUE(near({row2[0], row2[1], row2[2], row2[3]}, {0, 0, 255, 255}));

    // RGB bytes are read tightly packed.
    uint8_t rgb[3 * 3] = {};
    // Pixels 6, 7 and 8 of the top row are yellow, yellow and blue. The third pixel starts at byte
    // 6, so its red is 0 and its blue, at byte 8, is 255.
    target->readPixels(6, 0, 3, 1, ShaderTexture::FMT_RGB, ShaderTexture::PK_UBYTE, rgb);
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[6], 0);
    EXPECT_EQ(rgb[8], 255);

    // The target's texture draws in the window.
    engine->setViewport(0, 0, W, H);
    setSceneProjection();
    engine->bindTexture(0, tex);
    engine->setColor(1, 1, 1, 1);
    drawTexturedRect(0, 0, 32, 32, ShaderProgram::TexturedProgram);
    EXPECT_TRUE(near(scenePixel(1, 1), {255, 255, 0, 255}));  // texture row 0 at v = 0
    EXPECT_TRUE(near(scenePixel(20, 20), {0, 0, 255, 255}));

    // Deleting the bound target sends drawing back to the window.
    engine->setFramebuffer(target);
    // No setFramebuffer call follows, so the clear reaches the window only if the deletion itself
    // unbinds the target. The texture is not deleted with it and is freed separately below.
    delete target;
    engine->clearColor(1, 0, 0, 1);
    EXPECT_TRUE(near(pixel(1, 1), {255, 0, 0, 255}));
    delete tex;
}

TEST_F(GLTest, DepthTestNestsAndClearsOncePerFrame) {
    engine->setDepthTest(true);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    engine->setDepthTest(true);
    // The requests are counted: after two calls with true, the first false leaves the test on and
    // the second switches it off.
    engine->setDepthTest(false);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    engine->setDepthTest(false);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    engine->setDepthTest(false);  // unmatched: nothing changes
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));

    // A second depth-tested object of the same frame does not clear the depth
    // buffer: a quad behind the first one's depth stays hidden.
    Matrix4x4 near1, far1;
    near1.translate(0, 0, 0.5f);
    far1.translate(0, 0, -0.5f);
    engine->setProjection(engine->makeOrthoFrustum(0, W, H, 0, -1, 1));
    engine->setDepthTest(true);
    engine->setModel(near1);  // ortho z -> depth: z 0.5 is nearer
    engine->setColor(1, 0, 0, 1);
    drawRect(0, 0, 32, 32);
    // The count falls to 0 and rises again within one frame. If that cleared the depth buffer, the
    // farther green quad would cover the red one.
    engine->setDepthTest(false);
    engine->setDepthTest(true);
    engine->setModel(far1);
    engine->setColor(0, 1, 0, 1);
    drawRect(0, 0, 32, 32);
    engine->setDepthTest(false);
    EXPECT_TRUE(near(scenePixel(5, 5), {255, 0, 0, 255}));

    // After reset the first depth-tested object starts on a clear depth buffer.
    engine->reset();
    setSceneProjection();
    engine->setDepthTest(true);
    engine->setModel(far1);
    engine->setColor(0, 1, 0, 1);
    drawRect(0, 0, 32, 32);
    engine->setDepthTest(false);
    EXPECT_TRUE(near(scenePixel(5, 5), {0, 255, 0, 255}));
}

// ------------------------------------------------------------ programs

class ShaderFiles {
public:
    ShaderFiles() {
        // An array and not a pointer to a literal, because mkdtemp replaces the X characters in
        // place.
        char tmpl[] = "/tmp/render-shaders-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    ~ShaderFiles() {
        // The files have to go first, since rmdir removes only an empty directory.
        for (const std::string& f : files) std::remove(f.c_str());
        rmdir(dir.c_str());
    }
    // Writes "<dir>/<name>.glsl" and returns its base name.
    std::string write(const std::string& name, const std::string& text) {
        const std::string base = dir + "/" + name;
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before a program is built from it.
        std::ofstream(base + ".glsl") << text;
        files.push_back(base + ".glsl");
        // Returned without the extension, because createProgram adds ".glsl" itself.
        return base;
    }
    std::string dir;
    std::vector<std::string> files;
};

// A constant's position in this table is the number setConstant takes: vMatrix is 0, fColor 1 and
// fScale 2. The entry with a null name ends the table. The first two are tied to system values,
// while fScale has to be set by the test.
static const ShaderProgram::ConstantDesc kConstants[] = {
    {"vMatrix", ShaderProgram::CMATRIX, 1, ShaderProgram::SYS_WVP, true, 0, nullptr},
    {"fColor", ShaderProgram::CFLOAT4, 1, ShaderProgram::SYS_COLOR, false, 0, nullptr},
    {"fScale", ShaderProgram::CFLOAT, 1, ShaderProgram::SYS_NONE, false, 0, nullptr},
    {nullptr, ShaderProgram::CFLOAT, 0, ShaderProgram::SYS_NONE, false, 0, nullptr},
};
// Slot 0 holds two floats per vertex, the layout drawRect supplies, so that helper can draw with
// these programs. A null name ends this table too.
static const ShaderProgram::DataDesc kAttributes[] = {
    {"vVertex", ShaderProgram::DFLOAT, 2, 0, 0},
    {nullptr, ShaderProgram::DFLOAT, 0, 0, 0},
};

// The precision qualifiers depend on the header the engine puts in front by default. The refusal
// test counts on this text failing to compile without it.
static const char* kGoodVS =
    "attribute highp vec2 vVertex;\n"
    "uniform highp mat4 vMatrix;\n"
    "void main() { gl_Position = vMatrix * vec4(vVertex, 0.0, 1.0); }\n";
// The output is scaled by fScale, so whether that constant arrived can be seen in the drawn pixel.
static const char* kGoodFS =
    "uniform lowp vec4 fColor;\n"
    "uniform mediump float fScale;\n"
    "void main() { gl_FragColor = fColor * fScale; }\n";

TEST_F(GLTest, FileProgramDrawsAndItsConstantsUpload) {
    ShaderFiles files;
    const std::string vs = files.write("good_vs", kGoodVS);
    const std::string fs = files.write("good_fs", kGoodFS);
    ShaderProgram* p = engine->createProgram(vs.c_str(), fs.c_str(), ShaderProgram::FLAG_NONE,
                                             kConstants, kAttributes);
    ASSERT_TRUE(p->isValid()) << p->compilationLog();
    EXPECT_EQ(p->getConstantByName("fScale"), 2);
    EXPECT_EQ(p->getSystemConstant(ShaderProgram::SYS_COLOR), 1);

    const float half = 0.5f;
    p->setConstant(2, ShaderProgram::CFLOAT, 1, &half);
    engine->setColor(1, 1, 1, 1);
    drawRect(0, 0, 16, 16, p);
    // White times 0.5 in all four channels gives 128, drawn over the transparent clear.
    EXPECT_TRUE(near(scenePixel(8, 8), {128, 128, 128, 128}));

    // An unchanged value is not uploaded again: a value changed behind the
    // engine's back stays.
    const GLuint name = static_cast<ogl2ShaderProgram*>(p)->programName();
    const GLint loc = glGetUniformLocation(name, "fScale");
    // glUniform1f writes to the current program, so this one has to be made current first.
    glUseProgram(name);
    glUniform1f(loc, 0.25f);
    // The engine last stored 0.5 and gets 0.5 again, so it skips the upload and the 0.25 written
    // directly stays in place.
    p->setConstant(2, ShaderProgram::CFLOAT, 1, &half);
    float got = 0;
    glGetUniformfv(name, loc, &got);
    EXPECT_FLOAT_EQ(got, 0.25f);
    const float one = 1.0f;
    // Differs from the stored 0.5, so this one is uploaded.
    p->setConstant(2, ShaderProgram::CFLOAT, 1, &one);
    glGetUniformfv(name, loc, &got);
    EXPECT_FLOAT_EQ(got, 1.0f);

    // A call with a wrong type or too many elements is refused, not copied past the store.
    float big[16 * 100] = {};
    // Constant 2 is a single float. Had the 1600 zeros been accepted, the value read back would be
    // 0 and no longer 1.
    p->setConstant(2, ShaderProgram::CMATRIX, 100, big);
    glGetUniformfv(name, loc, &got);
    EXPECT_FLOAT_EQ(got, 1.0f);
    p->release();
}

TEST_F(GLTest, FirstSetConstantAlwaysUploads) {
    ShaderFiles files;
    const std::string vs = files.write("vs", kGoodVS);
    const std::string fs = files.write("fs", kGoodFS);
    ShaderProgram* p = engine->createProgram(vs.c_str(), fs.c_str(), 0, kConstants, kAttributes);
    ASSERT_TRUE(p->isValid()) << p->compilationLog();
    const GLuint name = static_cast<ogl2ShaderProgram*>(p)->programName();
    const GLint loc = glGetUniformLocation(name, "fScale");
    glUseProgram(name);
    // Written directly so that a skipped upload shows: the uniform would then still read 0.75.
    glUniform1f(loc, 0.75f);
    const float zero = 0.0f;  // what the zeroed store already holds
    // Comparing with the store alone would find 0 equal to 0 and skip the call. The first set must
    // upload regardless, because the store does not yet mirror what GL holds.
    p->setConstant(2, ShaderProgram::CFLOAT, 1, &zero);
    // Starts at a value the check rejects, so a read that wrote nothing cannot pass.
    float got = -1;
    glGetUniformfv(name, loc, &got);
    EXPECT_FLOAT_EQ(got, 0.0f);
    p->release();
}

TEST_F(GLTest, BuildingAProgramLeavesItCurrentAndTheOtherIsUsedAgain) {
    engine->setColor(1, 0, 0, 1);
    // Makes the flat program the one in use before another is built.
    drawRect(0, 0, 4, 4);
    ShaderFiles files;
    const std::string vs = files.write("vs", kGoodVS);
    const std::string fs = files.write("fs", kGoodFS);
    ShaderProgram* p = engine->createProgram(vs.c_str(), fs.c_str(), 0, kConstants, kAttributes);
    GLint cur = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &cur);
    // Building switches GL to the new program, and the engine's own record has to follow. If it
    // still named the flat program, the next flat draw would skip the switch and run with the
    // wrong one.
    EXPECT_EQ((GLuint)cur, static_cast<ogl2ShaderProgram*>(p)->programName());
    engine->clearColor(0, 0, 0, 0);
    drawRect(0, 0, 4, 4);  // the flat program again
    EXPECT_TRUE(near(scenePixel(1, 1), {255, 0, 0, 255}));
    p->release();
}

TEST_F(GLTest, BrokenShadersAreRefusedWithTheirLog) {
    ShaderFiles files;
    const std::string good_vs = files.write("good_vs", kGoodVS);
    const std::string good_fs = files.write("good_fs", kGoodFS);
    const std::string bad = files.write("bad", "void main() { this is not glsl; }\n");
    // Reads a varying the vertex stage never writes: compiles, does not link.
    const std::string unlinked = files.write(
        "unlinked_fs", "varying vec4 vNowhere;\nvoid main() { gl_FragColor = vNowhere; }\n");
    // Without the default header, highp is unknown to desktop GLSL.
    const std::string needsHeader = good_vs;

    // The two base names, the build flags and a piece of text the log must contain, which tells
    // which stage or file was refused.
    struct Case {
        std::string vs, fs;
        int flags;
        const char* logHas;
    };
    // Broken vertex stage, broken fragment stage, a missing file for either stage, and good
    // sources without the default header.
    const Case cases[] = {
        {bad, good_fs, 0, "VertexShader:\n"},
        {good_vs, bad, 0, "FragmentShader:\n"},
        {good_vs, files.dir + "/missing", 0, "missing.glsl"},
        {files.dir + "/missing", good_fs, 0, "VertexShader:\n"},
        {needsHeader, good_fs, ShaderProgram::FLAG_NO_DEFAULT_HEADER, "VertexShader:\n"},
    };
    for (const Case& c : cases) {
        // A failed build still returns an object. Callers learn of the failure from isValid and
        // the log, and have to release the object as usual.
        ShaderProgram* p =
            engine->createProgram(c.vs.c_str(), c.fs.c_str(), c.flags, kConstants, kAttributes);
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(p->isValid()) << c.vs << " " << c.fs;
        EXPECT_NE(std::string(p->compilationLog()).find(c.logHas), std::string::npos)
            << p->compilationLog();
        // Drawing with it does nothing and does not crash.
        drawRect(0, 0, 4, 4, p);
        p->release();
    }

    // Both stages compile one by one, so the failure appears only at linking and is logged under
    // the program's own heading.
    ShaderProgram* p = engine->createProgram(good_vs.c_str(), unlinked.c_str(), 0, kConstants,
                                             kAttributes);
    EXPECT_FALSE(p->isValid());
    EXPECT_NE(std::string(p->compilationLog()).find("Shader Program:\n"), std::string::npos)
        << p->compilationLog();
    p->release();

    // A file program with its own header and FLAG_NO_DEFAULT_HEADER compiles from its texts alone.
    const std::string own = files.write("own_vs", std::string("#version 120\n") +
                                                      "attribute vec2 vVertex;\nuniform mat4 "
                                                      "vMatrix;\nvoid main() { gl_Position = "
                                                      "vMatrix * vec4(vVertex, 0.0, 1.0); }\n");
    // Declares fScale without using it, so the driver may drop it although kConstants still names
    // it. The program must count as valid all the same.
    const std::string ownf = files.write(
        "own_fs", "#version 120\nuniform vec4 fColor;\nuniform float fScale;\n"
                  "void main() { gl_FragColor = fColor; }\n");
    p = engine->createProgram(own.c_str(), ownf.c_str(), ShaderProgram::FLAG_NO_DEFAULT_HEADER,
                              kConstants, kAttributes);
    EXPECT_TRUE(p->isValid()) << p->compilationLog();
    p->release();
}

TEST_F(GLTest, PointSpritesDrawRoundDots) {
    ShaderProgram* p = ShaderProgram::PointSpriteProgram;
    ASSERT_TRUE(p->isValid()) << p->compilationLog();
    // The diameter in pixels: the dot reaches 5 from its centre at (30, 30).
    const float size = 10.0f;
    const float info[4] = {0, 0, 0, 0};
    // The constants are found by their system role and not by a fixed number, because the table of
    // this built-in program is not at hand here.
    p->setConstant(p->getSystemConstant(ShaderProgram::SYS_PARTICLESIZE), ShaderProgram::CFLOAT,
                   1, &size);
    p->setConstant(p->getSystemConstant(ShaderProgram::SYS_TEXTUREINFO), ShaderProgram::CFLOAT4, 1,
                   info);
    // The sprite's position must not change the point size.
    Matrix4x4 model;
    model.translate(30, 30, 0);
    engine->setModel(model);
    const float v[2] = {0, 0};
    const uint8_t c[4] = {255, 255, 255, 255};
    // One vertex only: its position in attribute 0 and its colour, as four bytes, in attribute 1.
    p->setData(0, ShaderProgram::DFLOAT, 2, v, 1, true, nullptr);
    p->setData(1, ShaderProgram::DUBYTE, 4, c, 1, true, nullptr);
    p->drawArrays(ShaderProgram::Point, 0, 1);
    EXPECT_TRUE(near(scenePixel(30, 30), {255, 255, 255, 255}));
    EXPECT_TRUE(near(scenePixel(33, 30), {255, 255, 255, 255}));
    // The pixel's centre is 7.5 to the right of the dot's centre. The corner probe below is off by
    // 4.5 both ways, about 6.4 in all: inside the 10 x 10 square but beyond the radius of 5.
    EXPECT_TRUE(near(scenePixel(37, 30), {0, 0, 0, 0}));
    EXPECT_TRUE(near(scenePixel(34, 34), {0, 0, 0, 0}));  // a corner of the square: outside the dot
}

// Uses no fixture, because it needs to start without an engine and to end with none.
TEST(GLEngineLifetime, CreateAndDeleteRegisterWithTheTextureStore) {
    ASSERT_TRUE(ensureGLContext());
    // Relies on the fixture's TearDown having deleted the engine of any test that ran earlier in
    // the same process.
    ASSERT_EQ(ShaderEngine::engine, nullptr);
    createShaderEngine(320, 480);
    ShaderEngine* e = ShaderEngine::engine;
    ASSERT_NE(e, nullptr);
    // The texture store keeps a pointer to the engine. It is set on creation and must be null
    // after deletion, or the store would refer to a destroyed object.
    EXPECT_EQ(gtexture_get_engine(), e);
    ASSERT_NE(ShaderProgram::FlatColorProgram, nullptr);
    EXPECT_TRUE(ShaderProgram::FlatColorProgram->isValid());
    EXPECT_TRUE(ShaderProgram::VertexColorProgram->isValid());
    EXPECT_TRUE(ShaderProgram::TexturedProgram->isValid());
    EXPECT_TRUE(ShaderProgram::TexturedVertexColorProgram->isValid());
    // The size differs on purpose: the call must neither replace the engine nor fail.
    createShaderEngine(1, 1);  // one exists: nothing happens
    EXPECT_EQ(ShaderEngine::engine, e);
    deleteShaderEngine();
    EXPECT_EQ(ShaderEngine::engine, nullptr);
    EXPECT_EQ(gtexture_get_engine(), nullptr);
    // The built-in programs go away with the engine, so pointers copied from these statics must
    // not be kept across a deletion.
    EXPECT_EQ(ShaderProgram::FlatColorProgram, nullptr);
    deleteShaderEngine();  // none: nothing happens
}

TEST_F(GLTest, CreatingATextureMidFrameLeavesTheBoundOneInPlace) {
    const uint8_t red[4] = {255, 0, 0, 255};
    const uint8_t green[4] = {0, 255, 0, 255};
    ShaderTexture* a = engine->createTexture(ShaderTexture::FMT_RGBA, ShaderTexture::PK_UBYTE, 1,
                                             1, red, ShaderTexture::WRAP_REPEAT,
                                             ShaderTexture::FILT_NEAREST);
    engine->bindTexture(0, a);
    // Uploading b needs it bound in GL for a moment. The draw that follows must still sample a, so
    // the red pixel shows that the binding was put back or renewed.
    ShaderTexture* b = engine->createTexture(ShaderTexture::FMT_RGBA, ShaderTexture::PK_UBYTE, 1,
                                             1, green, ShaderTexture::WRAP_CLAMP,
                                             ShaderTexture::FILT_LINEAR);
    drawTexturedRect(0, 0, 8, 8, ShaderProgram::TexturedProgram);
    EXPECT_TRUE(near(scenePixel(4, 4), {255, 0, 0, 255}));
    // A deleted texture's name may come back for a new one: binding it must not be skipped.
    engine->bindTexture(0, b);
    // Deleted while it is the texture the engine last bound. A record that kept its GL name would
    // take c for already bound if c got the same name.
    delete b;
    ShaderTexture* c = engine->createTexture(ShaderTexture::FMT_RGBA, ShaderTexture::PK_UBYTE, 1,
                                             1, green, ShaderTexture::WRAP_CLAMP,
                                             ShaderTexture::FILT_NEAREST);
    engine->bindTexture(0, c);
    drawTexturedRect(0, 0, 8, 8, ShaderProgram::TexturedProgram);
    EXPECT_TRUE(near(scenePixel(4, 4), {0, 255, 0, 255}));
    delete a;
    delete c;
}

TEST_F(GLTest, SixteenBitPackingsUploadAndReadBack) {
    // One 5-6-5 pixel of pure green, one 4-4-4-4 pixel of opaque blue.
    const uint16_t g565 = 0x07E0, b4444 = 0x00FF;
    ShaderTexture* g = engine->createTexture(ShaderTexture::FMT_RGB, ShaderTexture::PK_USHORT_565,
                                             1, 1, &g565, 0, 1);
    ShaderTexture* b = engine->createTexture(
        ShaderTexture::FMT_RGBA, ShaderTexture::PK_USHORT_4444, 1, 1, &b4444, 0, 1);
    engine->bindTexture(0, g);
    drawTexturedRect(0, 0, 8, 8, ShaderProgram::TexturedProgram);
    engine->bindTexture(0, b);
    // Starts at x = 8, right beside the first quad, so one read at 4 and one at 12 check both
    // formats.
    drawTexturedRect(8, 0, 8, 8, ShaderProgram::TexturedProgram);
    EXPECT_TRUE(near(scenePixel(4, 4), {0, 255, 0, 255}));
    EXPECT_TRUE(near(scenePixel(12, 4), {0, 0, 255, 255}));
    delete g;
    delete b;
}

namespace {
// Points at the running test's string; while it is null, messages are dropped.
std::string* capturedLog = nullptr;
void captureLog(int, const char* text, void*) {
    // Texts are appended as they arrive with nothing in between, so the newlines searched for come
    // from the messages themselves.
    if (capturedLog) *capturedLog += text;
}
}  // namespace

TEST_F(GLTest, CompileFailuresAreLogged) {
    ShaderFiles files;
    const std::string bad = files.write("bad", "void main() { nonsense }\n");
    const std::string good_fs = files.write("good_fs", kGoodFS);
    std::string log;
    capturedLog = &log;
    glog_setSink(captureLog, nullptr);
    ShaderProgram* p = engine->createProgram(bad.c_str(), good_fs.c_str(), 0, kConstants, kAttributes);
    // The sink and the pointer are cleared before the checks, so nothing refers to the local
    // string once the test ends.
    glog_setSink(nullptr, nullptr);
    capturedLog = nullptr;
    EXPECT_FALSE(p->isValid());
    EXPECT_NE(log.find("Shader Compile: "), std::string::npos) << log;
    // The load line is written for a failed stage as well, with 0 in place of a shader name.
    EXPECT_NE(log.find("Loaded shader:0\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Loaded program:"), std::string::npos) << log;
    p->release();
}

// A scene of many small draws with state changes in between, drawn the way
// graphics batches draw.
static void drawBusyScene(ShaderEngine* engine, ShaderTexture* tex, int frame) {
    const float v[8] = {0, 0, 6, 0, 6, 6, 0, 6};
    const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    // The corners are stored in circular order, so the strip visits them as 0, 1, 3, 2 to cover
    // the same square as the two triangles below.
    const unsigned short strip[4] = {0, 1, 3, 2};
    const unsigned short tris[6] = {0, 1, 2, 0, 2, 3};
    ShaderBufferCache* cache = nullptr;
    for (int i = 0; i < 60; ++i) {
        Matrix4x4 m;
        // Draws 3, 10, 17 and so on are turned as well as moved, so merging must apply the whole
        // matrix to the vertices and not just an offset.
        if (i % 7 == 3) m.rotate(30.0f * i, 0, 0, 1);
        // Scatters the squares without randomness, so both runs draw the same scene: draw 20 is
        // moved by (44, 52), as 100 % 56 and 220 % 56.
        m.translate((float)(i * 5 % 56), (float)(i * 11 % 56), 0);
        engine->setModel(m);
        const float a = (i % 5 == 0) ? 0.5f : 1.0f;
        // Every fifth draw is half transparent, and the colour is multiplied by that alpha.
        // Overlapping squares then show whether the draw order was kept.
        engine->setColor(a * (i % 3 == 0), a * (i % 3 == 1), a, a);
        // The clip holds for draws 20 to 39, with additive blending for draws 30 to 34 inside it,
        // so both kinds of state change fall between draws that could merge.
        if (i == 20) engine->pushClip(10, 10, 30, 30);
        if (i == 40) engine->popClip();
        if (i == 30) engine->setBlendFunc(ShaderEngine::ONE, ShaderEngine::ONE);
        if (i == 35) engine->setBlendFunc(ShaderEngine::ONE, ShaderEngine::ONE_MINUS_SRC_ALPHA);
        // Tested first, so draw 29, which fits both this rule and the next, is textured.
        if (i % 4 == 1) {
            engine->bindTexture(0, tex);
            ShaderProgram* p = ShaderProgram::TexturedProgram;
            // The caller passes 0 for the unmerged run and 1 for the merged one. In the second the
            // array is called unmodified although this call's slot starts out null, and the square
            // must be drawn from memory all the same.
            p->setData(0, ShaderProgram::DFLOAT, 2, v, 4, frame == 0, &cache);
            p->setData(2, ShaderProgram::DFLOAT, 2, uv, 4, true, nullptr);
            p->drawElements(ShaderProgram::TriangleStrip, 4, ShaderProgram::DUSHORT, strip, true,
                            nullptr);
        } else if (i % 9 == 2) {
            ShaderProgram* p = ShaderProgram::FlatColorProgram;
            p->setData(0, ShaderProgram::DFLOAT, 2, v, 4, true, nullptr);
            // The fan interrupts the runs of mergeable draws, so what was queued before it must be
            // drawn first.
            p->drawArrays(ShaderProgram::TriangleFan, 0, 4);  // not merged
        } else {
            ShaderProgram* p = ShaderProgram::FlatColorProgram;
            p->setData(0, ShaderProgram::DFLOAT, 2, v, 4, true, nullptr);
            p->drawElements(ShaderProgram::Triangles, 6, ShaderProgram::DUSHORT, tris, true,
                            nullptr);
        }
    }
    delete cache;
}

TEST_F(GLTest, MergedDrawsLookLikeSeparateDraws) {
    uint8_t px[4 * 4 * 4];
    // A fixed pattern of varied bytes. The high bit is set in each alpha byte, so no texel has
    // alpha 0 and gets discarded: byte 11 is 88 after wrapping and becomes 216.
    for (int i = 0; i < 64; ++i) px[i] = (uint8_t)(i * 53 + 17) | ((i % 4 == 3) ? 0x80 : 0);
    ShaderTexture* tex = engine->createTexture(ShaderTexture::FMT_RGBA, ShaderTexture::PK_UBYTE, 4,
                                               4, px, ShaderTexture::WRAP_CLAMP,
                                               ShaderTexture::FILT_NEAREST);
    std::vector<uint8_t> images[2];
    // Pass 0 draws one by one and gives the reference; pass 1 merges.
    for (int merging = 0; merging < 2; ++merging) {
        engine->setDrawMerging(merging == 1);
        // Both passes start from the same engine state, so a difference in the images can only
        // come from merging.
        engine->reset();
        engine->setViewport(0, 0, W, H);
        setSceneProjection();
        engine->clearColor(0.2f, 0.2f, 0.2f, 1);
        drawBusyScene(engine, tex, merging);
        // glReadPixels below is a plain GL call the engine does not see, so queued draws must be
        // sent first.
        engine->flush();
        images[merging].resize(W * H * 4);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, images[merging].data());
        EXPECT_EQ(static_cast<ogl2ShaderEngine*>(engine)->drawMerging(), merging == 1);
    }
    int differing = 0;
    // Compares each channel and lets a difference of 1 pass as rounding. The first eight larger
    // ones are reported by position, the rest only counted.
    for (size_t i = 0; i < images[0].size(); ++i)
        if (std::abs(images[0][i] - images[1][i]) > 1) {
            if (differing < 8)
                ADD_FAILURE() << "pixel " << (i / 4) % W << "," << (i / 4) / W << " channel " << i % 4
                              << ": " << (int)images[0][i] << " vs " << (int)images[1][i];
            ++differing;
        }
    EXPECT_EQ(differing, 0);
    // Something was drawn at all.
    EXPECT_FALSE(near(scenePixel(2, 2), {51, 51, 51, 255}, 0) && near(scenePixel(6, 12), {51, 51, 51, 255}, 0));

    // Until a flush, merged draws wait; state changes and read-backs flush them.
    engine->clearColor(0, 0, 0, 0);
    // Clears away the matrix left by the last draw of the busy scene.
    engine->setModel(Matrix4x4());
    engine->setColor(1, 1, 1, 1);
    // Merging is still on from the second pass, so this draw is queued. The read that follows goes
    // straight to GL and still finds the cleared pixel.
    drawRect(0, 0, 8, 8);
    EXPECT_TRUE(near(scenePixel(4, 4), {0, 0, 0, 0}));
    // The queued square belongs to the old blend factors, so it has to be drawn before they
    // change.
    engine->setBlendFunc(ShaderEngine::ONE, ShaderEngine::ZERO);
    EXPECT_TRUE(near(scenePixel(4, 4), {255, 255, 255, 255}));
    drawRect(10, 0, 8, 8);
    delete tex;  // deleting a texture flushes too
    EXPECT_TRUE(near(scenePixel(14, 4), {255, 255, 255, 255}));

    // A file program drawn after queued draws gets its own vertices.
    ShaderFiles files;
    const std::string vs = files.write("vs", kGoodVS);
    const std::string fs = files.write("fs", kGoodFS);
    ShaderProgram* own = engine->createProgram(vs.c_str(), fs.c_str(), 0, kConstants, kAttributes);
    ASSERT_TRUE(own->isValid());
    const float one = 1.0f;
    // fScale starts at 0, which would turn the drawn colour black, so it is set before the draw.
    own->setConstant(2, ShaderProgram::CFLOAT, 1, &one);
    engine->setColor(0, 1, 0, 1);
    drawRect(20, 20, 4, 4);  // queued
    engine->setColor(1, 0, 0, 1);
    // Uses attribute 0 like the queued square. The green one must be flushed first, and its vertex
    // array must not be left in place for the red one.
    drawRect(40, 40, 4, 4, own);
    EXPECT_TRUE(near(scenePixel(22, 22), {0, 255, 0, 255}));
    EXPECT_TRUE(near(scenePixel(42, 42), {255, 0, 0, 255}));
    own->release();
    engine->setDrawMerging(false);
}

// Long runs of sprites that merge: more vertices than one merged draw holds, so a
// frame flushes several times through buffer objects, and a second frame writes
// them again with the sprites moved.
TEST_F(GLTest, LongMergedRunsLookLikeSeparateDrawsFrameAfterFrame) {
    uint8_t px[4 * 4 * 4];
    // Alpha bytes get at least 64, so no texel is discarded as empty: byte 15 is 184 after
    // wrapping and becomes 248.
    for (int i = 0; i < 64; ++i) px[i] = (uint8_t)(i * 29 + 5) | ((i % 4 == 3) ? 0x40 : 0);
    ShaderTexture* tex = engine->createTexture(ShaderTexture::FMT_RGBA, ShaderTexture::PK_UBYTE, 4,
                                               4, px, ShaderTexture::WRAP_CLAMP,
                                               ShaderTexture::FILT_NEAREST);
    // The corners are stored in strip order here, row by row, so the indices simply count up.
    const float v[8] = {0, 0, 3, 0, 0, 3, 3, 3};
    const float uv[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    const unsigned short strip[4] = {0, 1, 2, 3};
    // Beyond the 65,536 vertices that unsigned short indices can tell apart, so the run cannot be
    // one indexed draw.
    const int kQuads = 17000;  // 68,000 vertices
    // Indexed by merging first and by frame second.
    std::vector<uint8_t> images[2][2];
    for (int merging = 0; merging < 2; ++merging) {
        engine->setDrawMerging(merging == 1);
        for (int frame = 0; frame < 2; ++frame) {
            engine->reset();
            engine->setViewport(0, 0, W, H);
            setSceneProjection();
            engine->clearColor(0.1f, 0.3f, 0.2f, 1);
            engine->bindTexture(0, tex);
            for (int i = 0; i < kQuads; ++i) {
                Matrix4x4 m;
                // In frame 0, sprite 10 lands at x = 70 % 62 - 0.5 = 7.5 and y = 130 / 64 = 2. The
                // half pixel puts the vertical edges on pixel centres, where even a tiny
                // difference in the merged positions would change which pixels are covered.
                m.translate((float)((i * 7 + frame * 5) % (W - 2)) - 0.5f,
                            (float)((i * 13 / W + frame * 3) % (H - 2)), 0);
                engine->setModel(m);
                ShaderProgram* p = ShaderProgram::TexturedProgram;
                p->setData(0, ShaderProgram::DFLOAT, 2, v, 4, true, nullptr);
                p->setData(2, ShaderProgram::DFLOAT, 2, uv, 4, true, nullptr);
                p->drawElements(ShaderProgram::TriangleStrip, 4, ShaderProgram::DUSHORT, strip,
                                true, nullptr);
            }
            // Sends the last, partly filled run before the plain GL read below.
            engine->flush();
            images[merging][frame].resize(W * H * 4);
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, images[merging][frame].data());
        }
    }
    engine->setDrawMerging(false);
    delete tex;
    // If both frames looked alike, a merged second frame that showed the first one's leftover
    // buffers would go unnoticed.
    EXPECT_NE(images[0][0], images[0][1]);  // the sprites moved
    // Each merged frame is compared with the unmerged image of the same frame, again letting a
    // difference of 1 per channel pass.
    for (int frame = 0; frame < 2; ++frame) {
        int differing = 0;
        for (size_t i = 0; i < images[0][frame].size(); ++i)
            if (std::abs(images[0][frame][i] - images[1][frame][i]) > 1) ++differing;
        EXPECT_EQ(differing, 0) << "frame " << frame;
    }
}
