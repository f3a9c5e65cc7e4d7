-- Shapes: constructors, setters, the polygon and chain checks, and testOverlap.
require "box2d"
local function r(x) local s = string.format("%.2f", x) if s == "-0.00" then s = "0.00" end return s end
local function try(label, f)
	local ok, message = pcall(f)
	print(label, ok, message)
end

local world = b2.World.new(0, 0)
local function bounds(shape)
	local body = world:createBody{type = b2.DYNAMIC_BODY}
	body:createFixture{shape = shape, density = 1}
	local list = world:queryAABB(-1000, -1000, 1000, 1000)
	local found = #list
	-- The extents of the shape through ray casts from outside along both axes.
	local minX, maxX
	world:rayCast(-1000, 0.5, 1000, 0.5, function(fixture, x, y) minX = x return 0 end)
	world:rayCast(1000, 0.5, -1000, 0.5, function(fixture, x, y) maxX = x return 0 end)
	world:destroyBody(body)
	return found, minX and r(minX), maxX and r(maxX)
end

local circle = b2.CircleShape.new()
print("circle default", bounds(b2.CircleShape.new(0, 0, 0.0001)))
circle:set(0, 0, 30)
print("circle set", bounds(circle))
print("circle made", bounds(b2.CircleShape.new(10, 0, 20)))

local box = b2.PolygonShape.new()
box:setAsBox(10, 20, 5)
print("box ignores extra", bounds(box))
box:setAsBox(10, 20, 15, 0, 0)
print("box centred", bounds(box))
try("box missing angle", function() box:setAsBox(10, 20, 5, 5) end)
try("box without height", function() box:setAsBox(10) end)

local polygon = b2.PolygonShape.new()
polygon:set(-30, -30, 30, -30, 0, 30)
print("triangle", bounds(polygon))
polygon:set(-60, -30, 60, -30, 0, 30, 99)
print("odd count uses pairs", bounds(polygon))
try("nine points", function() polygon:set(0,0, 1,0, 2,1, 3,3, 2,5, 1,6, 0,6, -1,5, -2,3) end)
try("two points", function() polygon:set(0, 0, 10, 0) end)
try("equal points", function() polygon:set(0, 0, 0, 0, 30, 30) end)
try("clockwise", function() polygon:set(0, 0, 0, 30, 30, 0) end)
try("collinear", function() polygon:set(0, 0, 15, 0, 30, 0) end)
try("not convex", function() polygon:set(0, 0, 30, 0, 10, 10, 0, 30) end)
try("too close to weld", function() polygon:set(0, 0, 0.01, 0, 0, 0.01) end)
try("sliver", function() polygon:set(0, 0, 30, 0, 15, 0.000001) end)
try("text point", function() polygon:set(0, 0, "a", 0, 1, 1) end)
print("unchanged after refusals", bounds(polygon))

local edge = b2.EdgeShape.new()
edge:set(-30, 0, 30, 0)
local edgeBody = world:createBody{}
edgeBody:createFixture{shape = edge}
print("edge query", #world:queryAABB(-1, -1, 1, 1))
world:destroyBody(edgeBody)
print("edge made", bounds(b2.EdgeShape.new(-15, 0.5, 15, 0.5)))
try("edge set half", function() edge:set(1, 2, 3) end)

local chain = b2.ChainShape.new()
chain:createChain(-30, 0, 0, 0, 30, 0)
try("chain twice", function() chain:createChain(0, 0, 30, 0) end)
try("loop on a chain", function() chain:createLoop(0, 0, 30, 0, 30, 30) end)
local chainBody = world:createBody{}
chainBody:createFixture{shape = chain}
print("chain children in query", #world:queryAABB(-40, -1, 40, 1))
world:destroyBody(chainBody)
local loop = b2.ChainShape.new()
try("loop of two", function() loop:createLoop(0, 0, 30, 0) end)
try("chain of one", function() loop:createChain(0, 0) end)
try("chain points too close", function() loop:createChain(0, 0, 0.001, 0) end)
loop:createLoop(-30, -30, 30, -30, 30, 30, -30, 30)
local loopBody = world:createBody{}
loopBody:createFixture{shape = loop}
print("loop query", #world:queryAABB(-40, -40, 40, 40))

-- The fixture keeps its own copy of the shape.
local shared = b2.CircleShape.new(0, 0, 30)
local holder = world:createBody{position = {x = 500, y = 500}}
holder:createFixture{shape = shared}
shared:set(0, 0, 1)
print("copy kept", #world:queryAABB(520, 500, 521, 501))
shared = nil
collectgarbage()
print("after collection", #world:queryAABB(520, 500, 521, 501))

-- testOverlap: two circles of radius 10 pixels.
local c1 = b2.CircleShape.new(0, 0, 10)
local c2 = b2.CircleShape.new(0, 0, 10)
print("overlap at 15", b2.testOverlap(c1, 1, c2, 1, 0, 0, 0, 15, 0, 0))
print("overlap at 25", b2.testOverlap(c1, 1, c2, 1, 0, 0, 0, 25, 0, 0))
local square = b2.PolygonShape.new()
square:setAsBox(10, 10)
print("rotated square", b2.testOverlap(square, 1, c1, 1, 0, 0, math.pi / 4, 23, 0, 0))
print("square", b2.testOverlap(square, 1, c1, 1, 0, 0, 0, 23, 0, 0))
print("chain child 2", b2.testOverlap(chain, 2, c1, 1, 0, 0, 0, 15, 5, 0))
print("chain child 1", b2.testOverlap(chain, 1, c1, 1, 0, 0, 0, 15, 5, 0))
try("child 0", function() b2.testOverlap(c1, 0, c2, 1, 0, 0, 0, 0, 0, 0) end)
try("child 3 of a chain", function() b2.testOverlap(chain, 3, c2, 1, 0, 0, 0, 0, 0, 0) end)
try("empty polygon", function() b2.testOverlap(b2.PolygonShape.new(), 1, c2, 1, 0, 0, 0, 0, 0, 0) end)
try("not a shape", function() b2.testOverlap(world, 1, c2, 1, 0, 0, 0, 0, 0, 0) end)
try("missing angle", function() b2.testOverlap(c1, 1, c2, 1, 0, 0, 0, 0, 0) end)
try("circle set half", function() c1:set(1, 2) end)
try("circle set on a polygon", function() c1.set(square, 1, 2, 3) end)

-- Geometry Box2D cannot take is refused when a fixture is made.
local nan, inf = 0/0, 1/0
local target = world:createBody{type = b2.DYNAMIC_BODY}
local function fixture(label, shape, density)
	try(label, function() target:createFixture{shape = shape, density = density or 1} end)
end
local nanBox = b2.PolygonShape.new() nanBox:setAsBox(nan, inf)
fixture("NaN box", nanBox)
local flat = b2.PolygonShape.new() flat:setAsBox(0, 0)
fixture("flat box", flat)
fixture("flat box without density", flat, 0)
fixture("NaN circle", b2.CircleShape.new(nan, 0, 10))
fixture("negative radius", b2.CircleShape.new(0, 0, -5))
fixture("huge circle", b2.CircleShape.new(0, 0, 1e30))
fixture("NaN edge", b2.EdgeShape.new(nan, 0, 30, 30))
local nanChain = b2.ChainShape.new()
try("NaN chain", function() nanChain:createChain(0, 0, nan, 5, 30, 30) end)
try("NaN polygon", function() polygon:set(0, 0, nan, 0, 0, 30) end)
for _, key in ipairs{"position", "linearVelocity"} do
	try("body " .. key, function() world:createBody{[key] = {x = nan, y = 0}} end)
end
try("body angle", function() world:createBody{angle = inf} end)
try("body angular velocity", function() world:createBody{angularVelocity = nan} end)
try("body damping", function() world:createBody{linearDamping = -1} end)
try("body angular damping", function() world:createBody{angularDamping = nan} end)
print("target fixtures", #world:queryAABB(-1, -1, 1, 1))
