-- Textures, regions, bitmaps and images that load.

print("constants", TextureBase.REPEAT, TextureBase.CLAMP, TextureBase.RGBA8888,
	TextureBase.RGB888, TextureBase.RGB565, TextureBase.RGBA4444, TextureBase.RGBA5551)
-- TextureBase makes no native object of its own.
print("abstract", rawget(TextureBase, "new"), pcall(function()
	local t = TextureBase.new()
	local w = t:getWidth()
end))

local wide = Texture.new("wide.png")
print("wide", wide:getWidth(), wide:getHeight(), wide:getTexelSize())

-- Every accepted option value loads; a nil field keeps its default.
local formats = { "rgba8888", "rgb888", "rgb565", "rgba4444", "rgba5551" }
for _, format in ipairs(formats) do
	local t = Texture.new("rgba.png", true, { format = format, wrap = TextureBase.REPEAT })
	print("format", format, t:getWidth(), t:getHeight())
end
local keyed = Texture.new("rgba.png", false, { transparentColor = 0xffffff, wrap = nil })
print("keyed", keyed:getWidth(), keyed:getHeight())
print("isTextureBase", Texture.new("wide.png", false, {}):getWidth())

-- A region of a texture alone covers its base size with no padding.
local whole = TextureRegion.new(wide)
print("whole", whole:getRegion())
local part = TextureRegion.new(wide, 2, 3, 4, 5)
print("part", part:getRegion())
part:setRegion(1, 2, 3, 4, 5, 6, 7, 8)
print("set", part:getRegion())
part:setRegion(7, 6, 5, 4)
print("reset", part:getRegion())
print("region is no texture", TextureRegion.getWidth == nil)

-- Bitmaps of textures, regions and render targets.
local b = Bitmap.new(wide)
print("bitmap", b:getWidth(), b:getHeight(), b:getAnchorPoint())
b:setAnchorPoint(0.5, 0.25)
print("anchor", b:getAnchorPoint())
print("bounds", b:getBounds(b))
b:setTextureRegion(TextureRegion.new(wide, 0, 0, 4, 2, 1, 1, 1, 1))
print("region", b:getWidth(), b:getHeight(), b:getAnchorPoint())
b:setTexture(Texture.new("rgba.png"))
print("texture", b:getWidth(), b:getHeight())
local rb = Bitmap.new(RenderTarget.new(30, 17))
print("target bitmap", rb:getWidth(), rb:getHeight())
local sub = Bitmap.new(part)
stage:addChild(sub)
print("sprite", sub:getParent() == stage, sub:getX())

-- Lua subclasses of the engine classes.
local MyBitmap = Core.class(Bitmap)
function MyBitmap:init(texture)
	self.label = "mine"
end
local mb = MyBitmap.new(wide)
print("subclass", mb:getWidth(), mb.label, mb:getAnchorPoint())

-- Pixels of an image: ARGB as a signed 32-bit integer.
local dib = Dib.new("rgba.png")
for y = 0, 1 do
	for x = 0, 2 do
		print("pixel", x, y, dib:getPixel(x, y), string.format("%08x", dib:getPixel(x, y) % 4294967296))
	end
end
print("white", dib:getPixel(0, 0) == -1)
