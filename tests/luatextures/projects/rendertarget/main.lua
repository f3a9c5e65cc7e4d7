-- Drawing into render targets, read back texel by texel.

local function texel(target, x, y)
	local r, g, b, a = testhost.readTarget(target, x, y)
	return string.format("%d,%d,%d,%d", r, g, b, a)
end

local target = RenderTarget.new(32, 16)
print("size", target:getWidth(), target:getHeight(), target:getTexelSize())
target:clear(0x336699)
print("clear", texel(target, 0, 0), texel(target, 31, 15))
target:clear(0xff0000, 0.5)
print("half", texel(target, 5, 5))

-- A bitmap of the blue half of the atlas, moved by its transform.
target:clear(0x000000, 0)
local atlas = Texture.new("atlas.png")
local blue = Bitmap.new(TextureRegion.new(atlas, 8, 0, 8, 8))
blue:setPosition(10, 4)
target:draw(blue)
print("blue", texel(target, 10, 4), texel(target, 17, 11), texel(target, 9, 4), texel(target, 18, 4))

-- A tree: the parent's transform reaches the child; alpha is premultiplied.
local parent = Sprite.new()
local red = Bitmap.new(TextureRegion.new(atlas, 0, 0, 8, 8))
red:setAlpha(0.5)
parent:addChild(red)
parent:setX(20)
target:clear(0x000000, 0)
target:draw(parent)
print("red", texel(target, 20, 0), texel(target, 27, 7), texel(target, 19, 0))

-- A render target as a bitmap's texture, drawn into another target.
local copy = RenderTarget.new(32, 16)
copy:clear(0xffffff)
local shown = Bitmap.new(target)
shown:setScale(0.5)
copy:draw(shown)
print("copy", texel(copy, 10, 0), texel(copy, 0, 0))

-- A target shown on the stage is still drawn into during frames.
stage:addChild(Bitmap.new(target))
function headlessFrame(n)
	target:clear(0x00ff00)
	print("frame", n, texel(target, 1, 1))
end
