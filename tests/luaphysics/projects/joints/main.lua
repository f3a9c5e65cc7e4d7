-- Joints of every kind: builders, createJoint keys and defaults, methods.
require "box2d"
local function r(x) local s = string.format("%.2f", x) if s == "-0.00" then s = "0.00" end return s end
local function rr(...) local t = {...} for i = 1, #t do t[i] = r(t[i]) end return table.concat(t, " ") end
local function try(label, f)
	local ok, message = pcall(f)
	print(label, ok, message)
end
local function keys(t)
	local out = {}
	for k, v in pairs(t) do
		if type(v) == "table" and v.x then out[#out + 1] = k .. "=" .. rr(v.x, v.y)
		elseif type(v) == "number" then out[#out + 1] = k .. "=" .. r(v)
		else out[#out + 1] = k end
	end
	table.sort(out)
	return table.concat(out, " ")
end

local world = b2.World.new(0, 10)
local shape = b2.CircleShape.new(0, 0, 10)
local function dynamic(x, y)
	local body = world:createBody{type = b2.DYNAMIC_BODY, position = {x = x, y = y}}
	body:createFixture{shape = shape, density = 1}
	return body
end
local ground = world:createBody{}
local a = dynamic(30, 60)
local b = dynamic(90, 60)

-- Revolute.
local def = b2.createRevoluteJointDef(a, b, 60, 60)
print("revolute def", keys(def), def.bodyA == a, def.bodyB == b)
local revolute = world:createJoint(def)
print("revolute", revolute:getType(), revolute:getType() == b2.REVOLUTE_JOINT, getmetatable(revolute) == b2.RevoluteJoint)
print("anchors", rr(revolute:getAnchorA()), rr(revolute:getAnchorB()))
print("bodies", revolute:getBodyA() == a, revolute:getBodyB() == b, revolute:isActive())
print("revolute state", r(revolute:getJointAngle()), r(revolute:getJointSpeed()), revolute:isLimitEnabled(), revolute:isMotorEnabled())
revolute:enableLimit(true) revolute:setLimits(-0.5, 0.25)
print("limits", revolute:isLimitEnabled(), rr(revolute:getLimits()))
revolute:enableMotor(true) revolute:setMotorSpeed(2) revolute:setMaxMotorTorque(50)
print("motor", revolute:isMotorEnabled(), revolute:getMotorSpeed(), r(revolute:getMotorTorque(60)))
try("limits reversed", function() revolute:setLimits(1, 0) end)
local motorDef = b2.createRevoluteJointDef(ground, dynamic(300, 0), 300, 0)
motorDef.enableMotor = true motorDef.motorSpeed = 3 motorDef.maxMotorTorque = 1000
local motor = world:createJoint(motorDef)
for i = 1, 30 do world:step(1/60, 8, 3) end
print("motorised", motor:isMotorEnabled(), r(motor:getJointSpeed()))
print("reaction", #{revolute:getReactionForce(60)}, type(revolute:getReactionTorque(60)))

-- Prismatic.
local c = dynamic(0, 200)
local pdef = b2.createPrismaticJointDef(ground, c, 0, 200, 1, 0)
print("prismatic def", keys(pdef))
local prismatic = world:createJoint(pdef)
print("prismatic", prismatic:getType(), prismatic:isLimitEnabled())
prismatic:enableLimit(true)
prismatic:setLimits(-30, 60)
print("prismatic limits", prismatic:isLimitEnabled(), rr(prismatic:getLimits()))
prismatic:enableMotor(true) prismatic:setMotorSpeed(1) prismatic:setMaxMotorForce(500)
for i = 1, 30 do world:step(1/60, 8, 3) end
print("prismatic motor", prismatic:isMotorEnabled(), prismatic:getMotorSpeed(), r(prismatic:getJointTranslation()),
	r(prismatic:getJointSpeed()), type(prismatic:getMotorForce(60)))
try("revolute method on prismatic", function() b2.RevoluteJoint.getJointAngle(prismatic) end)

-- Distance.
local d1, d2 = dynamic(0, 400), dynamic(90, 400)
local ddef = b2.createDistanceJointDef(d1, d2, 0, 400, 90, 400)
print("distance def", keys(ddef))
local distance = world:createJoint(ddef)
print("distance", distance:getType(), distance:getType() == b2.DISTANCE_JOINT, r(distance:getLength()))
distance:setLength(120)
print("length", r(distance:getLength()), distance:getFrequency(), distance:getDampingRatio())
distance:setFrequency(4) distance:setDampingRatio(0.5)
print("spring", distance:getFrequency(), distance:getDampingRatio())
local spring = b2.createDistanceJointDef(dynamic(0, 600), dynamic(60, 600), 0, 600, 60, 600)
spring.frequencyHz = 2 spring.dampingRatio = 0.25
local sj = world:createJoint(spring)
print("spring def", sj:getFrequency(), sj:getDampingRatio())
local rigid = world:createJoint{type = b2.DISTANCE_JOINT, bodyA = dynamic(0, 700), bodyB = dynamic(0, 800)}
print("default length", r(rigid:getLength()))

-- Pulley.
local p1, p2 = dynamic(-60, 300), dynamic(60, 300)
local pudef = b2.createPulleyJointDef(p1, p2, -60, 200, 60, 200, -60, 300, 60, 300, 1.5)
print("pulley def", keys(pudef))
local pulley = world:createJoint(pudef)
print("pulley", pulley:getType(), rr(pulley:getGroundAnchorA()), rr(pulley:getGroundAnchorB()),
	r(pulley:getLengthA()), r(pulley:getLengthB()), pulley:getRatio())
try("pulley ratio 0", function() b2.createPulleyJointDef(p1, p2, 0, 0, 1, 0, 0, 1, 1, 1, 0) end)

-- Mouse.
local mdef = b2.createMouseJointDef(ground, a, 100, 200, 1000)
print("mouse def", keys(mdef))
local mouse = world:createJoint(mdef)
print("mouse", mouse:getType(), mouse:getFrequency(), r(mouse:getDampingRatio()), rr(mouse:getTarget()), mouse:getMaxForce())
mouse:setTarget(150, 250) mouse:setMaxForce(50) mouse:setFrequency(3) mouse:setDampingRatio(0.9)
print("mouse set", rr(mouse:getTarget()), mouse:getMaxForce(), mouse:getFrequency(), r(mouse:getDampingRatio()))
print("mouse def full", keys(b2.createMouseJointDef(ground, a, 1, 2, 3, 4, 0.5)))

-- Gear.
local gdef = b2.createGearJointDef(a, c, revolute, prismatic, 3)
print("gear def", keys(gdef), gdef.joint1 == revolute)
try("gear def with a body", function() b2.createGearJointDef(a, c, b, prismatic) end)

-- Wheel.
local car, wheel = dynamic(500, 0), dynamic(500, 30)
local wdef = b2.createWheelJointDef(car, wheel, 500, 30, 0, 1)
print("wheel def", keys(wdef))
wdef.enableMotor = true wdef.motorSpeed = 5 wdef.maxMotorTorque = 20
local wj = world:createJoint(wdef)
print("wheel", wj:getType(), wj:isMotorEnabled(), wj:getMotorSpeed(), wj:getMaxMotorTorque(),
	wj:getSpringFrequencyHz(), r(wj:getSpringDampingRatio()))
wj:setSpringFrequencyHz(4) wj:setSpringDampingRatio(0.3) wj:setMaxMotorTorque(10) wj:setMotorSpeed(-1) wj:enableMotor(false)
print("wheel set", wj:getSpringFrequencyHz(), r(wj:getSpringDampingRatio()), wj:getMaxMotorTorque(), wj:getMotorSpeed(),
	wj:isMotorEnabled(), r(wj:getJointTranslation()), type(wj:getJointSpeed()), type(wj:getMotorTorque(60)))

-- Weld.
local wedef = b2.createWeldJointDef(a, b, 60, 60)
print("weld def", keys(wedef))
wedef.frequencyHz = 5
local weld = world:createJoint(wedef)
print("weld", weld:getType(), weld:getFrequency(), weld:getDampingRatio())
weld:setFrequency(4) weld:setDampingRatio(0.5)
print("weld set", weld:getFrequency(), weld:getDampingRatio())

-- Friction.
local fdef = b2.createFrictionJointDef(ground, b, 90, 60)
print("friction def", keys(fdef))
fdef.maxForce = 10 fdef.maxTorque = 2
local friction = world:createJoint(fdef)
print("friction", friction:getType(), friction:getMaxForce(), friction:getMaxTorque())
friction:setMaxForce(3) friction:setMaxTorque(4)
print("friction set", friction:getMaxForce(), friction:getMaxTorque())
try("friction negative", function() friction:setMaxForce(-1) end)

-- Rope: the maximum length stays in pixels at any scale.
local r1, r2 = dynamic(0, 900), dynamic(0, 960)
local rdef = b2.createRopeJointDef(r1, r2, 0, 900, 0, 960, 90)
print("rope def", keys(rdef))
local rope = world:createJoint(rdef)
print("rope", rope:getType(), rope:getType() == b2.ROPE_JOINT, r(rope:getMaxLength()), getmetatable(rope) == b2.RopeJoint)
b2.setScale(60)
local rope60 = world:createJoint(b2.createRopeJointDef(dynamic(0, 1200), dynamic(0, 1260), 0, 1200, 0, 1260, 90))
print("rope made at 60", r(rope60:getMaxLength()))
b2.setScale(30)
print("rope made at 60 seen at 30", r(rope60:getMaxLength()))
rope:setMaxLength(120)
print("rope set", r(rope:getMaxLength()))
r2:setLinearVelocity(0, 50)
for i = 1, 60 do world:step(1/60, 8, 3) end
local _, y1 = r1:getPosition()
local _, y2 = r2:getPosition()
print("rope holds", math.abs(y2 - y1) <= 121)

-- Refusals.
try("type 0", function() world:createJoint{type = 0, bodyA = a, bodyB = b} end)
try("type 11", function() world:createJoint{type = 11, bodyA = a, bodyB = b} end)
try("no type", function() world:createJoint{bodyA = a, bodyB = b} end)
try("no bodyA", function() world:createJoint{type = b2.WELD_JOINT, bodyB = b} end)
try("no bodyB", function() world:createJoint{type = b2.WELD_JOINT, bodyA = a} end)
try("same body", function() world:createJoint{type = b2.WELD_JOINT, bodyA = a, bodyB = a} end)
try("anchor without y", function() world:createJoint{type = b2.WELD_JOINT, bodyA = a, bodyB = b, localAnchorA = {x = 1}} end)
try("builder half", function() b2.createRevoluteJointDef(a, b, 1) end)
try("builder with a world", function() b2.createWeldJointDef(world, b, 1, 1) end)
try("wheel method on weld", function() b2.WheelJoint.getMotorSpeed(weld) end)
try("prismatic limits reversed", function()
	local d = b2.createPrismaticJointDef(ground, dynamic(0, 1500), 0, 1500, 1, 0)
	d.lowerTranslation = 30 d.upperTranslation = 0
	world:createJoint(d)
end)
try("type NaN", function() world:createJoint{type = 0/0, bodyA = a, bodyB = b} end)
