// The built-in scripts run over stand-ins of the engine classes they extend, so
// what they add is checked on its own: blend modes, delayed calls, the sensor
// modules and the accelerometer shortcut.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <lua.hpp>

#include "luabinding/scripts/builtinscripts.h"

namespace {

const char* kStandIns = R"(
BlendFactor = { ZERO = 1, ONE = 2, DST_COLOR = 5, ONE_MINUS_SRC_COLOR = 4,
                ONE_MINUS_SRC_ALPHA = 7, SRC_ALPHA = 6 }
calls = {}
local function record(...)
	local parts = {}
	for i = 1, select("#", ...) do parts[#parts + 1] = tostring((select(i, ...))) end
	calls[#calls + 1] = table.concat(parts, " ")
end

Sprite = {}
Sprite.__index = Sprite
function Sprite.new() return setmetatable({}, Sprite) end
function Sprite:setBlendFunc(src, dst) record("setBlendFunc", src, dst) end
function Sprite:clearBlendFunc() record("clearBlendFunc") end

Event = { TIMER = "timer" }
Timer = {}
Timer.__index = Timer
function Timer.new(delay, repeatCount)
	record("Timer.new", delay, repeatCount)
	return setmetatable({ listeners = {} }, Timer)
end
function Timer:addEventListener(type, listener, data)
	record("addEventListener", type, data == self)
	self.listeners[#self.listeners + 1] = { listener, data }
end
function Timer:start() record("start") end
function Timer:fire()
	for _, l in ipairs(self.listeners) do l[1](l[2], { type = "timer" }) end
end
function Timer.pauseAll() end
function Timer.resumeAll() end

local function sensor(name)
	local c = {}
	c.__index = c
	function c.new() record(name .. ".new"); return setmetatable({}, c) end
	function c:start() record(name .. ":start") end
	function c:getAcceleration() return 0.5, -1, 9.75 end
	return c
end
Accelerometer = sensor("Accelerometer")
Gyroscope = sensor("Gyroscope")
Geolocation = sensor("Geolocation")
Application = {}
Application.__index = Application
application = setmetatable({}, Application)
)";

class BuiltinScripts : public ::testing::Test {
protected:
    void SetUp() override
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        // Creates the table in the registry under "Object" and leaves it on the stack, so the
        // global set next is that same table; the class test expects it as the super of a class
        // made without a base.
        luaL_newmetatable(L, "Object");
        lua_setglobal(L, "Object");
        // Must run before the built-in scripts, which extend these tables.
        ASSERT_EQ(luaL_dostring(L, kStandIns), 0) << lua_tostring(L, -1);
        ASSERT_EQ(g_builtinScriptCount, 4);
        for (int i = 0; i < g_builtinScriptCount; ++i) {
            const BuiltinScript& s = g_builtinScripts[i];
            // The scripts run in array order, and loading and running are checked apart, so a
            // syntax error and a runtime error stop the setup at different lines.
            ASSERT_EQ(luaL_loadbuffer(L, s.text, s.length, s.name), 0) << lua_tostring(L, -1);
            ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << s.name << ": " << lua_tostring(L, -1);
        }
    }
    void TearDown() override { lua_close(L); }

    // Runs `code`, which returns one value; its tostring, or "error: " + message.
    std::string eval(const char* code)
    {
        // The "=" makes Lua use the rest of the chunk name as it is, so messages begin with
        // "test:1:".
        if (luaL_loadbuffer(L, code, std::strlen(code), "=test") != 0 ||
            lua_pcall(L, 0, 1, 0) != 0) {
            std::string e = std::string("error: ") + lua_tostring(L, -1);
            lua_pop(L, 1);
            return e;
        }
        // tostring is pushed above the result and then moved below it, the order lua_call needs;
        // this way nil and booleans also become text, such as "nil" or "true".
        lua_getglobal(L, "tostring");
        lua_insert(L, -2);
        lua_call(L, 1, 1);
        // Copied into a std::string before the pop, after which Lua may free its own string.
        std::string r = lua_tostring(L, -1);
        lua_pop(L, 1);
        return r;
    }

    lua_State* L = nullptr;
};

TEST_F(BuiltinScripts, OrderAndNames)
{
    const char* names[] = {"property.lua", "texturepack.lua", "sprite.lua", "compatibility.lua"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(g_builtinScripts[i].name, names[i]);
}

TEST_F(BuiltinScripts, BlendModesReplaceTheRawFactors)
{
    EXPECT_EQ(eval("return BlendFactor"), "nil");
    EXPECT_EQ(eval("return Sprite.setBlendFunc"), "nil");
    EXPECT_EQ(eval("return Sprite.clearBlendFunc"), "nil");
    EXPECT_EQ(eval("return Sprite.ALPHA .. Sprite.NO_ALPHA .. Sprite.ADD .. Sprite.MULTIPLY .. "
                   "Sprite.SCREEN"),
              "alphanoAlphaaddmultiplyscreen");

    struct Case {
        const char* mode;
        const char* call;
    };
    const Case cases[] = {
        {"alpha", "setBlendFunc 2 7"},   {"noAlpha", "setBlendFunc 2 1"},
        {"add", "setBlendFunc 2 2"},     {"multiply", "setBlendFunc 5 7"},
        {"screen", "setBlendFunc 2 4"},
    };
    for (const Case& c : cases) {
        // `calls` is emptied first, so calls[1] is the call made by this mode and not one left by
        // the case before.
        const std::string code =
            std::string("calls = {}; Sprite.new():setBlendMode('") + c.mode + "'); return calls[1]";
        EXPECT_EQ(eval(code.c_str()), c.call) << c.mode;
    }
    EXPECT_EQ(eval("calls = {}; Sprite.new():clearBlendMode(); return calls[1]"), "clearBlendFunc");

    // Errors name the caller's line.
    EXPECT_EQ(eval("local s = Sprite.new()\ns:setBlendMode(1)"),
              "error: test:2: bad argument #2 to 'setBlendMode' (string expected, got number)");
    // The sprite itself is argument #1, so a missing mode is reported as argument #2 with type
    // nil.
    EXPECT_EQ(eval("Sprite.new():setBlendMode()"),
              "error: test:1: bad argument #2 to 'setBlendMode' (string expected, got nil)");
    // A string that is not a known mode passes the type check and gets a different message.
    EXPECT_EQ(eval("Sprite.new():setBlendMode('glow')"),
              "error: test:1: Parameter 'blendMode' must be one of the accepted values.");
}

TEST_F(BuiltinScripts, DelayedCallStartsAOneShotTimer)
{
    // The "true" after "timer" means the timer was passed as its own listener data. Firing it
    // therefore hands the listener the timer and an event, yet the user's function receives
    // neither: without a payload it is called with 0 arguments.
    EXPECT_EQ(eval("calls = {}\n"
                   "local t = Timer.delayedCall(100, function(...) calls[#calls + 1] = "
                   "'called ' .. select('#', ...) end)\n"
                   "t:fire()\n"
                   "return table.concat(calls, ', ')"),
              "Timer.new 100 1, addEventListener timer true, start, called 0");
    // With a third argument the payload reaches the function and can also be read from the timer's
    // `data` field.
    EXPECT_EQ(eval("calls = {}\n"
                   "local t = Timer.delayedCall(5, function(d) calls[#calls + 1] = 'got ' .. d end, "
                   "'payload')\n"
                   "t:fire()\n"
                   "return calls[#calls] .. ' ' .. t.data"),
              "got payload payload");
    EXPECT_EQ(eval("Timer.delayedCall(1, 'not a function')"),
              "error: test:1: bad argument #2 to 'delayedCall' (function expected, got string)");
    EXPECT_EQ(eval("return Timer.pauseAllTimers == Timer.pauseAll and "
                   "Timer.resumeAllTimers == Timer.resumeAll"),
              "true");
    EXPECT_EQ(eval("return brivane.class == Core.class"), "true");
}

TEST_F(BuiltinScripts, SensorModulesAndTheAccelerometerShortcut)
{
    // require gives back the same object as the global, and that object is an instance of the
    // sensor class, not the class itself.
    EXPECT_EQ(eval("local a = require 'accelerometer'\n"
                   "return a == accelerometer and getmetatable(a) == Accelerometer"),
              "true");
    EXPECT_EQ(eval("return require('gyroscope') == gyroscope and "
                   "require('geolocation') == geolocation"),
              "true");
    EXPECT_EQ(eval("calls = {}\n"
                   "local x, y, z = application:getAccelerometer()\n"
                   "application:getAccelerometer()\n"
                   "return table.concat(calls, ', ') .. ' | ' .. x .. ' ' .. y .. ' ' .. z"),
              "Accelerometer.new, Accelerometer:start | 0.5 -1 9.75");
}

TEST_F(BuiltinScripts, ClassesOfClassesRunEveryInitOnceWithTheSameArguments)
{
    // C has no init of its own, so C.new(1, 2) runs A's init, then B's, and postInit after both.
    // "A2" is the number of arguments A received, while "B12" and "post12" show the values
    // themselves.
    EXPECT_EQ(eval("local log = {}\n"
                   "local A = Core.class()\n"
                   "function A:init(...) log[#log + 1] = 'A' .. select('#', ...) end\n"
                   "local B = Core.class(A)\n"
                   "function B:init(a, b) log[#log + 1] = 'B' .. a .. b end\n"
                   "function B:postInit(a, b) log[#log + 1] = 'post' .. a .. b end\n"
                   "local C = Core.class(B)\n"
                   "local c = C.new(1, 2)\n"
                   "return table.concat(log, ' ') .. ' ' .. tostring(getmetatable(c) == C and "
                   "C.super == B and B.super == A and A.super == Object)"),
              "A2 B12 post12 true");
}

}  // namespace
