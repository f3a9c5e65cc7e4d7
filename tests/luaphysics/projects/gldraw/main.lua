-- Debug drawing and particles read back from a render target.
require "box2d"
local function texel(target, x, y)
	local r, g, b, a = testhost.readTarget(target, x, y)
	return string.format("%d,%d,%d,%d", r, g, b, a)
end

local world = b2.World.new(0, 0)
local ground = world:createBody{position = {x = 32, y = 32}}
local box = b2.PolygonShape.new()
box:setAsBox(30, 15)
ground:createFixture{shape = box}
local draw = b2.DebugDraw.new()
world:setDebugDraw(draw)
local target = RenderTarget.new(64, 64)
target:clear(0x000000, 0)
target:draw(draw)
print("fill", texel(target, 32, 32))
print("outside", texel(target, 32, 5))

-- Half alpha on the draw halves everything.
draw:setAlpha(0.5)
target:clear(0x000000, 0)
target:draw(draw)
print("faded fill", texel(target, 32, 32))
draw:setAlpha(1)

-- Detached: nothing.
world:setDebugDraw(nil)
target:clear(0x000000, 0)
target:draw(draw)
print("detached", texel(target, 32, 32))

-- A red particle at the centre, 20 pixels across.
local system = world:createParticleSystem{radius = 10}
system:createParticle{position = {x = 32, y = 32}, color = 0xff0000, alpha = 1}
target:clear(0x000000, 0)
target:draw(system)
print("particle centre", texel(target, 32, 32))
print("particle outside", texel(target, 5, 5))

-- Colour bytes: 0xff8000 with alphas 0.5, 2, -1 and none.
for _, alpha in ipairs{0.5, 2, -1, "none"} do
	local s = world:createParticleSystem{radius = 10}
	if alpha == "none" then
		s:createParticle{position = {x = 32, y = 32}, color = 16744448}
	else
		s:createParticle{position = {x = 32, y = 32}, color = 16744448, alpha = alpha}
	end
	target:clear(0x000000, 0)
	target:draw(s)
	print("colour with alpha " .. tostring(alpha), texel(target, 32, 32))
end
