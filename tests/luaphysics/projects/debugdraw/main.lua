-- The debug-draw sprite: flags, attaching to worlds, drawing on the stage.
require "box2d"
local draw = b2.DebugDraw.new()
print("flags", draw:getFlags())
draw:appendFlags(b2.DebugDraw.JOINT_BIT)
print("append", draw:getFlags())
draw:clearFlags(1)
print("clear", draw:getFlags())
draw:setFlags(31)
print("set", draw:getFlags())
print("sprite", draw.addChild ~= nil, getmetatable(draw) == b2.DebugDraw)
print("bad flags", pcall(function() draw:setFlags(0/0) end))
print("bad draw", pcall(function() b2.World.new(0, 0):setDebugDraw(stage) end))

local world = b2.World.new(0, 10)
local other = b2.World.new(0, 10)
local body = world:createBody{type = b2.DYNAMIC_BODY, position = {x = 100, y = 100}}
body:createFixture{shape = b2.CircleShape.new(0, 0, 20), density = 1}
local box = b2.PolygonShape.new() box:setAsBox(40, 10)
world:createBody{position = {x = 100, y = 300}}:createFixture{shape = box}
world:createJoint(b2.createRevoluteJointDef(world:createBody{}, body, 100, 100))
world:setDebugDraw(draw)
world:setDebugDraw(draw)
stage:addChild(draw)
other:setDebugDraw(draw)
world:setDebugDraw(nil)
other:setDebugDraw(nil)
world:setDebugDraw(draw)
local system = world:createParticleSystem{radius = 5}
system:createParticleGroup{shape = box, position = {x = 200, y = 200}, color = 0xff0000, alpha = 1}
stage:addChild(system)
function headlessFrame(n)
	world:step(1/60, 8, 3)
	print("frame", n)
	if n == 3 then
		world = nil
		other = nil
		collectgarbage()
		collectgarbage()
	end
end
