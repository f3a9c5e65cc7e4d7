#pragma once
// The visitors that tell engine events apart and turn each into the Lua table a
// listener receives.
#include <lua.hpp>

#include "libs/core/event.h"

class CppLuaBridge;

// Finds an event's kind (0..12; 6 is never reached).
class EventTypeVisitor : public EventVisitor {
public:
    int kind = -1;

    void visit(Event*) override { kind = 0; }
    void visit(EnterFrameEvent*) override { kind = 1; }
    void visit(MouseEvent*) override { kind = 2; }
    void visit(TouchEvent*) override { kind = 3; }
    void visit(PenTabletEvent*) override { kind = 4; }
    void visit(TimerEvent*) override { kind = 5; }
    void visitReserved6() override { kind = 6; }
    void visit(StageOrientationEvent*) override { kind = 7; }
    void visit(ErrorEvent*) override { kind = 8; }
    void visit(ProgressEvent*) override { kind = 9; }
    void visit(KeyboardEvent*) override { kind = 10; }
    void visit(CompleteEvent*) override { kind = 11; }
    void visit(LuaEvent*, void*) override { kind = 12; }
};

// Calls the bridge's listener closure with the event's table. The frequent
// kinds refill one shared table per kind (once per event however many
// listeners it has); the rare ones get a table per event, cached for the frame.
class PushEventVisitor : public EventVisitor {
public:
    PushEventVisitor(lua_State* L, CppLuaBridge* bridge) : L(L), bridge(bridge) {}

    void visit(Event* v) override;
    void visit(EnterFrameEvent* v) override;
    void visit(MouseEvent* v) override;
    void visit(TouchEvent* v) override;
    void visit(PenTabletEvent* v) override;
    void visit(TimerEvent* v) override;
    void visit(StageOrientationEvent* v) override;
    void visit(ErrorEvent* v) override;
    void visit(ProgressEvent* v) override;
    void visit(KeyboardEvent* v) override;
    void visit(CompleteEvent* v) override;
    void visit(LuaEvent*, void*) override {}

private:
    lua_State* L;
    CppLuaBridge* bridge;
};

// Marks a native event as alive while its listeners run. An event table keeps
// its native pointer after the dispatch, but the Event methods reach the native
// event only while it is marked here (and, for tables that carry "__uniqueid",
// only when the ids agree): a kept table never touches a dead event.
class LiveEventScope {
public:
    explicit LiveEventScope(Event* event);
    ~LiveEventScope();
    LiveEventScope(const LiveEventScope&) = delete;
    LiveEventScope& operator=(const LiveEventScope&) = delete;

    // True when `event` is marked and, when `uniqueId` is given, was marked with that id.
    static bool isLive(const Event* event, const int* uniqueId);
};
