-- Listener rules of EventDispatcher: duplicates, data, removal, changes during a dispatch.
local d = EventDispatcher.new()
local calls = {}
local function log(s) calls[#calls + 1] = s end
local function flush(label)
	print(label .. ": " .. table.concat(calls, " "))
	calls = {}
end

local function f(a, b)
	if b then log("f(" .. tostring(a) .. ")") else log("f") end
end

d:addEventListener("ping", f)
d:addEventListener("ping", f)
d:dispatchEvent(Event.new("ping"))
flush("same function twice")

d:addEventListener("ping", f, "x")
d:dispatchEvent(Event.new("ping"))
flush("then with data")
d:removeEventListener("ping", f)

d:addEventListener("ping", f, "x")
d:addEventListener("ping", f, "y")
d:addEventListener("ping", f)
d:dispatchEvent(Event.new("ping"))
flush("two data values, then none")

d:removeEventListener("ping", f)
d:dispatchEvent(Event.new("ping"))
flush("remove without data")
d:removeEventListener("ping", f, "nothing-like-it")
d:dispatchEvent(Event.new("ping"))
flush("remove with other data")

local e = EventDispatcher.new()
local g = function() log("g") end
e:addEventListener("ping", g)
e:removeEventListener("ping", g, "d")
e:dispatchEvent(Event.new("ping"))
flush("remove with data takes one without")
print("hasEventListener", e:hasEventListener("ping"), d:hasEventListener("ping"), d:hasEventListener("pong"))

-- Changes during one pass.
local x = EventDispatcher.new()
local second, third, late
local function first() log("first") x:removeEventListener("go", first) end
second = function() log("second") x:removeEventListener("go", third) x:addEventListener("go", late) end
third = function() log("third") end
late = function() log("late") end
x:addEventListener("go", first)
x:addEventListener("go", second)
x:addEventListener("go", third)
x:dispatchEvent(Event.new("go"))
flush("pass 1")
x:dispatchEvent(Event.new("go"))
flush("pass 2")

-- Data argument, target, one table for every listener of one event.
local y = EventDispatcher.new()
local seen = {}
y:addEventListener("custom", function(data, event)
	seen[#seen + 1] = event
	print("data", data, event.payload, event:getType(), event:getTarget() == y)
	event:stopPropagation()
end, "D")
y:addEventListener("custom", function(event)
	seen[#seen + 1] = event
	print("no data", event.payload, event.__stopPropagation)
end)
local ev = Event.new("custom")
ev.payload = 42
y:dispatchEvent(ev)
print("same table", seen[1] == ev, seen[2] == ev, "target after", ev:getTarget())

-- A Lua subclass of Event.
local MyEvent = Core.class(Event)
function MyEvent:init(type, n) self.n = n end
y:addEventListener("sub", function(event) print("subclass event", event.n, event:getType()) end)
y:dispatchEvent(MyEvent.new("sub", 7))

-- A Lua subclass of EventDispatcher.
local Emitter = Core.class(EventDispatcher)
function Emitter:init(name) self.name = name end
local em = Emitter.new("em")
em:addEventListener("hi", function(e) print("emitter", e:getTarget().name, e:getTarget() == em) end)
em:dispatchEvent(Event.new("hi"))

-- From a coroutine: listeners run and get the same table; their errors stay in the coroutine.
local co = coroutine.create(function()
	local t = Event.new("custom")
	t.payload = "co"
	y:dispatchEvent(t)
	y:addEventListener("bad", function() error("listener failed") end)
	y:dispatchEvent(Event.new("bad"))
end)
print("resume", coroutine.resume(co))

-- Wrong arguments.
print(pcall(d.addEventListener, d, 1, f))
print(pcall(d.addEventListener, d, "ping", "notafunction"))
print(pcall(d.dispatchEvent, d, "ping"))
print(pcall(d.dispatchEvent, d, {}))
print(pcall(d.dispatchEvent, d, {getType = function() return 5 end}))
print(pcall(Event.new, 5))
print(pcall(d.addEventListener, Event.new("x"), "ping", f))
print(pcall(EventDispatcher.hasEventListener, {}, "ping"))
print(pcall(function() d:addEventListener(1, f) end))
print(pcall(function() Event.new({}) end))
