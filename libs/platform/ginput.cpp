/*
 * Packs mouse, touch and key reports into event records and queues them for the registered
 * listeners. The ginputp_ entries go through mouse, touches and key; the first two can add a
 * matching event of the other kind, as three shared settings decide. Such extra events go straight
 * to the queue helpers, so one never sets off another in return. The motion sensors are reported
 * as unavailable, with zero readings.
 */
#include "ginput.h"

#include <Qt>
#include <atomic>
#include <cstring>
#include <vector>

namespace {

// Created on first use and kept from then on; ginput_cleanup only empties it, so listeners can be
// added again afterwards.
gevent_CallbackList* listeners() {
  static gevent_CallbackList* list = gevent_CreateCallbackList();
  return list;
}

// Atomic, so the settings may be changed on a different thread from the one reporting input. Each
// is loaded on its own, not as a consistent set.
std::atomic<int> g_mouseToTouch{0};
std::atomic<int> g_touchToMouse{0};
// 0 queues the mouse event before its touch twin; any other value puts the touch first.
std::atomic<int> g_mouseTouchOrder{0};

void queueMouse(int type, int x, int y, int button, int wheel) {
  ginput_MouseEvent e{x, y, button, wheel};
  // The record holds no pointers, so no fixup is needed when it is copied.
  gevent_CallbackListEnqueue(listeners(), type, &e, sizeof e, nullptr);
}

// The list of touches follows the record in the same block; the copy's pointer
// must point at the copy's list.
void fixTouchList(void* copy, const void*, size_t) {
  auto* e = static_cast<ginput_TouchEvent*>(copy);
  e->allTouches = e->allTouchesCount > 0
                      ? reinterpret_cast<ginput_Touch*>(static_cast<char*>(copy) +
                                                        sizeof(ginput_TouchEvent))
                      : nullptr;
}

// Queues one touch together with the list of all current touches, given as parallel arrays of n
// entries.
void queueTouches(int type, const ginput_Touch& touch, int n, const int* xs, const int* ys,
                  const int* ids, const int* pressures, const int* types) {
  // A negative count or a missing array empties the list, but the touch itself is still queued.
  if (n < 0 || !xs || !ys || !ids || !pressures || !types) n = 0;
  size_t size = sizeof(ginput_TouchEvent) + sizeof(ginput_Touch) * static_cast<size_t>(n);
  // Units of max_align_t align the record, and the size is rounded up to whole units. The block
  // dies on return, so listeners see the queue's copy, whose list pointer fixTouchList sets.
  std::vector<std::max_align_t> block((size + sizeof(std::max_align_t) - 1) /
                                      sizeof(std::max_align_t));
  auto* e = reinterpret_cast<ginput_TouchEvent*>(block.data());
  e->touch = touch;
  e->allTouchesCount = n;
  auto* all = reinterpret_cast<ginput_Touch*>(reinterpret_cast<char*>(block.data()) +
                                              sizeof(ginput_TouchEvent));
  for (int i = 0; i < n; ++i) all[i] = ginput_Touch{xs[i], ys[i], ids[i], pressures[i], types[i]};
  e->allTouches = n > 0 ? all : nullptr;
  gevent_CallbackListEnqueue(listeners(), type, block.data(), size, fixTouchList);
}

// The touch made from a mouse event has id 0 and is the only entry in its own list; the addresses
// of its fields serve as arrays of length 1.
void queueMouseTouch(int touchType, int x, int y) {
  ginput_Touch t{x, y, 0, 10000, GINPUT_TOUCH_MOUSE};
  queueTouches(touchType, t, 1, &t.x, &t.y, &t.id, &t.pressure, &t.touchType);
}

// A mouse event with its optional synthesised touch, in the configured order.
void mouse(int type, int touchType, int x, int y, int button) {
  // A touchType of 0 means that the event has no touch counterpart. The button is compared for
  // equality, so a report with any other button value yields no touch.
  bool synth = touchType != 0 && button == GINPUT_LEFT_BUTTON && g_mouseToTouch.load();
  bool touchFirst = g_mouseTouchOrder.load() != 0;
  if (synth && touchFirst) queueMouseTouch(touchType, x, y);
  queueMouse(type, x, y, button, 0);
  if (synth && !touchFirst) queueMouseTouch(touchType, x, y);
}

void touches(int type, int mouseType, int x, int y, int id, int pressure, int touchType,
             int n, const int* xs, const int* ys, const int* ids, const int* pressures,
             const int* types) {
  // Only the touch with id 0 acts as the mouse, so further fingers do not produce competing
  // clicks. In the default order, its begin queues a mouse down and then the touch begin; a touch
  // with id 1 queues only itself.
  bool synth = id == 0 && g_touchToMouse.load();
  bool touchFirst = g_mouseTouchOrder.load() != 0;
  if (synth && !touchFirst) queueMouse(mouseType, x, y, GINPUT_LEFT_BUTTON, 0);
  queueTouches(type, ginput_Touch{x, y, id, pressure, touchType}, n, xs, ys, ids, pressures,
               types);
  if (synth && touchFirst) queueMouse(mouseType, x, y, GINPUT_LEFT_BUTTON, 0);
}

void key(int type, int qtKey) {
  // The record carries both the translated code and Qt's own. A key without a translation is still
  // queued, with code 0.
  ginput_KeyEvent e{ginput_keyCodeForQtKey(qtKey), qtKey};
  gevent_CallbackListEnqueue(listeners(), type, &e, sizeof e, nullptr);
}

}  // namespace

// Resets the settings but leaves the listeners; ginput_cleanup does the opposite.
void ginput_init() {
  g_mouseToTouch = 0;
  g_touchToMouse = 0;
  g_mouseTouchOrder = 0;
}

void ginput_cleanup() { gevent_CallbackListRemoveAll(listeners()); }

void ginput_addCallback(PlatformEventCallback callback, void* udata) {
  gevent_CallbackListAdd(listeners(), callback, udata);
}

void ginput_removeCallback(PlatformEventCallback callback, void* udata) {
  gevent_CallbackListRemove(listeners(), callback, udata);
}

void ginputp_mouseDown(int x, int y, int button) {
  mouse(GINPUT_MOUSE_DOWN_EVENT, GINPUT_TOUCH_BEGIN_EVENT, x, y, button);
}

void ginputp_mouseMove(int x, int y, int button) {
  mouse(GINPUT_MOUSE_MOVE_EVENT, GINPUT_TOUCH_MOVE_EVENT, x, y, button);
}

void ginputp_mouseHover(int x, int y, int button) {
  // The 0 rules out a synthesised touch, whatever the button and the settings.
  mouse(GINPUT_MOUSE_HOVER_EVENT, 0, x, y, button);
}

void ginputp_mouseUp(int x, int y, int button) {
  mouse(GINPUT_MOUSE_UP_EVENT, GINPUT_TOUCH_END_EVENT, x, y, button);
}

void ginputp_mouseWheel(int x, int y, int buttons, int delta) {
  // Bypasses mouse, so the wheel never produces a touch.
  queueMouse(GINPUT_MOUSE_WHEEL_EVENT, x, y, buttons, delta);
}

void ginputp_keyDown(int qtKey) { key(GINPUT_KEY_DOWN_EVENT, qtKey); }
void ginputp_keyUp(int qtKey) { key(GINPUT_KEY_UP_EVENT, qtKey); }

// Letters and digits keep Qt's values, which equal their ASCII codes: Qt::Key_A gives 65. Escape
// stands in for the Back key, and keys not listed give 0.
int ginput_keyCodeForQtKey(int qtKey) {
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return qtKey;
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return qtKey;
  switch (qtKey) {
    case Qt::Key_Left: return GINPUT_KEY_LEFT;
    case Qt::Key_Up: return GINPUT_KEY_UP;
    case Qt::Key_Right: return GINPUT_KEY_RIGHT;
    case Qt::Key_Down: return GINPUT_KEY_DOWN;
    case Qt::Key_Shift: return GINPUT_KEY_SHIFT;
    case Qt::Key_Space: return GINPUT_KEY_SPACE;
    case Qt::Key_Backspace: return GINPUT_KEY_BACKSPACE;
    case Qt::Key_Back:
    case Qt::Key_Escape: return GINPUT_KEY_BACK;
    case Qt::Key_Search: return GINPUT_KEY_SEARCH;
    case Qt::Key_Menu: return GINPUT_KEY_MENU;
    case Qt::Key_Select: return GINPUT_KEY_SELECT;
    default: return 0;
  }
}

// Generates the four touch entries, which differ only in their touch event and the mouse event
// paired with it.
#define GINPUT_TOUCH_FUNCTION(name, type, mouseType)                                       \
  void name(int x, int y, int id, int pressure, int touchType, int n, const int* xs,     \
            const int* ys, const int* ids, const int* pressures, const int* touchTypes) { \
    touches(type, mouseType, x, y, id, pressure, touchType, n, xs, ys, ids, pressures,   \
            touchTypes);                                                                 \
  }

// A cancelled touch is paired with mouse up, like an ended one, so that a mouse press made from a
// touch is also released when the touch is cancelled.
GINPUT_TOUCH_FUNCTION(ginputp_touchesBegin, GINPUT_TOUCH_BEGIN_EVENT, GINPUT_MOUSE_DOWN_EVENT)
GINPUT_TOUCH_FUNCTION(ginputp_touchesMove, GINPUT_TOUCH_MOVE_EVENT, GINPUT_MOUSE_MOVE_EVENT)
GINPUT_TOUCH_FUNCTION(ginputp_touchesEnd, GINPUT_TOUCH_END_EVENT, GINPUT_MOUSE_UP_EVENT)
GINPUT_TOUCH_FUNCTION(ginputp_touchesCancel, GINPUT_TOUCH_CANCEL_EVENT, GINPUT_MOUSE_UP_EVENT)

void ginput_setMouseToTouchEnabled(int enabled) { g_mouseToTouch = enabled ? 1 : 0; }
void ginput_setTouchToMouseEnabled(int enabled) { g_touchToMouse = enabled ? 1 : 0; }
// Stored as given, not reduced to 0 or 1 like the two switches, so the getter returns the same
// number.
void ginput_setMouseTouchOrder(int order) { g_mouseTouchOrder = order; }
int ginput_getMouseToTouchEnabled() { return g_mouseToTouch.load(); }
int ginput_getTouchToMouseEnabled() { return g_touchToMouse.load(); }
int ginput_getMouseTouchOrder() { return g_mouseTouchOrder.load(); }

int ginput_isAccelerometerAvailable() { return 0; }
void ginput_startAccelerometer() {}
void ginput_stopAccelerometer() {}
// Writes zeros so that callers who skip the availability check read defined values; a null pointer
// skips that axis.
void ginput_getAcceleration(double* x, double* y, double* z) {
  if (x) *x = 0;
  if (y) *y = 0;
  if (z) *z = 0;
}

int ginput_isGyroscopeAvailable() { return 0; }
void ginput_startGyroscope() {}
void ginput_stopGyroscope() {}
// Behaves like ginput_getAcceleration: zero for each axis asked for, null to leave one out.
void ginput_getGyroscopeRotationRate(double* x, double* y, double* z) {
  if (x) *x = 0;
  if (y) *y = 0;
  if (z) *z = 0;
}
