#pragma once
// The Lua classes TextureBase (abstract: no new, with the wrap and format
// constants) and Texture (base TextureBase), and the helpers every texture
// and bitmap binder shares.
#include <lua.hpp>

#include <string>

#include "2dsg/errorstatus.h"

class Application;
class TextureBase;

class TextureBaseBinder {
public:
    TextureBaseBinder(lua_State* L, Application* application);
};

class TextureBinder {
public:
    TextureBinder(lua_State* L, Application* application);
};

void registerTextureBaseBinder(lua_State* L, Application* application);
void registerTextureBinder(lua_State* L, Application* application);

namespace texturebinding {

// The Application whose textures and bitmaps this state makes; every register
// function of these binders records it.
void setApplication(lua_State* L, Application* application);
Application* application(lua_State* L);

// Raises the status message as the Lua error text (never read as a format).
[[noreturn]] void raiseStatus(lua_State* L, const ErrorStatus& status);
[[noreturn]] void raiseText(lua_State* L, const std::string& text);

// A number truncated toward zero to an int; an argument error when it has no
// int value (NaN, infinite, beyond the int range) or is no number.
int checkInt(lua_State* L, int index);
int optInt(lua_State* L, int index, int fallback);
// 0xRRGGBB as Lua gives it; also accepts the unsigned 32-bit range.
unsigned int checkColor(lua_State* L, int index);

// The TextureBase at `index` (an argument error for anything else, or for an
// object carrying no native texture).
TextureBase* checkTextureBase(lua_State* L, int index);

// Runs a loader; a BrivaneException it throws becomes a Lua error whose text
// is the status message. The text is copied out of the handler first, so the
// Lua error is raised with no C++ exception in flight.
template <class Make>
auto loadOrRaise(lua_State* L, Make make) -> decltype(make())
{
    std::string message;
    try {
        return make();
    } catch (const BrivaneException& e) {
        message = e.status().message();
    }
    raiseText(L, message);
}

// The fields of an options table, defaults when absent.
struct TextureOptions {
    bool maketransparent = false;
    unsigned int transparentColor = 0;
    int wrap = 0;
    int format = 0;
};
// Reads the options table at `index` (absent or nil: defaults; anything else
// but a table: the standard type error) in the order transparentColor, wrap
// (only when `withWrap`), format. A bad wrap or format raises error 2008.
TextureOptions readOptions(lua_State* L, int index, bool withWrap);

}  // namespace texturebinding
