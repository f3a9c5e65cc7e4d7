-- An mp3 sound is background music: no pitch, the rest as for effects.

local music = Sound.new("music.mp3")
local length = music:getLength()
print("length", length > 1000 and length < 1050)
local ch = music:play()
print(pcall(ch.setPitch, ch, 2))
print(pcall(ch.getPitch, ch))
local ok, err = pcall(function()
	local p = ch:getPitch()
	return p
end)
print(err)
ch:setVolume(0.5)
print("volume", ch:getVolume(), ch:isPlaying())
testhost.setClock(0.5)
print("position", ch:getPosition())
ch:setPosition(200)
ch:setLooping(true)
print("looping", ch:isLooping(), ch:getPosition())
ch:setLooping(false)
ch:addEventListener("complete", function(event) print("music complete", ch:isPlaying(), ch:getPosition() == length) end)

local effect = Sound.new("one.wav"):play()
effect:setPitch(0.5)
print("effect pitch", effect:getPitch())
effect:stop()

function headlessFrame(n)
	if n == 1 then
		testhost.setClock(5)
	elseif n == 6 then
		print("live", testhost.liveChannels())
	end
end
