/*
 * Tests Application from the outside: how a logical screen is scaled onto a device, how input
 * points are mapped back, what a frame sends to the shader engine, how callbacks and broadcasts
 * behave, and which image file variant is chosen. Tests that need just numbers use a bare
 * Application, while those that need a stage or engine calls use RecordingScene and inspect what
 * its engine recorded. Worked tables fix exact results, and wide sweeps check general properties,
 * with SCOPED_TRACE naming the failing combination. State that outlives a test, such as the log
 * sink and temporary files, is put back at the end.
 */
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <limits>
#include <string>

#include "libs/platform/ginput.h"
#include "libs/platform/glog.h"
#include "scenetest.h"

using namespace scenetest;

namespace {

// Maps logical to device coordinates as device = logical * s + t on each axis. With {2, 2, 0,
// 120}, the point (10, 20) lands on (20, 160).
struct Transform {
    float sx, sy, tx, ty;
};

Transform transformOf(const Application& app) {
    return {app.getLogicalScaleX(), app.getLogicalScaleY(), app.getLogicalTranslateX(),
            app.getLogicalTranslateY()};
}

// Reads the transform back without drawing a frame, so the tests rely on the getters being up to
// date after the setters alone.
Transform configure(Application& app, int w, int h, int lw, int lh, ScaleMode mode,
                    Orientation o = ePortrait) {
    app.setHardwareDimensions(w, h);
    app.setLogicalDimensions(lw, lh);
    app.setOrientation(o);
    app.setScaleMode(mode);
    return transformOf(app);
}

// The modes differ in how they use the two size ratios. For 480x480 over 320x480 these are 1.5 and
// 1: letterbox takes the smaller, leaving (480 - 320) / 2 = 80 at the side, while crop takes the
// larger, pushing the top to (480 - 720) / 2 = -120.
TEST(ApplicationTransform, WorkedCases) {
    // Pixel-perfect rounds the scale down to a whole multiple or a whole fraction. 1000x1000 over
    // 320x480 has ratios 3.125 and 2.08, giving 2 and margins (1000 - 640) / 2 = 180 and (1000 -
    // 960) / 2 = 20. 240x360 has 0.75, giving one half.
    struct Case {
        int w, h, lw, lh;
        ScaleMode mode;
        // In the centred landscape case the device becomes 480x320 and the logical area 320x480,
        // hence offsets (480 - 320) / 2 = 80 and (320 - 480) / 2 = -80.
        Orientation orientation;
        Transform expected;
    } cases[] = {
        {320, 480, 320, 480, eLetterbox, ePortrait, {1, 1, 0, 0}},
        {640, 960, 320, 480, eLetterbox, ePortrait, {2, 2, 0, 0}},
        {480, 480, 320, 480, eLetterbox, ePortrait, {1, 1, 80, 0}},
        {1000, 1000, 320, 480, ePixelPerfect, ePortrait, {2, 2, 180, 20}},
        {240, 360, 320, 480, ePixelPerfect, ePortrait, {0.5f, 0.5f, 40, 60}},
        {320, 480, 320, 480, eNoScale, ePortrait, {1, 1, 0, 0}},
        {400, 600, 320, 480, eCenter, ePortrait, {1, 1, 40, 60}},
        {480, 480, 320, 480, eCrop, ePortrait, {1.5f, 1.5f, 0, -120}},
        {640, 480, 320, 480, eStretch, ePortrait, {2, 1, 0, 0}},
        {640, 1200, 320, 480, eFitWidth, ePortrait, {2, 2, 0, 120}},
        {640, 1200, 320, 480, eFitHeight, ePortrait, {2.5f, 2.5f, -80, 0}},
        // Landscape swaps both sizes first: 480x320 logical on a 480x320 screen.
        {320, 480, 320, 480, eLetterbox, eLandscapeLeft, {1, 1, 0, 0}},
        {320, 480, 480, 320, eCenter, eLandscapeRight, {1, 1, 80, -80}},
    };
    for (const Case& c : cases) {
        Application app;
        Transform t = configure(app, c.w, c.h, c.lw, c.lh, c.mode, c.orientation);
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " mode " << c.mode << " o "
                                          << c.orientation);
        EXPECT_FLOAT_EQ(t.sx, c.expected.sx);
        EXPECT_FLOAT_EQ(t.sy, c.expected.sy);
        EXPECT_FLOAT_EQ(t.tx, c.expected.tx);
        EXPECT_FLOAT_EQ(t.ty, c.expected.ty);
        // The flag is still up because no frame has been rendered since the setters ran;
        // renderFrame is what lowers it.
        EXPECT_TRUE(app.transformChanged());
    }
}

// For every device size, mode and orientation, the transform does what the mode
// promises about the logical area on the (turned) device.
TEST(ApplicationTransform, EveryModeKeepsItsPromise) {
    // Besides common shapes, the list has a device wider than tall and a 1x1 one, which forces
    // scales as small as 1/480 that must still be positive and finite.
    const int sizes[][2] = {{320, 480}, {640, 960}, {480, 480}, {1000, 1000}, {240, 360},
                            {768, 1024}, {1080, 1920}, {600, 400}, {1, 1}};
    const int logical[][2] = {{320, 480}, {480, 320}, {100, 100}};
    // The loops make 9 * 3 * 8 * 4 = 864 combinations. They cast plain integers to the enums, so
    // modes must stay numbered 0 to 7 and orientations 0 to 3; a new mode needs a higher limit and
    // its own case below.
    for (auto& size : sizes)
        for (auto& ls : logical)
            for (int mode = 0; mode < 8; ++mode)
                for (int o = 0; o < 4; ++o) {
                    Application app;
                    Transform t = configure(app, size[0], size[1], ls[0], ls[1],
                                            static_cast<ScaleMode>(mode),
                                            static_cast<Orientation>(o));
                    SCOPED_TRACE(::testing::Message() << size[0] << "x" << size[1] << " logical "
                                                      << ls[0] << "x" << ls[1] << " mode "
                                                      << mode << " o " << o);
                    ASSERT_TRUE(std::isfinite(t.sx) && std::isfinite(t.sy) && t.sx > 0 &&
                                t.sy > 0);
                    ASSERT_TRUE(std::isfinite(t.tx) && std::isfinite(t.ty));
                    // Orientations 1 and 3 swap width and height of both the device and the
                    // logical area, so 320x480 is judged as 480x320.
                    const bool turned = o == 1 || o == 3;
                    const float W = turned ? size[1] : size[0], H = turned ? size[0] : size[1];
                    const float LW = turned ? ls[1] : ls[0], LH = turned ? ls[0] : ls[1];
                    const float w = LW * t.sx, h = LH * t.sy;  // the logical area on the device
                    // The tolerance grows with the device, since float error does too: about 1.9
                    // pixels at 1920, but 0.001 at 1x1.
                    const float eps = 1e-3f * std::max(W, H);
                    switch (mode) {
                        case eNoScale:
                            EXPECT_TRUE(t.sx == 1 && t.tx == 0 && t.ty == 0);
                            break;
                        case eCenter:
                            EXPECT_EQ(t.sx, 1);
                            // A whole pixel of slack leaves room for a rounded offset. With W = 1
                            // and w = 320 the exact offset is -159.5; -160 or -159 gives 0 or 2,
                            // both within 1 of W.
                            EXPECT_NEAR(t.tx * 2 + w, W, 1);
                            break;
                        case ePixelPerfect: {
                            // A scale below one is inverted first, so that 0.5 is tested as 2 and
                            // one check serves for enlarging and shrinking.
                            float s = t.sx >= 1 ? t.sx : 1 / t.sx;
                            EXPECT_NEAR(s, std::round(s), 1e-3f * s);  // a whole multiple or part
                            EXPECT_LE(w, W + eps);
                            EXPECT_LE(h, H + eps);
                            break;
                        }
                        case eLetterbox:
                            EXPECT_LE(w, W + eps);
                            EXPECT_LE(h, H + eps);
                            // Fitting inside is not enough, as a tiny picture would pass; at least
                            // one axis must also fill the device.
                            EXPECT_TRUE(std::fabs(w - W) < eps || std::fabs(h - H) < eps);
                            // Twice the offset plus the drawn size equals the device size exactly
                            // when both margins match: 80 * 2 + 320 = 480.
                            EXPECT_NEAR(t.tx * 2 + w, W, eps);
                            EXPECT_NEAR(t.ty * 2 + h, H, eps);
                            break;
                        case eCrop:
                            EXPECT_GE(w, W - eps);
                            EXPECT_GE(h, H - eps);
                            // The same centring rule holds with negative offsets, where equal
                            // strips are cut off: -120 * 2 + 720 = 480.
                            EXPECT_NEAR(t.tx * 2 + w, W, eps);
                            EXPECT_NEAR(t.ty * 2 + h, H, eps);
                            break;
                        case eStretch:
                            EXPECT_NEAR(w, W, eps);
                            EXPECT_NEAR(h, H, eps);
                            break;
                        case eFitWidth:
                            // Just the width has to match. The height may overflow or leave bars,
                            // so for that axis centring is the whole check.
                            EXPECT_NEAR(w, W, eps);
                            EXPECT_NEAR(t.ty * 2 + h, H, eps);
                            break;
                        case eFitHeight:
                            EXPECT_NEAR(h, H, eps);
                            EXPECT_NEAR(t.tx * 2 + w, W, eps);
                            break;
                    }
                }
}

// The starting setup gives 640 / 320 = 2, and that scale must survive each bad size, because a
// zero or negative one has no usable ratio.
TEST(ApplicationTransform, UnusableSizesKeepTheLastTransform) {
    Application app;
    configure(app, 640, 960, 320, 480, eLetterbox);
    const int bad[][4] = {{0, 960, 320, 480}, {640, 0, 320, 480}, {640, 960, 0, 0},
                          {-5, 960, 320, 480}, {640, 960, 320, -1}};
    for (auto& b : bad) {
        app.setHardwareDimensions(b[0], b[1]);
        app.setLogicalDimensions(b[2], b[3]);
        Transform t = transformOf(app);
        EXPECT_EQ(t.sx, 2);
        EXPECT_EQ(t.sy, 2);
        EXPECT_EQ(app.getLogicalWidth(), b[2]);  // stored as given
        // Restores good sizes so that each entry starts from the same scale of 2 and is tested on
        // its own.
        app.setHardwareDimensions(640, 960);
        app.setLogicalDimensions(320, 480);
    }
    // An unknown mode leaves the transform as it was.
    app.setScaleMode(static_cast<ScaleMode>(42));
    EXPECT_EQ(app.getLogicalScaleX(), 2);
}

// The hardware orientation turns the point first, then the project orientation turns it again.
// Results such as 319 and 479 are last-pixel indices of a 320x480 screen, not its sizes. When both
// are landscape left the two turns cancel, so (5, 7) comes back unchanged.
TEST(ApplicationInput, PointsMapThroughBothOrientations) {
    struct Case {
        Orientation hardware, project;
        int x, y, ex, ey;
    } cases[] = {
        {ePortrait, ePortrait, 10, 20, 10, 20},
        {eLandscapeLeft, ePortrait, 0, 0, 319, 0},
        {ePortraitUpsideDown, ePortrait, 0, 0, 319, 479},
        {eLandscapeRight, ePortrait, 0, 0, 0, 479},
        {ePortrait, eLandscapeLeft, 0, 0, 0, 319},
        {ePortrait, ePortraitUpsideDown, 10, 20, 309, 459},
        {ePortrait, eLandscapeRight, 10, 20, 459, 10},
        {eLandscapeLeft, eLandscapeLeft, 5, 7, 5, 7},
    };
    for (const Case& c : cases) {
        Application app;
        // No logical size is set, because mapInputPoint works in hardware pixels; the logical
        // transform is a separate, later step.
        app.setHardwareDimensions(320, 480);
        app.setHardwareOrientation(c.hardware);
        app.setOrientation(c.project);
        int x = c.x, y = c.y;
        app.mapInputPoint(&x, &y);
        EXPECT_EQ(x, c.ex) << c.hardware << " " << c.project;
        EXPECT_EQ(y, c.ey) << c.hardware << " " << c.project;
    }
}

// Where the frame draws a logical point and where input at that pixel lands
// agree, for every orientation pair, device size, mode and canvas scale.
TEST(ApplicationInput, InputLandsWhereTheFrameDraws) {
    const int sizes[][2] = {{320, 480}, {640, 960}, {480, 480}, {768, 1024}};
    const float canvasScales[] = {1, 2};
    const float points[][2] = {{10, 20}, {160, 240}, {300, 50}, {37, 400}};
    for (auto& size : sizes)
        for (float cs : canvasScales)
            for (int mode = 0; mode < 8; ++mode)
                for (int hw = 0; hw < 4; ++hw)
                    for (int o = 0; o < 4; ++o) {
                        // A new scene per combination keeps settings from one of the 1024 runs out
                        // of the next.
                        RecordingScene scene;
                        Application& app = *scene.app;
                        app.setCanvasScale(cs);
                        app.setHardwareDimensions(size[0], size[1]);
                        app.setLogicalDimensions(320, 480);
                        app.setHardwareOrientation(static_cast<Orientation>(hw));
                        app.setOrientation(static_cast<Orientation>(o));
                        app.setScaleMode(static_cast<ScaleMode>(mode));
                        // The view is built while rendering, so a frame has to run before getView
                        // can be compared.
                        app.renderFrame();
                        SCOPED_TRACE(::testing::Message()
                                     << size[0] << "x" << size[1] << " cs " << cs << " mode "
                                     << mode << " hw " << hw << " o " << o);
                        // Window height in canvas pixels: the turned screen's.
                        const bool hwTurned = hw == 1 || hw == 3;
                        // Here the hardware orientation decides, not the project's. A 640x960
                        // device held sideways at canvas scale 2 has a window height of 640 / 2 =
                        // 320.
                        const float b = (hwTurned ? size[0] : size[1]) / cs;
                        for (auto& p : points) {
                            float wx, wy;
                            app.getView().transformPoint(p[0], p[1], &wx, &wy);
                            // Window pixels (y up) to the turned screen's hardware pixels (y down).
                            int ix = static_cast<int>(std::floor(wx * cs));
                            // Subtracting from the window height flips y, so a point at the top
                            // edge, where wy equals b, becomes row 0.
                            int iy = static_cast<int>(std::floor((b - wy) * cs));
                            app.mapInputPoint(&ix, &iy);
                            // Undoes the logical transform, which takes the mapped hardware pixel
                            // back to logical units.
                            float lx = (ix - app.getLogicalTranslateX()) / app.getLogicalScaleX();
                            float ly = (iy - app.getLogicalTranslateY()) / app.getLogicalScaleY();
                            // Flooring to a pixel, or counting back from the last one on a turned
                            // axis, shifts a point by at most one hardware pixel. That is 1 /
                            // scale logical units, about 0.5 at scale 2, and the smaller scale
                            // gives the larger error.
                            const float tol = 1.01f / std::min(app.getLogicalScaleX(),
                                                               app.getLogicalScaleY()) + 1e-3f;
                            EXPECT_NEAR(lx, p[0], tol);
                            EXPECT_NEAR(ly, p[1], tol);
                        }
                    }
}

// Landscape left sends (x, y) to (639 - y, x) on this 640x960 device, so the second touch at (10,
// 20) must end at (619, 10). The caller's own record and array are checked, because the mapping
// overwrites them.
TEST(ApplicationInput, TouchesAreMappedInPlaceAndCarryTheTransform) {
    RecordingScene scene;
    Application& app = *scene.app;
    app.setHardwareDimensions(640, 960);
    app.setLogicalDimensions(320, 480);
    app.setScaleMode(eLetterbox);
    app.setHardwareOrientation(eLandscapeLeft);
    ginput_Touch all[2] = {{0, 0, 1, 10000, 0}, {10, 20, 2, 10000, 0}};
    ginput_TouchEvent record{{0, 0, 1, 10000, 0}, all, 2};
    TouchEvent* seen = nullptr;
    float sx = 0;
    // The scale is copied out inside the listener while the event is certainly alive. Afterwards
    // the saved pointer is compared with null and not followed.
    Probe probe([&](Event* e) {
        seen = static_cast<TouchEvent*>(e);
        sx = seen->sx;
    });
    probe.listen(scene.stage(), TouchEvent::TOUCHES_BEGIN);
    app.touchesBegin(&record);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(sx, 2);
    EXPECT_EQ(record.touch.x, 639);
    EXPECT_EQ(record.touch.y, 0);
    EXPECT_EQ(all[0].x, 639);
    EXPECT_EQ(all[1].x, 619);
    EXPECT_EQ(all[1].y, 10);

    int mx = -1, my = -1;
    Probe mouse([&](Event* e) {
        mx = static_cast<MouseEvent*>(e)->x;
        my = static_cast<MouseEvent*>(e)->y;
    });
    mouse.listen(scene.stage(), MouseEvent::MOUSE_DOWN);
    // Mouse input must go through the same turn as touches: (0, 0) becomes (639, 0).
    app.mouseDown(0, 0, 1);
    EXPECT_EQ(mx, 639);
    EXPECT_EQ(my, 0);
}

TEST(ApplicationFrame, RenderSetsViewportViewAndProjectionEveryFrame) {
    RecordingScene scene;
    Application& app = *scene.app;
    RecordingShaderEngine* engine = scene.engine;
    app.setCanvasScale(2);
    app.setHardwareDimensions(640, 960);
    app.setHardwareOrientation(eLandscapeRight);
    // Drops the calls recorded during setup, so the counts below belong to a single frame.
    engine->clear();
    app.renderFrame();
    auto viewports = engine->callsOf(RecordingShaderEngine::SetViewport);
    ASSERT_EQ(viewports.size(), 1u);
    // Turned, 640x960 becomes 960x640, and dividing by the canvas scale of 2 gives 480x320.
    EXPECT_EQ(viewports[0]->i[2], 480);  // turned: height first, in canvas pixels
    EXPECT_EQ(viewports[0]->i[3], 320);
    ASSERT_EQ(engine->callsOf(RecordingShaderEngine::SetView).size(), 1u);
    ASSERT_EQ(engine->callsOf(RecordingShaderEngine::SetProjection).size(), 1u);
    EXPECT_EQ(engine->callsOf(RecordingShaderEngine::Reset).size(), 1u);
    EXPECT_FALSE(app.transformChanged());

    // A frustum alone changes nothing on screen until a setter marks a rebuild.
    Matrix4x4 before = app.getProjection();
    app.configureFrustum(45, 0);
    app.renderFrame();
    EXPECT_EQ(0, memcmp(before.m, app.getProjection().m, sizeof before.m));
    // Setting the mode marks the transform for a rebuild, and the next frame then picks up the 45
    // degree frustum configured earlier.
    app.setScaleMode(eLetterbox);
    app.renderFrame();
    EXPECT_EQ(app.getProjection().kind, Matrix4x4::GENERAL);
    EXPECT_NE(0, memcmp(before.m, app.getProjection().m, sizeof before.m));

    // Odd frustum values are clamped.
    app.configureFrustum(std::numeric_limits<float>::quiet_NaN(), -3);
    EXPECT_EQ(app.getFieldOfView(), 0);
    EXPECT_EQ(app.getFarPlane(), 0);
    // The field of view stops at 179 because the tangent of half the angle has no finite value at
    // 180. An infinite far plane becomes 0, not some large distance.
    app.configureFrustum(500, std::numeric_limits<float>::infinity());
    EXPECT_EQ(app.getFieldOfView(), 179);
    EXPECT_EQ(app.getFarPlane(), 0);
}

// Records the visible area the frame hands to content.
class AreaSprite : public Sprite {
public:
    using Sprite::Sprite;
    // Counts the draws as well, so a test can tell fresh numbers from ones left by an earlier
    // frame.
    void drawContent(const Matrix4x4*, float x0, float y0, float x1, float y1) override {
        area[0] = x0;
        area[1] = y0;
        area[2] = x1;
        area[3] = y1;
        ++draws;
    }
    float area[4] = {0, 0, 0, 0};
    int draws = 0;
};

TEST(ApplicationFrame, VisibleAreaIsTheLogicalScreenAndStaysFinite) {
    RecordingScene scene;
    Application& app = *scene.app;
    auto* s = new AreaSprite(&app);
    scene.stage()->addChild(s);
    // Gives up the creator's reference. The stage holds its own, which is why s can still be read
    // below.
    s->unref();
    configure(app, 480, 480, 320, 480, eLetterbox);
    app.renderFrame();
    // The area is the whole device seen in logical units. With scale 1 and offset 80, the edges 0
    // and 480 become 0 - 80 = -80 and 480 - 80 = 400.
    EXPECT_FLOAT_EQ(s->area[0], -80);
    EXPECT_FLOAT_EQ(s->area[1], 0);
    EXPECT_FLOAT_EQ(s->area[2], 400);
    EXPECT_FLOAT_EQ(s->area[3], 480);

    app.setHardwareDimensions(0, 0);
    app.setLogicalDimensions(0, -4);
    app.setCanvasScale(std::numeric_limits<float>::quiet_NaN());
    app.renderFrame();
    // Unusable sizes must not skip the drawing: the second draw proves that the values below come
    // from this frame.
    EXPECT_EQ(s->draws, 2);
    for (float v : s->area) EXPECT_TRUE(std::isfinite(v));
    for (float v : app.getProjection().m) EXPECT_TRUE(std::isfinite(v));
}

TEST(ApplicationFrame, FpsLineEverySixtiethFrameEvenWithoutAnEngine) {
    // The sink lambda captures nothing, so the vector it writes to has to be static. A static
    // outlives the test, hence the clear before use when tests are repeated in one process.
    static std::vector<std::string> lines;
    lines.clear();
    // Level and sink are shared by the whole process, so the old level is kept for restoring at
    // the end.
    int oldLevel = glog_getLevel();
    glog_setLevel(GLOG_VERBOSE);
    glog_setSink([](int, const char* text, void*) { lines.push_back(text); }, nullptr);
    {
        Application app;  // no engine: renderFrame only counts
        // 59 frames must log nothing and the 60th one line; 60 more bring the second line at frame
        // 120.
        for (int i = 0; i < 59; ++i) app.renderFrame();
        EXPECT_TRUE(lines.empty());
        app.renderFrame();
        ASSERT_EQ(lines.size(), 1u);
        // Finding the prefix at position 0 is a starts-with test. The figure after it depends on
        // timing and is not compared.
        EXPECT_EQ(lines[0].rfind("fps: ", 0), 0u) << lines[0];
        for (int i = 0; i < 60; ++i) app.renderFrame();
        EXPECT_EQ(lines.size(), 2u);
    }
    glog_setSink(nullptr, nullptr);
    glog_setLevel(oldLevel);
}

TEST(ApplicationFrame, ClearUsesTheBackgroundUnlessTurnedOff) {
    RecordingScene scene;
    Application& app = *scene.app;
    float r, g, b;
    app.getBackgroundColor(&r, &g, &b);
    EXPECT_EQ(r + g + b, 3);
    // The blue of 2 must reach the engine as it is, with an alpha of 1 added by clearBackground.
    app.setBackgroundColor(0.25f, 0.5f, 2);  // not clamped
    scene.engine->clear();
    app.clearBackground();
    auto clears = scene.engine->callsOf(RecordingShaderEngine::ClearColor);
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0]->f[0], 0.25f);
    EXPECT_EQ(clears[0]->f[2], 2);
    EXPECT_EQ(clears[0]->f[3], 1);
    app.setClearColorBuffer(false);
    app.clearBackground();
    // The count includes the earlier clear, so staying at 1 means that the second call recorded
    // nothing.
    EXPECT_EQ(scene.engine->callsOf(RecordingShaderEngine::ClearColor).size(), 1u);
}

// The count goes up before fn runs, so a call is counted even when fn changes the set of
// callbacks.
struct Callback : FrameCallback {
    std::function<void()> fn;
    int calls = 0;
    void onFrame() override {
        ++calls;
        if (fn) fn();
    }
};

TEST(ApplicationFrame, FrameCallbacksStopThePassWhenTheSetChanges) {
    Application app;
    // Elements of one array have rising addresses, which gives these three a known order in a set
    // sorted by address.
    Callback cbs[3];
    Callback added;
    // Ordered by address: cbs[0] runs first.
    cbs[0].fn = [&]() { app.addFrameCallback(&added); };
    for (Callback& c : cbs) app.addFrameCallback(&c);
    app.addFrameCallback(&cbs[1]);  // no duplicates
    app.tickFrame();
    EXPECT_EQ(cbs[0].calls, 1);
    EXPECT_EQ(cbs[1].calls, 0);  // the pass ended with the change
    // Without its function, cbs[0] leaves the set alone and the next pass can run to the end. A
    // count of 1 for added then also shows that it was not called in the pass that added it.
    cbs[0].fn = nullptr;
    app.tickFrame();
    EXPECT_EQ(cbs[1].calls, 1);
    EXPECT_EQ(cbs[2].calls, 1);
    EXPECT_EQ(added.calls, 1);
    // A callback removing itself is safe too.
    cbs[1].fn = [&]() { app.removeFrameCallback(&cbs[1]); };
    // cbs[1] has one call so far. This pass makes it two and removes it, so the following pass
    // must leave the count at 2.
    app.tickFrame();
    app.tickFrame();
    EXPECT_EQ(cbs[1].calls, 2);
}

TEST(ApplicationEvents, BroadcastReachesEveryDispatcherAndSurvivesThrows) {
    Application app;
    Probe a, b;
    int calls = 0;
    EventDispatcher* dropped = new EventDispatcher();
    Probe listener([&](Event* e) {
        ++calls;
        if (dropped) {
            // The pointer is copied and cleared before unref, so the creator's reference is given
            // up once although the listener runs three times.
            EventDispatcher* d = dropped;
            dropped = nullptr;
            d->unref();  // alive until the broadcast ends
        }
        (void)e;
    });
    for (EventDispatcher* d : {static_cast<EventDispatcher*>(&a), static_cast<EventDispatcher*>(&b), dropped})
        listener.listen(d, Event::APPLICATION_START);
    Event start(Event::APPLICATION_START);
    app.broadcastEvent(&start);
    // Three calls mean that a, b and the dropped dispatcher were all reached, although the last
    // lost its creator's reference during the first call.
    EXPECT_EQ(calls, 3);

    int before = a.refCount();
    Probe thrower([](Event*) { throw std::runtime_error("listener failed"); });
    thrower.listen(&b, Event::APPLICATION_EXIT);
    Event exit(Event::APPLICATION_EXIT);
    EXPECT_THROW(app.broadcastEvent(&exit), std::runtime_error);
    // An unchanged count shows that references taken for the broadcast are released even when a
    // listener throws halfway.
    EXPECT_EQ(a.refCount(), before);
}

class ImageScales : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        // mkdtemp writes the unique name over the XXXXXX, so this has to be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/scene-images-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    // Creates an empty file. The suffix lookup depends on which names exist, so no image data is
    // needed.
    void touch(const std::string& name) {
        FILE* f = fopen((dir + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fclose(f);
    }
};

TEST_F(ImageScales, TableAndLookup) {
    Application app;
    app.setImageScales({{"-2", 2}, {"-4", 4}});
    // The table runs from the largest scale down, whatever order was given. Each threshold is
    // midway to the next smaller scale: (4 + 2) / 2 = 3 and (2 + 1) / 2 = 1.5. The closing entry,
    // with a null suffix and threshold 0, stands for the plain file.
    const auto& t = app.imageScaleTable();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_STREQ(t[0].suffix, "-4");
    EXPECT_EQ(t[0].threshold, 3);
    EXPECT_STREQ(t[1].suffix, "-2");
    EXPECT_EQ(t[1].threshold, 1.5f);
    EXPECT_EQ(t[2].suffix, nullptr);
    EXPECT_EQ(t[2].threshold, 0);

    configure(app, 640, 960, 320, 480, eLetterbox);  // mean scale 2
    touch("a.png");
    float scale = 0;
    std::string name = dir + "/a.png";
    EXPECT_EQ(app.findImageSuffix(name.c_str(), &scale), nullptr);
    EXPECT_EQ(scale, 1);
    touch("a-2.png");
    touch("a-4.png");  // above the scale in force: never chosen
    // The scale of 2 reaches the threshold 1.5 but not 3, so "-2" is picked although the "-4" file
    // exists. The suffix goes before the extension, as in a-2.png.
    EXPECT_STREQ(app.findImageSuffix(name.c_str(), &scale), "-2");
    EXPECT_EQ(scale, 2);

    // No extension: the suffix goes at the end; a dot in a folder is no extension.
    touch("noext-2");
    std::string bare = dir + "/noext";
    EXPECT_STREQ(app.findImageSuffix(bare.c_str(), &scale), "-2");
    EXPECT_EQ(app.findImageSuffix((dir + "/missing.png").c_str(), &scale), nullptr);
    // A failed lookup sets the scale back to 1 and does not leave the 2 from the previous call.
    EXPECT_EQ(scale, 1);
    EXPECT_EQ(app.findImageSuffix(nullptr, nullptr), nullptr);

    // Scales that are not numbers stay out of the table.
    app.setImageScales({{"-x", std::numeric_limits<float>::quiet_NaN()}, {"-1", 1}});
    // The NaN entry is dropped, which leaves "-1" and the plain file.
    ASSERT_EQ(app.imageScaleTable().size(), 2u);
    EXPECT_STREQ(app.imageScaleTable()[0].suffix, "-1");  // tried before the plain file
    EXPECT_EQ(app.getImageScales().size(), 2u);           // the list is kept as given
}

}  // namespace
