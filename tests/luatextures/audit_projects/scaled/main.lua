-- Image variants on a screen of twice the logical size: the classes load the
-- "@2x" files and keep logical sizes; Dib reads the file it is given.

local target = RenderTarget.new(64, 32)

local function texel(x, y)
	return string.format("%d,%d,%d,%d", testhost.readTarget(target, x, y))
end

local function show(source)
	target:clear(0, 0)
	target:draw(Bitmap.new(source))
end

print("scale", application:getLogicalScaleX(), application:getLogicalScaleY())

-- Only the variant exists: base size = variant size / scale.
local hero = Texture.new("hero.png")
print("hero", hero:getWidth(), hero:getHeight(), hero:getTexelSize())
print("hero region", TextureRegion.new(hero):getRegion())
show(hero)
-- 40 x 20 pixels shown in 20 x 10 units.
print("hero drawn", texel(0, 0), texel(19, 9), texel(20, 0), texel(0, 10))

-- Both exist: the variant is loaded, the plain file gives the base size.
local both = Texture.new("both.png", true)
print("both", both:getWidth(), both:getHeight(), both:getTexelSize())
show(both)
print("both drawn", texel(0, 0), texel(14, 4), texel(15, 0))
local dib = Dib.new("both.png")
print("dib", string.format("%08x", dib:getPixel(0, 0) % 4294967296), pcall(dib.getPixel, dib, 15, 0))

-- A list of unscaled pixels over a variant sheet, and one made for the variant:
-- both regions show the same 8 x 8 units of blue.
for _, name in ipairs({ "sheet", "tiles" }) do
	local pack = TexturePack.new(name .. ".txt", name .. ".png")
	local region = pack:getTextureRegion("right")
	local bitmap = Bitmap.new(region)
	print(name, pack:getWidth(), pack:getHeight(), region:getRegion())
	print(name .. " bitmap", bitmap:getWidth(), bitmap:getHeight())
	show(region)
	print(name .. " drawn", texel(0, 0), texel(7, 7), texel(8, 0), texel(0, 8))
end

-- Packing from images takes the variants as they are: regions in variant pixels.
local packed = TexturePack.new({ "hero.png", "both.png" }, 0)
print("packed", packed:getLocation("hero.png"))
print("packed", packed:getLocation("both.png"))
