#include "luaglue.h"

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

// Registry layout (each key the address of a private byte):
//   classes:   class name -> the class's instance-userdata metatable ("udmt")
//   udmtByCls: class table -> udmt (finds the class of a bare table in g_setInstance)
// A udmt holds __gc (when the class has a finaliser), __class (the class table),
// [1] (the base class's udmt), [2] (the class record) and __metatable = false.
// The native class of an object is read from its userdata, never from the
// Lua-visible class tables, so a project that rewires metatables or copies
// "__userdata" around cannot make one native type pass for another.
namespace {
char kClassesKey;
char kUdmtByClassKey;
char kDataKey;
char kPrintKey;
char kWeakMetaKey;

const int kMaxClassDepth = 256;  // guards against cyclic chains
const int kBaseSlot = 1;         // udmt[1]: the base class's udmt
const int kRecordSlot = 2;       // udmt[2]: the class record

// The class record: a userdata without metatable held by its udmt, so it lives
// as long as any instance or derived class does. It lists the class and its
// ancestors, so that an instance check is a short walk over plain memory
// instead of a chain of table lookups (it runs for every method call).
struct ClassRecord {
    const void* udmt;      // identity of the udmt holding this record
    bool current;          // the class registered under `name` right now
    int depth;             // number of ancestors
    const char* name;      // inside this block, after `chain`
    const ClassRecord* chain[1];  // [0] this class, [i] its i-th ancestor (depth + 1 entries)
};

size_t recordBytes(int depth, size_t nameLength) {
    return offsetof(ClassRecord, chain) + sizeof(ClassRecord*) * (size_t)(depth + 1) + nameLength + 1;
}

// The record of the udmt at `idx`, or null when it is none of ours.
const ClassRecord* recordOf(lua_State* L, int idx) {
    lua_rawgeti(L, idx, kRecordSlot);
    const ClassRecord* r = nullptr;
    if (lua_type(L, -1) == LUA_TUSERDATA && lua_objlen(L, -1) >= sizeof(ClassRecord)) {
        r = static_cast<const ClassRecord*>(lua_touserdata(L, -1));
        if (r->udmt != lua_topointer(L, idx)) r = nullptr;
    }
    lua_pop(L, 1);
    return r;
}

int absIndex(lua_State* L, int idx) {
    return (idx > 0 || idx <= LUA_REGISTRYINDEX) ? idx : lua_gettop(L) + idx + 1;
}

// Pushes registry[key], creating an empty table there on first use.
void pushRegistryTable(lua_State* L, void* key) {
    lua_pushlightuserdata(L, key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushlightuserdata(L, key);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// Pushes the udmt of the class `name`, or nil.
void pushClassUdmt(lua_State* L, const char* name) {
    pushRegistryTable(L, &kClassesKey);
    if (name)
        lua_getfield(L, -1, name);
    else
        lua_pushnil(L);
    lua_remove(L, -2);
}

int gcInstance(lua_State* L) {
    void** ud = static_cast<void**>(lua_touserdata(L, 1));
    if (!ud || !*ud) return 0;  // an instance without a native object owns nothing
    lua_CFunction destruct = lua_tocfunction(L, lua_upvalueindex(1));
    lua_settop(L, 1);
    if (destruct) destruct(L);
    *ud = nullptr;
    return 0;
}

// The native pointer of the object at `idx` when its userdata belongs to the class
// registered as `classname` or to a class derived from it.
bool instanceOf(lua_State* L, const char* classname, int idx, void** out) {
    if (!classname || !lua_istable(L, idx)) return false;
    idx = absIndex(L, idx);
    const int top = lua_gettop(L);
    bool ok = false;
    lua_pushliteral(L, "__userdata");
    lua_rawget(L, idx);
    if (lua_type(L, -1) == LUA_TUSERDATA && lua_objlen(L, -1) >= sizeof(void*) &&
        lua_getmetatable(L, -1)) {
        if (const ClassRecord* r = recordOf(L, top + 2)) {
            for (int i = 0; i <= r->depth; ++i) {
                const ClassRecord* c = r->chain[i];
                if (c->current && std::strcmp(c->name, classname) == 0) {
                    ok = true;
                    break;
                }
            }
            if (ok) *out = *static_cast<void**>(lua_touserdata(L, top + 1));
        }
    }
    lua_settop(L, top);
    return ok;
}

// Pushes the udmt of the nearest registered class in the metatable chain of the
// table at `idx`, or nil.
void pushUdmtOfChain(lua_State* L, int idx) {
    int top = lua_gettop(L);
    pushRegistryTable(L, &kUdmtByClassKey);
    int map = top + 1;
    if (lua_getmetatable(L, idx)) {
        for (int depth = 0; depth < kMaxClassDepth; ++depth) {
            lua_pushvalue(L, -1);
            lua_rawget(L, map);
            if (lua_istable(L, -1)) {
                lua_replace(L, top + 1);
                lua_settop(L, top + 1);
                return;
            }
            lua_pop(L, 1);
            if (!lua_getmetatable(L, -1)) break;
            lua_remove(L, -2);
        }
    }
    lua_settop(L, top);
    lua_pushnil(L);
}

// Shapes the message into text (an error value need not be a string) and adds the
// traceback in the layout of debug.traceback.
int tracebackHandler(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        if (luaL_callmeta(L, 1, "__tostring") && lua_isstring(L, -1)) {
            lua_replace(L, 1);
        } else {
            lua_settop(L, 1);
            lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
            lua_replace(L, 1);
        }
    }
    lua_settop(L, 1);
    const int kFirstLevels = 12, kLastLevels = 10;
    lua_pushliteral(L, "\n");
    lua_pushliteral(L, "stack traceback:");
    lua_Debug ar;
    int level = 1;
    bool firstPart = true;
    while (lua_getstack(L, level++, &ar)) {
        if (level > kFirstLevels && firstPart) {
            if (!lua_getstack(L, level + kLastLevels, &ar)) {
                level--;
            } else {
                lua_pushliteral(L, "\n\t...");
                while (lua_getstack(L, level + kLastLevels, &ar)) level++;
            }
            firstPart = false;
            continue;
        }
        lua_pushliteral(L, "\n\t");
        lua_getinfo(L, "Snl", &ar);
        lua_pushfstring(L, "%s:", ar.short_src);
        if (ar.currentline > 0) lua_pushfstring(L, "%d:", ar.currentline);
        if (*ar.namewhat != '\0')
            lua_pushfstring(L, " in function '%s'", ar.name);
        else if (*ar.what == 'm')
            lua_pushliteral(L, " in main chunk");
        else if (*ar.what == 'C' || *ar.what == 't')
            lua_pushliteral(L, " ?");
        else
            lua_pushfstring(L, " in function <%s:%d>", ar.short_src, ar.linedefined);
        lua_concat(L, lua_gettop(L));
    }
    lua_concat(L, lua_gettop(L));
    return 1;
}

struct PrintSink {
    LuaPrintFunc func;
    void* data;
};

const PrintSink* printSink(lua_State* L) {
    lua_pushlightuserdata(L, &kPrintKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    const PrintSink* s = nullptr;
    if (lua_type(L, -1) == LUA_TUSERDATA) s = static_cast<const PrintSink*>(lua_touserdata(L, -1));
    lua_pop(L, 1);  // the registry keeps the userdata alive
    return s;
}

// print: one sink call per call with the whole line, formatted like the standard one.
int luaPrint(lua_State* L) {
    int n = lua_gettop(L);
    lua_getglobal(L, "tostring");
    int tostringIdx = n + 1;
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (int i = 1; i <= n; ++i) {
        if (i > 1) luaL_addchar(&b, '\t');
        lua_pushvalue(L, tostringIdx);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        if (!lua_isstring(L, -1))
            return luaL_error(L, LUA_QL("tostring") " must return a string to " LUA_QL("print"));
        luaL_addvalue(&b);
    }
    luaL_addchar(&b, '\n');
    luaL_pushresult(&b);
    size_t len = 0;
    const char* text = lua_tolstring(L, -1, &len);
    const PrintSink* s = printSink(L);
    LuaPrintFunc func = s ? s->func : lua_defaultprintfunc;
    void* data = s ? s->data : nullptr;
    func(text, len > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(len), data);
    return 0;
}
}  // namespace

void g_createClass(lua_State* L, const char* name, const char* base, lua_CFunction create,
                   lua_CFunction destruct, const luaL_Reg* methods) {
    if (!name) luaL_error(L, "g_createClass: class without a name");
    int top = lua_gettop(L);

    lua_newtable(L);
    int cls = top + 1;
    lua_pushvalue(L, cls);
    lua_setfield(L, cls, "__index");
    lua_pushstring(L, name);
    lua_setfield(L, cls, "__classname");
    if (create) {
        lua_pushcfunction(L, create);
        lua_pushvalue(L, -1);
        lua_setfield(L, cls, "__new");
        lua_setfield(L, cls, "new");
    }
    for (const luaL_Reg* r = methods; r && r->name; ++r) {
        lua_pushcfunction(L, r->func);
        lua_setfield(L, cls, r->name);
    }

    // The class table's metatable: the base class table, finally Object.
    int baseUdmt = 0;
    if (base) {
        pushClassUdmt(L, base);
        if (!lua_istable(L, -1)) {
            lua_settop(L, top);
            luaL_error(L, "g_createClass: base class '%s' of '%s' is not registered", base, name);
        }
        baseUdmt = lua_gettop(L);
        lua_getfield(L, baseUdmt, "__class");
    } else {
        luaL_getmetatable(L, "Object");
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            luaL_newmetatable(L, "Object");
        }
    }
    lua_setmetatable(L, cls);

    lua_newtable(L);
    int udmt = lua_gettop(L);
    if (destruct) {
        lua_pushcfunction(L, destruct);
        lua_pushcclosure(L, gcInstance, 1);
        lua_setfield(L, udmt, "__gc");
    }
    lua_pushvalue(L, cls);
    lua_setfield(L, udmt, "__class");
    const ClassRecord* baseRecord = nullptr;
    if (baseUdmt) {
        lua_pushvalue(L, baseUdmt);
        lua_rawseti(L, udmt, kBaseSlot);
        baseRecord = recordOf(L, baseUdmt);
    }
    lua_pushboolean(L, 0);
    lua_setfield(L, udmt, "__metatable");

    const int depth = baseRecord ? baseRecord->depth + 1 : 0;
    const size_t nameLength = std::strlen(name);
    void* block = lua_newuserdata(L, recordBytes(depth, nameLength));
    ClassRecord* record = new (block) ClassRecord();
    record->udmt = lua_topointer(L, udmt);
    record->current = true;
    record->depth = depth;
    record->chain[0] = record;
    for (int i = 1; i <= depth; ++i) record->chain[i] = baseRecord->chain[i - 1];
    char* nameCopy = reinterpret_cast<char*>(&record->chain[depth + 1]);
    std::memcpy(nameCopy, name, nameLength + 1);
    record->name = nameCopy;
    lua_rawseti(L, udmt, kRecordSlot);

    pushRegistryTable(L, &kClassesKey);
    lua_getfield(L, -1, name);
    if (lua_istable(L, -1)) {
        // Instances of the class registered before under this name are no longer
        // instances of `name`.
        if (const ClassRecord* old = recordOf(L, lua_gettop(L)))
            const_cast<ClassRecord*>(old)->current = false;
    }
    lua_pop(L, 1);
    lua_pushvalue(L, udmt);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
    pushRegistryTable(L, &kUdmtByClassKey);
    lua_pushvalue(L, cls);
    lua_pushvalue(L, udmt);
    lua_rawset(L, -3);
    lua_pop(L, 1);

    lua_pushvalue(L, cls);
    lua_setglobal(L, name);
    lua_settop(L, top);
}

void g_pushInstance(lua_State* L, const char* classname, void* ptr) {
    pushClassUdmt(L, classname);
    if (!lua_istable(L, -1))
        luaL_error(L, "unknown class '%s'", classname ? classname : "(null)");
    int udmt = lua_gettop(L);
    lua_newtable(L);
    int obj = udmt + 1;
    lua_pushliteral(L, "__userdata");
    void** ud = static_cast<void**>(lua_newuserdata(L, sizeof(void*)));
    *ud = ptr;
    lua_pushvalue(L, udmt);
    lua_setmetatable(L, -2);
    lua_rawset(L, obj);
    lua_getfield(L, udmt, "__class");
    lua_setmetatable(L, obj);
    lua_remove(L, udmt);
}

void* g_getInstance(lua_State* L, const char* classname, int index) {
    index = absIndex(L, index);
    void* p = nullptr;
    if (!instanceOf(L, classname, index, &p)) luaL_typerror(L, index, classname ? classname : "?");
    return p;
}

bool g_isInstanceOf(lua_State* L, const char* classname, int index) {
    void* p = nullptr;
    return instanceOf(L, classname, index, &p);
}

void g_setInstance(lua_State* L, int index, void* ptr) {
    index = absIndex(L, index);
    luaL_checktype(L, index, LUA_TTABLE);
    int top = lua_gettop(L);
    lua_pushliteral(L, "__userdata");
    lua_rawget(L, index);
    if (lua_type(L, -1) == LUA_TUSERDATA && lua_objlen(L, -1) >= sizeof(void*) &&
        lua_getmetatable(L, -1)) {
        lua_getfield(L, -1, "__class");
        bool ours = lua_istable(L, -1);
        if (ours) {
            *static_cast<void**>(lua_touserdata(L, top + 1)) = ptr;
            lua_settop(L, top);
            return;
        }
    }
    lua_settop(L, top);
    // No userdata of ours yet: make one for the nearest registered class.
    lua_pushliteral(L, "__userdata");
    void** ud = static_cast<void**>(lua_newuserdata(L, sizeof(void*)));
    *ud = ptr;
    pushUdmtOfChain(L, index);
    if (lua_istable(L, -1))
        lua_setmetatable(L, -2);
    else
        lua_pop(L, 1);
    lua_rawset(L, index);
}

void luaL_setdata(lua_State* L, void* data) {
    lua_pushlightuserdata(L, &kDataKey);
    lua_pushlightuserdata(L, data);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

void* luaL_getdata(lua_State* L) {
    lua_pushlightuserdata(L, &kDataKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    void* p = lua_touserdata(L, -1);
    lua_pop(L, 1);
    return p;
}

void luaL_rawsetptr(lua_State* L, int idx, void* key) {
    idx = absIndex(L, idx);
    if (!lua_istable(L, idx)) luaL_error(L, "luaL_rawsetptr: table expected, got %s", luaL_typename(L, idx));
    lua_pushlightuserdata(L, key);
    lua_insert(L, -2);
    lua_rawset(L, idx);
}

void luaL_rawgetptr(lua_State* L, int idx, void* key) {
    idx = absIndex(L, idx);
    if (!lua_istable(L, idx)) {
        lua_pushnil(L);
        return;
    }
    lua_pushlightuserdata(L, key);
    lua_rawget(L, idx);
}

void luaL_newweaktable(lua_State* L) {
    lua_newtable(L);
    lua_pushlightuserdata(L, &kWeakMetaKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushliteral(L, "v");
        lua_setfield(L, -2, "__mode");
        lua_pushlightuserdata(L, &kWeakMetaKey);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_setmetatable(L, -2);
}

void luaL_nullifytable(lua_State* L, int idx) {
    idx = absIndex(L, idx);
    if (!lua_istable(L, idx)) return;
    // Clearing fields that exist is allowed while traversing.
    lua_pushnil(L);
    while (lua_next(L, idx)) {
        lua_pop(L, 1);
        lua_pushvalue(L, -1);
        lua_pushnil(L);
        lua_rawset(L, idx);
    }
}

int lua_pcall_traceback(lua_State* L, int nargs, int nresults, int errfunc) {
    if (errfunc != 0) return lua_pcall(L, nargs, nresults, errfunc);
    int base = lua_gettop(L) - nargs;
    lua_pushcfunction(L, tracebackHandler);
    lua_insert(L, base);
    int status = lua_pcall(L, nargs, nresults, base);
    lua_remove(L, base);
    return status;
}

int lua_toboolean2(lua_State* L, int idx) { return lua_toboolean(L, idx) ? 1 : 0; }

void lua_setprintfunc(lua_State* L, LuaPrintFunc func, void* data) {
    lua_pushlightuserdata(L, &kPrintKey);
    PrintSink* s = static_cast<PrintSink*>(lua_newuserdata(L, sizeof(PrintSink)));
    s->func = func ? func : lua_defaultprintfunc;
    s->data = data;
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_pushcfunction(L, luaPrint);
    lua_setglobal(L, "print");
}

LuaPrintFunc lua_getprintfunc(lua_State* L) {
    const PrintSink* s = printSink(L);
    return s ? s->func : lua_defaultprintfunc;
}

void* lua_getprintfuncdata(lua_State* L) {
    const PrintSink* s = printSink(L);
    return s ? s->data : nullptr;
}

void lua_defaultprintfunc(const char* text, int length, void* /*data*/) {
    if (!text) return;
    size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    std::fwrite(text, 1, n, stdout);
    std::fflush(stdout);
}
