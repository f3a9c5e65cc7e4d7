/*
 * Checks, with GoogleTest, a bridge that shows native C++ objects to Lua as class instances,
 * together with print redirection, protected calls with a traceback and registry helpers. SetUp
 * gives each test a new Lua state with a small class tree; tests then drive it through Lua chunks
 * or directly through the C API. Constructors called from Lua allocate a Native, methods fetch it
 * back with g_getInstance, and the collector hands it to destruct, which deletes it. Hence an
 * object not made with new must be detached from a Base or Derived instance before that instance
 * is collected or the state closes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/core/luaglue.h"

namespace {
struct Native {
    int value;
};
// Shared by all tests in the process, because destruct is a plain C function with no fixture to
// write to. SetUp sets it back to zero.
int g_destructed = 0;
void* g_lastDestructed = nullptr;

// The argument is optional: Base.new() yields a Native with value 0, Base.new(7) one with value 7.
int baseNew(lua_State* L) {
    g_pushInstance(L, "Base", new Native{static_cast<int>(luaL_optinteger(L, 1, 0))});
    return 1;
}
int derivedNew(lua_State* L) {
    g_pushInstance(L, "Derived", new Native{static_cast<int>(luaL_optinteger(L, 1, 0))});
    return 1;
}
// Makes an instance whose native pointer is null. Plain is registered without a finaliser, so
// nothing is ever deleted through it.
int plainNew(lua_State* L) {
    g_pushInstance(L, "Plain", nullptr);
    return 1;
}
// Receives the userdata itself, not the instance table, and reads the object pointer from its
// first word. The object must come from new.
int destruct(lua_State* L) {
    Native* n = *static_cast<Native**>(lua_touserdata(L, 1));
    ++g_destructed;
    g_lastDestructed = n;
    delete n;
    return 0;
}
// Returns -1 for an instance whose object is null, so a test can tell a detached instance from a
// wrong class, which raises inside g_getInstance.
int getValue(lua_State* L) {
    Native* n = static_cast<Native*>(g_getInstance(L, "Base", 1));
    lua_pushinteger(L, n ? n->value : -1);
    return 1;
}
// The first call is made only for its class check on self; the result comes from the second
// argument. With b holding 7 and d holding 3, b:takeBase(d) returns 3.
int takeBase(lua_State* L) {
    g_getInstance(L, "Base", 1);
    Native* other = static_cast<Native*>(g_getInstance(L, "Base", 2));
    lua_pushinteger(L, other->value);
    return 1;
}
int getDerived(lua_State* L) {
    Native* n = static_cast<Native*>(g_getInstance(L, "Derived", 1));
    lua_pushinteger(L, n->value);
    return 1;
}
// Has static storage, so it must never reach destruct. Tests that attach it set the instance back
// to null before collection.
Native g_attached{99};
// attach(o) puts g_attached into o, and attach(o, true) puts null there. A missing second argument
// reads as false and therefore attaches.
int attach(lua_State* L) {
    g_setInstance(L, 1, lua_toboolean(L, 2) ? nullptr : &g_attached);
    return 0;
}

const luaL_Reg kBaseMethods[] = {{"getValue", getValue}, {"takeBase", takeBase}, {nullptr, nullptr}};
const luaL_Reg kDerivedMethods[] = {{"getDerived", getDerived}, {nullptr, nullptr}};

// The class helper projects get from the start-up scripts, in small.
const char* kClassHelper = R"(
Object.__index = Object
function class(base)
  local c = {}
  c.__index = c
  c.super = base
  setmetatable(c, base)
  c.__new = function(...)
    local s = getmetatable(c).__new(...)
    setmetatable(s, c)
    local init = rawget(c, "init")
    if type(init) == "function" then init(s, ...) end
    return s
  end
  c.new = c.__new
  return c
end
)";

class LuaGlueTest : public ::testing::Test {
protected:
    // Order matters: the class helper's first line indexes the global Object, and g_createClass
    // raises if the named base is not registered, so Base comes before Derived.
    void SetUp() override {
        L = luaL_newstate();
        luaL_openlibs(L);
        luaL_newmetatable(L, "Object");
        lua_setglobal(L, "Object");
        g_createClass(L, "Base", nullptr, baseNew, destruct, kBaseMethods);
        g_createClass(L, "Derived", "Base", derivedNew, destruct, kDerivedMethods);
        g_createClass(L, "Plain", nullptr, plainNew, nullptr, nullptr);
        lua_register(L, "attach", attach);
        ASSERT_EQ(run(kClassHelper), "");
        // Closing the previous test's state finalises whatever was still alive, which can raise
        // the count after that test's last check. Each test must start from zero.
        g_destructed = 0;
        EXPECT_EQ(lua_gettop(L), 0);
    }
    // Closing the state runs the finalisers of all remaining instances, so objects on a test's
    // stack must be detached from finalised classes by then.
    void TearDown() override { lua_close(L); }

    // Runs a chunk; returns "" or the error text.
    std::string run(const char* code, bool traceback = false) {
        int top = lua_gettop(L);
        // The leading '=' makes Lua use the rest of the name as it stands, which is why expected
        // messages start with "test:1: ".
        if (luaL_loadbuffer(L, code, strlen(code), "=test") != 0) {
            std::string msg = lua_tostring(L, -1);
            lua_settop(L, top);
            return msg;
        }
        int status = traceback ? lua_pcall_traceback(L, 0, 0, 0) : lua_pcall(L, 0, 0, 0);
        std::string msg;
        // lua_tostring returns null for an error value such as a table, and std::string can't be
        // built from null, hence the "?". The text is copied before the stack is cut back, since
        // Lua may free the string afterwards.
        if (status != 0) msg = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_settop(L, top);
        return msg;
    }

    lua_State* L = nullptr;
};
}  // namespace

TEST_F(LuaGlueTest, ClassTablesAndInstancesFollowTheObjectModel) {
    EXPECT_EQ(run(R"(
        assert(Base.__index == Base and Derived.__index == Derived)
        assert(getmetatable(Base) == Object and getmetatable(Derived) == Base)
        assert(Base.__classname == "Base" and Derived.__classname == "Derived")
        assert(type(Base.__new) == "function" and Base.new == Base.__new)
        local b = Base.new(7)
        assert(getmetatable(b) == Base and type(b) == "table")
        assert(type(b.__userdata) == "userdata")
        assert(b:getValue() == 7)
        local d = Derived.new(3)
        assert(d:getValue() == 3 and d:getDerived() == 3)   -- inherited and own method
        assert(b:takeBase(d) == 3)                          -- a Derived passes as a Base
    )"), "");
    // Lives on the C++ stack, so this also shows that g_pushInstance wraps an existing object
    // without calling the class constructor.
    Native n{5};
    g_pushInstance(L, "Base", &n);
    lua_getfield(L, -1, "__userdata");
    EXPECT_EQ(*static_cast<void**>(lua_touserdata(L, -1)), &n);  // first word
    lua_pop(L, 1);
    EXPECT_EQ(g_getInstance(L, "Base", -1), &n);
    g_setInstance(L, -1, nullptr);  // so the finaliser leaves the stack object alone
    lua_pop(L, 1);
}

TEST_F(LuaGlueTest, LuaSubclassesOfNativeClasses) {
    // MySub.new(21) calls Derived's __new, changes the metatable to MySub and runs init, so extra
    // is 42. Grand.new(4) goes through MySub's __new, which already runs init(4). Grand has none
    // of its own, and the helper's rawget keeps the inherited one from running a second time.
    EXPECT_EQ(run(R"(
        MySub = class(Derived)
        function MySub:init(v) self.extra = v * 2 end
        function MySub:twice() return self:getValue() * 2 end
        local o = MySub.new(21)
        assert(getmetatable(o) == MySub and o.super == Derived)
        assert(o:getValue() == 21 and o:getDerived() == 21)
        assert(o:twice() == 42 and o.extra == 42)
        Grand = class(MySub)
        local g = Grand.new(4)
        assert(g:twice() == 8 and g.extra == 8)
        probe = g
    )"), "");
    lua_getglobal(L, "probe");
    // The metatables lead from Grand through MySub and Derived to Base, so both native ancestors
    // match although the instance was made by a Lua subclass. Plain is not on that path.
    EXPECT_TRUE(g_isInstanceOf(L, "Base", -1));
    EXPECT_TRUE(g_isInstanceOf(L, "Derived", -1));
    EXPECT_FALSE(g_isInstanceOf(L, "Plain", -1));
    EXPECT_EQ(static_cast<Native*>(g_getInstance(L, "Derived", -1))->value, 4);
    lua_pop(L, 1);
}

TEST_F(LuaGlueTest, WrongClassRaisesTheStandardArgumentError) {
    // In the takeBase case 'x' sits at stack index 2 but is reported as #1, because Lua doesn't
    // count self in a method call. The last case links Plain under Derived from Lua only, and its
    // instances are still refused: the class the native object was made for counts, not just the
    // metatables.
    struct Case {
        const char* code;
        const char* message;
    } cases[] = {
        {"Derived.getDerived(Base.new(1))", "bad argument #1 to 'getDerived' (Derived expected, got table)"},
        {"Derived.getDerived(5)", "bad argument #1 to 'getDerived' (Derived expected, got number)"},
        {"Derived.getDerived()", "bad argument #1 to 'getDerived' (Derived expected, got no value)"},
        {"Base.new(1):takeBase('x')", "bad argument #1 to 'takeBase' (Base expected, got string)"},
        {"Base.getValue(Plain.new())", "bad argument #1 to 'getValue' (Base expected, got table)"},
        // Objects that only look like instances carry no native object of the class.
        {"Derived.getDerived(setmetatable({}, Derived))",
         "bad argument #1 to 'getDerived' (Derived expected, got table)"},
        {"Derived.getDerived({__userdata = Base.new(1).__userdata})",
         "bad argument #1 to 'getDerived' (Derived expected, got table)"},
        {"Base.getValue({__userdata = io.stdout})", "bad argument #1 to 'getValue' (Base expected, got table)"},
        {"setmetatable(Plain, Derived); Derived.getDerived(Plain.new())",
         "bad argument #1 to 'getDerived' (Derived expected, got table)"},
    };
    // Raised from the caller's position, as every standard argument error.
    for (const Case& c : cases) EXPECT_EQ(run(c.code), std::string("test:1: ") + c.message) << c.code;
}

TEST_F(LuaGlueTest, IsInstanceOfNeverRaises) {
    ASSERT_EQ(run("b = Base.new(1) d = Derived.new(2)"), "");
    struct Case {
        const char* global;
        const char* cls;
        bool expected;
    } cases[] = {
        {"b", "Base", true}, {"b", "Derived", false}, {"d", "Base", true},
        {"d", "Derived", true}, {"b", "Unknown", false}, {"b", nullptr, false},
        {"Base", "Base", false},  // the class table is no instance
        {"math", "Base", false}, {"nothing", "Base", false},
    };
    for (const Case& c : cases) {
        lua_getglobal(L, c.global);
        EXPECT_EQ(g_isInstanceOf(L, c.cls, -1), c.expected) << c.global << " " << (c.cls ? c.cls : "null");
        lua_pop(L, 1);
    }
    // The stack is empty here, so index 1 is this number. It covers a value that is no table, and
    // an absolute index besides the relative ones above.
    lua_pushinteger(L, 3);
    EXPECT_FALSE(g_isInstanceOf(L, "Base", 1));
    lua_pop(L, 1);
}

// Instance checks follow the class registered under a name at the time of the
// call, through every level of a deep chain.
TEST_F(LuaGlueTest, InstanceChecksFollowTheRegisteredClassOfEachName) {
    ASSERT_EQ(run("old = Base.new(1) oldDerived = Derived.new(2)"), "");
    // The name Base now means another class. oldDerived still descends from the former one, so it
    // stops being a Base but remains a Derived, whose registration was not touched.
    g_createClass(L, "Base", nullptr, baseNew, destruct, kBaseMethods);  // registered anew
    ASSERT_EQ(run("new = Base.new(3)"), "");
    struct Case {
        const char* global;
        const char* cls;
        bool expected;
    } cases[] = {
        {"old", "Base", false}, {"oldDerived", "Base", false}, {"oldDerived", "Derived", true},
        {"new", "Base", true},  {"new", "Derived", false},
    };
    for (const Case& c : cases) {
        lua_getglobal(L, c.global);
        EXPECT_EQ(g_isInstanceOf(L, c.cls, -1), c.expected) << c.global << " " << c.cls;
        lua_pop(L, 1);
    }

    const int kLevels = 40;
    std::vector<std::string> names;
    // Builds a chain from Plain through Level0 up to Level39, each level based on the one before.
    // Constructor, finaliser and methods are all null, which g_createClass accepts.
    for (int i = 0; i < kLevels; ++i) {
        names.push_back("Level" + std::to_string(i));
        g_createClass(L, names[i].c_str(), i ? names[i - 1].c_str() : "Plain", nullptr, nullptr,
                      nullptr);
    }
    // May stay attached when popped, since neither Plain nor the Level classes were given a
    // finaliser that would delete it.
    Native n{7};
    g_pushInstance(L, names.back().c_str(), &n);
    EXPECT_TRUE(g_isInstanceOf(L, "Plain", -1));
    for (const std::string& name : names) EXPECT_EQ(g_getInstance(L, name.c_str(), -1), &n) << name;
    EXPECT_FALSE(g_isInstanceOf(L, "Derived", -1));
    lua_pop(L, 1);
    // An instance from the middle of the chain: Level10 counts as Level3, below it, but not as
    // Level11, built on top of it.
    g_pushInstance(L, names[10].c_str(), &n);
    EXPECT_FALSE(g_isInstanceOf(L, names[11].c_str(), -1));  // a base is no instance of its subclass
    EXPECT_TRUE(g_isInstanceOf(L, names[3].c_str(), -1));
    lua_pop(L, 1);
}

TEST_F(LuaGlueTest, NullInstancesAndSetInstance) {
    g_pushInstance(L, "Plain", nullptr);
    EXPECT_EQ(g_getInstance(L, "Plain", -1), nullptr);  // allowed, no error
    g_setInstance(L, -1, &g_attached);
    EXPECT_EQ(g_getInstance(L, "Plain", -1), &g_attached);
    g_setInstance(L, -1, nullptr);
    EXPECT_EQ(g_getInstance(L, "Plain", 1), nullptr);
    lua_pop(L, 1);

    // A Lua object of a class that has no userdata yet gets one of that class.
    ASSERT_EQ(run("o = setmetatable({}, class(Derived)) attach(o) assert(o:getDerived() == 99)"), "");
    EXPECT_EQ(run("attach(5)"), "test:1: bad argument #1 to 'attach' (table expected, got number)");
    // attach raises nothing for a table without a class, yet such a table doesn't become a Base:
    // the error comes from getValue.
    EXPECT_EQ(run("local t = {} attach(t) Base.getValue(t)"),
              "test:1: bad argument #1 to 'getValue' (Base expected, got table)");
    // Detach again so that the finaliser leaves the static object alone.
    ASSERT_EQ(run("attach(o, true) assert(o:getValue() == -1) o = nil"), "");
    lua_gc(L, LUA_GCCOLLECT, 0);
    // o was collected with a null object, so destruct was not called. A count of 1 would mean that
    // finalisers also run for null.
    EXPECT_EQ(g_destructed, 0);
}

TEST_F(LuaGlueTest, FinaliserGetsTheUserdataAndSkipsNullObjects) {
    Native* replacement = new Native{8};
    // Two instances without an object; only the second is then given one, so the first must not
    // add to the count.
    g_pushInstance(L, "Base", nullptr);
    g_pushInstance(L, "Base", nullptr);
    g_setInstance(L, -1, replacement);
    // Values on the stack are reachable, so both must be popped before the collection can finalise
    // them.
    lua_pop(L, 2);
    ASSERT_EQ(run("for i = 1, 10 do Base.new(i) end local keep = Derived.new(1) kept = keep"), "");
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(g_destructed, 11);  // ten from Lua and the replacement; not the null one
    ASSERT_EQ(run("kept = nil"), "");
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(g_destructed, 12);
}

namespace {
struct Capture {
    std::vector<std::string> calls;
};
// A negative length marks zero-terminated text; otherwise exactly that many bytes are copied, so
// zero bytes inside the text survive.
void sink(const char* text, int length, void* data) {
    auto* c = static_cast<Capture*>(data);
    c->calls.push_back(length < 0 ? std::string(text) : std::string(text, length));
}
}  // namespace

TEST_F(LuaGlueTest, PrintRedirection) {
    EXPECT_EQ(lua_getprintfunc(L), lua_defaultprintfunc);
    EXPECT_EQ(lua_getprintfuncdata(L), nullptr);
    Capture cap;
    // The state holds just the address of cap, which ends with this test body, while sink stays
    // set until TearDown closes the state. Nothing may print through L in between.
    lua_setprintfunc(L, sink, &cap);
    EXPECT_EQ(lua_getprintfunc(L), sink);
    EXPECT_EQ(lua_getprintfuncdata(L), &cap);
    // The text with a zero byte needs an explicit length, as a plain literal would end at that
    // byte: a, zero, b, tab and newline make 5. The coroutine case shows that a sink set through L
    // also serves its coroutines.
    struct Case {
        const char* code;
        std::string line;
    } cases[] = {
        {"print(1, nil, 'a')", "1\tnil\ta\n"},
        {"print()", "\n"},
        {"print(true, 2.5, 1e308 * 10)", "true\t2.5\tinf\n"},
        {"print(setmetatable({}, {__tostring = function() return 'obj' end}))", "obj\n"},
        {"print('a\\0b', '')", std::string("a\0b\t\n", 5)},
        {"local co = coroutine.wrap(function() print('from', 'coroutine') end) co()", "from\tcoroutine\n"},
    };
    for (const Case& c : cases) {
        cap.calls.clear();
        ASSERT_EQ(run(c.code), "") << c.code;
        ASSERT_EQ(cap.calls.size(), 1u) << c.code;  // one sink call per print
        EXPECT_EQ(cap.calls[0], c.line) << c.code;
    }
    cap.calls.clear();
    // Comes after the table because it replaces the global tostring for the rest of this state's
    // life, and print would fail in every later case.
    EXPECT_EQ(run("tostring = function() return nil end print(1)"),
              "test:1: 'tostring' must return a string to 'print'");
    EXPECT_TRUE(cap.calls.empty());

    // Redirection belongs to one state: L still has sink set, while a new state starts with the
    // default.
    lua_State* fresh = luaL_newstate();  // what the host reads as the library's own
    EXPECT_EQ(lua_getprintfunc(fresh), lua_defaultprintfunc);
    lua_close(fresh);
}

TEST_F(LuaGlueTest, TracebackPcallMatchesDebugTraceback) {
    // The second chunk nests 41 calls of r, from 40 down to 0. Without a return, r(n - 1) is no
    // tail call, so each level keeps its frame and the traceback grows long enough to be shortened
    // with "...". The third fails in the interpreter instead of through error.
    const char* chunks[] = {
        "local function inner() error('boom') end\nlocal function outer() inner() end\nouter()",
        "local function r(n) if n == 0 then error('deep') end r(n - 1) end\nr(40)",
        "local t = nil\nlocal x = t.field",
    };
    for (const char* code : chunks) {
        ASSERT_EQ(luaL_loadbuffer(L, code, strlen(code), "=tb"), 0);
        // Each protected call consumes the function, so a copy is kept for the reference run with
        // debug.traceback.
        lua_pushvalue(L, -1);
        ASSERT_NE(lua_pcall_traceback(L, 0, 0, 0), 0);
        std::string ours = lua_tostring(L, -1);
        lua_pop(L, 1);
        lua_getglobal(L, "debug");
        lua_getfield(L, -1, "traceback");
        lua_remove(L, -2);
        // Turns function, traceback into traceback, function, so that the handler sits at index 1,
        // as the last argument of lua_pcall says. This relies on the stack being empty at the
        // start of each round.
        lua_insert(L, -2);
        ASSERT_NE(lua_pcall(L, 0, 0, 1), 0);
        std::string reference = lua_tostring(L, -1);
        lua_settop(L, 0);
        EXPECT_EQ(ours, reference);
        EXPECT_NE(ours.find("\nstack traceback:\n\t"), std::string::npos) << ours;
    }
    std::string first = run(chunks[0], true);
    EXPECT_EQ(first.rfind("test:1: boom\nstack traceback:\n\t", 0), 0u) << first;
    EXPECT_NE(first.find("in function 'inner'"), std::string::npos) << first;
    EXPECT_NE(run(chunks[1], true).find("\n\t..."), std::string::npos);
}

TEST_F(LuaGlueTest, TracebackPcallStackAndErrorValues) {
    // Arguments and results pass through; the handler leaves no trace on the stack.
    lua_pushinteger(L, 1);
    // The 1 below is a marker. With 3 and 4 as arguments the stack ends as 1, 7, 12, so no handler
    // is left between the marker and the results.
    luaL_loadstring(L, "local a, b = ... return a + b, a * b");
    lua_pushinteger(L, 3);
    lua_pushinteger(L, 4);
    ASSERT_EQ(lua_pcall_traceback(L, 2, 2, 0), 0);
    ASSERT_EQ(lua_gettop(L), 3);
    EXPECT_EQ(lua_tointeger(L, 2), 7);
    EXPECT_EQ(lua_tointeger(L, 3), 12);
    lua_settop(L, 1);
    luaL_loadstring(L, "error('x')");
    // Even with LUA_MULTRET a failure leaves a single value, the message, above the marker: two
    // slots in all.
    ASSERT_EQ(lua_pcall_traceback(L, 0, LUA_MULTRET, 0), LUA_ERRRUN);
    EXPECT_EQ(lua_gettop(L), 2);
    lua_settop(L, 0);

    // Error values that are no strings still come back as text.
    std::string table = run("error({})", true);
    EXPECT_EQ(table.rfind("(error object is a table value)\nstack traceback:", 0), 0u) << table;
    std::string custom = run("error(setmetatable({}, {__tostring = function() return 'custom' end}))", true);
    EXPECT_EQ(custom.rfind("custom\nstack traceback:", 0), 0u) << custom;
    std::string nil = run("error()", true);
    EXPECT_EQ(nil.rfind("(error object is a nil value)\nstack traceback:", 0), 0u) << nil;

    // A handler of the caller's own is used as given.
    lua_pushcfunction(L, [](lua_State* S) {
        lua_pushliteral(S, "handled");
        return 1;
    });
    luaL_loadstring(L, "error('x')");
    // The last argument is the stack index of the handler. Being nonzero, it replaces the
    // traceback handler, and the message is just "handled".
    ASSERT_NE(lua_pcall_traceback(L, 0, 0, 1), 0);
    EXPECT_STREQ(lua_tostring(L, -1), "handled");
    lua_settop(L, 0);
}

TEST_F(LuaGlueTest, RegistryHelpers) {
    int host = 0;
    luaL_setdata(L, &host);
    EXPECT_EQ(luaL_getdata(L), &host);
    lua_State* co = lua_newthread(L);
    EXPECT_EQ(luaL_getdata(co), &host);  // coroutines share it
    lua_pop(L, 1);

    // Only the address serves as the key; static storage keeps it unique and valid for as long as
    // a table may hold it.
    static char key;
    lua_newtable(L);
    lua_pushinteger(L, 42);
    luaL_rawsetptr(L, -2, &key);  // relative index of the table
    luaL_rawgetptr(L, -1, &key);
    EXPECT_EQ(lua_tointeger(L, -1), 42);
    lua_pop(L, 2);
    lua_pushliteral(L, "in registry");
    luaL_rawsetptr(L, LUA_REGISTRYINDEX, &key);
    luaL_rawgetptr(L, LUA_REGISTRYINDEX, &key);
    EXPECT_STREQ(lua_tostring(L, -1), "in registry");
    lua_pop(L, 1);
    EXPECT_EQ(lua_gettop(L), 0);

    // Slot 1 holds a table that nothing else refers to, so the collection clears it. Strings count
    // as plain values and are not removed from weak tables, so slot 2 stays.
    luaL_newweaktable(L);
    lua_newtable(L);
    lua_rawseti(L, -2, 1);
    lua_pushliteral(L, "kept");
    lua_rawseti(L, -2, 2);
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_rawgeti(L, -1, 1);
    EXPECT_TRUE(lua_isnil(L, -1));
    // The nil read from slot 1 is now on top, which moves the weak table to -2.
    lua_rawgeti(L, -2, 2);
    EXPECT_STREQ(lua_tostring(L, -1), "kept");
    lua_settop(L, 0);

    // Fills 100 array slots, 100 string keys and one boolean key, so clearing has to cover each
    // kind. The __newindex handler raises on an ordinary write to an absent key.
    ASSERT_EQ(run("t = {} for i = 1, 100 do t[i] = i t['k' .. i] = i end t[true] = 1 "
                  "setmetatable(t, {__newindex = function() error('no raw') end})"),
              "");
    lua_getglobal(L, "t");
    luaL_nullifytable(L, -1);
    EXPECT_EQ(lua_gettop(L), 1);
    // A nil key asks lua_next for the first entry; 0 means there is none, so the table is empty.
    lua_pushnil(L);
    EXPECT_EQ(lua_next(L, 1), 0);
    lua_settop(L, 0);

    // Misuse on a missing table: nil, nothing, or a clear error; never a crash.
    lua_pushnil(L);
    luaL_rawgetptr(L, -1, &key);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    luaL_nullifytable(L, -1);
    EXPECT_EQ(lua_gettop(L), 1);
    lua_settop(L, 0);
    // Runs inside lua_pcall because an error raised outside a protected call would end the process
    // through Lua's panic path. At -2 lies the number 1 where a table is needed.
    lua_pushcfunction(L, [](lua_State* S) {
        static char k;
        lua_pushinteger(S, 1);
        lua_pushinteger(S, 2);
        luaL_rawsetptr(S, -2, &k);
        return 0;
    });
    ASSERT_NE(lua_pcall(L, 0, 0, 0), 0);
    EXPECT_STREQ(lua_tostring(L, -1), "luaL_rawsetptr: table expected, got number");
    lua_settop(L, 0);

    // Only nil and false count as false; unlike in C, 0 and the empty string are true.
    struct Case {
        const char* expr;
        int truth;
    } cases[] = {{"nil", 0}, {"false", 0}, {"true", 1}, {"0", 1}, {"''", 1}, {"{}", 1}};
    for (const Case& c : cases) {
        std::string code = std::string("return ") + c.expr;
        luaL_loadstring(L, code.c_str());
        lua_call(L, 0, 1);
        EXPECT_EQ(lua_toboolean2(L, -1), c.truth) << c.expr;
        lua_pop(L, 1);
    }
}

TEST_F(LuaGlueTest, CreateClassNeedsARegisteredBase) {
    lua_pushcfunction(L, [](lua_State* S) {
        g_createClass(S, "Orphan", "Missing", baseNew, nullptr, nullptr);
        return 0;
    });
    ASSERT_NE(lua_pcall(L, 0, 0, 0), 0);
    EXPECT_STREQ(lua_tostring(L, -1), "g_createClass: base class 'Missing' of 'Orphan' is not registered");
    lua_pop(L, 1);
    // A refused registration must not leave a half-made class behind under its global name.
    lua_getglobal(L, "Orphan");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
}
