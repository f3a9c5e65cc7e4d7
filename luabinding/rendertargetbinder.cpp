/*
 * Exposes GRenderTarget to Lua as a class whose functions check their arguments and then forward
 * to the native object. The constructor sets the application before it creates the class, because
 * create needs it for every new target. clear and draw look up the native object first and raise
 * an argument error when there is none.
 */
#include "rendertargetbinder.h"

#include "2dsg/grendertarget.h"
#include "2dsg/sprite.h"
#include "2dsg/texturefactory.h"
#include "binder.h"
#include "texturebinder.h"

using namespace texturebinding;

namespace {

GRenderTarget* checkTarget(lua_State* L, int index)
{
    GRenderTarget* target =
        static_cast<GRenderTarget*>(Binder(L).getInstance("RenderTarget", index));
    if (!target)
        luaL_argerror(L, index, "RenderTarget has no native object");
    return target;
}

// Sizes outside 1..MAX_RENDER_TARGET_SIZE are refused rather than clamped: a
// project asking for 0 or a million pixels has a fault to be told about.
int checkSize(lua_State* L, int index)
{
    const int size = checkInt(L, index);
    if (size < 1 || size > TextureFactory::MAX_RENDER_TARGET_SIZE) {
        // The message stays on the Lua stack, which keeps its text alive while luaL_argerror uses
        // it.
        lua_pushfstring(L, "size must be 1 to %d", TextureFactory::MAX_RENDER_TARGET_SIZE);
        luaL_argerror(L, index, lua_tostring(L, -1));
    }
    return size;
}

int create(lua_State* L)
{
    const int width = checkSize(L, 1);
    const int height = checkSize(L, 2);
    // A missing third argument counts as false and so selects eNearest.
    const int filtering = lua_toboolean(L, 3) ? eLinear : eNearest;
    Binder(L).pushInstance("RenderTarget",
                           new GRenderTarget(application(L), width, height, filtering));
    return 1;
}

int clear(lua_State* L)
{
    GRenderTarget* target = checkTarget(L, 1);
    const unsigned int color = checkColor(L, 2);
    // Leaving alpha out clears to full opacity.
    const float alpha = static_cast<float>(luaL_optnumber(L, 3, 1.0));
    target->clear(color, alpha);
    return 0;
}

int draw(lua_State* L)
{
    GRenderTarget* target = checkTarget(L, 1);
    Sprite* sprite = static_cast<Sprite*>(Binder(L).getInstance("Sprite", 2));
    // Checked here so that the native draw is never handed a null sprite.
    if (!sprite)
        luaL_argerror(L, 2, "Sprite has no native object");
    target->draw(sprite);
    return 0;
}

}  // namespace

RenderTargetBinder::RenderTargetBinder(lua_State* L, Application* application)
{
    setApplication(L, application);
    static const luaL_Reg functions[] = {
        {"clear", clear},
        {"draw", draw},
        {nullptr, nullptr},
    };
    Binder(L).createClass("RenderTarget", "TextureBase", create, Binder::destruct, functions);
}

void registerRenderTargetBinder(lua_State* L, Application* application)
{
    RenderTargetBinder binder(L, application);
}
