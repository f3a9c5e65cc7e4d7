-- Destroying bodies and joints detaches their Lua objects; later calls are
-- clear errors.
require "box2d"
local function try(label, f)
	local ok, message = pcall(f)
	print(label, ok, message)
end
local function count(t) local n = 0 for _ in pairs(t) do n = n + 1 end return n end

local world = b2.World.new(0, 10)
local ground = world:createBody{}
local a = world:createBody{type = b2.DYNAMIC_BODY, position = {x = 0, y = 30}}
local b = world:createBody{type = b2.DYNAMIC_BODY, position = {x = 60, y = 30}}
local shape = b2.CircleShape.new(0, 0, 10)
local fa1 = a:createFixture{shape = shape, density = 1}
local fa2 = a:createFixture{shape = shape, density = 1}
b:createFixture{shape = shape, density = 1}
local hinge = world:createJoint(b2.createRevoluteJointDef(ground, a, 0, 30))
local link = world:createJoint(b2.createDistanceJointDef(a, b, 0, 30, 60, 30))
local other = world:createJoint(b2.createRevoluteJointDef(ground, b, 60, 30))
print("before", count(world.__bodies), count(world.__joints), count(a.__fixtures))

world:destroyBody(a)
print("after", count(world.__bodies), count(world.__joints), count(a.__fixtures))
print("body links", a.__world)
print("fixture links", fa1.__body, fa2.__body)
print("joint links", hinge.__world, hinge.__bodyA, hinge.__bodyB, link.__bodyA)
print("survivor", other.__world == world, other:getType())
try("body method", function() a:getPosition() end)
try("fixture method", function() fa1:getBody() end)
try("second fixture", function() fa2:isSensor() end)
try("joint method", function() hinge:getAnchorA() end)
try("distance method", function() link:getLength() end)
try("destroy again", function() world:destroyBody(a) end)
try("fixture on dead body", function() a:createFixture{shape = shape} end)
try("joint def with dead body", function() b2.createRevoluteJointDef(a, b, 0, 0) end)
try("joint with dead body", function()
	world:createJoint{type = b2.WELD_JOINT, bodyA = a, bodyB = b}
end)
world:step(1/60, 8, 3)

world:destroyJoint(other)
print("joint destroyed", count(world.__joints), other.__world, other.__bodyA)
try("destroyed joint", function() other:getBodyA() end)
try("destroy joint again", function() world:destroyJoint(other) end)
try("destroy a body as a joint", function() world:destroyJoint(b) end)

-- Another world's objects are refused.
local elsewhere = b2.World.new(0, 0)
local stranger = elsewhere:createBody{}
try("body of another world", function() world:destroyBody(stranger) end)
try("joint across worlds", function()
	world:createJoint{type = b2.WELD_JOINT, bodyA = b, bodyB = stranger}
end)

-- A gear goes with the joints it was made from.
local g1 = world:createBody{type = b2.DYNAMIC_BODY, position = {x = 200, y = 0}}
local g2 = world:createBody{type = b2.DYNAMIC_BODY, position = {x = 260, y = 0}}
g1:createFixture{shape = shape, density = 1}
g2:createFixture{shape = shape, density = 1}
local base = world:createBody{position = {x = 230, y = 100}}
local j1 = world:createJoint(b2.createRevoluteJointDef(base, g1, 200, 0))
local j2 = world:createJoint(b2.createRevoluteJointDef(base, g2, 260, 0))
local gear = world:createJoint(b2.createGearJointDef(g1, g2, j1, j2, 2))
print("gear", gear:getType(), gear:getRatio())
world:destroyJoint(j1)
try("gear after its joint", function() gear:getRatio() end)
print("joints left", count(world.__joints))
local j3 = world:createJoint(b2.createRevoluteJointDef(base, g1, 200, 0))
local gear2 = world:createJoint(b2.createGearJointDef(g1, g2, j3, j2))
print("gear default ratio", gear2:getRatio())
world:destroyBody(base)
try("gear after its base", function() gear2:getRatio() end)
try("j2 after its base", function() j2:getType() end)
world:step(1/60, 8, 3)
print("g1 still", g1:getType(), count(world.__joints))
try("gear of a distance joint", function()
	local d = world:createJoint(b2.createDistanceJointDef(g1, g2, 200, 0, 260, 0))
	world:createJoint{type = b2.GEAR_JOINT, bodyA = g1, bodyB = g2, joint1 = d, joint2 = d}
end)
try("gear without joints", function() world:createJoint{type = b2.GEAR_JOINT, bodyA = g1, bodyB = g2} end)

-- Fixture destroyed by hand, then the body: the listener finds nothing more.
local h = world:createBody{}
local hf = h:createFixture{shape = shape}
h:destroyFixture(hf)
world:destroyBody(h)
print("hand then body", hf.__body, count(h.__fixtures))

-- Collecting a world with live bodies, then the objects are gone with it.
do
	local temp = b2.World.new(0, 1)
	local body = temp:createBody{type = b2.DYNAMIC_BODY}
	body:createFixture{shape = shape, density = 1}
	temp:createJoint(b2.createWeldJointDef(body, temp:createBody{}, 0, 0))
end
collectgarbage()
collectgarbage()
print("collected")

-- Ending contacts outside a step runs end-contact listeners inside the Box2D
-- call: the world counts as locked there, and their errors come back after it.
local touching = b2.World.new(0, 10)
local floor = touching:createBody{position = {x = 0, y = 100}}
local floorShape = b2.PolygonShape.new() floorShape:setAsBox(200, 10)
floor:createFixture{shape = floorShape}
local function dropped(x)
	local body = touching:createBody{type = b2.DYNAMIC_BODY, position = {x = x, y = 80}}
	body:createFixture{shape = b2.CircleShape.new(0, 0, 10), density = 1}
	return body
end
local first, second, third = dropped(0), dropped(50), dropped(100)
for i = 1, 10 do touching:step(1/60, 8, 3) end
local inside = {}
touching:addEventListener(Event.END_CONTACT, function(event)
	local ok, m = pcall(function() touching:destroyBody(second) end)
	inside[#inside + 1] = m
	ok, m = pcall(function() touching:destroyBody(event.fixtureB:getBody()) end)
	inside[#inside + 1] = m
	error("end contact listener", 0)
end)
try("destroyBody ending a contact", function() touching:destroyBody(first) end)
for _, m in ipairs(inside) do print("inside end contact", m) end
print("first gone", pcall(first.getType, first))
print("second kept", second:getType())
try("setActive ending a contact", function() second:setActive(false) end)
try("setType ending a contact", function() third:setType(b2.STATIC_BODY) end)
print("step clean", pcall(touching.step, touching, 1/60, 8, 3))
