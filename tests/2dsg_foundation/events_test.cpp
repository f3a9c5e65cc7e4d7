/*
 * Each event class is built directly, without a dispatcher, and checked for what its constructor
 * stores and for what it does with a visitor. The visitor tests send an event through accept() and
 * read back which overload ran, so they fix the link between a class and its visitor slot. The
 * remaining tests cover the type names, the id counter shared between event classes, the special
 * handling of wheel data and the pointer a touch event keeps to its platform record.
 */
#include "2dsg/events.h"

#include <gtest/gtest.h>

#include <cstring>

#include "libs/platform/ginput.h"

namespace {

// Stores the number of the overload that ran and the pointer it was given. Slot 6 and the Lua
// overload bypass note(), so after them `seen` is still null and the pointer check in kindOf()
// would fail.
class KindVisitor : public EventVisitor {
public:
    int kind = -1;
    Event* seen = nullptr;
    void visit(Event* e) override { note(0, e); }
    void visit(EnterFrameEvent* e) override { note(1, e); }
    void visit(MouseEvent* e) override { note(2, e); }
    void visit(TouchEvent* e) override { note(3, e); }
    void visit(PenTabletEvent* e) override { note(4, e); }
    void visit(TimerEvent* e) override { note(5, e); }
    void visitReserved6() override { kind = 6; }
    void visit(StageOrientationEvent* e) override { note(7, e); }
    void visit(ErrorEvent* e) override { note(8, e); }
    void visit(ProgressEvent* e) override { note(9, e); }
    void visit(KeyboardEvent* e) override { note(10, e); }
    void visit(CompleteEvent* e) override { note(11, e); }
    void visit(LuaEvent*, void*) override { kind = 12; }

private:
    void note(int k, Event* e) {
        kind = k;
        seen = e;
    }
};

// Uses a new visitor per call, so a result cannot be left over from an earlier event. If accept()
// called nothing, kind would stay -1 and seen null, which fails both here and in the caller. The
// pointer check also shows that the event passes itself and not a copy.
int kindOf(Event& e) {
    KindVisitor v;
    e.accept(&v);
    EXPECT_EQ(&e, v.seen);
    return v.kind;
}

TEST(EngineEvents, EachClassAnswersItsVisitorKind) {
    ginput_TouchEvent touch{};
    Event plain(Event::ADDED_TO_STAGE);
    EnterFrameEvent enter(EnterFrameEvent::ENTER_FRAME, 60, 1, 1.0, 0.016, 0.002);
    MouseEvent mouse(MouseEvent::MOUSE_DOWN, 1, 2, 1, 1, 1, 0, 0);
    TouchEvent touches(TouchEvent::TOUCHES_BEGIN, &touch, 1, 1, 0, 0);
    PenTabletEvent pen(PenTabletEvent::PENTABLET_PRESS, 1, 2, 1, 5000, 0, 0, 0, 1, 1, 0, 0);
    TimerEvent timer(TimerEvent::TIMER);
    StageOrientationEvent orientation(StageOrientationEvent::ORIENTATION_CHANGE, 2);
    ErrorEvent error(ErrorEvent::ERROR);
    ProgressEvent progress(ProgressEvent::PROGRESS, 10, 100);
    KeyboardEvent key(KeyboardEvent::KEY_DOWN, 301, 0x1000012);
    CompleteEvent complete(CompleteEvent::COMPLETE);

    struct {
        Event* e;
        int kind;
    } cases[] = {{&plain, 0},       {&enter, 1},        {&mouse, 2},  {&touches, 3},
                 {&pen, 4},         {&timer, 5},        {&orientation, 7},
                 {&error, 8},       {&progress, 9},     {&key, 10},   {&complete, 11}};
    for (auto& c : cases) {
        EXPECT_EQ(c.kind, kindOf(*c.e)) << c.e->type();
        EXPECT_NE(6, kindOf(*c.e));
    }
}

TEST(EngineEvents, TypeNames) {
    const struct {
        const EventType& type;
        const char* name;
    } cases[] = {
        {EnterFrameEvent::ENTER_FRAME, "enterFrame"},
        {MouseEvent::MOUSE_DOWN, "mouseDown"},
        {MouseEvent::MOUSE_UP, "mouseUp"},
        {MouseEvent::MOUSE_MOVE, "mouseMove"},
        {MouseEvent::MOUSE_HOVER, "mouseHover"},
        {MouseEvent::MOUSE_WHEEL, "mouseWheel"},
        {TouchEvent::TOUCHES_BEGIN, "touchesBegin"},
        {TouchEvent::TOUCHES_MOVE, "touchesMove"},
        {TouchEvent::TOUCHES_END, "touchesEnd"},
        {TouchEvent::TOUCHES_CANCEL, "touchesCancel"},
        {PenTabletEvent::PENTABLET_PRESS, "pentabletPress"},
        {PenTabletEvent::PENTABLET_MOVE, "pentabletMove"},
        {PenTabletEvent::PENTABLET_RELEASE, "pentabletRelease"},
        {TimerEvent::TIMER, "timer"},
        {TimerEvent::TIMER_COMPLETE, "timerComplete"},
        {StageOrientationEvent::ORIENTATION_CHANGE, "orientationChange"},
        {ErrorEvent::ERROR, "error"},
        {ProgressEvent::PROGRESS, "progress"},
        {KeyboardEvent::KEY_DOWN, "keyDown"},
        {KeyboardEvent::KEY_UP, "keyUp"},
        {CompleteEvent::COMPLETE, "complete"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.name, c.type.name);
        // A TimerEvent is built from the type of every class in the table on purpose: type() must
        // return the name of the EventType passed in, not one tied to the C++ class.
        TimerEvent e(c.type);
        EXPECT_STREQ(c.name, e.type());
    }
}

TEST(EngineEvents, ConsecutiveUniqueIdsAndFreshState) {
    KeyboardEvent a(KeyboardEvent::KEY_UP, 1, 2);
    CompleteEvent b(CompleteEvent::COMPLETE);
    MouseEvent c(MouseEvent::MOUSE_MOVE, 0, 0, 0, 1, 1, 0, 0);
    // The three events are of different classes, so consecutive ids mean one common counter.
    // Constructing another event between these declarations would take an id and break the sums.
    EXPECT_EQ(a.uniqueId() + 1, b.uniqueId());
    EXPECT_EQ(b.uniqueId() + 1, c.uniqueId());
    EXPECT_FALSE(b.propagationStopped());
    EXPECT_EQ(nullptr, b.target());
}

TEST(EngineEvents, WheelCarriesButtonOneAndOthersWheelZero) {
    // The fourth argument asks for button 4, but a wheel event reports button 1 and keeps the
    // -120.
    MouseEvent wheel(MouseEvent::MOUSE_WHEEL, 10, 20, 4, 2, 2, 5, 6, -120);
    EXPECT_EQ(1, wheel.button);
    EXPECT_EQ(-120, wheel.wheel);
    // The reverse case: button 2 is kept, while the wheel argument 99 is dropped to 0 because the
    // type is not MOUSE_WHEEL.
    MouseEvent down(MouseEvent::MOUSE_DOWN, 10, 20, 2, 2, 2, 5, 6, 99);
    EXPECT_EQ(2, down.button);
    EXPECT_EQ(0, down.wheel);
    EXPECT_EQ(10, down.x);
    EXPECT_EQ(20, down.y);
    EXPECT_FLOAT_EQ(2, down.sx);
    EXPECT_FLOAT_EQ(6, down.ty);
}

TEST(EngineEvents, TouchEventBorrowsThePlatformRecord) {
    ginput_Touch all[2] = {{1, 2, 7, 10000, 0}, {3, 4, 8, 5000, 3}};
    ginput_TouchEvent record{{3, 4, 8, 5000, 3}, all, 2};
    TouchEvent e(TouchEvent::TOUCHES_MOVE, &record, 0.5f, 0.5f, 1, 2);
    // Comparing addresses proves that the event holds the caller's pointer. The record, and the
    // array it points to, must therefore outlive the event.
    EXPECT_EQ(&record, e.event);
    EXPECT_EQ(8, e.event->touch.id);
    EXPECT_EQ(2, e.event->allTouchesCount);
    EXPECT_EQ(7, e.event->allTouches[0].id);
}

}  // namespace
