-- Particle systems: definitions, particles, groups and the lock.
require "box2d"
local function try(label, f)
	local ok, message = pcall(f)
	print(label, ok, message)
end

local world = b2.World.new(0, 10)
local system = world:createParticleSystem({})
print("class", getmetatable(system) == b2.ParticleSystem, system.addChild ~= nil)
print("first", system:createParticle{position = {x = 30, y = 30}})
print("second", system:createParticle{position = {x = 90, y = 30}, velocity = {x = 1, y = 0},
	color = 16744448, alpha = 0.5, flags = b2.ParticleSystem.FLAG_WATER})
print("third", system:createParticle{})
system:destroyParticle(2)
try("destroy out of range", function() system:destroyParticle(3) end)
try("destroy negative", function() system:destroyParticle(-1) end)
try("destroy NaN", function() system:destroyParticle(0/0) end)
world:step(1/60, 8, 3)
print("after destroy", system:createParticle{})

local box = b2.PolygonShape.new()
box:setAsBox(60, 60)
local group = system:createParticleGroup{shape = box, position = {x = 300, y = 300}, color = 255, alpha = 1,
	flags = b2.ParticleSystem.FLAG_WATER, linearVelocity = {x = 0, y = 1}, lifetime = 2}
print("group", getmetatable(group) == b2.ParticleGroup)
try("group without shape", function() system:createParticleGroup{position = {x = 0, y = 0}} end)
try("group with a body", function() system:createParticleGroup{shape = world:createBody{}} end)
try("group with an empty polygon", function() system:createParticleGroup{shape = b2.PolygonShape.new()} end)
try("particle without table", function() system:createParticle() end)
try("particle position without y", function() system:createParticle{position = {x = 1}} end)
try("texture not a texture", function() system:setTexture(box) end)
try("texture missing", function() system:setTexture() end)

try("radius zero", function() world:createParticleSystem{radius = 0} end)
try("radius NaN", function() world:createParticleSystem{radius = 0/0} end)
local small = world:createParticleSystem{radius = 3, elaticStrength = 0.5, destroyByAge = false}
print("small system", small:createParticle{position = {x = 0, y = 0}})
for i = 1, 30 do world:step(1/60, 8, 3) end

-- Inside a contact listener the world is locked.
local ground = world:createBody{position = {x = 0, y = 600}}
ground:createFixture{shape = box}
local ball = world:createBody{type = b2.DYNAMIC_BODY, position = {x = 0, y = 500}}
ball:createFixture{shape = b2.CircleShape.new(0, 0, 10), density = 1}
local messages = {}
world:addEventListener(Event.BEGIN_CONTACT, function()
	if #messages > 0 then return end
	for _, f in ipairs{
		function() system:createParticle{} end,
		function() system:createParticleGroup{shape = box} end,
		function() world:createParticleSystem{} end,
	} do
		local ok, m = pcall(f)
		messages[#messages + 1] = m
	end
end)
for i = 1, 60 do world:step(1/60, 8, 3) end
for _, m in ipairs(messages) do print("locked", m) end

-- A system whose world was collected refuses politely.
local orphan
do
	local w = b2.World.new(0, 0)
	orphan = w:createParticleSystem{}
end
collectgarbage()
collectgarbage()
try("orphan", function() orphan:createParticle{} end)
stage:addChild(orphan)
