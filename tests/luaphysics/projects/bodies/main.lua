-- Bodies: definitions, getters and setters, units, fixtures and their filters.
require "box2d"
local function r(x) local s = string.format("%.3f", x) if s == "-0.000" then s = "0.000" end return s end
local function rr(...) local t = {...} for i = 1, #t do t[i] = r(t[i]) end return unpack(t) end
local function try(label, f)
	local ok, message = pcall(f)
	print(label, ok, message)
end

local world = b2.World.new(0, 10)
local plain = world:createBody({})
print("plain", plain:getType(), plain:getPosition())
print("plain angle", plain:getAngle(), plain:isAwake(), plain:isSleepingAllowed(), plain:isActive())
print("plain flags", plain:isBullet(), plain:isFixedRotation(), plain:getGravityScale())
local sleeper = world:createBody{awake = false}
print("static awake flag", sleeper:isAwake())
sleeper:setAwake(true)
print("static woken", sleeper:isAwake())
print("plain damping", plain:getLinearDamping(), plain:getAngularDamping())

local body = world:createBody{type = b2.DYNAMIC_BODY, position = {x = 30, y = 60}, angle = 0.5,
	linearVelocity = {x = 1, y = 2}, angularVelocity = 3, linearDamping = 0.25, angularDamping = 0.5,
	allowSleep = false, awake = true, fixedRotation = true, bullet = true, active = true, gravityScale = 2}
print("made", body:getType(), body:getPosition())
print("angle", r(body:getAngle()), body:isSleepingAllowed(), body:isFixedRotation(), body:isBullet())
print("velocities", rr(body:getLinearVelocity()))
print("angular", r(body:getAngularVelocity()))
print("damping", body:getLinearDamping(), body:getAngularDamping(), body:getGravityScale())
print("world centre", rr(body:getWorldCenter()))
print("in __bodies", world.__bodies[body] ~= nil, body.__world == world, type(body.__fixtures))

body:setLinearVelocity(3, 4)
print("velocity", body:getLinearVelocity())
plain:setLinearVelocity(3, 4)
print("static velocity", plain:getLinearVelocity())
plain:setAngularVelocity(2)
print("static angular", plain:getAngularVelocity())
body:setLinearDamping(1.5) body:setAngularDamping(2.5) body:setGravityScale(0.5)
print("set damping", body:getLinearDamping(), body:getAngularDamping(), body:getGravityScale())
body:setFixedRotation(false) body:setBullet(false) body:setSleepingAllowed(true)
print("set flags", body:isFixedRotation(), body:isBullet(), body:isSleepingAllowed())

body:setPosition(90, 120)
print("setPosition", rr(body:getPosition()))
print("angle kept", r(body:getAngle()))
body:setAngle(1)
print("setAngle", r(body:getAngle()), rr(body:getPosition()))
body:setTransform(15, 45, 2)
print("transform", rr(body:getTransform()))
body:setTransform(15, 45, 3 * math.pi)
print("past pi", r(body:getAngle()), r(math.abs(select(3, body:getTransform()))))

-- Turning one and a half turns by angular velocity.
local spinner = world:createBody{type = b2.DYNAMIC_BODY, gravityScale = 0}
spinner:createFixture{shape = b2.CircleShape.new(0, 0, 10), density = 1}
spinner:setAngularVelocity(3 * math.pi)
for i = 1, 60 do world:step(1/60, 8, 3) end
print("spun", r(spinner:getAngle() / math.pi), r(math.abs(select(3, spinner:getTransform())) / math.pi))

-- Points and vectors.
local turned = world:createBody{position = {x = 30, y = 0}, angle = math.pi / 2}
print("world point", rr(turned:getWorldPoint(30, 0)))
print("local point", rr(turned:getLocalPoint(30, 30)))
print("world vector", rr(turned:getWorldVector(1, 0)))
print("local vector", rr(turned:getLocalVector(0, 1)))

-- Mass of a 60 x 30 pixel box (2 x 1 world units) of density 2.
local box = world:createBody{type = b2.DYNAMIC_BODY}
local shape = b2.PolygonShape.new()
shape:setAsBox(30, 15)
local fixture = box:createFixture{shape = shape, density = 2, friction = 0.5, restitution = 0.25}
print("mass", r(box:getMass()), r(box:getInertia()))
print("local centre", rr(box:getLocalCenter()))
local offset = world:createBody{type = b2.DYNAMIC_BODY}
local offsetShape = b2.PolygonShape.new()
offsetShape:setAsBox(30, 15, 30, 0, 0)
offset:createFixture{shape = offsetShape, density = 2}
print("offset inertia", r(offset:getInertia()), rr(offset:getLocalCenter()))

-- Types and activity.
box:setType(b2.KINEMATIC_BODY)
print("kinematic", box:getType(), box:getMass())
box:setLinearVelocity(0, 0)
box:applyForce(100, 0, 0, 0)
box:applyLinearImpulse(100, 0, 0, 0)
box:applyTorque(10) box:applyAngularImpulse(10)
world:step(1/60, 8, 3)
print("kinematic unmoved", rr(box:getLinearVelocity()))
print("kinematic angular", box:getAngularVelocity())
box:setType(b2.DYNAMIC_BODY)
box:setActive(false)
print("inactive", box:isActive())
box:setActive(true)
box:setAwake(false)
print("asleep", box:isAwake())
box:applyLinearImpulse(8, 0, 0, 0)
print("impulse wakes", box:isAwake(), rr(box:getLinearVelocity()))
box:setAwake(false)
print("sleep zeroes", rr(box:getLinearVelocity()))

-- Fixtures.
print("fixture body", fixture:getBody() == box, box.__fixtures[fixture] ~= nil, fixture.__body == box)
print("sensor", fixture:isSensor())
fixture:setSensor(true)
print("sensor set", fixture:isSensor())
local function filter(f) local t = f:getFilterData() return t.categoryBits, t.maskBits, t.groupIndex end
print("filter default", filter(fixture))
fixture:setFilterData({categoryBits = 4, maskBits = 8, groupIndex = -3})
print("filter set", filter(fixture))
fixture:setFilterData({maskBits = 2})
print("filter from defaults", filter(fixture))
fixture:setFilterData({groupIndex = 65535, categoryBits = 65537})
print("filter cut", filter(fixture))
local filtered = box:createFixture{shape = b2.CircleShape.new(0, 0, 5), isSensor = true,
	filter = {categoryBits = 2}}
print("def filter", filtered:isSensor(), filter(filtered))

box:destroyFixture(filtered)
print("destroyed fixture", box.__fixtures[filtered], filtered.__body)
try("destroyed fixture getBody", function() filtered:getBody() end)
try("destroy again", function() box:destroyFixture(filtered) end)
try("fixture of another body", function() body:destroyFixture(fixture) end)

try("fixture without shape", function() box:createFixture{density = 1} end)
try("fixture with a body as shape", function() box:createFixture{shape = body} end)
try("fixture with empty polygon", function() box:createFixture{shape = b2.PolygonShape.new()} end)
try("fixture with empty chain", function() box:createFixture{shape = b2.ChainShape.new()} end)
try("fixture without table", function() box:createFixture() end)
try("position without y", function() world:createBody{position = {x = 1}} end)
try("velocity not a table", function() world:createBody{linearVelocity = 3} end)
try("bad body type", function() world:createBody{type = 7} end)
try("setType NaN", function() box:setType(0/0) end)
try("setType 3", function() box:setType(3) end)
try("setPosition half", function() box:setPosition(1) end)
try("getPosition on a world", function() box.getPosition(world) end)
try("filter not a table", function() fixture:setFilterData(5) end)
try("filter NaN", function() fixture:setFilterData{maskBits = 0/0} end)

-- The locked test: a body setter from inside a step.
local ground = world:createBody{position = {x = 0, y = 300}}
local groundShape = b2.PolygonShape.new()
groundShape:setAsBox(300, 10)
ground:createFixture{shape = groundShape}
local faller = world:createBody{type = b2.DYNAMIC_BODY, position = {x = 0, y = 270}}
faller:createFixture{shape = b2.CircleShape.new(0, 0, 10), density = 1}
local reported = {}
world:addEventListener(Event.BEGIN_CONTACT, function()
	if #reported > 0 then return end
	for _, f in ipairs{
		function() faller:setPosition(0, 0) end,
		function() faller:setAngle(1) end,
		function() faller:setTransform(0, 0, 0) end,
		function() faller:setActive(false) end,
		function() faller:setType(0) end,
		function() faller:createFixture{shape = b2.CircleShape.new(0, 0, 1)} end,
		function() world:createBody{} end,
		function() world:destroyBody(faller) end,
	} do
		local ok, message = pcall(f)
		reported[#reported + 1] = tostring(ok) .. " " .. message
	end
end)
for i = 1, 60 do world:step(1/60, 8, 3) end
for _, line in ipairs(reported) do print("locked", line) end
print("unchanged", faller:isActive(), faller:getType())
