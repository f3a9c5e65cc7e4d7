#pragma once
// The Lua class Timer (base EventDispatcher). A running timer's Lua object is
// held in the registry's running-timer table, so a project may start a timer,
// drop every reference to it and still get its events; the hold ends when the
// timer stops, pauses, is reset or completes.
#include <lua.hpp>

#include "libs/core/eventdispatcher.h"

class Application;
class Timer;
class TimerEvent;

// Attached to each Lua-made timer as its data; listens natively for its
// "timerComplete" and then drops the timer's hold in the running-timer table.
class TimerListener : public EventDispatcher {
public:
    // `L` is the host's main state.
    TimerListener(lua_State* L, Timer* timer);

    void timerComplete(TimerEvent* event);

    Timer* timer() const { return timer_; }

private:
    lua_State* L_;
    unsigned generation_;  // of L_, which may be closed before the timer dies
    Timer* timer_;         // no reference: the timer owns the listener
};

class TimerBinder {
public:
    // Timer.new makes timers of `application` (when null: of the state's host).
    TimerBinder(lua_State* L, Application* application);
};

// Start-up registration (class 3, after EventDispatcher).
void registerTimerBinder(lua_State* L, Application* application);
