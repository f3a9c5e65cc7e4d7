/*
 * Lets Lua scripts read and change application-wide display settings through the stage object.
 * Each method takes the stage from argument 1, follows it to its application and calls that, so no
 * setting is kept here. Orientations are strings on the Lua side, and class constants such as
 * Stage.PORTRAIT hold the same strings. The constructor makes the class first, then adds the
 * constants, and last wraps the existing native stage as a global.
 */
#include "stagebinder.h"

#include <cstdio>

#include "2dsg/application.h"
#include "2dsg/stage.h"
#include "binder.h"
#include "luastackguard.h"

namespace {

Stage* checkStage(lua_State* L)
{
    Stage* stage = static_cast<Stage*>(Binder(L).getInstance("Stage", 1));
    if (!stage)
        luaL_argerror(L, 1, "Stage has no native object");
    return stage;
}

// Neither failure returns: luaL_argerror and luaL_error both leave the function, so callers use
// the result without a null test.
Application* applicationOf(lua_State* L)
{
    Application* application = checkStage(L)->application();
    if (!application)
        luaL_error(L, "the stage has no application");
    return application;
}

// Indexed by the number the application returns, so the order matters; it differs from the order
// of kChoices below.
const char* const kOrientationNames[] = {"portrait", "landscapeLeft", "portraitUpsideDown",
                                         "landscapeRight"};

int getOrientation(lua_State* L)
{
    LuaStackGuard guard(L, "getOrientation", 1);
    const int orientation = applicationOf(L)->getOrientation();
    // A number outside 0 to 3 reads as "portrait"; 2, for example, gives "portraitUpsideDown".
    lua_pushstring(L, orientation >= 0 && orientation < 4 ? kOrientationNames[orientation]
                                                          : kOrientationNames[0]);
    return 1;
}

// An argument that matches no constant prints a warning and leaves the orientation unchanged
// instead of raising an error.
int setOrientation(lua_State* L)
{
    LuaStackGuard guard(L, "StageBinder::setOrientation", 0);
    Application* application = applicationOf(L);
    // Compared in this order with the class constants.
    static const struct {
        const char* constant;
        Orientation orientation;
    } kChoices[] = {
        {"PORTRAIT", ePortrait},
        {"PORTRAIT_UPSIDE_DOWN", ePortraitUpsideDown},
        {"LANDSCAPE_LEFT", eLandscapeLeft},
        {"LANDSCAPE_RIGHT", eLandscapeRight},
    };
    lua_getglobal(L, "Stage");
    const int classTable = lua_gettop(L);
    for (const auto& choice : kChoices) {
        if (!lua_istable(L, classTable))
            break;
        lua_getfield(L, classTable, choice.constant);
        // The constant is read from the class table at call time, so a plain string such as
        // "landscapeLeft" matches as well, and a script that reassigns a constant changes what is
        // accepted.
        const bool match = lua_equal(L, -1, 2);
        lua_pop(L, 1);
        if (match) {
            // Drops the class table, since this early return must leave the stack as balanced as
            // the normal exit does.
            lua_pop(L, 1);
            application->setOrientation(choice.orientation);
            return 0;
        }
    }
    lua_pop(L, 1);
    std::printf("Warning: bad argument #1 'setOrientation' (PORTRAIT or PORTRAIT_UPSIDE_DOWN or "
                "LANDSCAPE_LEFT or LANDSCAPE_RIGHT expected)\n");
    std::fflush(stdout);
    return 0;
}

int getClearColorBuffer(lua_State* L)
{
    LuaStackGuard guard(L, "StageBinder::getClearColorBuffer", 1);
    lua_pushboolean(L, applicationOf(L)->getClearColorBuffer());
    return 1;
}

int setClearColorBuffer(lua_State* L)
{
    LuaStackGuard guard(L, "StageBinder::setClearColorBuffer", 0);
    // Lua truth applies: nil or a missing argument turns the setting off, while 0 turns it on.
    applicationOf(L)->setClearColorBuffer(lua_toboolean(L, 2) != 0);
    return 0;
}

int setBackgroundColor(lua_State* L)
{
    LuaStackGuard guard(L, "StageBinder::setBackgroundColor", 0);
    Application* application = applicationOf(L);
    // All three numbers are checked before the application is changed, so a bad third value leaves
    // the old colour whole.
    const float r = static_cast<float>(luaL_checknumber(L, 2));
    const float g = static_cast<float>(luaL_checknumber(L, 3));
    const float b = static_cast<float>(luaL_checknumber(L, 4));
    application->setBackgroundColor(r, g, b);
    return 0;
}

int getBackgroundColor(lua_State* L)
{
    LuaStackGuard guard(L, "StageBinder::getBackgroundColor", 3);
    float r = 0, g = 0, b = 0;
    applicationOf(L)->getBackgroundColor(&r, &g, &b);
    lua_pushnumber(L, r);
    lua_pushnumber(L, g);
    lua_pushnumber(L, b);
    return 3;
}

}  // namespace

StageBinder::StageBinder(lua_State* L, Application* application)
{
    Binder binder(L);
    static const luaL_Reg functionList[] = {
        {"getOrientation", getOrientation},
        {"setOrientation", setOrientation},
        {"getClearColorBuffer", getClearColorBuffer},
        {"setClearColorBuffer", setClearColorBuffer},
        {"setBackgroundColor", setBackgroundColor},
        {"getBackgroundColor", getBackgroundColor},
        {nullptr, nullptr},
    };
    binder.createClass("Stage", "Sprite", nullptr, Binder::destruct, functionList);

    lua_getglobal(L, "Stage");
    lua_pushstring(L, "portrait");
    lua_setfield(L, -2, "PORTRAIT");
    lua_pushstring(L, "portraitUpsideDown");
    lua_setfield(L, -2, "PORTRAIT_UPSIDE_DOWN");
    lua_pushstring(L, "landscapeLeft");
    lua_setfield(L, -2, "LANDSCAPE_LEFT");
    lua_pushstring(L, "landscapeRight");
    lua_setfield(L, -2, "LANDSCAPE_RIGHT");
    lua_pop(L, 1);

    // With no application or no stage the class still exists, but the global `stage` is not set.
    Stage* stage = application ? application->getStage() : nullptr;
    if (stage) {
        // The Lua object owns one reference of its own, which its finaliser drops.
        stage->ref();
        binder.pushInstance("Stage", stage);
        lua_setglobal(L, "stage");
    }
}

void registerStageBinder(lua_State* L, Application* application)
{
    StageBinder binder(L, application);
}
