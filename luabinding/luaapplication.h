#pragma once
// The host of a project's Lua state: builds a fresh state with its scene
// Application, loads the project's files into it, runs one protected entry per
// frame, broadcasts events through it and turns every Lua error into an
// ErrorStatus for its caller. It also receives the platform library's input and
// application events (delivered only inside gevent_Tick, which runs inside the
// frame entry) and passes each to the Application or broadcasts it.
//
// The bindings reach the host from any Lua function through luaL_getdata(L).
#include <string>
#include <utility>
#include <vector>

#include <lua.hpp>

#include "2dsg/application.h"
#include "libs/core/luaglue.h"

class ErrorStatus;
class Event;

// The part of the host a plug-in may use, through the address in the state's
// data slot. The order of these virtual functions is part of the plug-in ABI.
class LuaApplicationBase {
public:
    virtual ~LuaApplicationBase() {}
    virtual void initialize() = 0;
    virtual void deinitialize() = 0;
    virtual void setString(const char* text) = 0;
    virtual bool hasString() const = 0;
    virtual const char* getString() const = 0;
    virtual void clearString() = 0;
};

class LuaApplication : public LuaApplicationBase {
public:
    // Registers the platform callback; makes no Lua state.
    LuaApplication();
    // Removes the platform callback. The owner deinitializes first.
    ~LuaApplication() override;

    // A new Application and Lua state. An error of a plug-in's open call or of a
    // built-in script does not stop the rest of the start-up: the state is built
    // and usable, and the error (message with traceback) is given as code 1 in
    // *status (may be null) and kept in startupError().
    void initialize() override { initialize(nullptr); }
    void initialize(ErrorStatus* status);
    // Tears both down; does nothing while not initialized.
    void deinitialize() override;
    bool isInitialized() const { return application_ != nullptr; }
    // The start-up error of the last initialize, "" when there was none.
    const std::string& startupError() const { return startupError_; }

    // Loads and runs one project file, named as in the virtual file system
    // ("main.lua", "|D|x.lua"). A name that is absolute or steps out with ".."
    // is refused with an error. On any error *status (may be null) becomes code
    // 1 with the message and traceback, unless error reporting is off.
    void loadFile(const char* name, ErrorStatus* status);
    // One protected frame: the platform event queue, the plug-ins' frame hooks
    // and the Application's frame tick.
    void enterFrame(ErrorStatus* status);
    // Sends the event to every live dispatcher inside a protected call.
    void broadcastEvent(Event* event, ErrorStatus* status);
    void clearBackground();
    void renderFrame();

    void setPrintFunc(LuaPrintFunc func, void* data);
    void setPlayerMode(bool isPlayer) { playerMode_ = isPlayer; }
    bool isPlayerMode() const { return playerMode_; }
    void enableErrorReporting() { errorReporting_ = true; }
    lua_State* getLuaState() const { return L_; }
    // The scene of the current state; null while not initialized.
    Application* getApplication() const { return application_; }
    // The host of a state or of any coroutine of it (its data slot); null for a
    // state that no host made. getLuaState() of the result is the main state.
    static LuaApplication* fromState(lua_State* L)
    {
        return static_cast<LuaApplication*>(static_cast<LuaApplicationBase*>(luaL_getdata(L)));
    }

    float getPhysicsScale() const { return physicsScale_; }
    void setPhysicsScale(float scale) { physicsScale_ = scale; }

    // Kept across deinitialize and given to every new Application.
    void setHardwareOrientation(Orientation orientation);
    void setHardwareDimensions(int width, int height);
    void setScale(float scale);

    // Forwarders to the Application (no effect, or 0, while not initialized).
    void setLogicalDimensions(int width, int height);
    void setScaleMode(ScaleMode mode);
    void setOrientation(Orientation orientation);
    void setImageScales(const std::vector<std::pair<std::string, float>>& scales);
    Orientation getOrientation() const;
    int getLogicalWidth() const;
    int getLogicalHeight() const;
    int getHardwareWidth() const;
    int getHardwareHeight() const;
    float getLogicalTranslateX() const;
    float getLogicalTranslateY() const;
    float getLogicalScaleX() const;
    float getLogicalScaleY() const;

    // Per-frame native callbacks, run by the Application's frame tick.
    void addFrameCallback(FrameCallback* callback);
    void removeFrameCallback(FrameCallback* callback);

    void setString(const char* text) override { text_ = text ? text : ""; }
    bool hasString() const override { return !text_.empty(); }
    const char* getString() const override { return text_.c_str(); }
    void clearString() override { text_.clear(); }

    LuaApplication(const LuaApplication&) = delete;
    LuaApplication& operator=(const LuaApplication&) = delete;

private:
    static void platformCallback(int type, void* event, void* udata);
    void handlePlatformEvent(int type, void* event);
    void broadcastNow(Event* event);
    // Runs the function below `nargs` arguments on the stack, reporting a Lua error.
    void runProtected(int nargs, ErrorStatus* status);
    void report(const std::string& text, ErrorStatus* status) const;

    static int frameClosure(lua_State* L);
    static int callFileClosure(lua_State* L);
    static int broadcastClosure(lua_State* L);

    bool playerMode_;
    float physicsScale_;
    lua_State* L_;
    Application* application_;
    LuaPrintFunc printFunc_;
    void* printData_;
    bool errorReporting_;
    Orientation hardwareOrientation_;
    int hardwareWidth_, hardwareHeight_;
    float scale_;
    std::string text_;
    std::string startupError_;
};
