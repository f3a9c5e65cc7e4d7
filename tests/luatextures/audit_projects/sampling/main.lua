-- Texture options as the GPU samples them: filtering, wrap, formats and the
-- transparent colour, each drawn into a render target and read back.

local target = RenderTarget.new(32, 16)

local function texel(x, y)
	return string.format("%d,%d,%d,%d", testhost.readTarget(target, x, y))
end

-- Pure red, pure blue, transparent, or a mix of texels.
local function kind(x, y)
	local r, g, b, a = testhost.readTarget(target, x, y)
	if a == 0 then return "clear" end
	if r > 250 and g < 5 and b < 5 then return "red" end
	if b > 250 and r < 5 and g < 5 then return "blue" end
	return "mix"
end

local function show(source, scale)
	target:clear(0, 0)
	local b = Bitmap.new(source)
	b:setScale(scale)
	target:draw(b)
end

local function row(label, source, scale, xs)
	show(source, scale)
	local kinds = {}
	for i, x in ipairs(xs) do kinds[i] = kind(x, 1) end
	print(label, table.concat(kinds, " "))
end

-- Two texels eight pixels wide each: linear filtering mixes them near the
-- middle, and with repeat also at the outer edges, where clamp keeps them pure.
local edges = { 0, 7, 8, 15 }
row("nearest", Texture.new("two.png"), 8, edges)
row("nearest repeat", Texture.new("two.png", false, { wrap = TextureBase.REPEAT }), 8, edges)
row("linear", Texture.new("two.png", true), 8, edges)
row("linear clamp", Texture.new("two.png", true, { wrap = TextureBase.CLAMP }), 8, edges)
row("linear repeat", Texture.new("two.png", true, { wrap = "repeat" }), 8, edges)

-- A region one texture width to the right: repeat shows the texture again,
-- clamp stretches its last column.
row("region repeat", TextureRegion.new(Texture.new("halves.png", false, { wrap = "repeat" }), 4, 0, 4, 4), 4, { 1, 14 })
row("region clamp", TextureRegion.new(Texture.new("halves.png"), 4, 0, 4, 4), 4, { 1, 14 })

-- Every format, premultiplied before packing.
for _, format in ipairs({ "rgba8888", "rgb888", "rgb565", "rgba4444", "rgba5551" }) do
	show(Texture.new("formats.png", false, { format = format }), 1)
	print("format", format, texel(0, 0), texel(1, 0))
end

-- The key colour turns transparent; other colours and other textures keep theirs.
show(Texture.new("key.png", false, { transparentColor = 0xff00ff }), 1)
print("keyed", texel(0, 0), texel(1, 0))
show(Texture.new("key.png", false, { transparentColor = 0x00ff00, format = "rgb565" }), 1)
print("keyed green", texel(0, 0), texel(1, 0))
show(Texture.new("key.png"), 1)
print("unkeyed", texel(0, 0), texel(1, 0))

-- The same file with the same settings shares one texture; any other setting
-- makes one more.
collectgarbage()
local before = application:getTextureMemoryUsage()
local first = Texture.new("eight.png", true)
local grown = application:getTextureMemoryUsage() - before
local again = Texture.new("eight.png", true)
print("shared", grown, application:getTextureMemoryUsage() - before)
local variants = {
	Texture.new("eight.png"),
	Texture.new("eight.png", true, { wrap = "repeat" }),
	Texture.new("eight.png", true, { transparentColor = 0x090909 }),
	Texture.new("eight.png", true, { format = "rgba4444" }),
}
print("variants", application:getTextureMemoryUsage() - before)
first, again, variants = nil, nil, nil
collectgarbage()
collectgarbage()
print("released", application:getTextureMemoryUsage() - before)
