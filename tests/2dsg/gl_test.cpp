// The scene drawn through the OpenGL 2 engine into a framebuffer object and read back.
#include <GL/glew.h>

#include <cmath>

#include "2dsg/graphicsbatch.h"
#include "offscreengl.h"
#include "scenetest.h"

using namespace scenetest;

namespace {

// A w x h rectangle in one flat colour, made of two triangles that share the corners 0 and 2. Its
// origin is the top left corner, so setXY places that corner.
class Quad : public Sprite {
public:
    Quad(Application* app, float w, float h, float r, float g, float b) : Sprite(app) {
        for (Vec2 v : {Vec2{0, 0}, Vec2{w, 0}, Vec2{w, h}, Vec2{0, h}}) batch.vertices.push_back(v);
        for (unsigned short i : {0, 1, 2, 0, 2, 3}) batch.indices.push_back(i);
        batch.setColor(r, g, b, 1);
    }
    void drawContent(const Matrix4x4*, float, float, float, float) override { batch.draw(shader_); }
    GraphicsBatch batch;
};

struct Pixel {
    int r, g, b, a;
};

// Draws a scene into a texture and reads the pixels back. SetUp needs a current GL context; a test
// then calls makeScene, adds quads, calls frame, and looks at the result through at or redBox,
// which read the pixels of the latest frame.
class GLScene : public ::testing::Test {
protected:
    Application* app = nullptr;
    // Zero means not created, which is how TearDown knows what to delete.
    GLuint fbo = 0, color = 0, depth = 0;
    int fw = 0, fh = 0;  // the window: the turned screen in canvas pixels
    std::vector<unsigned char> pixels;

    void SetUp() override {
        std::string reason;
        ASSERT_TRUE(testsupport::setUpOffscreenGL(&reason)) << reason;
        // createScene keeps an engine that is already there, so one left over from another test
        // would be used in place of the GL engine.
        ASSERT_EQ(ShaderEngine::engine, nullptr);
    }

    // Hardware w x h (portrait), turned by `hardware`; logical 64 x 96 in `mode`.
    void makeScene(int w, int h, Orientation hardware, Orientation project, ScaleMode mode) {
        // A quarter turn swaps the sides: 128 x 192 hardware in landscape gives a window of 192 x
        // 128.
        const bool turned = hardware == eLandscapeLeft || hardware == eLandscapeRight;
        fw = turned ? h : w;
        fh = turned ? w : h;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenTextures(1, &color);
        glBindTexture(GL_TEXTURE_2D, color);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, fw, fh, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // The default minifying filter expects mipmaps, and this texture has level 0 alone.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, fw, fh);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));

        app = new Application();
        app->setHardwareOrientation(hardware);
        app->setHardwareDimensions(w, h);
        app->createScene();
        ASSERT_NE(ShaderEngine::engine, nullptr);
        // The engine exists only once createScene has run, so the framebuffer is handed over here,
        // before anything is drawn.
        ShaderEngine::engine->setWindowFramebuffer(fbo);
        app->setLogicalDimensions(64, 96);
        app->setOrientation(project);
        app->setScaleMode(mode);
        app->setBackgroundColor(0, 0, 0);
    }

    void TearDown() override {
        // makeScene can stop at a failed assertion before the application exists, hence the test
        // for null. The engine goes first, while the context and the framebuffer objects are still
        // there.
        if (app) {
            app->destroyScene();
            delete app;  // deletes the engine
        }
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (color) glDeleteTextures(1, &color);
        if (depth) glDeleteRenderbuffers(1, &depth);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    // The returned pointer is borrowed: after the unref the parent's reference keeps the quad
    // alive.
    Quad* quad(Sprite* parent, float x, float y, float w, float h, float r, float g, float b) {
        auto* q = new Quad(app, w, h, r, g, b);
        q->setXY(x, y);
        parent->addChild(q);
        q->unref();
        return q;
    }

    void frame() {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        app->clearBackground();
        app->renderFrame();
        glFinish();
        // Four bytes per pixel, with the cast first so that the product is computed as size_t.
        // Filling with zeros keeps an earlier frame's pixels from passing for this one's if the
        // read fails.
        pixels.assign(static_cast<size_t>(fw) * fh * 4, 0);
        glReadPixels(0, 0, fw, fh, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    // The pixel at window coordinates with y down (as input arrives).
    Pixel at(int x, int y) const {
        // glReadPixels delivers the bottom row first, so y is flipped: with fh = 192, y = 0 reads
        // row 191. There is no range check; x and y must lie inside the window.
        const unsigned char* p = &pixels[(static_cast<size_t>(fh - 1 - y) * fw + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    // Box of the pixels whose red channel is over half, in window coordinates.
    bool redBox(int* x0, int* y0, int* x1, int* y1) const {
        *x0 = *y0 = 1 << 30;
        *x1 = *y1 = -1;
        // The box starts inverted, so the first red pixel sets all four sides. The far sides are
        // inclusive: a quad covering 20 up to 30 gives x1 = 29.
        for (int y = 0; y < fh; ++y)
            for (int x = 0; x < fw; ++x)
                if (at(x, y).r > 128) {
                    *x0 = std::min(*x0, x);
                    *y0 = std::min(*y0, y);
                    *x1 = std::max(*x1, x);
                    *y1 = std::max(*y1, y);
                }
        // Still -1 when no pixel was red; the near sides then hold 1 << 30 and mean nothing.
        return *x1 >= 0;
    }
};

TEST_F(GLScene, AQuadLandsWhereTheLogicalTransformPutsIt) {
    makeScene(128, 192, ePortrait, ePortrait, eLetterbox);  // scale 2
    quad(app->getStage(), 10, 20, 5, 6, 1, 0, 0);
    frame();
    int x0, y0, x1, y1;
    ASSERT_TRUE(redBox(&x0, &y0, &x1, &y1));
    // Left 10 * 2 = 20 and top 20 * 2 = 40; the last pixels are (10 + 5) * 2 - 1 = 29 and (20 + 6)
    // * 2 - 1 = 51.
    EXPECT_EQ(x0, 20);
    EXPECT_EQ(y0, 40);
    EXPECT_EQ(x1, 29);
    EXPECT_EQ(y1, 51);
    EXPECT_EQ(at(0, 0).r + at(0, 0).g + at(0, 0).b, 0);  // the background
}

// For each pair of orientations the quad is drawn where input at that pixel
// arrives as the quad's logical position.
TEST_F(GLScene, TurnedScreensDrawWhereInputLands) {
    const Orientation all[] = {ePortrait, eLandscapeLeft, ePortraitUpsideDown, eLandscapeRight};
    for (Orientation hw : all)
        for (Orientation o : all) {
            SCOPED_TRACE(::testing::Message() << "hardware " << hw << " project " << o);
            makeScene(128, 192, hw, o, eLetterbox);
            // Its logical centre is (12 + 4, 16 + 4) = (16, 20), the point the mapped input must
            // come back to.
            quad(app->getStage(), 12, 16, 8, 8, 1, 0, 0);
            frame();
            int x0, y0, x1, y1;
            ASSERT_TRUE(redBox(&x0, &y0, &x1, &y1));
            EXPECT_EQ(x1 - x0, y1 - y0);  // a square stays a square
            int cx = (x0 + x1 + 1) / 2, cy = (y0 + y1 + 1) / 2;
            // Rewrites the point in place, from window to canvas coordinates. Taking off the
            // translation and dividing by the scale then gives logical units, and the tolerance of
            // 1 absorbs the rounding to whole pixels.
            app->mapInputPoint(&cx, &cy);
            float lx = (cx - app->getLogicalTranslateX()) / app->getLogicalScaleX();
            float ly = (cy - app->getLogicalTranslateY()) / app->getLogicalScaleY();
            EXPECT_NEAR(lx, 16, 1.0);
            EXPECT_NEAR(ly, 20, 1.0);
            // Each pass builds its own scene, so the previous one has to go first. The members are
            // zeroed because the fixture's own TearDown runs once more after the loop and would
            // otherwise free the last scene twice.
            TearDown();
            app = nullptr;
            fbo = color = depth = 0;
        }
}

TEST_F(GLScene, AlphaAndColourMultiplyDownTheTree) {
    makeScene(64, 96, ePortrait, ePortrait, eNoScale);
    Sprite* parent = new Sprite(app);
    parent->setAlpha(0.5f);
    app->getStage()->addChild(parent);
    parent->unref();
    Quad* q = quad(parent, 0, 0, 20, 20, 0, 1, 0);
    q->setAlpha(0.5f);
    Quad* tinted = quad(app->getStage(), 30, 0, 20, 20, 1, 1, 1);
    ColorTransform ct;
    ct.greenMultiplier = 0.5f;
    ct.blueMultiplier = 0;
    tinted->setColorTransform(ct);
    frame();
    Pixel p = at(10, 10);
    // 0.5 * 0.5 * 255 is 63.75; the tolerance allows for rounding in the 8 bit target.
    EXPECT_NEAR(p.g, 64, 2);  // 0.25 of green over black
    EXPECT_EQ(p.r, 0);
    Pixel t = at(40, 10);
    EXPECT_NEAR(t.r, 255, 1);
    EXPECT_NEAR(t.g, 128, 2);
    EXPECT_EQ(t.b, 0);
}

TEST_F(GLScene, AClipRectangleClipsTheSubtree) {
    makeScene(128, 192, ePortrait, ePortrait, eLetterbox);  // scale 2
    Sprite* clipper = new Sprite(app);
    clipper->setXY(4, 4);
    clipper->setClip(0, 0, 10, 5);
    app->getStage()->addChild(clipper);
    clipper->unref();
    quad(clipper, -4, -4, 40, 40, 1, 0, 0);
    frame();
    int x0, y0, x1, y1;
    ASSERT_TRUE(redBox(&x0, &y0, &x1, &y1));
    // The clip covers logical 4 to 14 across and 4 to 9 down, so pixels 8 to 27 and 8 to 17. The
    // quad reaches past it on all sides, so the edges found are those of the clip.
    EXPECT_EQ(x0, 8);
    EXPECT_EQ(y0, 8);
    EXPECT_EQ(x1, 27);
    EXPECT_EQ(y1, 17);

    clipper->setClip(0, 0, 0, 0);  // zero size hides everything
    frame();
    EXPECT_FALSE(redBox(&x0, &y0, &x1, &y1));
}

}  // namespace
