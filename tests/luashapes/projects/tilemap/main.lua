-- TileMap: cells from 1, flips, shifting, drawing, and the errors of cells
-- outside the map and of sizes it cannot take.
local function try(label, f)
	local ok, a, b, c = pcall(f)
	print(label, ok, a, b, c)
end

local function texel(target, x, y)
	local r, g, b, a = testhost.readTarget(target, x, y)
	return string.format("%d,%d,%d,%d", r, g, b, a)
end

print("constants", TileMap.FLIP_HORIZONTAL, TileMap.FLIP_VERTICAL, TileMap.FLIP_DIAGONAL)

-- A sheet of two 4 x 4 tiles: red, then blue.
local sheet = RenderTarget.new(8, 4)
local paint = Shape.new()
paint:setFillStyle(Shape.SOLID, 0xff0000)
paint:beginPath()
paint:moveTo(0, 0) paint:lineTo(4, 0) paint:lineTo(4, 4) paint:lineTo(0, 4)
paint:endPath()
paint:setFillStyle(Shape.SOLID, 0x0000ff)
paint:beginPath()
paint:moveTo(4, 0) paint:lineTo(8, 0) paint:lineTo(8, 4) paint:lineTo(4, 4)
paint:endPath()
sheet:clear(0x000000, 0)
sheet:draw(paint)

-- Five arguments: no spacing or margins, the tile size as the pitch.
local map = TileMap.new(3, 2, sheet, 4, 4)
print("bounds", map:getBounds(map))
print("never set", map:getTile(1, 1))
map:setTile(1, 1, 2, 1, TileMap.FLIP_HORIZONTAL)
print("set", map:getTile(1, 1))
map:setTile(3, 2, 1, 1)
print("default flip", map:getTile(3, 2))
map:clearTile(1, 1)
print("cleared", map:getTile(1, 1))
map:setTile(1, 1, 3, 2, 4)
print("tile 3, 2", map:getTile(1, 1))

local big = TileMap.new(4, 4, sheet, 4, 4, 1, 2, 3, 4, 10, 20)
print("pitch", big:getBounds(big))

-- Drawing: cell (1, 1) blue, cell (2, 1) red.
local target = RenderTarget.new(16, 8)
local show = TileMap.new(2, 1, sheet, 4, 4)
show:setTile(1, 1, 2, 1)
show:setTile(2, 1, 1, 1)
target:clear(0x000000, 0)
target:draw(show)
print("drawn", texel(target, 1, 1), texel(target, 6, 2), texel(target, 10, 1))

-- Shifting: A, B, C by -1 gives B, C, empty.
local row = TileMap.new(3, 1, sheet, 4, 4)
row:setTile(1, 1, 1, 1)
row:setTile(2, 1, 2, 1)
row:setTile(3, 1, 3, 1)
row:shift(-1, 0)
print("shifted", row:getTile(1, 1), row:getTile(2, 1), row:getTile(3, 1))
row:shift(1e9, 0)
print("far", row:getTile(2, 1))

-- A subclass of TileMap is a tile map.
local Level = Core.class(TileMap)
function Level:init() self.name = "level" end
local level = Level.new(2, 2, sheet, 4, 4)
print("subclass", level.name, level:getBounds(level))

try("setTile at x 0", function() map:setTile(0, 1, 1, 1) end)
try("setTile at y 3", function() map:setTile(1, 3, 1, 1) end)
try("getTile at x 4", function() return map:getTile(4, 1) end)
try("getTile at -1", function() return map:getTile(1, -1) end)
try("clearTile outside", function() map:clearTile(9, 9) end)
try("setTile huge x", function() map:setTile(1e12, 1, 1, 1) end)
try("setTile NaN tile", function() map:setTile(1, 1, 0 / 0, 1) end)
try("setTile without tile", function() map:setTile(1, 1) end)
try("shift NaN", function() map:shift(0 / 0, 0) end)
try("new without texture", function() TileMap.new(2, 2, nil, 4, 4) end)
try("new negative width", function() TileMap.new(-1, 2, sheet, 4, 4) end)
try("new tile width 0", function() TileMap.new(2, 2, sheet, 0, 4) end)
try("new pitch 0", function() TileMap.new(2, 2, sheet, 4, 4, 0, 0, 0, 0, 0, 4) end)
try("new too many cells", function() TileMap.new(100000, 100000, sheet, 4, 4) end)
try("new NaN height", function() TileMap.new(2, 0 / 0, sheet, 4, 4) end)
try("getTile on a shape", function() map.getTile(Shape.new(), 1, 1) end)
print("empty map", TileMap.new(0, 0, sheet, 4, 4):getBounds(map))
