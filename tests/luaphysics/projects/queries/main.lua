-- queryAABB and rayCast.
require "box2d"
local function r(x) local s = string.format("%.2f", x) if s == "-0.00" then s = "0.00" end return s end
local function try(label, f)
	local ok, message = pcall(f)
	print(label, ok, message)
end

local world = b2.World.new(0, 10)
print("empty world", #world:queryAABB(-100, -100, 100, 100))
local names = {}
local function box(name, x, y)
	local body = world:createBody{position = {x = x, y = y}}
	local shape = b2.PolygonShape.new()
	shape:setAsBox(15, 15)
	local fixture = body:createFixture{shape = shape}
	names[fixture] = name
	return fixture
end
box("a", 0, 0)
box("b", 100, 0)
box("c", 200, 0)
box("d", 100, 200)

local function listed(t)
	local out = {}
	for i, f in ipairs(t) do out[#out + 1] = names[f] end
	table.sort(out)
	return table.concat(out, ",")
end
print("empty area", #world:queryAABB(-100, 100, -50, 150))
print("one", listed(world:queryAABB(-5, -5, 5, 5)))
print("row", listed(world:queryAABB(-20, -5, 220, 5)))
print("all", listed(world:queryAABB(-1000, -1000, 1000, 1000)))
print("inverted box", #world:queryAABB(5, 5, -5, -5))
print("NaN box", #world:queryAABB(0/0, 0, 10, 10))
try("query half", function() world:queryAABB(1, 2, 3) end)

-- A listener returning nothing sees every fixture on the ray.
local seen = {}
world:rayCast(-100, 0, 300, 0, function(fixture, x, y, nx, ny, fraction)
	seen[#seen + 1] = names[fixture] .. " " .. r(x) .. " " .. r(y) .. " " .. r(nx) .. " " .. r(ny) .. " " .. r(fraction)
end)
table.sort(seen)
for _, line in ipairs(seen) do print("hit", line) end

local calls = 0
world:rayCast(-100, 0, 300, 0, function() calls = calls + 1 return 0 end)
print("returning 0", calls)

-- Clipping to the fraction finds the closest.
local closest
world:rayCast(300, 0, -100, 0, function(fixture, x, y, nx, ny, fraction)
	closest = names[fixture] .. " " .. r(x)
	return fraction
end)
print("closest from the right", closest)

-- With data, it comes first, even an explicit nil.
world:rayCast(100, -100, 100, 300, function(data, fixture, x, y)
	print("data", data, names[fixture], r(y))
	return 1
end, "extra")
world:rayCast(100, 300, 100, -100, function(data, fixture)
	print("nil data", data, names[fixture])
	return 0
end, nil)

print("ray of no length", pcall(function()
	world:rayCast(0, 0, 0, 0, function() print("never") end)
end))
print("ray through nothing", pcall(function()
	world:rayCast(-100, 500, 300, 500, function() print("never") end)
end))
try("listener not a function", function() world:rayCast(0, 0, 10, 0, 5) end)
try("listener error", function() world:rayCast(-100, 0, 300, 0, function() error("from listener") end) end)
try("listener answer text", function() world:rayCast(-100, 0, 300, 0, function() return "far" end) end)
try("ray NaN", function() world:rayCast(0/0, 0, 10, 0, function() print("never") end) end)
print("still usable", #world:queryAABB(-5, -5, 5, 5))

-- While a ray cast's listener runs, nothing may come or go from the world.
local victim = box("victim", 400, 0)
local lockedMessages = {}
world:rayCast(350, 0, 450, 0, function(fixture)
	for _, f in ipairs{
		function() world:destroyBody(fixture:getBody()) end,
		function() world:createBody{} end,
		function() fixture:getBody():setPosition(0, 0) end,
		function() fixture:getBody():destroyFixture(fixture) end,
		function() world:step(1/60, 8, 3) end,
	} do
		local ok, m = pcall(f)
		lockedMessages[#lockedMessages + 1] = m
	end
	return 0
end)
for _, m in ipairs(lockedMessages) do print("during ray cast", m) end
world:destroyBody(victim:getBody())
print("after the ray cast", #world:queryAABB(395, -5, 405, 5))
