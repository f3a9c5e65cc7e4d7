-- Every refusal of the texture classes, as the project sees it.

local function try(label, f)
	local ok, err = pcall(f)
	print(label, ok, err)
end

-- Loading.
try("missing", function() local t = Texture.new("nothere.png") end)
try("missing dib", function() local d = Dib.new("sub/nothere.png") end)
try("truncated", function() local t = Texture.new("truncated.png") end)
try("garbage", function() local t = Texture.new("garbage.png") end)
try("text", function() local t = Texture.new("text.png") end)
try("dib text", function() local d = Dib.new("text.png") end)
try("percent", function() local t = Texture.new("%s%d%n.png") end)
try("file type", function() local t = Texture.new({}) end)

-- Options.
try("options type", function() local t = Texture.new("wide.png", false, 5) end)
try("wrap", function() local t = Texture.new("wide.png", false, { wrap = "mirror" }) end)
try("wrap number", function() local t = Texture.new("wide.png", false, { wrap = 1 }) end)
try("format case", function() local t = Texture.new("wide.png", false, { format = "RGBA8888" }) end)
try("first bad field", function() local t = Texture.new("wide.png", false, { wrap = "x", format = "y" }) end)
try("colour type", function() local t = Texture.new("wide.png", false, { transparentColor = "red", wrap = "x" }) end)
try("colour nan", function() local t = Texture.new("wide.png", false, { transparentColor = 0 / 0 }) end)
try("pack wrap ignored", function() local p = TexturePack.new({ "a.png" }, 2, false, { wrap = "x" }) end)
try("pack format", function() local p = TexturePack.new({ "a.png" }, 2, false, { format = "rgb" }) end)

-- Texture packs.
try("pack string number", function() local p = TexturePack.new("atlas.txt", 5) end)
try("pack nothing", function() local p = TexturePack.new() end)
try("pack options", function() local p = TexturePack.new({ "a.png" }, 2, false, 7) end)
try("pack list options", function() local p = TexturePack.new("atlas.txt", "atlas.png", false, "x") end)
try("pack names", function() local p = TexturePack.new({ "a.png", true }) end)
try("pack padding", function() local p = TexturePack.new({ "a.png" }, 0 / 0) end)
try("pack missing image", function() local p = TexturePack.new({ "a.png", "gone.png" }) end)
try("pack too big", function() local p = TexturePack.new({ "huge.png", "huge.png" }) end)
try("pack huge padding", function() local p = TexturePack.new({ "a.png" }, 1e9) end)
try("list missing", function() local p = TexturePack.new("gone.txt", "atlas.png") end)
try("list empty", function() local p = TexturePack.new("empty.txt", "atlas.png") end)
try("list image", function() local p = TexturePack.new("atlas.txt", "gone.png") end)
local pack = TexturePack.new("atlas.txt", "atlas.png")
try("location boolean", function() local x = pack:getLocation(true) end)
try("location nil", function() local x = pack:getLocation() end)
try("location self", function() local x = TexturePack.getLocation(Texture.new("wide.png"), 1) end)

-- Regions and bitmaps.
local wide = Texture.new("wide.png")
local region = TextureRegion.new(wide)
try("region of region", function() local r = TextureRegion.new(region) end)
try("region of nothing", function() local r = TextureRegion.new() end)
try("region number", function() local r = TextureRegion.new(wide, 1, 2, "w", 4) end)
try("region huge", function() local r = TextureRegion.new(wide, 1e10, 0, 1, 1) end)
try("region nan", function() region:setRegion(0, 0 / 0, 1, 1) end)
try("region missing", function() region:setRegion(0, 0, 1) end)
try("bitmap dib", function() local b = Bitmap.new(Dib.new("wide.png")) end)
try("bitmap nothing", function() local b = Bitmap.new() end)
try("bitmap string", function() local b = Bitmap.new("wide.png") end)
local bitmap = Bitmap.new(wide)
try("set texture region", function() bitmap:setTexture(region) end)
try("set region texture", function() bitmap:setTextureRegion(wide) end)
try("anchor", function() bitmap:setAnchorPoint(0.5) end)
try("bitmap method on sprite", function() Bitmap.getAnchorPoint(Sprite.new()) end)
print("bitmap after", bitmap:getWidth(), bitmap:getAnchorPoint())

-- Render targets.
for _, size in ipairs({ { 0, 10 }, { 10, 0 }, { -4, 10 }, { 10, -1 }, { 16385, 8 }, { 1e9, 8 }, { 8, 1e300 }, { 0 / 0, 8 }, { 8, 1 / 0 } }) do
	try("target " .. tostring(size[1]) .. " " .. tostring(size[2]), function() local t = RenderTarget.new(size[1], size[2]) end)
end
try("target string", function() local t = RenderTarget.new("a", 8) end)
local target = RenderTarget.new(8, 8)
try("target draw", function() target:draw(wide) end)
try("target clear", function() target:clear("red") end)
try("target clear nan", function() target:clear(0 / 0) end)

-- Image pixels.
local dib = Dib.new("rgba.png")
for _, p in ipairs({ { -1, 0 }, { 0, -1 }, { 3, 0 }, { 0, 2 }, { 1e12, 0 }, { 0 / 0, 0 }, { 2.5, 1.9 } }) do
	try("pixel " .. tostring(p[1]) .. " " .. tostring(p[2]), function() local v = dib:getPixel(p[1], p[2]) end)
end
try("pixel self", function() local v = Dib.getPixel(wide, 0, 0) end)
print("done")
