-- Contact events of a world: begin, end, pre-solve and post-solve, the contact
-- object and its manifolds, and errors raised by listeners.
require "box2d"
local function r(x) local s = string.format("%.2f", x) if s == "-0.00" then s = "0.00" end return s end

local function scene(gravity)
	local world = b2.World.new(0, gravity or 10)
	local ground = world:createBody{position = {x = 0, y = 300}}
	local shape = b2.PolygonShape.new()
	shape:setAsBox(300, 15)
	local groundFixture = ground:createFixture{shape = shape, friction = 0.4, restitution = 0.1}
	local ball = world:createBody{type = b2.DYNAMIC_BODY, position = {x = 0, y = 240}}
	local ballFixture = ball:createFixture{shape = b2.CircleShape.new(0, 0, 15), density = 1,
		friction = 0.9, restitution = 0.5}
	return world, ground, ball, groundFixture, ballFixture
end

local world, ground, ball, groundFixture, ballFixture = scene()
local names = {[groundFixture] = "ground", [ballFixture] = "ball"}
local counts = {beginContact = 0, endContact = 0, preSolve = 0, postSolve = 0}
local kept, keptEvent
local lines = {}
world:addEventListener(Event.BEGIN_CONTACT, function(event)
	counts.beginContact = counts.beginContact + 1
	if counts.beginContact > 1 then return end
	kept = event.contact
	keptEvent = event
	local c = event.contact
	lines[#lines + 1] = table.concat({"begin", event:getType(), names[event.fixtureA], names[event.fixtureB],
		tostring(c:getFixtureA() == event.fixtureA), tostring(c:getFixtureB() == event.fixtureB),
		tostring(c:isTouching()), tostring(c:isEnabled()), c:getChildIndexA(), c:getChildIndexB(),
		r(c:getFriction()), r(c:getRestitution())}, " ")
	c:setFriction(0.1)
	c:setRestitution(0.7)
	lines[#lines + 1] = "set " .. r(c:getFriction()) .. " " .. r(c:getRestitution())
	c:resetFriction()
	c:resetRestitution()
	lines[#lines + 1] = "reset " .. r(c:getFriction()) .. " " .. r(c:getRestitution())
	local m = c:getManifold()
	lines[#lines + 1] = "manifold " .. m.type .. " " .. #m.points .. " " .. r(m.localNormal.x) .. " " ..
		r(m.localNormal.y) .. " " .. r(m.localPoint.x) .. " " .. r(m.localPoint.y)
	lines[#lines + 1] = "same table " .. tostring(c:getManifold() == m) .. " " .. tostring(getmetatable(m) == b2.Manifold)
	local w = c:getWorldManifold()
	lines[#lines + 1] = "world manifold " .. #w.points .. " " .. r(w.points[1].x) .. " " .. r(w.points[1].y) ..
		" " .. r(w.normal.x) .. " " .. r(w.normal.y)
	lines[#lines + 1] = "same world table " .. tostring(c:getWorldManifold() == w)
end)
world:addEventListener(Event.END_CONTACT, function(event)
	counts.endContact = counts.endContact + 1
	if counts.endContact == 1 then
		lines[#lines + 1] = "end " .. names[event.fixtureA] .. " " .. names[event.fixtureB] .. " " ..
			tostring(event.contact == kept)
	end
end)
local postChecked = false
local postEqual, postNegative = false, false
world:addEventListener(Event.PRE_SOLVE, function(event)
	counts.preSolve = counts.preSolve + 1
end)
world:addEventListener(Event.POST_SOLVE, function(event)
	counts.postSolve = counts.postSolve + 1
	do
		local points = event.contact:getManifold().points
		local largest = 0
		for _, p in ipairs(points) do largest = math.max(largest, p.normalImpulse) end
		if #points == 1 and event.maxImpulse == largest then postEqual = true end
		if event.maxImpulse < 0 then postNegative = true end
	end
	if not postChecked then
		postChecked = true
		local points = event.contact:getManifold().points
		local largest = 0
		for _, p in ipairs(points) do largest = math.max(largest, p.normalImpulse) end
		lines[#lines + 1] = "post " .. #points .. " " .. tostring(event.maxImpulse > 0)
	end
end)
for i = 1, 30 do world:step(1/60, 8, 3) end
for _, line in ipairs(lines) do print(line) end
print("counts", counts.beginContact, counts.endContact, counts.preSolve > 0, counts.postSolve > 0)
print("kept contact", pcall(function() return kept:getFriction() end))
print("kept manifold", pcall(function() return kept:getManifold() end))
print("event fields kept", names[keptEvent.fixtureA], keptEvent.contact == kept)


-- A world with no begin listener never touches its event.
local quiet, _, _, _ = scene()
quiet.__beginContactEvent.fixtureA = "untouched"
quiet:addEventListener(Event.END_CONTACT, function() end)
for i = 1, 30 do quiet:step(1/60, 8, 3) end
print("no listener", quiet.__beginContactEvent.fixtureA)

-- Disabling the contact in pre-solve lets the ball fall through.
local ghost, _, ghostBall = scene()
ghost:addEventListener(Event.PRE_SOLVE, function(event) event.contact:setEnabled(false) end)
for i = 1, 60 do ghost:step(1/60, 8, 3) end
local _, y = ghostBall:getPosition()
print("passed through", y > 320)

-- Listener errors: raised by step after the step; the last of a step wins.
local failing, _, failingBall = scene()
local step = 0
failing:addEventListener(Event.PRE_SOLVE, function() error("pre " .. step) end)
failing:addEventListener(Event.POST_SOLVE, function() error({}) end)
local raised
for i = 1, 30 do
	step = i
	local ok, message = pcall(failing.step, failing, 1/60, 8, 3)
	if not ok then raised = message break end
end
print("raised", raised)
print("the step finished", r(select(2, failingBall:getPosition())) ~= "240.00")
local two = b2.World.new(0, 10)
local calls = 0
local function two_bodies(y)
	local g = two:createBody{position = {x = 0, y = y}}
	local s = b2.PolygonShape.new() s:setAsBox(30, 5)
	g:createFixture{shape = s}
	local b = two:createBody{type = b2.DYNAMIC_BODY, position = {x = 0, y = y - 10}}
	b:createFixture{shape = b2.CircleShape.new(0, 0, 6), density = 1}
end
two_bodies(100)
two_bodies(200)
local order = 0
two:addEventListener(Event.BEGIN_CONTACT, function() order = order + 1 error("listener " .. order, 0) end)
print("two errors", pcall(two.step, two, 1/60, 8, 3))
print("next step clean", pcall(two.step, two, 1/60, 8, 3))

-- Destroying a body inside a listener: "World is locked." from the step.
local locked, _, lockedBall = scene()
locked:addEventListener(Event.BEGIN_CONTACT, function() locked:destroyBody(lockedBall) end)
local message
for i = 1, 30 do
	local ok, m = pcall(locked.step, locked, 1/60, 8, 3)
	if not ok then message = m break end
end
print("locked", message)
print("ball alive", pcall(lockedBall.getPosition, lockedBall))

-- Stepping from inside a step is refused.
local nested = scene()
nested:addEventListener(Event.BEGIN_CONTACT, function() nested:step(1/60, 8, 3) end)
local nestedMessage
for i = 1, 30 do
	local ok, m = pcall(nested.step, nested, 1/60, 8, 3)
	if not ok then nestedMessage = m break end
end
print("nested step", nestedMessage)

-- Resting contact: maxImpulse is the point's normal impulse (the first report
-- comes from the time-of-impact pass, whose impulses the manifold does not keep).
local resting = b2.World.new(0, 10)
local floor = resting:createBody{position = {x = 0, y = 300}}
local floorShape = b2.PolygonShape.new() floorShape:setAsBox(300, 15)
floor:createFixture{shape = floorShape}
local stone = resting:createBody{type = b2.DYNAMIC_BODY, position = {x = 0, y = 240}}
stone:createFixture{shape = b2.CircleShape.new(0, 0, 15), density = 1}
local reports, equal = 0, 0
resting:addEventListener(Event.POST_SOLVE, function(event)
	reports = reports + 1
	local p = event.contact:getManifold().points
	if #p == 1 and event.maxImpulse == math.max(0, p[1].normalImpulse) then equal = equal + 1 end
end)
for i = 1, 60 do resting:step(1/60, 8, 3) end
print("post-solve impulse", reports > 10, equal == reports - 1)

-- A contact method outside any dispatch.
print("fresh contact", pcall(function() return world.__contact:isTouching() end))

-- From inside a coroutine: listeners run, their errors still come back from step.
local co, _, coBall = scene()
local seen = 0
co:addEventListener(Event.BEGIN_CONTACT, function(event)
	seen = seen + 1
	if seen == 1 then error("in coroutine listener", 0) end
end)
local results = {}
local thread = coroutine.create(function()
	for i = 1, 60 do
		local ok, m = pcall(co.step, co, 1/60, 8, 3)
		if not ok then results[#results + 1] = m end
		if i == 30 then coroutine.yield("halfway") end
	end
	co:destroyBody(coBall)
	return "done"
end)
print("coroutine", coroutine.resume(thread))
print("coroutine", coroutine.resume(thread))
print("coroutine errors", seen >= 1, results[1], #results)
print("ball gone", pcall(coBall.getPosition, coBall))
