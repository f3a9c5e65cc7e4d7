-- Texture packs from a region list and from images.

local pack = TexturePack.new("atlas.txt", "atlas.png")
print("list", pack:getWidth(), pack:getHeight(), pack:getTexelSize())
for _, key in ipairs({ 1, 2, 3, 2.9, "red", "blue", 0, 4, -1, "green", "" }) do
	print("location", key, pack:getLocation(key))
end
print("nan", pack:getLocation(0 / 0))
print("huge", pack:getLocation(1e300))

local blue = pack:getTextureRegion("blue")
print("region", blue:getRegion())
print("missing", pack:getTextureRegion("green"), pack:getTextureRegion(9))
local bitmap = Bitmap.new(blue)
print("bitmap", bitmap:getWidth(), bitmap:getHeight())

local filtered = TexturePack.new("atlas.txt", "atlas.png", true, { format = "rgb565", transparentColor = 0xff0000 })
print("options", filtered:getWidth(), filtered:getLocation("blue"))

-- Packed from images, with the default padding of 2 and with none.
local packed = TexturePack.new({ "a.png", "b.png" })
print("packed", packed:getLocation("a.png"))
print("packed", packed:getLocation("b.png"))
print("packed", packed:getLocation(1))
local tight = TexturePack.new({ "a.png", "b.png" }, 0, true, { format = "rgba4444" })
print("tight", tight:getLocation("a.png"))
print("tight", tight:getLocation("b.png"))
print("tight size", tight:getWidth(), tight:getHeight())
local negative = TexturePack.new({ "a.png" }, -5)
print("negative padding", negative:getLocation(1))
local empty = TexturePack.new({})
print("empty", empty:getWidth(), empty:getHeight(), empty:getTexelSize())
print("empty location", empty:getLocation(1))
