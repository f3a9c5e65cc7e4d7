/*
 * Passes class registration and object access on to the g_ functions with the stored state, and
 * supplies the finaliser by which a Lua object gives back its native reference.
 */
#include "binder.h"

#include "libs/core/greferenced.h"
#include "libs/core/luaglue.h"

void Binder::createClass(const char* classname, const char* basename, lua_CFunction constructor,
                         lua_CFunction destructor, const luaL_Reg* functionList) const
{
    g_createClass(L, classname, basename, constructor, destructor, functionList);
}

void Binder::pushInstance(const char* classname, void* ptr) const
{
    g_pushInstance(L, classname, ptr);
}

void* Binder::getInstance(const char* classname, int index) const
{
    return g_getInstance(L, classname, index);
}

bool Binder::isInstanceOf(const char* classname, int index) const
{
    return g_isInstanceOf(L, classname, index);
}

void Binder::setInstance(int index, void* ptr) const
{
    g_setInstance(L, index, ptr);
}

int Binder::destruct(lua_State* L)
{
    // The userdata holds a pointer to the native object, hence the double pointer. An empty slot
    // means no pointer was attached or it was already dropped.
    void** slot = static_cast<void**>(lua_touserdata(L, 1));
    if (slot && *slot) {
        GReferenced* object = static_cast<GReferenced*>(*slot);
        // Cleared first, so a second run of the finaliser cannot drop it twice.
        *slot = nullptr;
        object->unref();
    }
    return 0;
}
