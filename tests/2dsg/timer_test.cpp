/*
 * Checks timers and the scheduler they share against a clock that the test sets by hand. A step
 * sets the time and calls tick, which advances the timers that are due and sends their events; a
 * probe logs these as name:type for comparison. The scheduler holds a reference to a running
 * timer, so the tests also cover owners that let go early and an application that is destroyed
 * before its timers.
 */
#include <cmath>
#include <limits>
#include <map>

#include "2dsg/timer.h"
#include "2dsg/timerscheduler.h"
#include "scenetest.h"

using namespace scenetest;

namespace {

class TimerTest : public ::testing::Test {
protected:
    // Comes before app, so the application is built with the clock at 0 and destroyed while the
    // clock still exists.
    FakeClock clock{0};
    Application app;
    std::vector<std::string> log;
    std::map<Timer*, std::string> names;
    // Declared after log and names, so it is destroyed before the containers its closure uses.
    Probe probe{[this](Event* e) {
        log.push_back(names[static_cast<Timer*>(e->target())] + ":" + e->type());
    }};

    ~TimerTest() override {
        // The body runs before any member is destroyed, so app is still there to stop the timers.
        // After that the loop drops the references kept in made.
        app.getTimerScheduler()->stopAll();
        for (Timer* t : made) t->unref();
    }

    // The delay is in milliseconds while the clock runs in seconds. A repeat count of 0 sets no
    // limit.
    Timer* timer(const char* name, double delay, int repeat = 0) {
        Timer* t = new Timer(&app, delay, repeat);
        names[t] = name;
        probe.listen(t, TimerEvent::TIMER);
        probe.listen(t, TimerEvent::TIMER_COMPLETE);
        made.push_back(t);
        return t;
    }
    void tickAt(double t) {
        clock.set(t);
        app.getTimerScheduler()->tick();
    }
    std::vector<Timer*> made;
};

using Log = std::vector<std::string>;

TEST_F(TimerTest, RepeatCountEndsWithCompleteInTheSameTick) {
    Timer* t = timer("t", 1000, 3);
    t->start();
    tickAt(0.5);
    tickAt(1.0);  // exactly due: not yet
    EXPECT_TRUE(log.empty());
    tickAt(1.1);  // next period counts from this reading
    EXPECT_EQ(log, (Log{"t:timer"}));
    // Fired at 1.1, the timer is due again at 2.1, so 2.05 is too early. Firing at 2.2 moves the
    // due time to 3.2, and 3.3 brings the third and last event.
    tickAt(2.05);
    EXPECT_EQ(log.size(), 1u);
    tickAt(2.2);
    tickAt(3.3);
    EXPECT_EQ(log, (Log{"t:timer", "t:timer", "t:timer", "t:timerComplete"}));
    EXPECT_FALSE(t->running());
    EXPECT_EQ(t->currentCount(), 3);
    tickAt(10);
    EXPECT_EQ(log.size(), 4u);
}

TEST_F(TimerTest, ALateFrameFiresOnceAndSameDelaysKeepStartOrder) {
    Timer* b = timer("b", 1000);
    Timer* a = timer("a", 1000);
    b->start();
    a->start();
    // Five periods fit into this step, yet each count grows by 1: missed periods are not made up.
    tickAt(5);
    EXPECT_EQ(log, (Log{"b:timer", "a:timer"}));
    EXPECT_EQ(a->currentCount(), 1);
}

TEST_F(TimerTest, StoppingAnotherTimerDropsItsQueuedEvents) {
    Timer* first = timer("first", 500);
    // With a repeat count of 1 this tick is also its last, so both its timer and its timerComplete
    // event are waiting when the listener of first stops it.
    Timer* second = timer("second", 500, 1);
    first->start();
    second->start();
    Probe stopper([&](Event*) { second->stop(); });
    stopper.listen(first, TimerEvent::TIMER);
    tickAt(1);
    // second was stepped (its count grew) but its events went with the stop.
    EXPECT_EQ(log, (Log{"first:timer"}));
    EXPECT_EQ(second->currentCount(), 1);
    EXPECT_FALSE(second->running());
}

TEST_F(TimerTest, PauseKeepsTheTimeLeftStopDoesNot) {
    Timer* t = timer("t", 1000);
    t->start();
    tickAt(0.3);
    t->pause();
    EXPECT_FALSE(t->running());
    EXPECT_NEAR(t->timeIntoPeriod(), 0.3, 1e-9);
    tickAt(5);
    EXPECT_TRUE(log.empty());
    t->start();  // 700 ms left
    // Started at 5 with 0.7 s left, it is due at 5.7, between this reading and the next.
    tickAt(5.69);
    EXPECT_TRUE(log.empty());
    tickAt(5.71);
    EXPECT_EQ(log, (Log{"t:timer"}));
    t->stop();

    Timer* s = timer("s", 1000);
    s->start();
    tickAt(6.0);
    s->stop();
    s->start();  // a full period again
    // Restarted at 6.0, so due at 7.0. Had the stop kept the time since the first start at 5.71,
    // the timer would have been due at 6.71 and fired here.
    tickAt(6.9);
    EXPECT_EQ(log.size(), 1u);
    tickAt(7.01);
    EXPECT_EQ(log.back(), "s:timer");
}

TEST_F(TimerTest, PauseAllHoldsEveryTimer) {
    Timer* t = timer("t", 1000);
    t->start();
    tickAt(0.5);
    app.getTimerScheduler()->pauseAll();
    tickAt(5);
    tickAt(10.5);
    EXPECT_TRUE(log.empty());
    app.getTimerScheduler()->resumeAll();
    // Half of the period had passed when the pause began, and the other half runs from 10.5, so
    // the timer is due at 11.0.
    tickAt(10.9);
    EXPECT_TRUE(log.empty());
    tickAt(11.1);
    EXPECT_EQ(log, (Log{"t:timer"}));
}

TEST_F(TimerTest, ZeroNegativeAndNaNDelaysFireOncePerTick) {
    Timer* zero = timer("zero", 0);
    Timer* negative = timer("negative", -250);
    Timer* nan = timer("nan", std::numeric_limits<double>::quiet_NaN());
    for (Timer* t : {zero, negative, nan}) t->start();
    tickAt(0.001);
    tickAt(0.002);
    tickAt(0.002);  // no time passed: nothing is due
    for (Timer* t : {zero, negative, nan}) EXPECT_EQ(t->currentCount(), 2) << names[t];
    // Three timers at two ticks that moved the clock make 6 events; the repeated reading adds
    // none.
    EXPECT_EQ(log.size(), 6u);
    // Pausing such a timer keeps a sane time into period.
    nan->pause();
    EXPECT_FALSE(std::isnan(nan->timeIntoPeriod()));
}

TEST_F(TimerTest, InfiniteDelayNeverFiresAlsoAfterPauseAndStart) {
    const double inf = std::numeric_limits<double>::infinity();
    Timer* never = timer("never", inf);
    Timer* beside = timer("beside", 1000);
    never->start();
    beside->start();
    tickAt(0.5);
    never->pause();  // inf - (inf - now): no time into period to keep
    // A NaN kept here would carry over into the next due time, and since NaN compares false with
    // everything, it would upset the order of the due map.
    EXPECT_TRUE(std::isfinite(never->timeIntoPeriod()));
    never->start();
    // beside fires at 1.5, is due again at 2.5, fires at 2.6 and then once for the whole jump to
    // 1e9, which makes 3.
    for (double t : {1.5, 2.6, 1e9}) tickAt(t);
    EXPECT_EQ(never->currentCount(), 0);
    EXPECT_EQ(beside->currentCount(), 3);
    // The due map still orders: a stop and a fresh start of the other timer work.
    beside->stop();
    beside->start();
    tickAt(1e9 + 1.5);
    EXPECT_EQ(beside->currentCount(), 4);
}

TEST_F(TimerTest, SchedulerKeepsATimerWhoseOwnerLetGo) {
    int destroyed = 0;
    struct Counted : Timer {
        int* d;
        Counted(Application* a, int* d) : Timer(a, 100, 2), d(d) {}
        ~Counted() override { ++*d; }
    };
    Counted* t = new Counted(&app, &destroyed);
    t->start();
    t->unref();  // only the scheduler holds it now
    // The first of two repeats, so the timer keeps running and the scheduler keeps its reference.
    tickAt(1);
    EXPECT_EQ(destroyed, 0);
    // Completing drops the scheduler's reference inside its own tick.
    tickAt(2);
    EXPECT_EQ(destroyed, 1);

    Counted* u = new Counted(&app, &destroyed);
    u->start();
    u->unref();
    Probe stopper([&](Event* e) { static_cast<Timer*>(e->target())->stop(); });
    stopper.listen(u, TimerEvent::TIMER);
    tickAt(3);  // stopped from its own listener: alive until the tick is over
    EXPECT_EQ(destroyed, 2);
}

TEST_F(TimerTest, DestroySceneStopsEveryTimer) {
    Timer* a = timer("a", 100);
    Timer* b = timer("b", 100);
    a->start();
    b->start();
    app.getTimerScheduler()->pauseAll();
    app.destroyScene();
    EXPECT_FALSE(a->running());
    EXPECT_FALSE(b->running());
    EXPECT_EQ(app.getTimerScheduler()->runningCount(), 0u);
    // pauseAll halted the clock that the timers share. If it stayed halted, timers started in the
    // next scene would never come due.
    EXPECT_TRUE(app.getTimerScheduler()->clock().running());
}

}  // namespace

namespace {

TEST(TimerLifetime, ATimerMayOutliveItsApplication) {
    FakeClock clock{0};
    auto* app = new Application();
    Timer* running = new Timer(app, 10);
    Timer* idle = new Timer(app, 10);
    running->start();
    delete app;  // stops the running one; both are told their scheduler is gone
    EXPECT_FALSE(running->running());
    idle->start();  // nothing to start on
    EXPECT_FALSE(idle->running());
    idle->pause();
    idle->stop();
    // Stopping dropped the scheduler's reference, so the creation reference is the last one for
    // both timers.
    running->unref();
    idle->unref();
}

TEST(TimerLifetime, DestroySceneReleasesTheBuiltinFont) {
    Application app;
    struct Font : GReferenced {
        bool* gone;
        explicit Font(bool* g) : gone(g) {}
        ~Font() override { *gone = true; }
    };
    bool gone = false;
    // The test hands over its creation reference and never calls unref, so the release by the
    // application is what destroys the font.
    app.setBuiltinFont(new Font(&gone));
    EXPECT_NE(app.builtinFont(), nullptr);
    app.destroyScene();
    EXPECT_TRUE(gone);
    EXPECT_EQ(app.builtinFont(), nullptr);
}

}  // namespace
