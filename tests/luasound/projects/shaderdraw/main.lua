-- A sprite drawn with a project shader takes the shader's colour, and keeps
-- its shader after the project drops every reference to it.

local function texel(target, x, y)
	local r, g, b, a = testhost.readTarget(target, x, y)
	return string.format("%d,%d,%d,%d", r, g, b, a)
end

local uniforms = {
	{ name = "vMatrix", type = Shader.CMATRIX, sys = Shader.SYS_WVP, vertex = true },
	{ name = "fTint", type = Shader.CFLOAT4 },
	{ name = "fScale", type = Shader.CFLOAT, mult = 2 },
	{ name = "fMix", type = Shader.CMATRIX },
}
local attributes = {
	{ name = "vVertex", type = Shader.DFLOAT, mult = 2, slot = 0 },
	{ name = "vColor", type = Shader.DUBYTE, mult = 4, slot = 1 },
	{ name = "vTexCoord", type = Shader.DFLOAT, mult = 2, slot = 2 },
}
local identity = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 }

local texture = RenderTarget.new(8, 8)
texture:clear(0xff0000)
local bitmap = Bitmap.new(texture)
bitmap:setPosition(4, 4)
local target = RenderTarget.new(16, 16)

target:clear(0x000000)
target:draw(bitmap)
print("plain", texel(target, 5, 5), texel(target, 1, 1))

local tint = Shader.new("tint_v", "tint_f", Shader.FLAG_NONE, uniforms, attributes)
tint:setConstant("fTint", Shader.CFLOAT4, 1, { 0, 1, 0, 1 })
tint:setConstant("fScale", Shader.CFLOAT, 2, { 1, 1 })
tint:setConstant("fMix", Shader.CMATRIX, 1, identity)
bitmap:setShader(tint)
target:clear(0x000000)
target:draw(bitmap)
print("green", texel(target, 5, 5), texel(target, 11, 11), texel(target, 1, 1), texel(target, 12, 12))

-- Constants change what is drawn: a half scale, then a matrix that swaps green into blue.
tint:setConstant(2, Shader.CFLOAT, 2, 1, 0.5)
target:clear(0x000000)
target:draw(bitmap)
print("half", texel(target, 5, 5))
tint:setConstant("fScale", Shader.CFLOAT, 2, 1, 1)
tint:setConstant("fMix", Shader.CMATRIX, 1, { 1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1 })
target:clear(0x000000)
target:draw(bitmap)
print("swapped", texel(target, 5, 5))

tint = nil
collectgarbage()
collectgarbage()
target:clear(0x000000)
target:draw(bitmap)
print("after collect", texel(target, 5, 5))

local own = Shader.new("own_v", "own_f", Shader.FLAG_NO_DEFAULT_HEADER,
	{ { name = "vMatrix", type = Shader.CMATRIX, sys = Shader.SYS_WVP, vertex = true },
	  { name = "fChoice", type = Shader.CINT } },
	{ { name = "vVertex", type = Shader.DFLOAT, mult = 2 } })
bitmap:setShader(own)
target:clear(0x000000)
target:draw(bitmap)
print("own 0", texel(target, 5, 5))
own:setConstant("fChoice", Shader.CINT, 1, 1)
target:clear(0x000000)
target:draw(bitmap)
print("own 1", texel(target, 5, 5))
