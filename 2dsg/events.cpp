/*
 * Defines the shared event type objects and the two pieces of event behaviour that are not inline:
 * the mouse event's normalization and the visitor dispatch. A sender picks one of these type
 * objects, builds an event with it, and accept() then passes the event to a visitor as its
 * concrete class.
 */
#include "events.h"

#include <cstring>

EventType EnterFrameEvent::ENTER_FRAME = {"enterFrame", -1};

EventType MouseEvent::MOUSE_DOWN = {"mouseDown", -1};
EventType MouseEvent::MOUSE_UP = {"mouseUp", -1};
EventType MouseEvent::MOUSE_MOVE = {"mouseMove", -1};
EventType MouseEvent::MOUSE_HOVER = {"mouseHover", -1};
EventType MouseEvent::MOUSE_WHEEL = {"mouseWheel", -1};

EventType TouchEvent::TOUCHES_BEGIN = {"touchesBegin", -1};
EventType TouchEvent::TOUCHES_MOVE = {"touchesMove", -1};
EventType TouchEvent::TOUCHES_END = {"touchesEnd", -1};
EventType TouchEvent::TOUCHES_CANCEL = {"touchesCancel", -1};

EventType PenTabletEvent::PENTABLET_PRESS = {"pentabletPress", -1};
EventType PenTabletEvent::PENTABLET_MOVE = {"pentabletMove", -1};
EventType PenTabletEvent::PENTABLET_RELEASE = {"pentabletRelease", -1};

EventType TimerEvent::TIMER = {"timer", -1};
EventType TimerEvent::TIMER_COMPLETE = {"timerComplete", -1};

EventType StageOrientationEvent::ORIENTATION_CHANGE = {"orientationChange", -1};

EventType ErrorEvent::ERROR = {"error", -1};

EventType ProgressEvent::PROGRESS = {"progress", -1};

EventType KeyboardEvent::KEY_DOWN = {"keyDown", -1};
EventType KeyboardEvent::KEY_UP = {"keyUp", -1};

EventType CompleteEvent::COMPLETE = {"complete", -1};

// Identity is tested first as the cheap case; the name comparison also accepts a separate type
// object spelled "mouseWheel". A null name is never handed to strcmp.
static bool isWheelType(const EventType& type) {
    return &type == &MouseEvent::MOUSE_WHEEL ||
           (type.name && std::strcmp(type.name, MouseEvent::MOUSE_WHEEL.name) == 0);
}

MouseEvent::MouseEvent(const EventType& type, int x, int y, int button, float sx, float sy,
                       float tx, float ty, int wheel)
    : Event(type), x(x), y(y), wheel(wheel), button(button), sx(sx), sy(sy), tx(tx), ty(ty) {
    // The parameters hide the members of the same name, so this-> is required to change the stored
    // values. A "mouseDown" built with wheel 3 stores wheel 0 and keeps its button; a "mouseWheel"
    // built with button 2 stores button 1 and keeps its wheel.
    if (isWheelType(type))
        this->button = 1;
    else
        this->wheel = 0;
}

// Each class needs its own override, since the type of this inside the body is what tells the
// visitor which event it receives.
void EnterFrameEvent::accept(EventVisitor* v) { v->visit(this); }
void MouseEvent::accept(EventVisitor* v) { v->visit(this); }
void TouchEvent::accept(EventVisitor* v) { v->visit(this); }
void PenTabletEvent::accept(EventVisitor* v) { v->visit(this); }
void TimerEvent::accept(EventVisitor* v) { v->visit(this); }
void StageOrientationEvent::accept(EventVisitor* v) { v->visit(this); }
void ErrorEvent::accept(EventVisitor* v) { v->visit(this); }
void ProgressEvent::accept(EventVisitor* v) { v->visit(this); }
void KeyboardEvent::accept(EventVisitor* v) { v->visit(this); }
void CompleteEvent::accept(EventVisitor* v) { v->visit(this); }
