--[[
Older names, kept for reference only:
  Sprite:setBlendFunc(src, dst)  ->  Sprite:setBlendMode(mode)
  Sprite:clearBlendFunc()        ->  Sprite:clearBlendMode()
  BlendFactor.*                  ->  Sprite.ALPHA, NO_ALPHA, ADD, MULTIPLY, SCREEN
]]

-- Projects choose blending by name; the raw factors stay private to this chunk.

if Sprite == nil or BlendFactor == nil then
	return
end

local setBlendFunc = Sprite.setBlendFunc
local clearBlendFunc = Sprite.clearBlendFunc
Sprite.setBlendFunc = nil
Sprite.clearBlendFunc = nil

local ONE_MINUS_SRC_ALPHA = BlendFactor.ONE_MINUS_SRC_ALPHA
local ONE = BlendFactor.ONE
local ZERO = BlendFactor.ZERO
local DST_COLOR = BlendFactor.DST_COLOR
local ONE_MINUS_SRC_COLOR = BlendFactor.ONE_MINUS_SRC_COLOR
BlendFactor = nil

Sprite.ALPHA = "alpha"
Sprite.NO_ALPHA = "noAlpha"
Sprite.ADD = "add"
Sprite.MULTIPLY = "multiply"
Sprite.SCREEN = "screen"

local factors = {
	alpha = { ONE, ONE_MINUS_SRC_ALPHA },
	noAlpha = { ONE, ZERO },
	add = { ONE, ONE },
	multiply = { DST_COLOR, ONE_MINUS_SRC_ALPHA },
	screen = { ONE, ONE_MINUS_SRC_COLOR },
}

function Sprite:setBlendMode(mode)
	if type(mode) ~= "string" then
		error("bad argument #2 to 'setBlendMode' (string expected, got " .. type(mode) .. ")", 2)
	end
	local pair = factors[mode]
	if pair == nil then
		error("Parameter 'blendMode' must be one of the accepted values.", 2)
	end
	setBlendFunc(self, pair[1], pair[2])
end

Sprite.clearBlendMode = clearBlendFunc
