/*
 * Checks how platform input and application events travel from the injecting calls through the
 * event queue to registered listeners. One callback, onEvent, flattens each record into plain ints
 * in the shared g_seen, because a record is only read while its callback runs. Tests inject
 * events, call gevent_Tick to deliver them, then compare types and fields. The fixture starts the
 * event queue before the modules that post to it and stops it after them. The last tests cover
 * sensors, application events, screen density and the start and stop sequence of the modules.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "libs/platform/gapplication.h"
#include "libs/platform/gaudio.h"
#include "libs/platform/gevent.h"
#include "libs/platform/ggeolocation.h"
#include "libs/platform/ghttp.h"
#include "libs/platform/ginput.h"
#include "libs/platform/gtexture.h"
#include "libs/platform/gui.h"
#include "libs/vfs/gpath.h"

namespace {

// What a callback saw, copied out of the record while it was alive.
struct Seen {
  int type;
  std::vector<int> fields;
  // Flattened so that whole lists can be compared with one vector: x, y, id, pressure, type, then
  // the next touch.
  std::vector<int> all;  // touches: five values per entry of the list
};

std::vector<Seen> g_seen;

void onEvent(int type, void* event, void*) {
  Seen s{type, {}, {}};
  // Range checks work because the mouse types are consecutive, from down to wheel, and so are the
  // touch types; a new type inside a range would be read with that range's record.
  if (type >= GINPUT_MOUSE_DOWN_EVENT && type <= GINPUT_MOUSE_WHEEL_EVENT) {
    auto* e = static_cast<ginput_MouseEvent*>(event);
    s.fields = {e->x, e->y, e->button, e->wheel};
  } else if (type >= GINPUT_TOUCH_BEGIN_EVENT && type <= GINPUT_TOUCH_CANCEL_EVENT) {
    auto* e = static_cast<ginput_TouchEvent*>(event);
    s.fields = {e->touch.x, e->touch.y, e->touch.id, e->touch.pressure, e->touch.touchType,
                e->allTouchesCount};
    if (e->allTouchesCount > 0 && !e->allTouches) s.fields.push_back(-999);
    for (int i = 0; i < e->allTouchesCount; ++i) {
      const ginput_Touch& t = e->allTouches[i];
      s.all.insert(s.all.end(), {t.x, t.y, t.id, t.pressure, t.touchType});
    }
  } else if (type == GINPUT_KEY_DOWN_EVENT || type == GINPUT_KEY_UP_EVENT) {
    auto* e = static_cast<ginput_KeyEvent*>(event);
    s.fields = {e->keyCode, e->realCode};
  } else if (type == GAPPLICATION_ORIENTATION_CHANGE) {
    s.fields = {static_cast<gapplication_OrientationEvent*>(event)->orientation};
  } else if (type == GAPPLICATION_VALUE) {
    s.fields = {static_cast<gapplication_ValueEvent*>(event)->value};
  } else if (event) {
    // Marks a record that came with a type not expected to carry one; without a record, fields
    // stays empty.
    s.fields = {-1};
  }
  g_seen.push_back(s);
}

std::vector<int> types() {
  std::vector<int> t;
  for (const Seen& s : g_seen) t.push_back(s.type);
  return t;
}

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gevent_Init();
    gapplication_init();
    ginput_init();
    // The pair of callback and udata identifies the listener, and later removals must name the
    // same pair.
    ginput_addCallback(onEvent, this);
    g_seen.clear();
  }
  void TearDown() override {
    // Stops the modules in reverse order of SetUp, with the queue last.
    ginput_cleanup();
    gapplication_cleanup();
    gevent_Cleanup();
  }
};

TEST_F(InputTest, MouseRecords) {
  ginputp_mouseDown(10, 20, 1);
  ginputp_mouseMove(11, 21, 2);
  ginputp_mouseHover(12, 22, 0);
  ginputp_mouseUp(13, 23, 4);
  ginputp_mouseWheel(14, 24, 3, -120);
  EXPECT_TRUE(g_seen.empty());
  gevent_Tick();
  ASSERT_EQ(g_seen.size(), 5u);
  // The fourth value is the wheel delta, which stays 0 for everything but the wheel event.
  const std::vector<int> expected[] = {
      {10, 20, 1, 0}, {11, 21, 2, 0}, {12, 22, 0, 0}, {13, 23, 4, 0}, {14, 24, 3, -120}};
  for (int i = 0; i < 5; ++i) {
    // The five types are consecutive in the order injected above, so the index gives the expected
    // type.
    EXPECT_EQ(g_seen[i].type, GINPUT_MOUSE_DOWN_EVENT + i);
    EXPECT_EQ(g_seen[i].fields, expected[i]);
  }
}

TEST_F(InputTest, TouchRecordCarriesItsOwnCopyOfAllTouches) {
  {
    // Heap arrays in their own scope are freed before the tick, so a record that merely kept the
    // caller's pointers would read released memory.
    auto xs = std::make_unique<int[]>(2), ys = std::make_unique<int[]>(2),
         ids = std::make_unique<int[]>(2), ps = std::make_unique<int[]>(2),
         ts = std::make_unique<int[]>(2);
    xs[0] = 1; ys[0] = 2; ids[0] = 0; ps[0] = 5000; ts[0] = 0;
    xs[1] = 3; ys[1] = 4; ids[1] = 1; ps[1] = 10000; ts[1] = 1;
    ginputp_touchesBegin(3, 4, 1, 10000, 1, 2, xs.get(), ys.get(), ids.get(), ps.get(),
                         ts.get());
  }  // the caller's lists are gone before the tick
  // A count of zero with null lists is valid, as when the last touch is cancelled.
  ginputp_touchesCancel(7, 8, 0, 0, 3, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
  int one = 1;
  // A negative count is treated as zero, even though the lists are there.
  ginputp_touchesEnd(5, 6, 2, 0, 0, -4, &one, &one, &one, &one, &one);
  // One missing list makes the whole set unusable, so the claimed count of 3 becomes 0 while the
  // touch itself is still delivered.
  ginputp_touchesMove(5, 6, 2, 0, 0, 3, nullptr, &one, &one, &one, &one);
  gevent_Tick();
  ASSERT_EQ(g_seen.size(), 4u);
  EXPECT_EQ(g_seen[0].type, GINPUT_TOUCH_BEGIN_EVENT);
  EXPECT_EQ(g_seen[0].fields, (std::vector<int>{3, 4, 1, 10000, 1, 2}));
  EXPECT_EQ(g_seen[0].all, (std::vector<int>{1, 2, 0, 5000, 0, 3, 4, 1, 10000, 1}));
  EXPECT_EQ(g_seen[1].type, GINPUT_TOUCH_CANCEL_EVENT);
  EXPECT_EQ(g_seen[1].fields, (std::vector<int>{7, 8, 0, 0, 3, 0}));
  EXPECT_EQ(g_seen[2].type, GINPUT_TOUCH_END_EVENT);
  EXPECT_EQ(g_seen[2].fields, (std::vector<int>{5, 6, 2, 0, 0, 0}));
  EXPECT_EQ(g_seen[3].type, GINPUT_TOUCH_MOVE_EVENT);
  EXPECT_EQ(g_seen[3].fields, (std::vector<int>{5, 6, 2, 0, 0, 0}));
}

struct KeyCase {
  const char* name;
  int qtKey;
  int keyCode;
};

TEST_F(InputTest, KeyMappingTable) {
  // Letters and digits keep their own code, so 0x41 gives 65, and unmapped keys give 0. The
  // characters '@', '[', '/' and ':' sit directly outside the ranges A to Z and 0 to 9, so they
  // catch a bound that is off by one.
  const KeyCase cases[] = {
      {"Left", 0x01000012, 37},     {"Up", 0x01000013, 38},
      {"Right", 0x01000014, 39},    {"Down", 0x01000015, 40},
      {"A", 0x41, 65},              {"M", 0x4d, 77},
      {"Z", 0x5a, 90},              {"0", 0x30, 48},
      {"9", 0x39, 57},              {"Shift", 0x01000020, 16},
      {"Space", 0x20, 32},          {"Backspace", 0x01000003, 8},
      {"Back", 0x01000061, 301},    {"Escape", 0x01000000, 301},
      {"Search", 0x01000092, 302},  {"Menu", 0x01000055, 303},
      {"Select", 0x01010000, 305},  {"Return", 0x01000004, 0},
      {"Control", 0x01000021, 0},   {"F1", 0x01000030, 0},
      {"a-umlaut", 0xc4, 0},        {"'@'", 0x40, 0},
      {"'['", 0x5b, 0},             {"'/'", 0x2f, 0},
      {"':'", 0x3a, 0},             {"negative", -1, 0},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ginput_keyCodeForQtKey(c.qtKey), c.keyCode);
  }

  ginputp_keyDown(0x01000012);
  // A key without a mapping still produces an event: its keyCode is 0 and realCode carries the raw
  // key.
  ginputp_keyUp(0x01000004);
  gevent_Tick();
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].type, GINPUT_KEY_DOWN_EVENT);
  EXPECT_EQ(g_seen[0].fields, (std::vector<int>{37, 0x01000012}));
  EXPECT_EQ(g_seen[1].type, GINPUT_KEY_UP_EVENT);
  EXPECT_EQ(g_seen[1].fields, (std::vector<int>{0, 0x01000004}));
}

enum Input { MouseDown, MouseMove, MouseUp, MouseDownRight, Hover, Wheel,
             TouchBegin, TouchMove, TouchEnd, TouchCancel, TouchBeginSecond };

void inject(Input in) {
  // Stands in for all five one-element lists, as the synthesis cases compare types and not list
  // contents.
  int v = 7;
  switch (in) {
    case MouseDown: ginputp_mouseDown(5, 6, 1); break;
    case MouseMove: ginputp_mouseMove(5, 6, 1); break;
    case MouseUp: ginputp_mouseUp(5, 6, 1); break;
    case MouseDownRight: ginputp_mouseDown(5, 6, 2); break;
    case Hover: ginputp_mouseHover(5, 6, 0); break;
    case Wheel: ginputp_mouseWheel(5, 6, 0, 120); break;
    case TouchBegin: ginputp_touchesBegin(5, 6, 0, 3000, 0, 1, &v, &v, &v, &v, &v); break;
    case TouchMove: ginputp_touchesMove(5, 6, 0, 3000, 0, 1, &v, &v, &v, &v, &v); break;
    case TouchEnd: ginputp_touchesEnd(5, 6, 0, 3000, 0, 1, &v, &v, &v, &v, &v); break;
    case TouchCancel: ginputp_touchesCancel(5, 6, 0, 3000, 0, 1, &v, &v, &v, &v, &v); break;
    // Differs from TouchBegin only in its touch id, 1 instead of 0.
    case TouchBeginSecond:
      ginputp_touchesBegin(5, 6, 1, 3000, 0, 1, &v, &v, &v, &v, &v);
      break;
  }
}

// One row of the table: the three settings, what is injected, and the event types expected in
// order of delivery.
struct SynthCase {
  int mouseToTouch, touchToMouse, order;
  Input input;
  std::vector<int> types;
};

TEST_F(InputTest, MouseTouchSynthesisFollowsTheFlagsAndOrder) {
  // Order 0 delivers the mouse event first, order 1 the touch event. Mouse to touch applies to the
  // left button's down, move and up, not to the right button, hover or wheel. Touch to mouse
  // applies to touch id 0 alone, and a cancelled touch becomes a mouse up (14). With both flags on
  // there are still just two events, so a synthesised event does not trigger another.
  const SynthCase cases[] = {
      {0, 0, 0, MouseDown, {11}},
      {0, 0, 0, TouchBegin, {16}},
      {1, 0, 0, MouseDown, {11, 16}},
      {1, 0, 1, MouseDown, {16, 11}},
      {1, 0, 0, MouseMove, {12, 17}},
      {1, 0, 0, MouseUp, {14, 18}},
      {1, 0, 1, MouseUp, {18, 14}},
      {1, 0, 0, MouseDownRight, {11}},
      {1, 0, 0, Hover, {13}},
      {1, 0, 0, Wheel, {15}},
      {1, 0, 0, TouchBegin, {16}},
      {0, 1, 0, TouchBegin, {11, 16}},
      {0, 1, 1, TouchBegin, {16, 11}},
      {0, 1, 0, TouchMove, {12, 17}},
      {0, 1, 0, TouchEnd, {14, 18}},
      {0, 1, 0, TouchCancel, {14, 19}},
      {0, 1, 0, TouchBeginSecond, {16}},
      {0, 1, 0, MouseDown, {11}},
      {1, 1, 0, MouseDown, {11, 16}},
      {1, 1, 1, TouchBegin, {16, 11}},
  };
  for (const SynthCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "m2t " << c.mouseToTouch << " t2m " << c.touchToMouse
                                      << " order " << c.order << " input " << c.input);
    // The fixture is shared by all rows, so each row empties the log and sets all three options
    // again.
    g_seen.clear();
    ginput_setMouseToTouchEnabled(c.mouseToTouch);
    ginput_setTouchToMouseEnabled(c.touchToMouse);
    ginput_setMouseTouchOrder(c.order);
    inject(c.input);
    gevent_Tick();
    EXPECT_EQ(types(), c.types);
  }
}

TEST_F(InputTest, SynthesisedRecords) {
  // Any non-zero value is stored as 1, as the getter shows.
  ginput_setMouseToTouchEnabled(5);
  EXPECT_EQ(ginput_getMouseToTouchEnabled(), 1);
  ginputp_mouseDown(40, 50, 1);
  gevent_Tick();
  ASSERT_EQ(g_seen.size(), 2u);
  // A touch made from the mouse has id 0, pressure 10000 and the mouse touch type, and it is the
  // one entry in its own list.
  EXPECT_EQ(g_seen[1].fields, (std::vector<int>{40, 50, 0, 10000, GINPUT_TOUCH_MOUSE, 1}));
  EXPECT_EQ(g_seen[1].all, (std::vector<int>{40, 50, 0, 10000, GINPUT_TOUCH_MOUSE}));

  g_seen.clear();
  ginput_setMouseToTouchEnabled(0);
  ginput_setTouchToMouseEnabled(1);
  int v = 1;
  ginputp_touchesEnd(8, 9, 0, 2000, GINPUT_TOUCH_TABLET, 1, &v, &v, &v, &v, &v);
  gevent_Tick();
  ASSERT_EQ(g_seen.size(), 2u);
  // The mouse event comes first because the order is still 0. It takes the touch's position and
  // the left button, and the touch's pressure has no place in it.
  EXPECT_EQ(g_seen[0].fields, (std::vector<int>{8, 9, GINPUT_LEFT_BUTTON, 0}));
}

TEST_F(InputTest, InitResetsTheSynthesisFlags) {
  ginput_setMouseToTouchEnabled(1);
  ginput_setTouchToMouseEnabled(1);
  ginput_setMouseTouchOrder(1);
  // Called a second time without a cleanup in between, which must reset all three options.
  ginput_init();
  EXPECT_EQ(ginput_getMouseToTouchEnabled(), 0);
  EXPECT_EQ(ginput_getTouchToMouseEnabled(), 0);
  EXPECT_EQ(ginput_getMouseTouchOrder(), 0);
}

TEST_F(InputTest, RemovingAListenerPurgesItsQueuedInput) {
  static int second;
  // The same function registers twice with different udata, so each input below is queued twice,
  // four entries in all.
  ginput_addCallback(onEvent, &second);
  ginputp_mouseDown(1, 1, 1);
  ginputp_keyDown(0x41);
  ginput_removeCallback(onEvent, this);
  gevent_Tick();
  EXPECT_EQ(types(), (std::vector<int>{11, 23}));  // only the second listener's copies
  ginput_removeCallback(onEvent, &second);
  ginputp_mouseDown(1, 1, 1);
  // With no listener left, injecting input queues nothing.
  EXPECT_EQ(gevent_PendingCount(), 0u);
}

TEST_F(InputTest, CleanupDropsListenersAndTheirEvents) {
  ginputp_mouseDown(1, 1, 1);
  ginput_cleanup();
  // By now the listener is gone, so this event reaches nobody, and the one before the cleanup was
  // purged with it.
  ginputp_mouseDown(1, 1, 1);
  gevent_Tick();
  EXPECT_TRUE(g_seen.empty());
}

TEST_F(InputTest, SensorsAreNotAvailable) {
  EXPECT_FALSE(ginput_isAccelerometerAvailable());
  EXPECT_FALSE(ginput_isGyroscopeAvailable());
  ginput_startAccelerometer();
  ginput_startGyroscope();
  double x = 1, y = 2, z = 3;
  ginput_getAcceleration(&x, &y, &z);
  // The getters overwrite the non-zero start values with zeros, so callers don't read stale
  // numbers when there is no sensor.
  EXPECT_EQ(x + y + z, 0.0);
  x = y = z = 4;
  ginput_getGyroscopeRotationRate(&x, &y, &z);
  EXPECT_EQ(x + y + z, 0.0);
  // Null outputs are accepted and skipped.
  ginput_getAcceleration(nullptr, nullptr, nullptr);
  ginput_stopAccelerometer();
  ginput_stopGyroscope();
  EXPECT_FALSE(ggeolocation_isAvailable());
  EXPECT_FALSE(ggeolocation_isHeadingAvailable());
  // The settings are kept and read back although no location service is available.
  ggeolocation_setAccuracy(5);
  ggeolocation_setThreshold(2);
  EXPECT_EQ(ggeolocation_getAccuracy(), 5);
  EXPECT_EQ(ggeolocation_getThreshold(), 2);
  ggeolocation_addCallback(onEvent, this);
  ggeolocation_startUpdatingLocation();
  ggeolocation_startUpdatingHeading();
  gevent_Tick();
  // Starting updates without a service is accepted but delivers no events.
  EXPECT_TRUE(g_seen.empty());
  ggeolocation_stopUpdatingLocation();
  ggeolocation_stopUpdatingHeading();
  ggeolocation_removeCallback(onEvent, this);
}

TEST_F(InputTest, ApplicationEventsAndRecords) {
  gapplication_addCallback(onEvent, this);
  gapplication_enqueueStart();
  gapplication_enqueueExit();
  gapplication_enqueueSuspend();
  gapplication_enqueueResume();
  gapplication_enqueueBackground();
  gapplication_enqueueForeground();
  gapplication_enqueueMemoryWarning();
  gapplication_enqueueOrientationChange(3);
  gapplication_enqueueValue(42);
  gevent_Tick();
  // Delivery follows the order of the calls, not the codes: the value event has code 2 yet arrives
  // last.
  EXPECT_EQ(types(), (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10, 2}));
  EXPECT_TRUE(g_seen[0].fields.empty());  // codes 3 to 9 have no record
  EXPECT_EQ(g_seen[7].fields, std::vector<int>{3});
  EXPECT_EQ(g_seen[8].fields, std::vector<int>{42});

  // The host listens to both families with one pair; each removal purges its own.
  g_seen.clear();
  gapplication_enqueueStart();
  ginputp_mouseDown(1, 2, 1);
  // Drops the queued start event but leaves the mouse event, although both were queued for the
  // same callback and udata.
  gapplication_removeCallback(onEvent, this);
  gevent_Tick();
  EXPECT_EQ(types(), std::vector<int>{11});
}

TEST(ApplicationDensity, UnknownUntilTheShellSetsIt) {
  EXPECT_EQ(gapplication_getScreenDensity(), -1);
  gapplication_setScreenDensity(96);
  EXPECT_EQ(gapplication_getScreenDensity(), 96);
  // Zero means unknown and reads back as -1. It also restores the starting state, since the
  // density is held outside any object and would carry over to later tests.
  gapplication_setScreenDensity(0);
  EXPECT_EQ(gapplication_getScreenDensity(), -1);
}

// The shell's start-up and shutdown sequence runs without any other set-up.
TEST(Modules, StartAndStopInOrder) {
  // Paths and the file layer come up first and go down last; the queue starts before the modules
  // that post events and is cleaned up after them.
  gpath_init();
  gvfs_init();
  gevent_Init();
  gapplication_init();
  ginput_init();
  ggeolocation_init();
  ghttp_Init();
  gui_init();
  gtexture_init();
  gaudio_Init();
  // A made-up address that the test only stores and compares. It is set back to null before the
  // texture module is cleaned up.
  auto* engine = reinterpret_cast<ShaderEngine*>(0x1000);
  gtexture_set_engine(engine);
  EXPECT_EQ(gtexture_get_engine(), engine);
  gtexture_set_engine(nullptr);
  EXPECT_EQ(gtexture_get_engine(), nullptr);
  gaudio_Cleanup();
  gtexture_cleanup();
  gui_cleanup();
  ghttp_Cleanup();
  ginput_cleanup();
  gapplication_cleanup();
  gevent_Cleanup();
  gvfs_cleanup();
  gpath_cleanup();
}

}  // namespace
