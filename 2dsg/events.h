#pragma once
// The engine's event classes. Senders build them on their own stack, dispatch
// them synchronously and let them go; listeners never keep one.
#include "libs/core/event.h"

// The platform library's touch record (libs/platform/ginput.h): the touch that
// changed, and every current touch.
struct ginput_TouchEvent;

class EnterFrameEvent : public Event {
public:
    static EventType ENTER_FRAME;  // "enterFrame"

    EnterFrameEvent(const EventType& type, int frameCount, int deltaFrameCount, double time,
                    double deltaTime, double lastFrameRenderTime)
        : Event(type), frameCount(frameCount), deltaFrameCount(deltaFrameCount), time(time),
          deltaTime(deltaTime), lastFrameRenderTime(lastFrameRenderTime) {}
    void accept(EventVisitor* v) override;  // kind 1

    int frameCount;              // sixtieths of a second since the stage's first frame
    int deltaFrameCount;         // frame step given by the sender
    double time;                 // seconds since the stage's first frame
    double deltaTime;            // seconds since the previous enter-frame event
    double lastFrameRenderTime;  // seconds the previous frame's render took
};

// Points are hardware pixels after both orientations; the logical point is
// ((x - tx) / sx, (y - ty) / sy).
class MouseEvent : public Event {
public:
    static EventType MOUSE_DOWN;   // "mouseDown"
    static EventType MOUSE_UP;     // "mouseUp"
    static EventType MOUSE_MOVE;   // "mouseMove"
    static EventType MOUSE_HOVER;  // "mouseHover"
    static EventType MOUSE_WHEEL;  // "mouseWheel"

    // A "mouseWheel" event always carries button 1; every other type carries wheel 0.
    MouseEvent(const EventType& type, int x, int y, int button, float sx, float sy, float tx,
               float ty, int wheel = 0);
    void accept(EventVisitor* v) override;  // kind 2

    int x, y;
    int wheel;   // wheel delta of "mouseWheel", else 0
    int button;  // the platform library's button code
    float sx, sy, tx, ty;
};

class TouchEvent : public Event {
public:
    static EventType TOUCHES_BEGIN;   // "touchesBegin"
    static EventType TOUCHES_MOVE;    // "touchesMove"
    static EventType TOUCHES_END;     // "touchesEnd"
    static EventType TOUCHES_CANCEL;  // "touchesCancel"

    TouchEvent(const EventType& type, ginput_TouchEvent* event, float sx, float sy, float tx,
               float ty)
        : Event(type), event(event), sx(sx), sy(sy), tx(tx), ty(ty) {}
    void accept(EventVisitor* v) override;  // kind 3

    ginput_TouchEvent* event;  // borrowed; valid until the dispatch returns
    float sx, sy, tx, ty;
};

class PenTabletEvent : public Event {
public:
    static EventType PENTABLET_PRESS;    // "pentabletPress"
    static EventType PENTABLET_MOVE;     // "pentabletMove"
    static EventType PENTABLET_RELEASE;  // "pentabletRelease"

    // pointerType: 0 unknown, 1 pen, 2 cursor, 3 eraser. Pressures and tilts in 1/10000.
    PenTabletEvent(const EventType& type, int x, int y, int pointerType, int pressure, int tiltX,
                   int tiltY, int tangentialPressure, float sx, float sy, float tx, float ty)
        : Event(type), x(x), y(y), pointerType(pointerType), pressure(pressure), tiltX(tiltX),
          tiltY(tiltY), tangentialPressure(tangentialPressure), sx(sx), sy(sy), tx(tx), ty(ty) {}
    void accept(EventVisitor* v) override;  // kind 4

    int x, y;
    int pointerType;
    int pressure;
    int tiltX, tiltY;
    int tangentialPressure;
    float sx, sy, tx, ty;
};

class TimerEvent : public Event {
public:
    static EventType TIMER;           // "timer"
    static EventType TIMER_COMPLETE;  // "timerComplete"

    explicit TimerEvent(const EventType& type) : Event(type) {}
    void accept(EventVisitor* v) override;  // kind 5
};

class StageOrientationEvent : public Event {
public:
    static EventType ORIENTATION_CHANGE;  // "orientationChange"

    StageOrientationEvent(const EventType& type, int orientation)
        : Event(type), orientation(orientation) {}
    void accept(EventVisitor* v) override;  // kind 7

    int orientation;  // an Orientation value, 0..3
};

class ErrorEvent : public Event {
public:
    static EventType ERROR;  // "error"

    explicit ErrorEvent(const EventType& type) : Event(type) {}
    void accept(EventVisitor* v) override;  // kind 8
};

class ProgressEvent : public Event {
public:
    static EventType PROGRESS;  // "progress"

    ProgressEvent(const EventType& type, int bytesLoaded, int bytesTotal)
        : Event(type), bytesLoaded(bytesLoaded), bytesTotal(bytesTotal) {}
    void accept(EventVisitor* v) override;  // kind 9

    int bytesLoaded;
    int bytesTotal;
};

class KeyboardEvent : public Event {
public:
    static EventType KEY_DOWN;  // "keyDown"
    static EventType KEY_UP;    // "keyUp"

    KeyboardEvent(const EventType& type, int keyCode, int realCode)
        : Event(type), keyCode(keyCode), realCode(realCode) {}
    void accept(EventVisitor* v) override;  // kind 10

    int keyCode;   // the engine's key code
    int realCode;  // the toolkit's own code
};

class CompleteEvent : public Event {
public:
    static EventType COMPLETE;  // "complete"

    explicit CompleteEvent(const EventType& type) : Event(type) {}
    void accept(EventVisitor* v) override;  // kind 11
};
