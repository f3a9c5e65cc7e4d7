// Counts heap allocations across whole frames of a large scene: once the first
// frames have grown the traversal stacks and the pools, a frame allocates nothing.
#include <cstdlib>
#include <new>

#include "2dsg/graphicsbatch.h"
#include "2dsg/timer.h"
#include "scenetest.h"

namespace {
// The test takes the difference of two readings, so allocations made while the scene is built and
// warmed up do not matter.
long g_allocations = 0;
}

// Replaces the global form for the whole test program, so allocations made inside the standard
// library through it are counted too. A size of 0 is asked for as 1, because malloc(0) may return
// null and that would be taken here for running out of memory.
void* operator new(std::size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The nothrow forms too (std::stable_sort takes its buffer through them), so that
// every form pairs malloc with free and every allocation is counted.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++g_allocations;
    return std::malloc(size ? size : 1);
}
// Leaves the counting to the form it calls, so one array allocation adds one and not two.
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept {
    return operator new(size, t);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

using namespace scenetest;

namespace {

class FlatQuad : public Sprite {
public:
    explicit FlatQuad(Application* app) : Sprite(app) {
        for (Vec2 v : {Vec2{0, 0}, Vec2{4, 0}, Vec2{4, 4}, Vec2{0, 4}}) batch.vertices.push_back(v);
        for (unsigned short i : {0, 1, 2, 0, 2, 3}) batch.indices.push_back(i);
    }
    void drawContent(const Matrix4x4*, float, float, float, float) override { batch.draw(); }
    GraphicsBatch batch;
};

TEST(FrameAllocation, TenThousandSpritesAndTimersAllocateNothingAfterTheFirstFrames) {
    RecordingScene scene;
    scene.engine->recordData = false;
    Application* app = scene.app;
    Stage* stage = scene.stage();

    const int groups = 100, perGroup = 100;
    int frames = 0;
    Probe counter([&](Event*) { ++frames; });
    Probe clicks;
    for (int g = 0; g < groups; ++g) {
        Sprite* group = new Sprite(app);
        group->setXY(g * 3.0f, 0);
        // Alpha falls on ten groups (0, 10 to 90), the clip on 0, 25, 50 and 75, and the blend
        // pair on 0, 33, 66 and 99. Group 0 has all three, so the stacks are also exercised
        // together.
        if (g % 10 == 0) group->setAlpha(0.5f);
        if (g % 25 == 0) group->setClip(0, 0, 100, 100);
        if (g % 33 == 0) group->setBlendFunc(ShaderEngine::SRC_ALPHA, ShaderEngine::ONE);
        stage->addChild(group);
        // The parent now holds its own reference, so the pointer stays usable below after the
        // creator's one is given up.
        group->unref();
        counter.listen(group, EnterFrameEvent::ENTER_FRAME);
        clicks.listen(group, MouseEvent::MOUSE_DOWN);
        for (int i = 0; i < perGroup; ++i) {
            auto* q = new FlatQuad(app);
            q->setXY(0, i * 4.0f);
            if (i % 7 == 0) q->setRotation(15);
            group->addChild(q);
            q->unref();
        }
    }

    // Timers firing every frame, with a listener.
    int fired = 0;
    Probe onTimer([&](Event*) { ++fired; });
    Timer* everyFrame = new Timer(app, 0);
    Timer* oneMs = new Timer(app, 1);
    for (Timer* t : {everyFrame, oneMs}) {
        onTimer.listen(t, TimerEvent::TIMER);
        t->start();
    }

    // One whole frame: ticking, an input event through the tree, then drawing. The mouse press is
    // there so that hit testing and dispatch fall under the count as well.
    auto frame = [&]() {
        app->tickFrame();
        app->mouseDown(10, 10, 1);
        app->clearBackground();
        app->renderFrame();
    };
    for (int i = 0; i < 3; ++i) frame();

    scene.engine->drawCount = 0;
    scene.engine->callCount = 0;
    // The warm-up frames also raised this, and the check below wants exactly the ten measured
    // ones.
    frames = 0;
    const long before = g_allocations;
    for (int i = 0; i < 10; ++i) frame();
    // Taken before the first EXPECT, so that nothing the test macros allocate can enter the
    // figure.
    const long allocated = g_allocations - before;

    EXPECT_EQ(allocated, 0);
    // This count still includes the warm-up frames and is fed by two timers, so it is checked
    // against a lower bound.
    EXPECT_GE(fired, 10);
    everyFrame->stop();
    oneMs->stop();
    everyFrame->unref();
    oneMs->unref();
    // The listener sits on the groups and not on their quads: 10 frames times 100 groups gives
    // 1000 events.
    EXPECT_EQ(frames, 10 * groups);
    // One draw per sprite with content: the traversal visits each sprite once.
    EXPECT_EQ(scene.engine->drawCount, 10 * groups * perGroup);
}

}  // namespace
