// Movie clips on a clock the test drives: frame and time clips, actions, the
// complete event, tweens along every easing curve, drawing and bounds of the
// active sprites, and the guards against timelines that contain the clip.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "2dsg/application.h"
#include "2dsg/easing.h"
#include "2dsg/errorstatus.h"
#include "2dsg/events.h"
#include "2dsg/movieclip.h"
#include "2dsg/render/recordingshaderengine.h"
#include "2dsg/stage.h"
#include "libs/core/stringid.h"
#include "util/platformutil.h"

namespace {

// Steps MovieClip objects by hand and checks what they show, when they complete and what they
// leave alive. A fixture test adds entries, calls finalize, which shows the start of the timeline
// and begins play, then sends enter-frame events or jumps with gotoAndStop, and reads the
// properties that the tweens wrote into the sprites. Time clips also read s_now, set to 100
// seconds before each fixture test and installed as the clock source. The fixture holds a
// reference to the clips, sprites and listeners its helpers make and shares one completion counter
// and one draw-order list among them. The Easing tests compare curve functions with a table.
double s_now = 0;
double fakeClock() { return s_now; }

// A sprite with a 10 x 10 content box that records where it was drawn.
class Shown : public Sprite {
public:
    Shown(Application* app, std::vector<Sprite*>* order) : Sprite(app), order(order) {}
    void getContentBounds(float* minX, float* minY, float* maxX, float* maxY) const override {
        if (minX) *minX = 0;
        if (minY) *minY = 0;
        if (maxX) *maxX = 10;
        if (maxY) *maxY = 10;
    }
    // Elements 12 and 13 of the column-major world matrix are its translation, so the recorded
    // point is where the sprite's origin lands in world space. The clip rectangle is ignored,
    // which makes draws count each call.
    void drawContent(const Matrix4x4* world, float, float, float, float) override {
        ++draws;
        drawnX = world->m[12];
        drawnY = world->m[13];
        if (order) order->push_back(this);
    }
    // Borrowed and possibly null. Sprites made by the fixture all share one list, so the list
    // shows the order between different sprites and not only how often each was drawn.
    std::vector<Sprite*>* order;
    int draws = 0;
    float drawnX = 0, drawnY = 0;
};

// Turns a std::function into the object and member function that addEventListener takes, so a test
// can hand in a lambda. With fn left empty the event is ignored.
class Listener : public EventDispatcher {
public:
    std::function<void(Event*)> fn;
    void on(Event* e) {
        if (fn) fn(e);
    }
};

class MovieClipTest : public ::testing::Test {
protected:
    // Members are built in the order of their declaration, so app exists before the count is read,
    // and any counted objects it made belong to the baseline.
    MovieClipTest() : baseline_(GReferenced::instanceCount()) {
        s_now = 100;
        setClockSource(fakeClock);
    }
    // Gives up the fixture's one reference to each object and then compares the count while app
    // still lives. An entry that keeps a sprite too long, or a clip and a sprite that hold each
    // other, therefore fails in the test that caused it.
    ~MovieClipTest() override {
        for (Sprite* s : owned_) s->unref();
        for (Listener* l : completes_) l->unref();
        EXPECT_EQ(GReferenced::instanceCount(), baseline_) << "objects left alive";
        setClockSource(nullptr);
    }

    // Returns an empty clip whose first reference belongs to the fixture, so a test must not unref
    // it. The caller still has to add the entries and call finalize.
    MovieClip* clip(int kind) {
        MovieClip* c = new MovieClip(kind, &app);
        owned_.push_back(c);
        completes_.push_back(new Listener);
        Listener* l = completes_.back();
        // The lambda counts into the fixture and not into the clip, so completes is the sum over
        // all clips that a test makes through this helper.
        l->fn = [this](Event* e) {
            ++completes;
            EXPECT_STREQ(e->type(), "complete");
        };
        c->addEventListener(CompleteEvent::COMPLETE, l, &Listener::on);
        return c;
    }
    // The fixture keeps the creation reference. Each timeline entry that uses the sprite adds one
    // of its own, so the sprite outlives whichever side lets go first.
    Shown* sprite() {
        Shown* s = new Shown(&app, &drawOrder);
        owned_.push_back(s);
        return s;
    }
    // What the stage does for each listening sprite.
    static void enterFrame(MovieClip* c) {
        // The event goes straight to the clip, so no stage or scene is needed. A clip that has
        // stopped no longer listens for it and stays on its frame.
        EnterFrameEvent e(EnterFrameEvent::ENTER_FRAME, 0, 1, 0, 0, 0);
        c->dispatchEvent(&e);
    }
    static void enterFrames(MovieClip* c, int n) {
        for (int i = 0; i < n; ++i) enterFrame(c);
    }
    // Playing is recorded in two places, the clip's own listener list and the static set of
    // sprites that want enter-frame events. Both must agree, or a clip would be visited without
    // reacting, or would wait for events that do not come.
    static bool listensForFrames(MovieClip* c) {
        return c->hasEventListener(EnterFrameEvent::ENTER_FRAME) &&
               Sprite::enterFrameSprites().count(c) == 1;
    }

    Application app;
    int completes = 0;
    std::vector<Sprite*> drawOrder;

private:
    int baseline_;
    std::vector<Sprite*> owned_;
    std::vector<Listener*> completes_;
};

using Tweens = std::vector<TweenParameter>;

TEST_F(MovieClipTest, FrameClipShowsEachFrameAndCompletesOnceAtTheEnd) {
    MovieClip* c = clip(MovieClip::eFrame);
    Shown* s = sprite();
    // Ten frames have nine gaps, so frame n shows x = 90 * (n - 1) / 9: 0 on frame 1, 10 on frame
    // 2 and 90 on frame 10.
    c->addFrame(1, 10, s, Tweens{TweenParameter("x", 0, 90, kEasingLinearId)});
    c->finalize();
    EXPECT_EQ(c->currentFrame(), 1);
    EXPECT_EQ(c->lastFrame(), 10);
    EXPECT_EQ(c->activeSprites(), std::vector<Sprite*>{s});
    EXPECT_TRUE(c->isPlaying());
    EXPECT_TRUE(listensForFrames(c));

    enterFrame(c);  // the step after play only clears its flag
    EXPECT_EQ(c->currentFrame(), 1);
    EXPECT_FLOAT_EQ(s->x(), 0);
    enterFrame(c);
    EXPECT_EQ(c->currentFrame(), 2);
    EXPECT_FLOAT_EQ(s->x(), 10);
    // Eight steps lead from frame 2 to frame 10. Reaching the last frame is not yet the end,
    // because the clip completes only on the step that would go beyond it.
    enterFrames(c, 8);
    EXPECT_EQ(c->currentFrame(), 10);
    EXPECT_FLOAT_EQ(s->x(), 90);
    EXPECT_EQ(completes, 0);

    enterFrame(c);  // stops from inside the delivery of its own slot
    EXPECT_EQ(completes, 1);
    EXPECT_FALSE(c->isPlaying());
    EXPECT_FALSE(c->hasEventListener(EnterFrameEvent::ENTER_FRAME));
    EXPECT_EQ(Sprite::enterFrameSprites().count(c), 0u);
    EXPECT_EQ(c->activeSprites(), std::vector<Sprite*>{s});  // the last frame stays shown

    // With the listener gone these events reach nobody, so neither the frame nor the completion
    // count may change.
    enterFrames(c, 3);
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(c->currentFrame(), 10);
}

// A stop action is looked at when the clip is about to leave its frame. Frame 5 is therefore shown
// while the clip still counts as playing, and the next event stops it there. The stop sends the
// complete event too, although frames 6 to 10 were not played.
TEST_F(MovieClipTest, StopActionTakesEffectOneStepAfterItsFrame) {
    MovieClip* c = clip(MovieClip::eFrame);
    c->addFrame(1, 10, sprite(), Tweens{});
    c->setStopAction(5);
    c->finalize();
    enterFrames(c, 5);  // skip, then 2..5
    EXPECT_EQ(c->currentFrame(), 5);
    EXPECT_TRUE(c->isPlaying());
    enterFrame(c);
    EXPECT_FALSE(c->isPlaying());
    EXPECT_EQ(c->currentFrame(), 5);
    EXPECT_EQ(completes, 1);

    // A jump shows its target at once and sets play's skip flag again, so the first event
    // afterwards stays on 6 and the second moves to 7.
    c->gotoAndPlay(6);
    EXPECT_EQ(c->currentFrame(), 6);
    enterFrame(c);
    EXPECT_EQ(c->currentFrame(), 6);
    enterFrame(c);
    EXPECT_EQ(c->currentFrame(), 7);

    // Stopping by a jump also takes the clip out of both enter-frame records, but it sends no
    // complete event: the count is still 1 at the end of the test.
    c->gotoAndStop(3);
    EXPECT_EQ(c->currentFrame(), 3);
    EXPECT_FALSE(listensForFrames(c));
    enterFrame(c);
    EXPECT_EQ(c->currentFrame(), 3);

    // A cleared action no longer stops the clip.
    c->clearAction(5);
    // Of the three events the first clears the skip flag and the others reach 6 and 7. If the
    // action were still set, the second event would stop the clip on 5 and raise completes to 2.
    c->gotoAndPlay(5);
    enterFrames(c, 3);
    EXPECT_EQ(c->currentFrame(), 7);
    EXPECT_EQ(completes, 1);
}

TEST_F(MovieClipTest, GotoActionJumpsWithoutTweeningTheOldFrameAndLoops) {
    MovieClip* c = clip(MovieClip::eFrame);
    Shown* s = sprite();
    // Over frames 1 to 4 the tween gives y = 0, 10, 20 and 30, so y tells which frame was last
    // applied.
    c->addFrame(1, 4, s, Tweens{TweenParameter("y", 0, 30, kEasingLinearId)});
    // Like a stop, the goto acts on the step that would leave frame 3. That frame is thus shown
    // for a full step, and frame 4 with its y of 30 is never reached.
    c->setGotoAction(3, 1);
    c->finalize();
    std::vector<int> frames;
    std::vector<float> ys;
    for (int i = 0; i < 8; ++i) {
        enterFrame(c);
        frames.push_back(c->currentFrame());
        ys.push_back(s->y());
    }
    // The leading 1 is the event that only clears play's skip flag. After that the frames repeat
    // in threes, and each y belongs to the frame beside it, so a jump leaves no value of the old
    // frame behind.
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 1, 2, 3, 1, 2}));
    EXPECT_EQ(ys, (std::vector<float>{0, 10, 20, 0, 10, 20, 0, 10}));
    EXPECT_TRUE(c->isPlaying());
    EXPECT_EQ(completes, 0);

    // A stop action replaces the goto of the same frame.
    c->setStopAction(3);
    // The loop ended on frame 2, so the first event moves to 3 and the second meets the stop. Had
    // the goto survived, the second would have gone back to 1 with the clip still playing.
    enterFrames(c, 2);
    EXPECT_FALSE(c->isPlaying());
    EXPECT_EQ(completes, 1);
}

TEST_F(MovieClipTest, TimeClipStepsOncePerElapsedMillisecond) {
    MovieClip* c = clip(MovieClip::eTime);
    Shown* s = sprite();
    // The tween runs from 0 to 2000 over as many milliseconds, so x equals the current position
    // and shows that the tweens were applied after the last step of a batch.
    c->addFrame(0, 2000, s, Tweens{TweenParameter("x", 0, 2000, kEasingLinearId)});
    c->finalize();
    // A time clip starts at position 0, a frame clip at frame 1.
    EXPECT_EQ(c->currentFrame(), 0);
    EXPECT_EQ(c->lastFrame(), 2000);

    // Readings half a millisecond off the whole ones, so rounding cannot tip a step.
    s_now += 0.2505;
    enterFrame(c);  // 250 steps, the first of them taken by play's skip
    EXPECT_EQ(c->currentFrame(), 249);
    EXPECT_FLOAT_EQ(s->x(), 249);

    enterFrame(c);  // no whole millisecond more
    EXPECT_EQ(c->currentFrame(), 249);

    s_now -= 1;  // a clock that goes back moves nothing and counts from there
    enterFrame(c);
    EXPECT_EQ(c->currentFrame(), 249);
    // Counted from the set-back reading, 10.5 ms give ten whole steps, 249 to 259. Counting from
    // the older, higher reading would give none until the clock had caught up.
    s_now += 0.0105;
    enterFrame(c);
    EXPECT_EQ(c->currentFrame(), 259);

    // A frame 2.5 seconds late runs one second of steps, and the rest is dropped.
    s_now += 2.5;
    enterFrame(c);
    EXPECT_EQ(c->currentFrame(), 1259);
    // The late frame left its own reading as the new starting point, so 1.5 ms more give one step
    // and not a part of the dropped 1.5 seconds.
    s_now += 0.0015;
    enterFrame(c);
    EXPECT_EQ(c->currentFrame(), 1260);

    // The half millisecond left over joins the 740 new ones: 740.5 ms give 740 steps, and 1260 +
    // 740 = 2000. As with frame clips, standing on the last position is not completion, which
    // takes one more step.
    s_now += 0.740;
    enterFrame(c);
    EXPECT_EQ(c->currentFrame(), 2000);
    EXPECT_TRUE(c->isPlaying());
    EXPECT_EQ(completes, 0);
    s_now += 0.001;
    enterFrame(c);
    EXPECT_FALSE(c->isPlaying());
    EXPECT_EQ(completes, 1);
}

// At 60 frames a second each frame lasts 16.67 ms. Taking 16 steps per frame and forgetting the
// rest would reach only 1920 after 120 frames, far outside the tolerance of one step.
TEST_F(MovieClipTest, TimeClipKeepsToTheClockAtFrameRatesThatAreNoWholeMilliseconds) {
    const double periods[] = {1.0 / 60, 1.0 / 64, 1.0 / 30, 0.0105};
    for (double period : periods) {
        MovieClip* c = clip(MovieClip::eTime);
        // The entry is much longer than the two seconds played, so the clip cannot complete and
        // freeze its position before the comparison.
        c->addFrame(0, 100000, sprite(), Tweens{});
        c->finalize();
        const int frames = static_cast<int>(std::lround(2.0 / period));
        const double start = s_now;
        // Each reading is worked out from start and not added to the one before, so rounding
        // errors do not pile up in the clock itself.
        for (int i = 1; i <= frames; ++i) {
            s_now = start + i * period;
            enterFrame(c);
        }
        // Two seconds are 2000 steps, one of them taken by play's skip; dropping
        // the fraction of each frame would lose up to one step in every frame.
        const int expected = static_cast<int>((s_now - start) * 1000) - 1;
        // One step of tolerance is needed because a reading that should fall on a whole
        // millisecond may be rounded to either side of it.
        EXPECT_NEAR(c->currentFrame(), expected, 1) << "period " << period;
    }
}

// The table fixes the codes and also their order. A frame clip with a bound below 1 gives 2100 and
// a time clip with a negative bound gives 2104, even where the end also lies before the start, as
// in 1..0 and 5..-1. Only ranges with valid bounds get as far as the order check and its 2101. A
// range of a single position is accepted.
TEST_F(MovieClipTest, AddFrameRefusesBadRangesWithTheirCodes) {
    struct Case {
        int kind, start, end, code;
    };
    const Case cases[] = {
        {MovieClip::eFrame, 0, 5, 2100},  {MovieClip::eFrame, 1, 0, 2100},
        {MovieClip::eFrame, -3, 5, 2100}, {MovieClip::eFrame, 5, 4, 2101},
        {MovieClip::eFrame, 1, 1, 0},     {MovieClip::eFrame, 2, 9, 0},
        {MovieClip::eTime, 0, 0, 0},      {MovieClip::eTime, 0, 5, 0},
        {MovieClip::eTime, -1, 5, 2104},  {MovieClip::eTime, 5, -1, 2104},
        {MovieClip::eTime, 10, 9, 2101},
    };
    for (const Case& k : cases) {
        MovieClip* c = clip(k.kind);
        // A new status for each case, so a code left by an earlier refusal cannot pass for the
        // result of this one.
        ErrorStatus status;
        c->addFrame(k.start, k.end, sprite(), Tweens{}, &status);
        EXPECT_EQ(status.code(), k.code) << k.kind << " " << k.start << ".." << k.end;
        EXPECT_EQ(c->entryCount(), k.code == 0 ? 1u : 0u);
        // Without a status the same entry is dropped silently.
        c->addFrame(k.start, k.end, sprite(), Tweens{});
        EXPECT_EQ(c->entryCount(), k.code == 0 ? 2u : 0u);
    }
}

TEST_F(MovieClipTest, ARefusedEntryLeavesTheRestOfTheTimelinePlaying) {
    MovieClip* c = clip(MovieClip::eFrame);
    Shown* a = sprite();
    Shown* b = sprite();
    // Frame 0 is out of range for a frame clip, so this entry is dropped. Were it kept, a would
    // show up among the active sprites beside b.
    c->addFrame(0, 3, a, Tweens{});
    c->addFrame(1, 3, b, Tweens{});
    c->finalize();
    EXPECT_EQ(c->activeSprites(), std::vector<Sprite*>{b});
    EXPECT_EQ(c->lastFrame(), 3);
}

TEST_F(MovieClipTest, OverlappingEntriesOfOneSpriteShowItOnceUntilTheLastEnds) {
    MovieClip* c = clip(MovieClip::eFrame);
    Shown* s = sprite();
    Shown* t = sprite();
    c->addFrame(1, 3, s, Tweens{});
    c->addFrame(2, 5, t, Tweens{});
    c->addFrame(2, 5, s, Tweens{});
    // The two entries of t meet without a gap, one ending at 5 and the next starting at 6, so t
    // must stay shown across the change.
    c->addFrame(6, 6, t, Tweens{});
    c->finalize();
    std::vector<std::vector<Sprite*>> shown;
    // The first event only clears play's skip flag, so the six rounds record frames 1 to 6.
    for (int i = 0; i < 6; ++i) {
        enterFrame(c);
        shown.push_back(c->activeSprites());
    }
    using V = std::vector<Sprite*>;
    // s stays through frame 4, when its first entry ends, and leaves with its second.
    EXPECT_EQ(shown, (std::vector<V>{V{s}, V{s, t}, V{s, t}, V{s, t}, V{s, t}, V{t}}));

    // Drawn once each per pass, in the order they became active.
    c->gotoAndStop(2);
    drawOrder.clear();
    c->draw(Matrix4x4(), -1e9f, -1e9f, 1e9f, 1e9f);
    EXPECT_EQ(drawOrder, (V{s, t}));
    EXPECT_EQ(s->draws, 1);
}

// ---------------------------------------------------------------------------
// Easing

struct EasingRow {
    const char* name;
    // The curve's results at the inputs of kEasingPoints, in the same order. For inOutQuadratic
    // the second value is 2 * 0.25 * 0.25 = 0.125.
    double values[5];
};
// The inputs lie on both sides of 0.5, where the inOut and outIn curves change from one half to
// the other, so both branches are run.
const double kEasingPoints[5] = {0.1, 0.25, 0.5, 0.7, 0.9};

// Worked from the curves' definitions, one name per id 20..64 in id order.
const EasingRow kEasingTable[] = {
    {"linear", {0.10000000000000001, 0.25, 0.5, 0.69999999999999996, 0.90000000000000002}},
    {"inQuadratic", {0.010000000000000002, 0.0625, 0.25, 0.48999999999999994, 0.81000000000000005}},
    {"outQuadratic", {0.19, 0.4375, 0.75, 0.90999999999999992, 0.9900000000000001}},
    {"inOutQuadratic", {0.020000000000000004, 0.125, 0.5, 0.81999999999999995, 0.97999999999999998}},
    {"outInQuadratic", {0.18000000000000002, 0.375, 0.5, 0.57999999999999996, 0.82000000000000006}},
    {"inCubic", {0.0010000000000000002, 0.015625, 0.125, 0.34299999999999992, 0.72900000000000009}},
    {"outCubic", {0.27099999999999991, 0.578125, 0.875, 0.97299999999999998, 0.999}},
    {"inOutCubic", {0.004000000000000001, 0.0625, 0.5, 0.8919999999999999, 0.996}},
    {"outInCubic", {0.24399999999999994, 0.4375, 0.5, 0.53200000000000003, 0.75600000000000001}},
    {"inQuartic", {0.00010000000000000002, 0.00390625, 0.0625, 0.24009999999999995, 0.65610000000000002}},
    {"outQuartic", {0.34389999999999998, 0.68359375, 0.9375, 0.9919, 0.99990000000000001}},
    {"inOutQuartic", {0.00080000000000000015, 0.03125, 0.5, 0.93519999999999992, 0.99919999999999998}},
    {"outInQuartic", {0.29519999999999996, 0.46875, 0.5, 0.51280000000000003, 0.70480000000000009}},
    {"inQuintic", {1.0000000000000003e-05, 0.0009765625, 0.03125, 0.16806999999999994, 0.59049000000000007}},
    {"outQuintic", {0.40950999999999993, 0.7626953125, 0.96875, 0.99756999999999996, 0.99999000000000005}},
    {"inOutQuintic", {0.00016000000000000004, 0.015625, 0.5, 0.96111999999999997, 0.99983999999999995}},
    {"outInQuintic", {0.33615999999999996, 0.484375, 0.5, 0.50512000000000001, 0.66383999999999999}},
    {"inSine", {0.01231165940486223, 0.076120467488713262, 0.29289321881345243, 0.54600950026045325, 0.84356553495976905}},
    {"outSine", {0.15643446504023087, 0.38268343236508978, 0.70710678118654746, 0.89100652418836779, 0.98768834059513777}},
    {"inOutSine", {0.024471741852423234, 0.14644660940672621, 0.49999999999999994, 0.79389262614623646, 0.97552825814757682}},
    {"outInSine", {0.1545084971874737, 0.35355339059327373, 0.5, 0.59549150281252627, 0.84549150281252627}},
    {"inExponential", {0.00095312499999999998, 0.0045242717280199029, 0.030249999999999999, 0.12399999999999996, 0.49900000000000011}},
    {"outExponential", {0.50049999999999994, 0.82404652800806644, 0.96971874999999985, 0.99317968749999985, 0.99904492187499994}},
    {"inOutExponential", {0.001453125, 0.015125, 0.50024999999999997, 0.96923437499999998, 0.99854589843749997}},
    {"outInExponential", {0.37537499999999996, 0.48485937499999993, 0.5, 0.50731249999999994, 0.62450000000000006}},
    {"inCircular", {0.0050125628933800348, 0.031754163448145745, 0.1339745962155614, 0.28585715714571502, 0.56411010564593278}},
    {"outCircular", {0.43588989435406728, 0.66143782776614768, 0.8660254037844386, 0.95393920141694566, 0.99498743710661997}},
    {"inOutCircular", {0.010102051443364402, 0.066987298107780702, 0.5, 0.89999999999999991, 0.9898979485566356}},
    {"outInCircular", {0.29999999999999993, 0.4330127018922193, 0.5, 0.54174243050441595, 0.70000000000000007}},
    {"inElastic", {0.001953125, -0.0055242717280199029, -0.015625000000000045, 0.12499999999999996, -0.25000000000000011}},
    {"outElastic", {1.25, 0.91161165235168151, 1.015625, 1.00390625, 0.998046875}},
    {"inOutElastic", {-0.00097656250000000022, -0.0078125000000000226, 0.5, 1.015625, 1.0009765625}},
    {"outInElastic", {0.5625, 0.5078125, 0.5, 0.5078125, 0.43749999999999994}},
    {"inBack", {-0.014314220000000002, -0.064136562500000008, -0.087697500000000039, 0.09286773999999981, 0.59117201999999991}},
    {"outBack", {0.40882798000000009, 0.81740968750000009, 1.0876975, 1.08019954, 1.0143142199999999}},
    {"inOutBack", {-0.037518551350898752, -0.09968184121444823, 0.5, 1.0788334810790443, 1.0375185513508987}},
    {"outInBack", {0.35290111999999996, 0.54384874999999999, 0.5, 0.45032415999999997, 0.64709888000000004}},
    {"outBounce", {0.075625000000000012, 0.47265625, 0.765625, 0.93062500000000004, 0.98812499999999992}},
    {"inBounce", {0.01187500000000008, 0.02734375, 0.234375, 0.31937499999999985, 0.92437500000000006}},
    {"inOutBounce", {0.030000000000000027, 0.1171875, 0.5, 0.95500000000000007, 0.96999999999999997}},
    {"outInBounce", {0.15125000000000002, 0.265625, 0.5, 0.72749999999999992, 0.84875000000000012}},
    {"sineToLinear", {0.024471741852423234, 0.167157287525381, 0.5, 0.69999999999999996, 0.90000000000000002}},
    {"linearToSine", {0.10000000000000001, 0.25, 0.5, 0.7657248383023656, 0.97552825814757682}},
    {"sinePulse", {0.095491502812526274, 0.5, 1, 0.65450849718747373, 0.09549150281252633}},
    {"sineWave", {0.79389262614623657, 1, 0.5, 0.024471741852423234, 0.20610737385376338}},
};

TEST(Easing, EveryNamedCurveHasItsValuesAndItsId) {
    // The loop below uses the fixed count 45, so a row added to or taken from the table must fail
    // here before the loop reads past the end or leaves a row out.
    ASSERT_EQ(sizeof(kEasingTable) / sizeof(kEasingTable[0]), 45u);
    for (size_t i = 0; i < 45; ++i) {
        const EasingRow& row = kEasingTable[i];
        const int id = StringId::instance()->id(row.name);
        // The names hold consecutive ids, so row i must have the id of linear plus i, up to 20 +
        // 44 = 64. A misspelt name would get a new id above the table and fail here, as would two
        // rows in the wrong order.
        EXPECT_EQ(id, kEasingLinearId + static_cast<int>(i)) << row.name;
        EasingFunction f = easingFunction(id);
        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR(f(kEasingPoints[k]), row.values[k], 1e-12)
                << row.name << " at " << kEasingPoints[k];
    }
}

TEST(Easing, EndsAreZeroAndOneExceptForThePulseAndTheWave) {
    for (const EasingRow& row : kEasingTable) {
        EasingFunction f = easingFunction(StringId::instance()->id(row.name));
        const std::string name = row.name;
        double at0 = 0, at1 = 1;
        // The pulse climbs to 1 in the middle and returns to 0. The wave starts and ends at 0.5,
        // with its top at a quarter and its bottom at three quarters.
        if (name == "sinePulse") at1 = 0;
        if (name == "sineWave") at0 = at1 = 0.5;
        EXPECT_NEAR(f(0), at0, 1e-12) << name;
        EXPECT_NEAR(f(1), at1, 1e-12) << name;
    }
    // Exact by their own tests at the ends.
    EXPECT_EQ(easeExponentialOut(1), 1.0);
    EXPECT_EQ(easeExponentialIn(0), 0.0);
    EXPECT_EQ(easeElasticInOut(1), 1.0);
    EXPECT_EQ(easeSineIn(1), 1.0);
    // The factor 1.001 lifts the curve just over 1 right before its end.
    EXPECT_GT(easeExponentialOut(0.999), 1.0);
    EXPECT_EQ(easeSinePulse(0.5), 1.0);
    EXPECT_NEAR(easeSineWave(0.25), 1.0, 1e-15);
    EXPECT_NEAR(easeSineWave(0.75), 0.0, 1e-15);
}

TEST(Easing, IdsOutsideTheTableAreLinear) {
    // 20 is the id of linear itself, while 19 and 65 lie directly beside the table's ends, where a
    // lookup that is off by one would show.
    for (int id : {-1, 0, 2, 19, 20, 65, 1000})
        EXPECT_EQ(easingFunction(id), &easeLinear) << id;
    // A curve's place is its id minus 20: 21 is the row after linear, 57 is row 37, outBounce, and
    // 64 is the last row.
    EXPECT_EQ(easingFunction(21), &easeQuadraticIn);
    EXPECT_EQ(easingFunction(57), &easeBounceOut);
    EXPECT_EQ(easingFunction(64), &easeSineWave);
    // A name nobody seeded gets an id above the table, hence linear.
    TweenParameter p("alpha", 0, 1, StringId::instance()->id("noSuchCurve"));
    // The constructor already turns the easing id into a function and the property name into an
    // id, so no names need to be looked up while playing.
    EXPECT_EQ(p.easing, &easeLinear);
    EXPECT_EQ(p.property, StringId::instance()->id("alpha"));
}

TEST_F(MovieClipTest, TweensFollowTheirCurveBetweenStartAndEndValues) {
    // Frames 1..5 are t = 0, 0.25, 0.5, 0.75, 1.
    const char* curves[] = {"linear", "inQuadratic", "outBounce", "inOutBack", "sinePulse"};
    for (const char* curve : curves) {
        MovieClip* c = clip(MovieClip::eFrame);
        Shown* s = sprite();
        // One curve drives three properties with different ranges, falling alpha and negative
        // rotation among them, so a mix-up of start and end values cannot go unseen.
        const int easing = StringId::instance()->id(curve);
        c->addFrame(1, 5, s,
                    Tweens{TweenParameter("x", 100, 300, easing),
                           TweenParameter("alpha", 1, 0, easing),
                           TweenParameter("rotation", -90, 90, easing)});
        c->finalize();
        EasingFunction f = easingFunction(easing);
        for (int frame = 1; frame <= 5; ++frame) {
            // A jump applies the tweens at once, so each frame can be read without sending events.
            c->gotoAndStop(frame);
            // Values outside 0..1 are passed on unclamped. For inOutBack on frame 2 the curve
            // gives about -0.0997, so x is about 80.06, below its start of 100, and alpha is about
            // 1.0997.
            const float e = static_cast<float>(f((frame - 1) / 4.0));
            EXPECT_FLOAT_EQ(s->x(), 100 * (1 - e) + e * 300) << curve << " frame " << frame;
            EXPECT_FLOAT_EQ(s->getAlpha(), 1 * (1 - e) + e * 0) << curve << " frame " << frame;
            EXPECT_FLOAT_EQ(s->rotation(), -90 * (1 - e) + e * 90) << curve << " frame " << frame;
        }
    }
}

TEST_F(MovieClipTest, AnEntryOfOneFrameTweensAtItsStartAndUnknownPropertiesChangeNothing) {
    MovieClip* c = clip(MovieClip::eFrame);
    Shown* s = sprite();
    // Set by hand before the entry is applied, so the check below notices if the unknown property
    // writes to one that no tween names.
    s->setY(7);
    c->addFrame(3, 3, s,
                Tweens{TweenParameter("x", 10, 20, StringId::instance()->id("inCubic")),
                       TweenParameter("scaleX", 2, 5, kEasingLinearId),
                       TweenParameter("noSuchProperty", 1, 2, kEasingLinearId)});
    c->finalize();
    // The clip stands on frame 1 and its only entry begins at 3. A gap before the first entry is
    // allowed and simply shows nothing.
    EXPECT_TRUE(c->activeSprites().empty());
    c->gotoAndStop(3);
    // With equal start and end there is no length to divide by, so progress counts as 0 and the
    // start value 10 is used, not the end value 20.
    EXPECT_FLOAT_EQ(s->x(), 10);
    EXPECT_FLOAT_EQ(s->scaleX(), 2);
    EXPECT_FLOAT_EQ(s->y(), 7);
    EXPECT_EQ(c->activeSprites(), std::vector<Sprite*>{s});
}

TEST_F(MovieClipTest, TheLastEntryAppliedWinsAProperty) {
    MovieClip* c = clip(MovieClip::eFrame);
    Shown* s = sprite();
    // Applied by ascending end frame: the entry ending at 9 comes last.
    c->addFrame(1, 9, s, Tweens{TweenParameter("x", 500, 500, kEasingLinearId)});
    // Added second but applied first: on frame 1 it writes x = 0, which the longer entry then
    // overwrites with 500. The order of the addFrame calls does not decide.
    c->addFrame(1, 3, s, Tweens{TweenParameter("x", 0, 20, kEasingLinearId)});
    c->finalize();
    EXPECT_FLOAT_EQ(s->x(), 500);
}

// ---------------------------------------------------------------------------
// Drawing, bounds and the scene

TEST_F(MovieClipTest, ActiveSpritesDrawUnderTheClipAndItsChildrenAfterThem) {
    MovieClip* c = clip(MovieClip::eFrame);
    Shown* a = sprite();
    Shown* b = sprite();
    Shown* child = sprite();
    a->setX(5);
    b->setY(3);
    c->addFrame(1, 2, a, Tweens{});
    c->addFrame(1, 1, b, Tweens{});
    c->finalize();
    c->addChild(child);
    c->setXY(100, 200);

    Matrix4x4 parent;
    parent.translate(1000, 0, 0);
    c->draw(parent, -1e9f, -1e9f, 1e9f, 1e9f);
    EXPECT_EQ(drawOrder, (std::vector<Sprite*>{a, b, child}));
    // The offsets add up from the outside in: 1000 from the parent matrix, 100 from the clip and 5
    // from a give 1105. For b the y is 200 + 3 = 203.
    EXPECT_FLOAT_EQ(a->drawnX, 1105);
    EXPECT_FLOAT_EQ(a->drawnY, 200);
    EXPECT_FLOAT_EQ(b->drawnX, 1100);
    EXPECT_FLOAT_EQ(b->drawnY, 203);

    // Bounds: each active sprite's box through its own matrix, plus the child.
    float x0, y0, x1, y1;
    c->getContentBounds(&x0, &y0, &x1, &y1);
    // In the clip's own space a covers x 5..15 and y 0..10, and b covers x 0..10 and y 3..13.
    // Together that is 0..15 by 0..13, and the clip's position of 100, 200 plays no part.
    EXPECT_FLOAT_EQ(x0, 0);
    EXPECT_FLOAT_EQ(y0, 0);
    EXPECT_FLOAT_EQ(x1, 15);
    EXPECT_FLOAT_EQ(y1, 13);
    b->setScaleXY(3, 1);
    c->getContentBounds(&x0, &y0, &x1, &y1);
    // The threefold scale stretches b to x 0..30, past the right edge of a at 15. The bounds are
    // worked out from the sprites' present matrices, so no new frame is needed.
    EXPECT_FLOAT_EQ(x1, 30);
    EXPECT_FLOAT_EQ(c->getWidth(), 30);

    // Nothing active: the empty box.
    c->gotoAndStop(3);
    c->getContentBounds(&x0, &y0, &x1, &y1);
    // A minimum above the maximum marks the box as empty, so joining it with the child's box
    // changes nothing.
    EXPECT_GT(x0, x1);
    EXPECT_FLOAT_EQ(c->getWidth(), 10);  // the child alone
}

TEST_F(MovieClipTest, ATimelineSpriteAboveTheClipDrawsAndMeasuresWithoutEndlessRecursion) {
    MovieClip* c = clip(MovieClip::eFrame);
    Shown* top = sprite();
    Shown* middle = sprite();
    Shown* other = sprite();
    middle->setX(50);
    top->addChild(middle);
    // This closes the ring: top holds middle, middle holds the clip, and the clip's timeline holds
    // top again.
    middle->addChild(c);
    // The clip shows its own grandparent beside a plain sprite.
    c->addFrame(1, 5, top, Tweens{});
    c->addFrame(1, 5, other, Tweens{});
    c->finalize();

    // Once as the root, once through the clip, whose nested content is skipped.
    top->draw(Matrix4x4(), -1e9f, -1e9f, 1e9f, 1e9f);
    EXPECT_EQ(top->draws, 2);
    // The plain sprite is reached only through the clip's content. The inner visit to the clip
    // skips that content, so it is drawn once while top is drawn twice.
    EXPECT_EQ(other->draws, 1);

    // The clip's content is the grandparent's tree without the clip's own
    // nested content (0..60) and the plain sprite; the clip sits at 50.
    float x0, y0, x1, y1;
    c->getContentBounds(&x0, &y0, &x1, &y1);
    EXPECT_FLOAT_EQ(x0, 0);
    EXPECT_FLOAT_EQ(x1, 60);
    top->localBounds(&x0, &y0, &x1, &y1);
    EXPECT_FLOAT_EQ(x0, 0);
    // The clip's content, 0..60, is moved by middle's 50 to 50..110. Joined with the boxes of top
    // and middle themselves this gives 0..110.
    EXPECT_FLOAT_EQ(x1, 110);
    // The point lies in middle's box, which spans x 50..60. The hit test walks the same ring, so
    // it has to come to an end as well.
    EXPECT_TRUE(top->hitTestPoint(55, 5));

    // The clip and its grandparent hold each other; the test breaks the loop.
    middle->removeChild(c);
}

TEST_F(MovieClipTest, ACompleteListenerMayDropTheLastReferenceToTheClip) {
    int destroyed = 0;
    // Raises the counter in its destructor, which shows the test exactly when the clip dies
    // without touching the clip afterwards.
    struct Counted : MovieClip {
        int* counter;
        Counted(Application* app, int* counter) : MovieClip(eFrame, app), counter(counter) {}
        ~Counted() override { ++*counter; }
    };
    // Made directly and not through clip(), because the listener releases the creation reference.
    // If the fixture also held the clip, its destructor would release it a second time.
    Counted* c = new Counted(&app, &destroyed);
    c->addFrame(1, 1, sprite(), Tweens{});
    c->finalize();
    Listener l;
    l.fn = [c](Event*) { c->unref(); };
    c->addEventListener(CompleteEvent::COMPLETE, &l, &Listener::on);
    // Even a clip of one frame spends its first event on play's skip flag, so nothing has
    // completed yet.
    enterFrame(c);
    EXPECT_EQ(destroyed, 0);
    enterFrame(c);  // completes; the listener lets go while the step still runs
    // The clip has to last until its step is finished and yet be gone once dispatchEvent has
    // returned, so no extra reference may remain.
    EXPECT_EQ(destroyed, 1);
}

TEST_F(MovieClipTest, TheClipReleasesItsTimelineSpritesWhenDestroyed) {
    // Made outside the fixture so that the exact reference count can be followed. It is never
    // drawn and needs no order list.
    Shown* s = new Shown(&app, nullptr);
    MovieClip* c = new MovieClip(MovieClip::eFrame, &app);
    c->addFrame(1, 2, s, Tweens{});
    c->addFrame(2, 3, s, Tweens{});
    c->finalize();
    // One reference is the test's and each of the two entries holds another, although both name
    // the same sprite. Destroying the clip must give back both.
    EXPECT_EQ(s->refCount(), 3);
    c->unref();
    EXPECT_EQ(s->refCount(), 1);
    s->unref();
}

TEST_F(MovieClipTest, TheStageStepsPlayingClipsOnStageOrNot) {
    ASSERT_TRUE(createRecordingShaderEngine());
    // A separate application with its own scene. It is torn down inside the test, before the
    // fixture compares the number of living objects.
    Application* scene = new Application();
    scene->createScene();
    MovieClip* onStage = new MovieClip(MovieClip::eFrame, scene);
    MovieClip* offStage = new MovieClip(MovieClip::eFrame, scene);
    Sprite* s = new Sprite(scene);
    for (MovieClip* c : {onStage, offStage}) {
        c->addFrame(1, 3, s, Tweens{});
        c->finalize();
    }
    scene->getStage()->addChild(onStage);
    // The first tick clears the skip flag and the next two reach frames 2 and 3. The clip that was
    // never added to the stage keeps pace, because it is stepped for listening and not for its
    // place in the scene.
    for (int i = 0; i < 3; ++i) scene->tickFrame();
    EXPECT_EQ(onStage->currentFrame(), 3);
    EXPECT_EQ(offStage->currentFrame(), 3);
    scene->tickFrame();
    EXPECT_FALSE(onStage->isPlaying());
    EXPECT_FALSE(offStage->isPlaying());
    // Only the test's own references go here. The stage still holds the clip that was added to it,
    // so the scene must be destroyed as well before the object count can match.
    onStage->unref();
    offStage->unref();
    s->unref();
    scene->destroyScene();
    delete scene;
}

}  // namespace
