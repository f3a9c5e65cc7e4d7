/*
 * Checks what the stage sends to sprites: the enter-frame pass, and input that enters through the
 * application and reaches listening sprites frontmost first. Some listeners change the tree, drop
 * references, add listeners or destroy the scene in the middle of a pass, to show that the pass
 * keeps its sprites alive and works from the list it began with. A fake clock supplies the time,
 * so frame numbers can be worked out exactly.
 */
#include <algorithm>
#include <memory>

#include "libs/platform/ginput.h"
#include "scenetest.h"

using namespace scenetest;

namespace {

class StageTest : public ::testing::Test {
protected:
    // Declared before scene, so it exists before the application and stage and outlives them.
    // Starting at 100 shows that frame times count from the first frame and not from the clock's
    // zero.
    FakeClock clock{100};
    RecordingScene scene;
    Application* app = scene.app;
    Stage* stage = scene.stage();

    // A sprite on the stage (under `parent`, or the stage) that the stage holds.
    Sprite* add(Sprite* parent = nullptr) {
        Sprite* s = new Sprite(app);
        (parent ? parent : stage)->addChild(s);
        // The parent has its own reference by now, so the returned pointer is good only while the
        // sprite stays in the tree.
        s->unref();
        return s;
    }
};

TEST_F(StageTest, EnterFrameCountsSixtiethsSinceTheFirstFrame) {
    std::vector<EnterFrameEvent> seen;
    // Stores copies of the events, so they can be examined after the calls have returned.
    Probe probe([&](Event* e) { seen.push_back(*static_cast<EnterFrameEvent*>(e)); });
    Sprite* s = add();
    probe.listen(s, EnterFrameEvent::ENTER_FRAME);

    // The first argument comes back as deltaFrameCount unless it is negative, the second as
    // lastFrameRenderTime.
    stage->enterFrame(1, 0.004);
    // Half a second is 0.5 × 60 = 30 frames. Another 0.25 s brings the count to 45, and the
    // negative step then becomes 45 - 30 = 15.
    clock.advance(0.5);
    stage->enterFrame(1, 0.003);
    clock.advance(0.25);
    stage->enterFrame(-1, 0);  // a negative step is taken from the frame count

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].frameCount, 0);
    EXPECT_EQ(seen[0].time, 0);
    EXPECT_EQ(seen[0].deltaTime, 0);
    EXPECT_EQ(seen[0].deltaFrameCount, 1);
    EXPECT_DOUBLE_EQ(seen[0].lastFrameRenderTime, 0.004);
    EXPECT_EQ(seen[1].frameCount, 30);
    EXPECT_DOUBLE_EQ(seen[1].time, 0.5);
    EXPECT_DOUBLE_EQ(seen[1].deltaTime, 0.5);
    EXPECT_EQ(seen[2].frameCount, 45);
    EXPECT_EQ(seen[2].deltaFrameCount, 15);
    EXPECT_DOUBLE_EQ(seen[2].deltaTime, 0.25);
}

TEST_F(StageTest, EnterFrameReachesEveryListeningSpriteOnStageOrNot) {
    std::vector<Sprite*> got;
    Probe probe([&](Event* e) {
        got.push_back(static_cast<Sprite*>(e->target()));
        e->stopPropagation();  // ignored by the enter-frame pass
    });
    Sprite* on = add();
    // Has no parent to own it, so the test keeps the creation reference and drops it at the end.
    Sprite* off = new Sprite(app);
    Sprite* invisible = add();
    invisible->setVisible(false);
    for (Sprite* s : {on, off, invisible}) probe.listen(s, EnterFrameEvent::ENTER_FRAME);

    stage->enterFrame(1, 0);
    EXPECT_EQ(got.size(), 3u);
    // Counts each sprite instead of comparing a sequence, so no order among them is required.
    for (Sprite* s : {on, off, invisible})
        EXPECT_EQ(std::count(got.begin(), got.end(), s), 1);
    off->unref();
}

TEST_F(StageTest, EnterFrameListenersMayDropOtherListenersMidPass) {
    int destroyed = 0;
    auto* a = new CountedSprite(app, &destroyed);
    auto* b = new CountedSprite(app, &destroyed);
    std::vector<Sprite*> got;
    bool dropped = false;
    Probe probe([&](Event* e) {
        got.push_back(static_cast<Sprite*>(e->target()));
        // Runs for whichever sprite is told first, so the test does not depend on the order of a
        // and b. The other one is still told afterwards, hence two entries in got.
        if (!dropped) {
            dropped = true;
            // Drop both sprites' only references; the pass keeps them alive.
            a->unref();
            b->unref();
            EXPECT_EQ(destroyed, 0);
        }
    });
    probe.listen(a, EnterFrameEvent::ENTER_FRAME);
    probe.listen(b, EnterFrameEvent::ENTER_FRAME);
    stage->enterFrame(1, 0);
    EXPECT_EQ(got.size(), 2u);
    EXPECT_EQ(destroyed, 2);
    EXPECT_TRUE(Sprite::enterFrameSprites().empty());
}

TEST_F(StageTest, InputGoesFrontmostFirstUntilStopped) {
    Sprite* back = add();
    Sprite* front = add();
    Sprite* frontChild = add(front);
    std::vector<Sprite*> got;
    Sprite* stopAt = nullptr;
    Probe probe([&](Event* e) {
        got.push_back(static_cast<Sprite*>(e->target()));
        if (e->target() == stopAt) e->stopPropagation();
    });
    for (Sprite* s : {static_cast<Sprite*>(stage), back, front, frontChild})
        probe.listen(s, MouseEvent::MOUSE_DOWN);

    app->mouseDown(1, 2, 1);
    // A child lies in front of its parent and a later sibling in front of an earlier one, with the
    // stage behind them all.
    EXPECT_EQ(got, (std::vector<Sprite*>{frontChild, front, back, stage}));

    got.clear();
    stopAt = front;
    app->mouseDown(1, 2, 1);
    EXPECT_EQ(got, (std::vector<Sprite*>{frontChild, front}));

    // Swapping does not mark the list: the old order holds until the next rebuild.
    got.clear();
    stopAt = nullptr;
    stage->swapChildren(back, front);
    app->mouseDown(1, 2, 1);
    EXPECT_EQ(got, (std::vector<Sprite*>{frontChild, front, back, stage}));
    // The stage now holds front before back, so the rebuilt list begins with back; frontChild
    // keeps its place just ahead of its parent.
    stage->setInputListenersDirty();
    got.clear();
    app->mouseDown(1, 2, 1);
    EXPECT_EQ(got, (std::vector<Sprite*>{back, frontChild, front, stage}));
}

TEST_F(StageTest, EachInputTypeReachesItsListenersOnly) {
    Sprite* s = add();
    s->setVisible(false);  // visibility plays no part
    std::vector<std::string> got;
    Probe probe([&](Event* e) { got.push_back(e->type()); });
    // Five of the ten input types sent below get a listener, and only those five may show up in
    // got.
    probe.listen(s, MouseEvent::MOUSE_HOVER);
    probe.listen(s, MouseEvent::MOUSE_WHEEL);
    probe.listen(s, KeyboardEvent::KEY_UP);
    probe.listen(s, TouchEvent::TOUCHES_END);
    probe.listen(s, PenTabletEvent::PENTABLET_MOVE);

    int wheelButton = -1, wheelDelta = 0, keyCode = 0, realCode = 0;
    Probe details([&](Event* e) {
        if (std::string(e->type()) == "mouseWheel") {
            wheelButton = static_cast<MouseEvent*>(e)->button;
            wheelDelta = static_cast<MouseEvent*>(e)->wheel;
        } else {
            // This probe listens to two types, so what is not a wheel event is KEY_UP and the cast
            // holds.
            keyCode = static_cast<KeyboardEvent*>(e)->keyCode;
            realCode = static_cast<KeyboardEvent*>(e)->realCode;
        }
    });
    details.listen(s, MouseEvent::MOUSE_WHEEL);
    details.listen(s, KeyboardEvent::KEY_UP);

    ginput_TouchEvent touch{};
    app->mouseDown(0, 0, 1);
    app->mouseMove(0, 0, 1);
    app->mouseHover(0, 0, 0);
    app->mouseWheel(0, 0, 120);
    app->keyDown(65, 0x41);
    app->keyUp(65, 0x41);
    app->touchesBegin(&touch);
    app->touchesEnd(&touch);
    app->pentabletPress(0, 0, 1, 5000, 0, 0, 0);
    app->pentabletMove(0, 0, 1, 5000, 0, 0, 0);
    EXPECT_EQ(got, (std::vector<std::string>{"mouseHover", "mouseWheel", "keyUp", "touchesEnd",
                                             "pentabletMove"}));
    // The call passes a position and a delta but no button; the event arrives with button 1.
    EXPECT_EQ(wheelButton, 1);
    EXPECT_EQ(wheelDelta, 120);
    EXPECT_EQ(keyCode, 65);
    EXPECT_EQ(realCode, 0x41);
}

TEST_F(StageTest, ListenersAddedDuringAPassWaitForTheNextInput) {
    Sprite* a = add();
    Sprite* b = add();
    int bCalls = 0;
    Probe onB([&](Event*) { ++bCalls; });
    Probe onA([&](Event*) { onB.listen(b, MouseEvent::MOUSE_UP); });
    onA.listen(a, MouseEvent::MOUSE_UP);
    app->mouseUp(0, 0, 1);
    EXPECT_EQ(bCalls, 0);
    app->mouseUp(0, 0, 1);
    // b is in front, so in the second pass it is called before a registers it once more, and the
    // count is exactly 1.
    EXPECT_EQ(bCalls, 1);
}

TEST_F(StageTest, InputListenersMayRemoveSpritesMidPass) {
    int destroyed = 0;
    auto* a = new CountedSprite(app, &destroyed);
    auto* b = new CountedSprite(app, &destroyed);
    stage->addChild(a);
    stage->addChild(b);
    a->unref();
    b->unref();
    std::vector<Sprite*> got;
    Probe probe([&](Event* e) {
        got.push_back(static_cast<Sprite*>(e->target()));
        // b is in front and told first, so a is still waiting in the pass when both lose the
        // stage, their only owner. a is told all the same.
        if (e->target() == b) {
            stage->removeChild(a);
            stage->removeChild(b);
            EXPECT_EQ(destroyed, 0);
        }
    });
    probe.listen(a, MouseEvent::MOUSE_DOWN);
    probe.listen(b, MouseEvent::MOUSE_DOWN);
    app->mouseDown(0, 0, 1);
    EXPECT_EQ(got, (std::vector<Sprite*>{b, a}));
    EXPECT_EQ(destroyed, 2);
    got.clear();
    // The sprites are destroyed by now, so an entry left in the input list would lead to freed
    // memory.
    app->mouseDown(0, 0, 1);
    EXPECT_TRUE(got.empty());
}

TEST_F(StageTest, AListenerMayTearTheSceneDown) {
    Sprite* s = add();
    Probe probe([&](Event*) { app->destroyScene(); });
    probe.listen(s, MouseEvent::MOUSE_DOWN);
    probe.listen(s, EnterFrameEvent::ENTER_FRAME);
    app->mouseDown(0, 0, 1);
    EXPECT_EQ(app->getStage(), nullptr);
    app->createScene();
    // createScene makes a new stage, so the fixture's pointer has to be refreshed before add()
    // uses it.
    stage = app->getStage();
    Sprite* t = add();
    probe.listen(t, EnterFrameEvent::ENTER_FRAME);
    // This time the scene goes down from within the enter-frame pass that tickFrame runs.
    app->tickFrame();
    EXPECT_EQ(app->getStage(), nullptr);
    app->createScene();
}

}  // namespace
