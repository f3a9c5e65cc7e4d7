// Input family: mouse, touch, pen and key events for the running project, and
// the (absent on the desktop) motion sensors.
//
// Injection (ginputp_*) queues events for every registered callback; nothing
// is called back before gevent_Tick. Coordinates are hardware pixels,
// pressures are scaled by 10000.
//
// Key mapping (ginputp_keyDown/Up take the toolkit's key code, which comes back
// as realCode; keyCode is the KeyCode value):
//   Left, Up, Right, Down          -> 37, 38, 39, 40
//   A to Z                          -> 65 to 90
//   0 to 9                          -> 48 to 57
//   Shift 16, Space 32, Backspace 8
//   Back and Escape -> 301 (BACK), Search -> 302, Menu -> 303,
//   Select -> 305 (SELECT)
//   any other key                   -> 0 (only realCode tells it apart)
//
// Mouse and touch synthesis:
// - mouse to touch enabled: a press, a move with the button held and a release
//   of the left button (1) also queue touches begin, move and end with one
//   touch {x, y, id 0, pressure 10000, type 2}. Hover, wheel and other buttons
//   make no touch.
// - touch to mouse enabled: touches begin, move, end and cancel of the touch
//   with id 0 also queue mouse down, move, up and up with button 1. Other
//   touch ids make no mouse event.
// - order 0: the mouse event is queued before the touch event; any other value:
//   the touch event first. Synthesised events never synthesise again.
#pragma once

#include "gevent.h"

#define GINPUT_MOUSE_DOWN_EVENT 11
#define GINPUT_MOUSE_MOVE_EVENT 12
#define GINPUT_MOUSE_HOVER_EVENT 13
#define GINPUT_MOUSE_UP_EVENT 14
#define GINPUT_MOUSE_WHEEL_EVENT 15
#define GINPUT_TOUCH_BEGIN_EVENT 16
#define GINPUT_TOUCH_MOVE_EVENT 17
#define GINPUT_TOUCH_END_EVENT 18
#define GINPUT_TOUCH_CANCEL_EVENT 19
#define GINPUT_PENTABLET_PRESS_EVENT 20
#define GINPUT_PENTABLET_MOVE_EVENT 21
#define GINPUT_PENTABLET_RELEASE_EVENT 22
#define GINPUT_KEY_DOWN_EVENT 23
#define GINPUT_KEY_UP_EVENT 24

// Mouse buttons (match the toolkit's and KeyCode.MOUSE_*).
#define GINPUT_NO_BUTTON 0
#define GINPUT_LEFT_BUTTON 1
#define GINPUT_RIGHT_BUTTON 2
#define GINPUT_MIDDLE_BUTTON 4

// Touch types.
#define GINPUT_TOUCH_FINGER 0
#define GINPUT_TOUCH_PEN 1
#define GINPUT_TOUCH_MOUSE 2
#define GINPUT_TOUCH_TABLET 3

// KeyCode values.
#define GINPUT_KEY_BACKSPACE 8
#define GINPUT_KEY_SHIFT 16
#define GINPUT_KEY_SPACE 32
#define GINPUT_KEY_LEFT 37
#define GINPUT_KEY_UP 38
#define GINPUT_KEY_RIGHT 39
#define GINPUT_KEY_DOWN 40
#define GINPUT_KEY_BACK 301
#define GINPUT_KEY_SEARCH 302
#define GINPUT_KEY_MENU 303
#define GINPUT_KEY_CENTER 304
#define GINPUT_KEY_SELECT 305
#define GINPUT_KEY_START 306
#define GINPUT_KEY_L1 307
#define GINPUT_KEY_R1 308

// Codes 11 to 14 use button; code 15 uses button for the buttons held and
// wheel for the delta.
struct ginput_MouseEvent {
  int x, y, button, wheel;
};

struct ginput_Touch {
  int x, y, id, pressure, touchType;
};

// allTouches points into the same queued record and lives as long as it.
struct ginput_TouchEvent {
  ginput_Touch touch;
  ginput_Touch* allTouches;
  int allTouchesCount;
};

struct ginput_PenTabletEvent {
  int x, y, pointerType, pressure, tiltX, tiltY, tangentialPressure;
};

struct ginput_KeyEvent {
  int keyCode, realCode;
};

void ginput_init();
void ginput_cleanup();

void ginput_addCallback(PlatformEventCallback callback, void* udata);
void ginput_removeCallback(PlatformEventCallback callback, void* udata);

void ginputp_mouseDown(int x, int y, int button);
void ginputp_mouseMove(int x, int y, int button);
void ginputp_mouseHover(int x, int y, int button);
void ginputp_mouseUp(int x, int y, int button);
void ginputp_mouseWheel(int x, int y, int buttons, int delta);

void ginputp_keyDown(int qtKey);
void ginputp_keyUp(int qtKey);
// The KeyCode value of a toolkit key code (table above).
int ginput_keyCodeForQtKey(int qtKey);

// n touches in the lists; a negative n, or null lists with n > 0, queue the
// event with no list (allTouches null, count 0).
void ginputp_touchesBegin(int x, int y, int id, int pressure, int touchType, int n,
                          const int* xs, const int* ys, const int* ids,
                          const int* pressures, const int* touchTypes);
void ginputp_touchesMove(int x, int y, int id, int pressure, int touchType, int n,
                         const int* xs, const int* ys, const int* ids,
                         const int* pressures, const int* touchTypes);
void ginputp_touchesEnd(int x, int y, int id, int pressure, int touchType, int n,
                        const int* xs, const int* ys, const int* ids,
                        const int* pressures, const int* touchTypes);
void ginputp_touchesCancel(int x, int y, int id, int pressure, int touchType, int n,
                           const int* xs, const int* ys, const int* ids,
                           const int* pressures, const int* touchTypes);

void ginput_setMouseToTouchEnabled(int enabled);
void ginput_setTouchToMouseEnabled(int enabled);
void ginput_setMouseTouchOrder(int order);
int ginput_getMouseToTouchEnabled();
int ginput_getTouchToMouseEnabled();
int ginput_getMouseTouchOrder();

// Motion sensors: not available on the desktop; start and stop do nothing and
// the readings are 0, 0, 0.
int ginput_isAccelerometerAvailable();
void ginput_startAccelerometer();
void ginput_stopAccelerometer();
void ginput_getAcceleration(double* x, double* y, double* z);
int ginput_isGyroscopeAvailable();
void ginput_startGyroscope();
void ginput_stopGyroscope();
void ginput_getGyroscopeRotationRate(double* x, double* y, double* z);
