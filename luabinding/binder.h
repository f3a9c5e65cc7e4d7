#pragma once
// The one road by which bindings register Lua classes and move native objects
// in and out of Lua. Made on the stack wherever needed; owns nothing.
#include <lua.hpp>

#include "luastackguard.h"

class Binder {
public:
    explicit Binder(lua_State* L) : L(L) {}

    // Registers `classname` as a global class table deriving from `basename`
    // (null: from Object). `constructor` becomes Class.new; `destructor` (may be
    // null) runs on collection with the pointer-carrying userdata at index 1.
    // `functionList` ends with {nullptr, nullptr} (may itself be null).
    void createClass(const char* classname, const char* basename, lua_CFunction constructor,
                     lua_CFunction destructor, const luaL_Reg* functionList) const;

    // Pushes a new object of `classname` carrying `ptr` (may be null); the native
    // reference count is not touched.
    void pushInstance(const char* classname, void* ptr) const;
    // The native pointer of the object at `index`; a Lua argument error when it is
    // not an instance of `classname` or of a class derived from it.
    void* getInstance(const char* classname, int index = 1) const;
    bool isInstanceOf(const char* classname, int index) const;
    // Attaches `ptr` to the object at `index`, replacing any earlier pointer.
    void setInstance(int index, void* ptr) const;

    // The finaliser of every class whose Lua objects own one reference of a
    // GReferenced: drops it (nothing for an object carrying no pointer).
    static int destruct(lua_State* L);

    lua_State* luaState() const { return L; }

private:
    lua_State* L;
};
