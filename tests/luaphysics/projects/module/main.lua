-- The module, the scale, world construction and stepping under gravity.
local function r(x) local s = string.format("%.2f", x) if s == "-0.00" then s = "0.00" end return s end
local function try(label, f, ...)
	local ok, message = pcall(f, ...)
	print(label, ok, message)
end

print("preload", type(package.preload.box2d))
print("global before require", b2)
local m = require "box2d"
print("require returns b2", m == b2, type(b2))
print("again", require "box2d" == b2)
print("World class", b2.World ~= nil, b2.World == b2.World.new and "?" or "class")
for _, name in ipairs{"b2World", "b2Body", "b2Fixture", "b2Shape", "b2CircleShape", "b2PolygonShape",
		"b2EdgeShape", "b2ChainShape", "b2Joint", "b2RevoluteJoint", "b2RopeJoint", "b2DebugDraw",
		"b2Contact", "b2Manifold", "b2WorldManifold", "b2ParticleGroup", "b2ParticleSystem"} do
	if _G[name] ~= nil then print("global left", name) end
end
for _, name in ipairs{"World", "Body", "Fixture", "Shape", "CircleShape", "PolygonShape", "EdgeShape",
		"ChainShape", "Joint", "RevoluteJoint", "PrismaticJoint", "DistanceJoint", "PulleyJoint",
		"MouseJoint", "GearJoint", "WheelJoint", "WeldJoint", "FrictionJoint", "RopeJoint", "DebugDraw",
		"Contact", "Manifold", "WorldManifold", "ParticleGroup", "ParticleSystem"} do
	if type(b2[name]) ~= "table" then print("missing class", name) end
end
print("body types", b2.STATIC_BODY, b2.KINEMATIC_BODY, b2.DYNAMIC_BODY)
print("joint types", b2.REVOLUTE_JOINT, b2.PRISMATIC_JOINT, b2.DISTANCE_JOINT, b2.PULLEY_JOINT,
	b2.MOUSE_JOINT, b2.GEAR_JOINT, b2.WHEEL_JOINT, b2.WELD_JOINT, b2.FRICTION_JOINT, b2.ROPE_JOINT)
print("draw bits", b2.DebugDraw.SHAPE_BIT, b2.DebugDraw.JOINT_BIT, b2.DebugDraw.AABB_BIT,
	b2.DebugDraw.PAIR_BIT, b2.DebugDraw.CENTER_OF_MASS_BIT)
print("manifold types", b2.Manifold.CIRCLES, b2.Manifold.FACE_A, b2.Manifold.FACE_B)
print("particle flags", b2.ParticleSystem.FLAG_WATER, b2.ParticleSystem.FLAG_ZOMBIE,
	b2.ParticleSystem.FLAG_COLOR_MIXING, b2.ParticleSystem.FLAG_PARTICLE_CONTACT_FILTER)
print("events", Event.BEGIN_CONTACT, Event.END_CONTACT, Event.PRE_SOLVE, Event.POST_SOLVE)

print("scale", b2.getScale())

-- Sleeping: absent allows, explicit nil or false forbids.
local function sleeps(world)
	local body = world:createBody{type = b2.DYNAMIC_BODY}
	body:createFixture{shape = b2.CircleShape.new(0, 0, 10), density = 1}
	for i = 1, 200 do world:step(1/60, 8, 3) end
	return not body:isAwake()
end
print("sleep default", sleeps(b2.World.new(0, 0)))
print("sleep nil", sleeps(b2.World.new(0, 0, nil)))
print("sleep false", sleeps(b2.World.new(0, 0, false)))
print("sleep true", sleeps(b2.World.new(0, 0, true)))

local world = b2.World.new(0, 9.8)
print("gravity", world:getGravity())
world:setGravity(1.5, -2.25)
print("gravity set", world:getGravity())
world:setGravity(0, 10)

-- Free fall: Box2D's integrator gives y = g dt^2 n (n + 1) / 2 after n steps.
local ball = world:createBody{type = b2.DYNAMIC_BODY, position = {x = 30, y = 60}}
ball:createFixture{shape = b2.CircleShape.new(0, 0, 15), density = 1}
for i = 1, 60 do world:step(1/60, 8, 3) end
local x, y = ball:getPosition()
print("fall 60 steps", r(x), r(y), r(60 + 30 * 10 / 3600 * 60 * 61 / 2))
local vx, vy = ball:getLinearVelocity()
print("velocity", r(vx), r(vy))
world:clearForces()

-- The scale is read at every call.
b2.setScale(60)
print("scale 60", b2.getScale())
local b = world:createBody{position = {x = 60, y = 0}}
print("position at 60", b:getPosition())
b2.setScale(30)
print("same body at 30", b:getPosition())
local bx, by = ball:getPosition()
print("ball at 30", r(bx), r(by))

try("step without numbers", function() world:step() end)
try("step with NaN iterations", function() world:step(1/60, 0/0, 3) end)
try("step with huge iterations", function() world:step(1/60, 1e12, 3) end)
try("step on a body", function() world.step(b, 1/60, 8, 3) end)
try("new without gravity", function() b2.World.new() end)
try("setGravity half", function() world:setGravity(1) end)
try("setScale without number", function() b2.setScale() end)
