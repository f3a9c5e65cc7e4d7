-- Loading: the two formats, extensions in any case, and every refusal.

local function try(name)
	local ok, result = pcall(Sound.new, name)
	if ok then
		print(name, "length", result:getLength())
	else
		print(name, result)
	end
end

try("one.wav")
try("stereo8.wav")
try("BEEP.WAV")          -- the extension is lowered to choose the family
try("missing.wav")
try("text.wav")
try("cut.wav")
try("noext")             -- exists, no extension
try("nothing")           -- does not exist, no extension
try("song.ogg")
try("|D|missing.mp3")
try("dir.v2/missing")    -- the text after the last point is the extension

-- Called from Lua code, the message carries the position.
local ok, err = pcall(function()
	local s = Sound.new("missing.wav")
	return s
end)
print(err)

print(pcall(Sound.new))
print(pcall(Sound.new, {}))
print(pcall(Sound.play, {}))
print(pcall(Sound.getLength, 5))
