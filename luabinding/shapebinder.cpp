/*
 * Exposes native Shape objects to Lua as a class based on Sprite. The constructor stores the
 * Application pointer in the registry and then registers the class; create reads the pointer back
 * for every new shape. The remaining Lua functions fetch the native object from argument 1, check
 * what else was passed and forward to it. A path is therefore built by separate calls whose only
 * shared state is the Shape itself.
 */
#include "shapebinder.h"

#include <cstring>

#include "2dsg/errorstatus.h"
#include "2dsg/matrix.h"
#include "2dsg/shape.h"
#include "binder.h"
#include "libs/core/luaglue.h"
#include "luastackguard.h"
#include "texturebinder.h"

namespace {

// The variable's address is the registry key and its value is never read, so the variable of the
// same name in another file gives a different key.
char keyApplication;  // registry: the Application as light userdata

Application* application(lua_State* L)
{
    luaL_rawgetptr(L, LUA_REGISTRYINDEX, &keyApplication);
    Application* app = static_cast<Application*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return app;
}

Shape* checkShape(lua_State* L, int index)
{
    Shape* shape = static_cast<Shape*>(Binder(L).getInstance("Shape", index));
    // luaL_argerror does not return, so callers use the result without a null check of their own.
    if (!shape)
        luaL_argerror(L, index, "Shape has no native object");
    return shape;
}

// Byte for byte, terminating zero included: "solid\0x" is not "solid".
bool sameName(const char* text, size_t length, const char* name)
{
    // The lengths are compared first, which keeps memcmp inside both strings: "solid\0x" has
    // length 7 against 5 and fails before any byte is read.
    return length == std::strlen(name) && std::memcmp(text, name, length) == 0;
}

unsigned int optColor(lua_State* L, int index)
{
    // A missing or nil colour means 0; any other value has to pass checkColor.
    return lua_isnoneornil(L, index) ? 0u : texturebinding::checkColor(L, index);
}

int create(lua_State* L)
{
    LuaStackGuard guard(L, "ShapeBinder::create", 1);
    Binder(L).pushInstance("Shape", new Shape(application(L)));
    return 1;
}

int setFillStyle(lua_State* L)
{
    Shape* shape = checkShape(L, 1);
    size_t length = 0;
    const char* type = luaL_checklstring(L, 2, &length);
    if (sameName(type, length, "none")) {
        shape->clearFillStyle();
    } else if (sameName(type, length, "solid")) {
        const unsigned int color = optColor(L, 3);
        const float alpha = static_cast<float>(luaL_optnumber(L, 4, 1.0));
        shape->setSolidFillStyle(color, alpha);
    } else if (sameName(type, length, "texture")) {
        TextureBase* texture = texturebinding::checkTextureBase(L, 3);
        // Tests for a missing argument only: an explicit nil counts as passed and goes to the
        // Matrix lookup.
        if (lua_isnone(L, 4)) {
            shape->setTextureFillStyle(texture, nullptr);
        } else {
            Matrix* matrix = static_cast<Matrix*>(Binder(L).getInstance("Matrix", 4));
            if (!matrix)
                luaL_argerror(L, 4, "Matrix has no native object");
            // This matrix lives until the end of the block, so the pointer passed on is valid only
            // during the call.
            const Matrix4x4 m(matrix->data(), Matrix4x4::FLAT);
            shape->setTextureFillStyle(texture, &m);
        }
    } else {
        texturebinding::raiseStatus(L, ErrorStatus(2008, "fillStyle"));
    }
    return 0;
}

int setLineStyle(lua_State* L)
{
    LuaStackGuard guard(L, "ShapeBinder::setLineStyle", 0);
    Shape* shape = checkShape(L, 1);
    const float width = static_cast<float>(luaL_checknumber(L, 2));
    const unsigned int color = optColor(L, 3);
    const float alpha = static_cast<float>(luaL_optnumber(L, 4, 1.0));
    // Every argument has been read by now, so a bad one raises its error while the old line style
    // is still in place.
    shape->setLineStyle(width, color, alpha);
    return 0;
}

int beginPath(lua_State* L)
{
    Shape* shape = checkShape(L, 1);
    // Applies when the winding argument is absent or nil.
    int rule = Shape::EVEN_ODD;
    if (!lua_isnoneornil(L, 2)) {
        size_t length = 0;
        const char* winding = luaL_checklstring(L, 2, &length);
        if (sameName(winding, length, "evenOdd"))
            rule = Shape::EVEN_ODD;
        else if (sameName(winding, length, "nonZero"))
            rule = Shape::NON_ZERO;
        else
            texturebinding::raiseStatus(L, ErrorStatus(2008, "winding"));
    }
    shape->beginPath(rule);
    return 0;
}

int moveTo(lua_State* L)
{
    Shape* shape = checkShape(L, 1);
    const float x = static_cast<float>(luaL_checknumber(L, 2));
    const float y = static_cast<float>(luaL_checknumber(L, 3));
    shape->moveTo(x, y);
    return 0;
}

int lineTo(lua_State* L)
{
    Shape* shape = checkShape(L, 1);
    const float x = static_cast<float>(luaL_checknumber(L, 2));
    const float y = static_cast<float>(luaL_checknumber(L, 3));
    shape->lineTo(x, y);
    return 0;
}

int closePath(lua_State* L)
{
    checkShape(L, 1)->closePath();
    return 0;
}

int endPath(lua_State* L)
{
    checkShape(L, 1)->endPath();
    return 0;
}

int clear(lua_State* L)
{
    checkShape(L, 1)->clear();
    return 0;
}

// Expects the target table on top of the stack. The pushed value moves it to -2, and lua_setfield
// pops the value again, so calls can follow one another.
void setStringField(lua_State* L, const char* name, const char* value)
{
    lua_pushstring(L, value);
    lua_setfield(L, -2, name);
}

}  // namespace

ShapeBinder::ShapeBinder(lua_State* L, Application* app)
{
    lua_pushlightuserdata(L, app);
    // Stored before the class is registered, so create finds the pointer from the first Shape.new
    // on.
    luaL_rawsetptr(L, LUA_REGISTRYINDEX, &keyApplication);
    static const luaL_Reg functions[] = {
        {"setFillStyle", setFillStyle},
        {"setLineStyle", setLineStyle},
        {"beginPath", beginPath},
        {"moveTo", moveTo},
        {"lineTo", lineTo},
        {"closePath", closePath},
        {"endPath", endPath},
        {"clear", clear},
        {nullptr, nullptr},
    };
    Binder(L).createClass("Shape", "Sprite", create, Binder::destruct, functions);
    // Fetches the class back through its global to add the constants. Their strings are the ones
    // setFillStyle and beginPath compare with, so a change here needs the same change there.
    lua_getglobal(L, "Shape");
    setStringField(L, "NONE", "none");
    setStringField(L, "SOLID", "solid");
    setStringField(L, "TEXTURE", "texture");
    setStringField(L, "EVEN_ODD", "evenOdd");
    setStringField(L, "NON_ZERO", "nonZero");
    lua_pop(L, 1);
}

void registerShapeBinder(lua_State* L, Application* application)
{
    // The object is needed only for its constructor; what it registers stays in the Lua state.
    ShapeBinder binder(L, application);
}
