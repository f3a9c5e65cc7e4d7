-- Listeners run on the main state; raised inside a coroutine, their errors
-- belong to that coroutine.
local s = Sprite.new()
s:addEventListener(Event.ADDED_TO_STAGE, function(e) print("added", e:getTarget() == s) error("listener failed") end)
local co = coroutine.create(function()
	stage:addChild(s)
	print("not reached")
end)
print("resume", coroutine.resume(co))
print("after", coroutine.status(co), s:getParent() == stage)

local d = EventDispatcher.new()
d:addEventListener("bad", function(e) error({code = 7}) end)
d:addEventListener("good", function(e) print("good", e.n, coroutine.running()) end)
local w = coroutine.wrap(function(a)
	local b = coroutine.yield(a + 1)
	local e = Event.new("good")
	e.n = b
	d:dispatchEvent(e)
	d:dispatchEvent(Event.new("bad"))
end)
print("wrap", w(1))
local ok, err = pcall(w, 5)
print("wrap error", ok, type(err), type(err) == "table" and err.code)
print(pcall(w))
print(pcall(coroutine.resume, 5))
print("main thread", coroutine.running())

-- Nested: a coroutine resumed from a coroutine.
local inner = coroutine.create(function() d:dispatchEvent(Event.new("bad")) end)
local outer = coroutine.create(function()
	local ok2, e2 = coroutine.resume(inner)
	print("inner", ok2, type(e2))
	d:dispatchEvent(Event.new("bad"))
end)
local ok3, e3 = coroutine.resume(outer)
print("outer", ok3, type(e3), coroutine.status(inner), coroutine.status(outer))

-- A listener run for a coroutine dispatches again; the inner error reaches the coroutine.
local outerD = EventDispatcher.new()
outerD:addEventListener("outer", function() print("outer listener") d:dispatchEvent(Event.new("inner")) end)
d:addEventListener("inner", function() error("inner failed") end)
local co2 = coroutine.create(function() outerD:dispatchEvent(Event.new("outer")) end)
print("nested", coroutine.resume(co2))
local pcalled = coroutine.create(function()
	print("caught in the coroutine", pcall(outerD.dispatchEvent, outerD, Event.new("outer")))
	return "done"
end)
print("pcall inside", coroutine.resume(pcalled))
