/*
 * Binds a native Timer to Lua and keeps the Lua object of a running timer reachable through a
 * registry table keyed by the native pointer. start adds that hold; stop, reset and pause remove
 * it, and a native TimerListener removes it when the timer completes. The setters keep to the same
 * rule whenever they end a run. The native timer therefore changes state first, and the hold is
 * then adjusted to match. The scheduler-wide functions take no timer and work on the application's
 * scheduler.
 */
#include "timerbinder.h"

#include <climits>
#include <cmath>

#include "2dsg/application.h"
#include "2dsg/events.h"
#include "2dsg/timer.h"
#include "2dsg/timerscheduler.h"
#include "binder.h"
#include "cppluabridge.h"
#include "keys.h"
#include "libs/core/luaglue.h"
#include "luaapplication.h"
#include "luastackguard.h"

namespace {

char keyTimerApplication;  // registry: the Application given at registration
char keyTimerListener;     // GReferenced data key of a timer's TimerListener

Application* timerApplication(lua_State* L)
{
    luaL_rawgetptr(L, LUA_REGISTRYINDEX, &keyTimerApplication);
    Application* application = static_cast<Application*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    // A null stored at registration falls back to the host's application. With neither an error is
    // raised, so callers get a non-null pointer.
    if (!application) {
        if (LuaApplication* host = LuaApplication::fromState(L))
            application = host->getApplication();
    }
    if (!application)
        luaL_error(L, "Timer: no application in this Lua state");
    return application;
}

Timer* checkTimer(lua_State* L, int index)
{
    Timer* timer = static_cast<Timer*>(Binder(L).getInstance("Timer", index));
    if (!timer)
        luaL_argerror(L, index, "Timer has no native object");
    return timer;
}

// An integer argument that must fit an int: a Lua error for NaN and for values
// beyond the int range, instead of a conversion with no defined result.
int checkInt(lua_State* L, int index)
{
    const lua_Number n = luaL_checknumber(L, index);
    // Written as a negated range test so that NaN, which fails both comparisons, is rejected. The
    // open bounds admit fractions that truncate into range: 2147483647.9 gives 2147483647, while
    // 2147483648 is refused.
    if (!(n > lua_Number(INT_MIN) - 1.0 && n < lua_Number(INT_MAX) + 1.0))
        luaL_argerror(L, index, "integer out of range");
    return static_cast<int>(n);
}

int optInt(lua_State* L, int index, int fallback)
{
    return lua_isnoneornil(L, index) ? fallback : checkInt(L, index);
}

// runningTimers[timer] = the object at `object`.
void holdRunning(lua_State* L, Timer* timer, int object)
{
    // Holding the same timer twice overwrites one entry, so a single release is enough. `object`
    // must be an absolute stack index, since the pushes here would shift the meaning of a negative
    // one.
    pushRegistryTableMade(L, &keyRunningTimers);
    lua_pushlightuserdata(L, timer);
    lua_pushvalue(L, object);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// Removes runningTimers[timer] when present. Raw reads and the clearing of an
// existing key only: nothing allocates, so nothing can raise.
void releaseRunning(lua_State* L, Timer* timer)
{
    luaL_rawgetptr(L, LUA_REGISTRYINDEX, &keyRunningTimers);
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, timer);
        lua_rawget(L, -2);
        const bool present = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (present) {
            lua_pushlightuserdata(L, timer);
            lua_pushnil(L);
            lua_rawset(L, -3);
        }
    }
    lua_pop(L, 1);
}

int create(lua_State* L)
{
    LuaStackGuard guard(L, "TimerBinder::create", 1);
    const double delay = luaL_checknumber(L, 1);
    const int repeatCount = optInt(L, 2, 0);
    Application* application = timerApplication(L);

    Timer* timer = new Timer(application, delay, repeatCount);
    try {
        Binder(L).pushInstance("Timer", timer);
    } catch (...) {
        // The push did not complete, so no Lua object owns the timer; its reference is dropped
        // here before the exception goes on.
        timer->unref();
        throw;
    }
    // From here the Lua object owns the timer.

    TimerListener* listener = new TimerListener(mainLuaState(L), timer);
    // The listener is given the main state because L may be a coroutine, which can be collected
    // long before the timer completes. It is attached as data before the unref below, which would
    // otherwise drop its last reference.
    timer->setData(&keyTimerListener, listener);
    listener->unref();  // the timer holds the only reference
    timer->addEventListener(TimerEvent::TIMER_COMPLETE, listener, &TimerListener::timerComplete);
    return 1;
}

int start(lua_State* L)
{
    LuaStackGuard guard(L, "TimerBinder::start", 0);
    Timer* timer = checkTimer(L, 1);
    timer->start();
    if (timer->running())  // a timer whose scene is gone cannot start
        holdRunning(L, timer, 1);
    return 0;
}

int stop(lua_State* L)
{
    LuaStackGuard guard(L, "TimerBinder::stop()", 0);
    Timer* timer = checkTimer(L, 1);
    timer->stop();
    releaseRunning(L, timer);
    return 0;
}

int reset(lua_State* L)
{
    LuaStackGuard guard(L, "TimerBinder::reset()", 0);
    Timer* timer = checkTimer(L, 1);
    // Stopping first means the count is cleared on a timer that no longer runs.
    timer->stop();
    timer->setCurrentCount(0);
    releaseRunning(L, timer);
    return 0;
}

int pause(lua_State* L)
{
    LuaStackGuard guard(L, "TimerBinder::pause()", 0);
    Timer* timer = checkTimer(L, 1);
    timer->pause();
    releaseRunning(L, timer);
    return 0;
}

int getDelay(lua_State* L)
{
    LuaStackGuard guard(L, "TimerBinder::getDelay", 1);
    lua_pushnumber(L, checkTimer(L, 1)->delay());
    return 1;
}

int getCurrentCount(lua_State* L)
{
    LuaStackGuard guard(L, "TimerBinder::getCurrentCount", 1);
    lua_pushinteger(L, checkTimer(L, 1)->currentCount());
    return 1;
}

int getRepeatCount(lua_State* L)
{
    LuaStackGuard guard(L, "TimerBinder::getRepeatCount", 1);
    lua_pushinteger(L, checkTimer(L, 1)->repeatCount());
    return 1;
}

int isRunning(lua_State* L)
{
    LuaStackGuard guard(L, "TimerBinder::getRunning", 1);
    lua_pushboolean(L, checkTimer(L, 1)->running());
    return 1;
}

int setDelay(lua_State* L)
{
    LuaStackGuard guard(L, "TimerBinder::setDelay", 0);
    Timer* timer = checkTimer(L, 1);
    const double delay = luaL_checknumber(L, 2);
    timer->setDelay(delay);
    if (timer->running()) {
        // A full period of the new delay; the hold stays, as the timer runs on.
        timer->stop();
        timer->start();
        // The restart can fail just as in start(); the hold must then go, or the registry would
        // keep the object of a stopped timer alive.
        if (!timer->running())
            releaseRunning(L, timer);
    }
    return 0;
}

int setRepeatCount(lua_State* L)
{
    LuaStackGuard guard(L, "TimerBinder::setRepeatCount", 0);
    Timer* timer = checkTimer(L, 1);
    const int repeatCount = checkInt(L, 2);
    timer->setRepeatCount(repeatCount);
    // 0 is left out of the test and does not stop the timer. With a current count of 3, a new
    // value of 2 or 3 stops it at once, while 5 lets it run on.
    if (repeatCount != 0 && timer->currentCount() >= repeatCount) {
        timer->stop();
        releaseRunning(L, timer);
    }
    return 0;
}

int pauseAll(lua_State* L)
{
    // The holds are left alone, unlike in pause(), so the objects of timers paused here stay
    // reachable until resumeAll.
    timerApplication(L)->getTimerScheduler()->pauseAll();
    return 0;
}

int resumeAll(lua_State* L)
{
    timerApplication(L)->getTimerScheduler()->resumeAll();
    return 0;
}

int stopAll(lua_State* L)
{
    timerApplication(L)->getTimerScheduler()->stopAll();
    // Replacing the table drops every hold at once. The scheduler stops the timers first, so their
    // objects become collectable only after that.
    lua_newtable(L);
    luaL_rawsetptr(L, LUA_REGISTRYINDEX, &keyRunningTimers);
    return 0;
}

}  // namespace

TimerListener::TimerListener(lua_State* L, Timer* timer)
    : L_(L), generation_(trackLuaState(L)), timer_(timer)
{
}

void TimerListener::timerComplete(TimerEvent*)
{
    // The liveness test has to come first, since L_ may point to a closed state that
    // lua_checkstack must not touch. The 3 slots are what releaseRunning needs at its deepest: the
    // table, the key and the nil.
    if (!luaStateAlive(L_, generation_) || !lua_checkstack(L_, 3))
        return;
    // A listener of this timer's last "timer" event may have started it again
    // before this event came: then it runs, and its hold must stay.
    if (timer_->running())
        return;
    LuaStackGuard guard(L_, "TimerListener::timerComplete", 0);
    releaseRunning(L_, timer_);
}

TimerBinder::TimerBinder(lua_State* L, Application* application)
{
    lua_pushlightuserdata(L, application);
    luaL_rawsetptr(L, LUA_REGISTRYINDEX, &keyTimerApplication);

    static const luaL_Reg functionList[] = {
        {"start", start},
        {"stop", stop},
        {"reset", reset},
        {"pause", pause},
        {"getDelay", getDelay},
        {"getCurrentCount", getCurrentCount},
        {"getRepeatCount", getRepeatCount},
        {"isRunning", isRunning},
        {"setDelay", setDelay},
        {"setRepeatCount", setRepeatCount},
        {"pauseAll", pauseAll},
        {"resumeAll", resumeAll},
        {"stopAll", stopAll},
        {nullptr, nullptr},
    };
    Binder(L).createClass("Timer", "EventDispatcher", create, Binder::destruct, functionList);
}

void registerTimerBinder(lua_State* L, Application* application)
{
    TimerBinder binder(L, application);
}
