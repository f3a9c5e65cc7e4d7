/*
 * Owns the Lua state and the Application of a running project and drives both from the host.
 * initialize() builds the pair and deinitialize() tears it down; a second initialize() does both.
 * loadFile(), enterFrame() and broadcastEvent() push a C closure and go through runProtected(),
 * which turns Lua errors into an ErrorStatus. Platform events take another way in: callbacks
 * registered for the object's whole life reach handlePlatformEvent(), which feeds plug-ins and the
 * Application. Hardware size, orientation, scale and print function are kept in members so that
 * they survive a restart.
 */
#include "luaapplication.h"

#include <cstring>

#include "2dsg/errorstatus.h"
#include "2dsg/events.h"
#include "2dsg/releasepool.h"
#include "2dsg/render/shaderengine.h"
#include "bindall.h"
#include "keys.h"
#include "libs/core/event.h"
#include "libs/core/pluginmanager.h"
#include "libs/platform/gapplication.h"
#include "libs/platform/gevent.h"
#include "libs/platform/ginput.h"
#include "libs/platform/glog.h"
#include "luastackguard.h"
#include "tlsf.h"

namespace {

void emptyFrameEvents(lua_State* L)
{
    luaL_rawgetptr(L, LUA_REGISTRYINDEX, &keyFrameEvents);
    if (lua_istable(L, -1))
        luaL_nullifytable(L, -1);
    lua_pop(L, 1);
}

// Project files are named relative to the project: no absolute names and no
// ".." component, with or without a drive prefix.
bool isProjectFileName(const char* name)
{
    if (!name || !*name)
        return false;
    const char* rest = name;
    // A prefix such as "|D|" is skipped before checking, so "|D|../x" is tested as "../x" and
    // refused. Without a second '|' the name is checked whole.
    if (name[0] == '|') {
        const char* close = std::strchr(name + 1, '|');
        if (close)
            rest = close + 1;
    }
    if (rest[0] == '/')
        return false;
    const char* part = rest;
    while (true) {
        const char* slash = std::strchr(part, '/');
        // Whole components are compared: "a/../b" is refused for its second part, while "a/..b"
        // passes because that part has length 3.
        const size_t length = slash ? size_t(slash - part) : std::strlen(part);
        if (length == 2 && part[0] == '.' && part[1] == '.')
            return false;
        if (!slash)
            break;
        part = slash + 1;
    }
    return true;
}

int closePlugin(lua_State* L)
{
    GGPlugin* plugin = static_cast<GGPlugin*>(lua_touserdata(L, 1));
    // Removed so that the plug-in's main starts with an empty stack.
    lua_pop(L, 1);
    plugin->main(L, 1);
    return 0;
}

}  // namespace

LuaApplication::LuaApplication()
    : playerMode_(true),
      physicsScale_(30),
      L_(nullptr),
      application_(nullptr),
      printFunc_(nullptr),
      printData_(nullptr),
      errorReporting_(true),
      hardwareOrientation_(ePortrait),
      hardwareWidth_(320),
      hardwareHeight_(480),
      scale_(1)
{
    // A throwaway state is opened just to read the print function a new state starts with; the
    // default stands in when that yields nothing.
    lua_State* scratch = luaL_newstate();
    if (scratch) {
        printFunc_ = lua_getprintfunc(scratch);
        lua_close(scratch);
    }
    if (!printFunc_)
        printFunc_ = lua_defaultprintfunc;

    // Registered here and not in initialize(), so events can arrive while no project is loaded;
    // handlePlatformEvent() drops those.
    ginput_addCallback(platformCallback, this);
    gapplication_addCallback(platformCallback, this);
}

LuaApplication::~LuaApplication()
{
    // The same function and pointer pair as in the constructor identifies the registration to
    // remove.
    ginput_removeCallback(platformCallback, this);
    gapplication_removeCallback(platformCallback, this);
}

void LuaApplication::initialize(ErrorStatus* status)
{
    // Calling this on a running project is a restart: the old state and scene are torn down first.
    if (application_)
        deinitialize();

    clearString();
    startupError_.clear();
    physicsScale_ = 30;

    application_ = new Application;
    // The new Application knows nothing of earlier setter calls, so the stored hardware values are
    // replayed into it.
    application_->setHardwareOrientation(hardwareOrientation_);
    application_->setHardwareDimensions(hardwareWidth_, hardwareHeight_);
    application_->setCanvasScale(scale_);

    L_ = lua_newstate(luaPoolAlloc, nullptr);
    if (!L_) {
        // With application_ null again, later calls behave as if initialize() had not run.
        delete application_;
        application_ = nullptr;
        startupError_ = "not enough memory for a Lua state";
        report(startupError_, status);
        return;
    }

    // Stored once under its registry key, where enterFrame() fetches it for each frame.
    lua_pushcfunction(L_, frameClosure);
    luaL_rawsetptr(L_, LUA_REGISTRYINDEX, &keyFrameClosure);

    application_->createScene();
    if (ShaderEngine::engine)
        ShaderEngine::engine->reset();

    // The cast fixes which pointer goes through void*; code reading it back must cast to exactly
    // LuaApplicationBase*.
    luaL_setdata(L_, static_cast<LuaApplicationBase*>(this));
    luaL_openlibs(L_);
    // After the libraries: opening the base library puts the stock print back.
    lua_setprintfunc(L_, printFunc_, printData_);

    std::string error;
    // A binding failure leaves the state and Application in place. The text stays in startupError_
    // even when report() passes nothing on.
    if (!runBindAll(L_, application_, &error)) {
        startupError_ = error;
        report(error, status);
    }
}

void LuaApplication::deinitialize()
{
    if (!application_)
        return;

    // The order matters: the scene goes while the Lua state is still open, plug-ins close next,
    // and the Application is deleted last because lua_close can still run finalizers of Lua
    // objects.
    application_->destroyScene();

    if (L_) {
        // A plug-in that raises while closing must not take the player down.
        const std::vector<GGPlugin>& plugins = PluginManager::instance().plugins();
        for (size_t i = 0; i < plugins.size(); ++i) {
            // Plug-ins without a main function have nothing to call here.
            if (!plugins[i].main)
                continue;
            lua_pushcfunction(L_, closePlugin);
            lua_pushlightuserdata(L_, const_cast<GGPlugin*>(&plugins[i]));
            // Each plug-in gets its own protected call, so an error is logged and the loop goes on
            // to the next one.
            const int result = lua_pcall_traceback(L_, 1, 0, 0);
            if (result != 0) {
                glog_e("%s", luaErrorText(L_, -1, result).c_str());
                lua_pop(L_, 1);
            }
        }
        lua_close(L_);
        L_ = nullptr;
    }

    delete application_;
    application_ = nullptr;
    clearString();
}

void LuaApplication::report(const std::string& text, ErrorStatus* status) const
{
    // Nothing is written on success, so a caller must pass in a status that already means "no
    // error". A null status or disabled reporting drops the text.
    if (status && errorReporting_)
        *status = ErrorStatus(1, text.c_str());
}

void LuaApplication::runProtected(int nargs, ErrorStatus* status)
{
    // Expects the function and its nargs arguments on top of the stack. The call consumes them and
    // asks for no results; on failure a single error value is left, which is popped once its text
    // is copied, so the stack ends level either way.
    const int result = lua_pcall_traceback(L_, nargs, 0, 0);
    if (result != 0) {
        report(luaErrorText(L_, -1, result), status);
        lua_pop(L_, 1);
    }
}

void LuaApplication::loadFile(const char* name, ErrorStatus* status)
{
    if (!L_) {
        report("no Lua state to load a file into", status);
        return;
    }
    // Checked before the Lua stack is touched, so a refused name leaves nothing to undo.
    if (!isProjectFileName(name)) {
        report(std::string("cannot open ") + (name ? name : "(null)") +
                   ": not a file name inside the project",
               status);
        return;
    }

    // Declared before the guard, so it is destroyed after it, once the Lua work of this call is
    // finished.
    ReleasePoolScope pool(application_);
    LuaStackGuard guard(L_, "loadFile", 0);

    // Pushed below the chunk about to be loaded, so that runProtected(1) calls this closure with
    // the chunk as its argument.
    lua_pushcfunction(L_, callFileClosure);
    const int result = loadFileThroughVfs(L_, name);
    if (result != 0) {
        report(luaErrorText(L_, -1, result), status);
        // Two values: the load error and the closure waiting beneath it.
        lua_pop(L_, 2);
        return;
    }
    runProtected(1, status);
}

void LuaApplication::enterFrame(ErrorStatus* status)
{
    if (!L_)
        return;
    ReleasePoolScope pool(application_);
    LuaStackGuard guard(L_, "enterFrame", 0);
    // The closure takes no arguments; frameClosure() finds the application through the state.
    luaL_rawgetptr(L_, LUA_REGISTRYINDEX, &keyFrameClosure);
    runProtected(0, status);
}

void LuaApplication::broadcastEvent(Event* event, ErrorStatus* status)
{
    if (!L_)
        return;
    ReleasePoolScope pool(application_);
    lua_pushcfunction(L_, broadcastClosure);
    // Passed as a bare pointer that Lua does not own. The broadcast finishes before this method
    // returns, so an event on the caller's stack is enough.
    lua_pushlightuserdata(L_, event);
    runProtected(1, status);
}

int LuaApplication::callFileClosure(lua_State* L)
{
    // The -1 matches the chunk, the single argument, being consumed by the call below.
    LuaStackGuard guard(L, "callFile", -1);
    // Emptied before the chunk runs, so the file starts without event entries left from earlier
    // work.
    emptyFrameEvents(L);
    // Unprotected on purpose of its caller: an error in the file unwinds to the protected call in
    // runProtected().
    lua_call(L, 0, 0);
    return 0;
}

int LuaApplication::frameClosure(lua_State* L)
{
    LuaStackGuard guard(L, "enterFrame", 0);
    LuaApplication* self = fromState(L);
    Application* application = self->application_;

    // Last frame's event entries go before anything in this frame can add new ones. Platform
    // events, plug-in hooks and the application's tick follow in that order, and a Lua error in
    // one of them skips the rest of the frame.
    emptyFrameEvents(L);
    gevent_Tick();
    for (const GGPlugin& plugin : PluginManager::instance().plugins()) {
        if (plugin.enterFrame)
            plugin.enterFrame(L);
    }
    application->tickFrame();
    return 0;
}

int LuaApplication::broadcastClosure(lua_State* L)
{
    Event* event = static_cast<Event*>(lua_touserdata(L, 1));
    // The pointer is already held in `event`, so the broadcast starts with an empty stack.
    lua_pop(L, 1);
    LuaApplication* self = fromState(L);
    self->application_->broadcastEvent(event);
    return 0;
}

void LuaApplication::clearBackground()
{
    if (application_)
        application_->clearBackground();
}

void LuaApplication::renderFrame()
{
    if (application_)
        application_->renderFrame(-1);
}

void LuaApplication::setPrintFunc(LuaPrintFunc func, void* data)
{
    // Null selects the default function. Without a state the pair is just remembered, and
    // initialize() installs it.
    printFunc_ = func ? func : lua_defaultprintfunc;
    printData_ = data;
    if (L_)
        lua_setprintfunc(L_, printFunc_, printData_);
}

void LuaApplication::setHardwareOrientation(Orientation orientation)
{
    // Kept in a member as well, so the value may be set before initialize() and carries over a
    // restart; the hardware size and scale work the same way.
    hardwareOrientation_ = orientation;
    if (application_)
        application_->setHardwareOrientation(orientation);
}

void LuaApplication::setHardwareDimensions(int width, int height)
{
    hardwareWidth_ = width;
    hardwareHeight_ = height;
    if (application_)
        application_->setHardwareDimensions(width, height);
}

void LuaApplication::setScale(float scale)
{
    scale_ = scale;
    if (application_)
        application_->setCanvasScale(scale);
}

void LuaApplication::setLogicalDimensions(int width, int height)
{
    // Not kept in a member: without an Application the call has no effect, and a restart loses the
    // value. The scale mode, orientation and image scales below share this rule, so set them after
    // each initialize().
    if (application_)
        application_->setLogicalDimensions(width, height);
}

void LuaApplication::setScaleMode(ScaleMode mode)
{
    if (application_)
        application_->setScaleMode(mode);
}

void LuaApplication::setOrientation(Orientation orientation)
{
    if (application_)
        application_->setOrientation(orientation);
}

void LuaApplication::setImageScales(const std::vector<std::pair<std::string, float>>& scales)
{
    if (application_)
        application_->setImageScales(scales);
}

Orientation LuaApplication::getOrientation() const
{
    // Portrait is the answer while no project exists; the numeric getters below answer 0.
    return application_ ? application_->getOrientation() : ePortrait;
}

int LuaApplication::getLogicalWidth() const
{
    return application_ ? application_->getLogicalWidth() : 0;
}

int LuaApplication::getLogicalHeight() const
{
    return application_ ? application_->getLogicalHeight() : 0;
}

int LuaApplication::getHardwareWidth() const
{
    // Asks the Application, so it gives 0 before initialize() even though hardwareWidth_ already
    // holds a size.
    return application_ ? application_->getHardwareWidth() : 0;
}

int LuaApplication::getHardwareHeight() const
{
    return application_ ? application_->getHardwareHeight() : 0;
}

float LuaApplication::getLogicalTranslateX() const
{
    return application_ ? application_->getLogicalTranslateX() : 0;
}

float LuaApplication::getLogicalTranslateY() const
{
    return application_ ? application_->getLogicalTranslateY() : 0;
}

float LuaApplication::getLogicalScaleX() const
{
    // Zero without an Application, so check the result before dividing by it.
    return application_ ? application_->getLogicalScaleX() : 0;
}

float LuaApplication::getLogicalScaleY() const
{
    return application_ ? application_->getLogicalScaleY() : 0;
}

void LuaApplication::addFrameCallback(FrameCallback* callback)
{
    // Belongs to the current Application: a callback added before initialize() is ignored, and one
    // added earlier has to be added again after a restart.
    if (application_)
        application_->addFrameCallback(callback);
}

void LuaApplication::removeFrameCallback(FrameCallback* callback)
{
    if (application_)
        application_->removeFrameCallback(callback);
}

void LuaApplication::platformCallback(int type, void* event, void* udata)
{
    // udata is the `this` given at registration in the constructor.
    static_cast<LuaApplication*>(udata)->handlePlatformEvent(type, event);
}

void LuaApplication::broadcastNow(Event* event)
{
    // No null test and no protected call here, unlike broadcastEvent(): handlePlatformEvent() has
    // checked application_, and a Lua error unwinds to the protected call around the frame.
    application_->broadcastEvent(event);
}

void LuaApplication::handlePlatformEvent(int type, void* event)
{
    // Only ever called inside the frame entry; a state being rebuilt has nothing
    // to receive events.
    if (!application_ || !L_)
        return;

    const std::vector<GGPlugin>& plugins = PluginManager::instance().plugins();
    // Takes the hook as a pointer to member, so one loop serves suspend, resume, background and
    // foreground. Plug-ins that leave the hook null are skipped.
    auto callHooks = [&](GGPluginStateFunc GGPlugin::*hook) {
        for (const GGPlugin& plugin : plugins) {
            if (plugin.*hook)
                (plugin.*hook)(L_);
        }
    };

    switch (type) {
    case GAPPLICATION_VALUE: {
        // An event without data is passed on as value 0. This type goes to plug-ins alone, with no
        // broadcast.
        const int value = event ? static_cast<gapplication_ValueEvent*>(event)->value : 0;
        for (const GGPlugin& plugin : plugins) {
            if (plugin.applicationEvent)
                plugin.applicationEvent(L_, value);
        }
        break;
    }
    case GAPPLICATION_START: {
        Event e(Event::APPLICATION_START);
        broadcastNow(&e);
        break;
    }
    case GAPPLICATION_EXIT: {
        Event e(Event::APPLICATION_EXIT);
        broadcastNow(&e);
        break;
    }
    case GAPPLICATION_SUSPEND: {
        // Plug-ins hear of the change before the Lua listeners do; the three cases below keep the
        // same order.
        callHooks(&GGPlugin::suspend);
        Event e(Event::APPLICATION_SUSPEND);
        broadcastNow(&e);
        break;
    }
    case GAPPLICATION_RESUME: {
        callHooks(&GGPlugin::resume);
        Event e(Event::APPLICATION_RESUME);
        broadcastNow(&e);
        break;
    }
    case GAPPLICATION_BACKGROUND: {
        callHooks(&GGPlugin::background);
        Event e(Event::APPLICATION_BACKGROUND);
        broadcastNow(&e);
        break;
    }
    case GAPPLICATION_FOREGROUND: {
        callHooks(&GGPlugin::foreground);
        Event e(Event::APPLICATION_FOREGROUND);
        broadcastNow(&e);
        break;
    }
    case GAPPLICATION_MEMORY_WARNING: {
        Event e(Event::MEMORY_WARNING);
        broadcastNow(&e);
        // Collecting after the broadcast lets memory that listeners just let go be reclaimed. The
        // second pass matters because an object with a finalizer is freed in a cycle after the one
        // that finalizes it.
        lua_gc(L_, LUA_GCCOLLECT, 0);
        lua_gc(L_, LUA_GCCOLLECT, 0);
        break;
    }
    case GAPPLICATION_ORIENTATION_CHANGE: {
        // The orientation is read from the data, so a missing event is ignored here, as in the
        // input cases below.
        if (!event)
            break;
        StageOrientationEvent e(StageOrientationEvent::ORIENTATION_CHANGE,
                                static_cast<gapplication_OrientationEvent*>(event)->orientation);
        broadcastNow(&e);
        break;
    }
    case GINPUT_MOUSE_DOWN_EVENT:
    case GINPUT_MOUSE_MOVE_EVENT:
    case GINPUT_MOUSE_HOVER_EVENT:
    case GINPUT_MOUSE_UP_EVENT: {
        if (!event)
            break;
        const ginput_MouseEvent* m = static_cast<ginput_MouseEvent*>(event);
        // The four labels share one data type; the last branch stands for mouse up, so a label
        // added above needs its own test here.
        if (type == GINPUT_MOUSE_DOWN_EVENT)
            application_->mouseDown(m->x, m->y, m->button);
        else if (type == GINPUT_MOUSE_MOVE_EVENT)
            application_->mouseMove(m->x, m->y, m->button);
        else if (type == GINPUT_MOUSE_HOVER_EVENT)
            application_->mouseHover(m->x, m->y, m->button);
        else
            application_->mouseUp(m->x, m->y, m->button);
        break;
    }
    case GINPUT_MOUSE_WHEEL_EVENT: {
        if (!event)
            break;
        const ginput_MouseEvent* m = static_cast<ginput_MouseEvent*>(event);
        application_->mouseWheel(m->x, m->y, m->wheel);
        break;
    }
    case GINPUT_TOUCH_BEGIN_EVENT:
    case GINPUT_TOUCH_MOVE_EVENT:
    case GINPUT_TOUCH_END_EVENT:
    case GINPUT_TOUCH_CANCEL_EVENT: {
        if (!event)
            break;
        ginput_TouchEvent* t = static_cast<ginput_TouchEvent*>(event);
        // Touch data is handed over whole, not as separate fields; the final branch is the cancel
        // case.
        if (type == GINPUT_TOUCH_BEGIN_EVENT)
            application_->touchesBegin(t);
        else if (type == GINPUT_TOUCH_MOVE_EVENT)
            application_->touchesMove(t);
        else if (type == GINPUT_TOUCH_END_EVENT)
            application_->touchesEnd(t);
        else
            application_->touchesCancel(t);
        break;
    }
    case GINPUT_PENTABLET_PRESS_EVENT:
    case GINPUT_PENTABLET_MOVE_EVENT:
    case GINPUT_PENTABLET_RELEASE_EVENT: {
        if (!event)
            break;
        const ginput_PenTabletEvent* p = static_cast<ginput_PenTabletEvent*>(event);
        // All three pen phases pass the same seven values in the same order, and the final branch
        // is the release.
        if (type == GINPUT_PENTABLET_PRESS_EVENT)
            application_->pentabletPress(p->x, p->y, p->pointerType, p->pressure, p->tiltX,
                                         p->tiltY, p->tangentialPressure);
        else if (type == GINPUT_PENTABLET_MOVE_EVENT)
            application_->pentabletMove(p->x, p->y, p->pointerType, p->pressure, p->tiltX,
                                        p->tiltY, p->tangentialPressure);
        else
            application_->pentabletRelease(p->x, p->y, p->pointerType, p->pressure, p->tiltX,
                                           p->tiltY, p->tangentialPressure);
        break;
    }
    case GINPUT_KEY_DOWN_EVENT:
    case GINPUT_KEY_UP_EVENT: {
        if (!event)
            break;
        const ginput_KeyEvent* k = static_cast<ginput_KeyEvent*>(event);
        // Both codes from the platform are passed along, keyCode first and realCode second.
        if (type == GINPUT_KEY_DOWN_EVENT)
            application_->keyDown(k->keyCode, k->realCode);
        else
            application_->keyUp(k->keyCode, k->realCode);
        break;
    }
    default:
        // Input and application events share this one callback, so types without a case here are
        // ignored.
        break;
    }
}
