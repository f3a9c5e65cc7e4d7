#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <lua.hpp>

#include "libs/core/greferenced.h"
#include "libs/platform/glog.h"
#include "luabinding/binder.h"

namespace {

class Thing : public GReferenced {
public:
    explicit Thing(int value) : value(value) {}
    int value;
};

int thingCreate(lua_State* L)
{
    LuaStackGuard guard(L, "ThingBinder::create", 1);
    const int value = int(luaL_optinteger(L, 1, 0));
    Binder(L).pushInstance("Thing", new Thing(value));
    return 1;
}

int subThingCreate(lua_State* L)
{
    LuaStackGuard guard(L, "SubThingBinder::create", 1);
    Binder(L).pushInstance("SubThing", new Thing(int(luaL_optinteger(L, 1, 0))));
    return 1;
}

int otherCreate(lua_State* L)
{
    Binder(L).pushInstance("Other", new Thing(-1));
    return 1;
}

int getValue(lua_State* L)
{
    LuaStackGuard guard(L, "ThingBinder::getValue", 1);
    Thing* t = static_cast<Thing*>(Binder(L).getInstance("Thing", 1));
    lua_pushinteger(L, t ? t->value : -999);
    return 1;
}

int setValue(lua_State* L)
{
    LuaStackGuard guard(L, "ThingBinder::setValue", 0);
    Thing* t = static_cast<Thing*>(Binder(L).getInstance("Thing", 1));
    t->value = int(luaL_checkinteger(L, 2));
    return 0;
}

// Promises one result and leaves two.
int leakyGetter(lua_State* L)
{
    LuaStackGuard guard(L, "ThingBinder::leakyGetter", 1);
    Thing* t = static_cast<Thing*>(Binder(L).getInstance("Thing", 1));
    lua_pushinteger(L, t->value);
    lua_pushinteger(L, t->value);
    return 1;
}

int isThing(lua_State* L)
{
    lua_pushboolean(L, Binder(L).isInstanceOf("Thing", 1));
    return 1;
}

const luaL_Reg kThingMethods[] = {
    {"getValue", getValue},
    {"setValue", setValue},
    {"leakyGetter", leakyGetter},
    {nullptr, nullptr},
};

struct LogLine {
    int level;
    std::string text;
};
void captureLog(int level, const char* text, void* data)
{
    static_cast<std::vector<LogLine>*>(data)->push_back({level, text});
}

class BinderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        glog_setSink(captureLog, &log);
        baseline = GReferenced::instanceCount();
        L = luaL_newstate();
        luaL_openlibs(L);
        luaL_newmetatable(L, "Object");
        lua_setglobal(L, "Object");
        Binder binder(L);
        binder.createClass("Thing", nullptr, thingCreate, Binder::destruct, kThingMethods);
        binder.createClass("SubThing", "Thing", subThingCreate, Binder::destruct, nullptr);
        binder.createClass("Other", nullptr, otherCreate, Binder::destruct, nullptr);
        lua_register(L, "isThing", isThing);
        EXPECT_EQ(lua_gettop(L), 0);
    }
    void TearDown() override
    {
        lua_close(L);
        EXPECT_EQ(GReferenced::instanceCount(), baseline);  // every Lua-owned object dropped
        glog_setSink(nullptr, nullptr);
    }

    // The error text of `code`, or "" when it runs.
    std::string error(const char* code)
    {
        if (luaL_loadstring(L, code) == 0 && lua_pcall(L, 0, 0, 0) == 0)
            return "";
        std::string e = lua_tostring(L, -1);
        lua_pop(L, 1);
        return e;
    }
    std::string eval(const char* code)
    {
        EXPECT_EQ(luaL_loadstring(L, code), 0);
        if (lua_pcall(L, 0, 1, 0) != 0) {
            std::string e = lua_tostring(L, -1);
            lua_pop(L, 1);
            return "error: " + e;
        }
        std::string v = luaL_checkstring(L, -1);
        lua_pop(L, 1);
        return v;
    }

    lua_State* L = nullptr;
    std::vector<LogLine> log;
    int baseline = 0;
};

TEST_F(BinderTest, PushAndGetRoundTrip)
{
    Binder binder(L);
    Thing* thing = new Thing(7);
    binder.pushInstance("Thing", thing);
    EXPECT_EQ(thing->refCount(), 1);  // pushing takes no reference
    EXPECT_EQ(binder.getInstance("Thing", -1), thing);
    EXPECT_EQ(binder.getInstance("Thing", 1), thing);
    EXPECT_TRUE(binder.isInstanceOf("Thing", 1));
    EXPECT_FALSE(binder.isInstanceOf("SubThing", 1));
    EXPECT_FALSE(binder.isInstanceOf("Other", 1));
    EXPECT_EQ(lua_gettop(L), 1);
    lua_setglobal(L, "pushed");
    EXPECT_EQ(eval("return tostring(pushed:getValue())"), "7");
    // The Lua object now owns that first reference; collection drops it.

    // An instance of a derived class is an instance of its base, not the reverse.
    binder.pushInstance("SubThing", new Thing(3));
    EXPECT_NE(binder.getInstance("Thing", -1), nullptr);
    EXPECT_TRUE(binder.isInstanceOf("SubThing", -1));
    lua_pop(L, 1);
    EXPECT_EQ(eval("return tostring(SubThing.new(11):getValue())"), "11");
    EXPECT_EQ(eval("local t = Thing.new(2) t:setValue(40) return tostring(t:getValue() + 2)"), "42");
    EXPECT_EQ(eval("return tostring(isThing(SubThing.new()))"), "true");
    EXPECT_EQ(eval("return tostring(isThing(Other.new()))"), "false");
    EXPECT_EQ(eval("return tostring(isThing(nil))"), "false");

    // A null native pointer is allowed and comes back as null.
    binder.pushInstance("Thing", nullptr);
    EXPECT_EQ(binder.getInstance("Thing", -1), nullptr);
    lua_pop(L, 1);
    EXPECT_TRUE(log.empty());
}

TEST_F(BinderTest, WrongClassArgumentRaisesTheStandardMessage)
{
    struct Case {
        const char* code;
        const char* message;
    } cases[] = {
        {"Thing.getValue(Other.new())", "bad argument #1 to 'getValue' (Thing expected, got table)"},
        {"Thing.getValue(42)", "bad argument #1 to 'getValue' (Thing expected, got number)"},
        {"Thing.getValue({})", "bad argument #1 to 'getValue' (Thing expected, got table)"},
        {"Thing.getValue()", "bad argument #1 to 'getValue' (Thing expected, got no value)"},
        {"local t = Thing.new() t.setValue(Other.new(), 1)",
         "bad argument #1 to 'setValue' (Thing expected, got table)"},
        {"local t = Thing.new() t:setValue('x')",
         "bad argument #1 to 'setValue' (number expected, got string)"},
    };
    for (const Case& c : cases) {
        const std::string e = error(c.code);
        EXPECT_NE(e.find(c.message), std::string::npos) << c.code << " -> " << e;
    }
    // The guards of the failing calls stay quiet: the error resets the stack anyway.
    EXPECT_TRUE(log.empty()) << log.front().text;
}

TEST_F(BinderTest, SetInstanceReplacesThePointer)
{
    Binder binder(L);
    Thing* a = new Thing(1);
    Thing* b = new Thing(2);
    binder.pushInstance("Thing", a);
    binder.setInstance(-1, b);
    EXPECT_EQ(binder.getInstance("Thing", -1), b);
    lua_setglobal(L, "t");
    EXPECT_EQ(eval("return tostring(t:getValue())"), "2");
    a->unref();  // replaced pointers are not the binder's to release

    // A plain table of the class gets a pointer of its own.
    ASSERT_EQ(error("plain = setmetatable({}, SubThing)"), "");
    lua_getglobal(L, "plain");
    Thing* c = new Thing(5);
    binder.setInstance(-1, c);
    EXPECT_EQ(binder.getInstance("Thing", -1), c);
    lua_pop(L, 1);
    EXPECT_EQ(eval("return tostring(plain:getValue())"), "5");
    // Lua owns b and c now: collecting t and plain drops them (checked in TearDown).
}

TEST_F(BinderTest, CollectionDropsTheReferenceOfLuaCreatedObjects)
{
    const int before = GReferenced::instanceCount();
    ASSERT_EQ(error("for i = 1, 100 do local t = Thing.new(i) end"), "");
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(GReferenced::instanceCount(), before);

    // An object that native code still references outlives its Lua object.
    ASSERT_EQ(error("kept = Thing.new(9)"), "");
    lua_getglobal(L, "kept");
    Thing* kept = static_cast<Thing*>(Binder(L).getInstance("Thing", -1));
    lua_pop(L, 1);
    kept->ref();
    ASSERT_EQ(error("kept = nil collectgarbage() collectgarbage()"), "");
    EXPECT_EQ(kept->refCount(), 1);
    EXPECT_EQ(kept->value, 9);
    kept->unref();
    EXPECT_EQ(GReferenced::instanceCount(), before);

    // The shared finaliser ignores a userdata that carries nothing.
    void** empty = static_cast<void**>(lua_newuserdata(L, sizeof(void*)));
    *empty = nullptr;
    lua_pushcfunction(L, Binder::destruct);
    lua_pushvalue(L, -2);
    lua_call(L, 1, 0);
    lua_pop(L, 1);
}

TEST_F(BinderTest, GuardLogsAnUnbalancedStack)
{
    // Balanced functions log nothing.
    ASSERT_EQ(error("local t = Thing.new(4) assert(t:getValue() == 4) t:setValue(5)"), "");
    EXPECT_TRUE(log.empty());

    // A getter that leaves two values under a promise of one, called with one argument.
    ASSERT_EQ(error("local t = Thing.new(4) t:leakyGetter()"), "");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].level, GLOG_ERROR);
    EXPECT_EQ(log[0].text, "*ThingBinder::leakyGetter* stack NOT ok begin:1 end:3 delta:1");
    log.clear();

    // The guard neither raises nor repairs: execution goes on with the stack as left.
    {
        LuaStackGuard guard(L, "bindAll", 0);
        lua_pushnil(L);
        lua_pushnil(L);
    }
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, "*bindAll* stack NOT ok begin:0 end:2 delta:0");
    EXPECT_EQ(lua_gettop(L), 2);
    lua_settop(L, 0);
    log.clear();

    // A negative promise (a function that pops) is met exactly.
    lua_pushnil(L);
    {
        LuaStackGuard guard(L, "callFile", -1);
        lua_pop(L, 1);
    }
    EXPECT_TRUE(log.empty());
}

}  // namespace
