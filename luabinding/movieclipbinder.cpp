#include "movieclipbinder.h"

#include <climits>
#include <cmath>
#include <string_view>
#include <vector>

#include "2dsg/errorstatus.h"
#include "2dsg/movieclip.h"
#include "binder.h"
#include "libs/core/luaglue.h"
#include "libs/core/stringid.h"
#include "luaapplication.h"
#include "luastackguard.h"
#include "spritebinder.h"

namespace {

char keyMovieClipApplication;  // registry: the Application given at registration

Application* clipApplication(lua_State* L)
{
    luaL_rawgetptr(L, LUA_REGISTRYINDEX, &keyMovieClipApplication);
    Application* application = static_cast<Application*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    if (!application) {
        if (LuaApplication* host = LuaApplication::fromState(L))
            application = host->getApplication();
    }
    if (!application)
        application = spriteBinderApplication(L);
    return application;
}

[[noreturn]] void raiseStatus(lua_State* L, const ErrorStatus& status)
{
    luaL_error(L, "%s", status.message());
    throw 0;  // not reached: luaL_error does not return
}

// An integer that must fit an int (frames and milliseconds): NaN and values
// beyond the int range are a Lua error, not a conversion without a result.
int checkInt(lua_State* L, int index)
{
    const lua_Number n = luaL_checknumber(L, index);
    if (!(n > lua_Number(INT_MIN) - 1.0 && n < lua_Number(INT_MAX) + 1.0))
        luaL_argerror(L, index, "integer out of range");
    return static_cast<int>(n);
}

MovieClip* checkClip(lua_State* L, int index)
{
    void* p = Binder(L).getInstance("MovieClip", index);
    if (!p)
        luaL_argerror(L, index, "MovieClip has no native object");
    return static_cast<MovieClip*>(static_cast<Sprite*>(p));
}

// Drops the clip under construction unless it was handed to Lua.
struct ClipHolder {
    MovieClip* clip;
    ~ClipHolder()
    {
        if (clip)
            clip->unref();
    }
};

// The tween description at the top of the stack, for the property named by
// the string at `key`.
TweenParameter readTween(lua_State* L, std::string_view property)
{
    const int value = lua_gettop(L);
    if (lua_istable(L, value)) {
        lua_rawgeti(L, value, 1);
        const float start = static_cast<float>(luaL_checknumber(L, -1));
        lua_rawgeti(L, value, 2);
        const float end = static_cast<float>(luaL_checknumber(L, -1));
        lua_rawgeti(L, value, 3);
        int easing = kEasingLinearId;
        if (!lua_isnil(L, -1)) {
            size_t length = 0;
            const char* name = luaL_checklstring(L, -1, &length);  // a copy: converting it is harmless
            easing = StringId::instance()->id(std::string_view(name, length));
        }
        lua_pop(L, 3);
        return TweenParameter(property, start, end, easing);
    }
    // A plain value holds the property at that value with its fraction cut off.
    lua_Number n = luaL_checknumber(L, value);
    if (std::isfinite(n))
        n = std::trunc(n);
    const float v = static_cast<float>(n);
    return TweenParameter(property, v, v, kEasingLinearId);
}

// Reads the tweens table at the top of the stack (anything else gives none).
void readTweens(lua_State* L, std::vector<TweenParameter>* tweens)
{
    const int table = lua_gettop(L);
    if (!lua_istable(L, table))
        return;
    lua_pushnil(L);
    while (lua_next(L, table)) {
        // Converted on a copy: converting the key itself would derail lua_next.
        lua_pushvalue(L, -2);
        size_t length = 0;
        const char* name = luaL_checklstring(L, -1, &length);
        const std::string property(name, length);
        lua_pop(L, 1);
        tweens->push_back(readTween(L, property));
        lua_pop(L, 1);
    }
}

int create(lua_State* L)
{
    LuaStackGuard guard(L, "MovieClipBinder::create", 1);

    int kind = MovieClip::eFrame;
    int timeline = 1;
    if (lua_type(L, 1) == LUA_TSTRING) {
        if (lua_type(L, 2) != LUA_TTABLE)
            luaL_typerror(L, 2, "table");
        size_t length = 0;
        const char* text = lua_tolstring(L, 1, &length);
        const std::string_view type(text, length);
        if (type == "frame")
            kind = MovieClip::eFrame;
        else if (type == "time")
            kind = MovieClip::eTime;
        else
            raiseStatus(L, ErrorStatus(2008, "type"));
        timeline = 2;
    } else if (lua_type(L, 1) != LUA_TTABLE) {
        luaL_typerror(L, 1, "string or table");
    }

    const size_t n = lua_objlen(L, timeline);
    if (n == 0)
        raiseStatus(L, ErrorStatus(2102));

    ClipHolder holder{new MovieClip(kind, clipApplication(L))};
    MovieClip* clip = holder.clip;

    // The Lua objects of the timeline's sprites live as long as the clip's, so
    // their listeners and display mirrors stay with the sprites the clip shows.
    lua_newtable(L);
    const int sprites = lua_gettop(L);
    int kept = 0;

    for (size_t i = 1; i <= n; ++i) {
        lua_rawgeti(L, timeline, static_cast<int>(i));
        const int element = lua_gettop(L);
        if (!lua_istable(L, element))
            raiseStatus(L, ErrorStatus(2103));

        lua_rawgeti(L, element, 1);
        const int start = checkInt(L, -1);
        lua_rawgeti(L, element, 2);
        const int end = checkInt(L, -1);
        lua_pop(L, 2);

        lua_rawgeti(L, element, 3);
        Sprite* sprite = static_cast<Sprite*>(Binder(L).getInstance("Sprite", -1));
        if (!sprite)
            luaL_argerror(L, -1, "Sprite has no native object");

        std::vector<TweenParameter> tweens;
        lua_rawgeti(L, element, 4);
        readTweens(L, &tweens);
        lua_pop(L, 1);

        // A range addFrame refuses drops only this element.
        const size_t before = clip->entryCount();
        clip->addFrame(start, end, sprite, tweens, nullptr);
        if (clip->entryCount() != before) {
            lua_pushvalue(L, -1);
            lua_rawseti(L, sprites, ++kept);
        }
        lua_pop(L, 2);  // the sprite and the element
    }

    clip->finalize();

    Binder(L).pushInstance("MovieClip", static_cast<Sprite*>(clip));
    holder.clip = nullptr;  // the Lua object owns it now
    lua_pushliteral(L, "__timelineSprites");
    lua_pushvalue(L, sprites);
    lua_rawset(L, -3);
    lua_remove(L, sprites);
    return 1;
}

int play(lua_State* L)
{
    LuaStackGuard guard(L, "MovieClipBinder::play", 0);
    checkClip(L, 1)->play();
    return 0;
}

int stop(lua_State* L)
{
    LuaStackGuard guard(L, "MovieClipBinder::stop", 0);
    checkClip(L, 1)->stop();
    return 0;
}

int gotoAndPlay(lua_State* L)
{
    LuaStackGuard guard(L, "MovieClipBinder::gotoAndPlay", 0);
    MovieClip* clip = checkClip(L, 1);
    clip->gotoAndPlay(checkInt(L, 2));
    return 0;
}

int gotoAndStop(lua_State* L)
{
    LuaStackGuard guard(L, "MovieClipBinder::gotoAndStop", 0);
    MovieClip* clip = checkClip(L, 1);
    clip->gotoAndStop(checkInt(L, 2));
    return 0;
}

int setStopAction(lua_State* L)
{
    LuaStackGuard guard(L, "MovieClipBinder::setStopAction", 0);
    MovieClip* clip = checkClip(L, 1);
    clip->setStopAction(checkInt(L, 2));
    return 0;
}

int setGotoAction(lua_State* L)
{
    LuaStackGuard guard(L, "MovieClipBinder::setGotoAction", 0);
    MovieClip* clip = checkClip(L, 1);
    const int frame = checkInt(L, 2);
    const int destination = checkInt(L, 3);
    clip->setGotoAction(frame, destination);
    return 0;
}

int clearAction(lua_State* L)
{
    LuaStackGuard guard(L, "MovieClipBinder::clearAction", 0);
    MovieClip* clip = checkClip(L, 1);
    clip->clearAction(checkInt(L, 2));
    return 0;
}

}  // namespace

MovieClipBinder::MovieClipBinder(lua_State* L, Application* application)
{
    lua_pushlightuserdata(L, application);
    luaL_rawsetptr(L, LUA_REGISTRYINDEX, &keyMovieClipApplication);

    static const luaL_Reg functionList[] = {
        {"play", play},
        {"stop", stop},
        {"gotoAndPlay", gotoAndPlay},
        {"gotoAndStop", gotoAndStop},
        {"setStopAction", setStopAction},
        {"setGotoAction", setGotoAction},
        {"clearAction", clearAction},
        {nullptr, nullptr},
    };
    Binder(L).createClass("MovieClip", "Sprite", create, Binder::destruct, functionList);

    lua_getglobal(L, "MovieClip");
    lua_pushliteral(L, "frame");
    lua_setfield(L, -2, "FRAME");
    lua_pushliteral(L, "time");
    lua_setfield(L, -2, "TIME");
    lua_pop(L, 1);
}

void registerMovieClipBinder(lua_State* L, Application* application)
{
    MovieClipBinder binder(L, application);
}
