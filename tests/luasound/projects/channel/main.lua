-- A channel's operations on the run's clock (positions in milliseconds).

local sound = Sound.new("one.wav")
local ch = sound:play()
print("new", ch:isPlaying(), ch:isPaused(), ch:isLooping(), ch:getPosition(), ch:getVolume(), ch:getPitch())
print("class", testhost.liveChannels(), ch.addEventListener ~= nil)

testhost.setClock(0.25)
print("at 0.25", ch:getPosition())
ch:setPitch(2)
testhost.setClock(0.5)
print("pitch 2", ch:getPosition(), ch:getPitch())
ch:setPitch(1)
ch:setPaused(true)
testhost.setClock(0.75)
print("paused", ch:getPosition(), ch:isPlaying(), ch:isPaused())
ch:setPaused(0)   -- a number is true
print("zero pauses", ch:isPaused())
ch:setPaused(false)
ch:setPosition(100.9)
print("position", ch:getPosition(), ch:isPlaying())
ch:setPaused(true)   -- the end would finish it
ch:setPosition(0 / 0)
print("nan position", ch:getPosition())
ch:setPosition(1e300)
print("huge position", ch:getPosition())
ch:setPosition(-5)
print("negative position", ch:getPosition())
ch:setPosition(400)
ch:setPaused(false)
ch:setVolume(0.5)
print("volume", ch:getVolume())

ch:stop()
print("stopped", ch:isPlaying(), ch:getPosition(), testhost.liveChannels())
ch:setVolume(0.25)
ch:setPosition(5)
ch:setPaused(true)
ch:setLooping(true)
ch:setPitch(3)
print("fields only", ch:getVolume(), ch:getPosition(), ch:isPaused(), ch:isLooping(), ch:getPitch(), ch:isPlaying())
ch:stop()

-- play's arguments: start time, looping (a number loops when above 1), paused.
local started = sound:play(300.7)
print("start time", started:getPosition())
for _, looping in ipairs({ false, true, 0, 1, 1.5, 2, "no" }) do
	local c = sound:play(0, looping)
	print("looping", tostring(looping), c:isLooping())
	c:stop()
end
local held = sound:play(0, false, true)
print("paused play", held:isPaused(), held:isPlaying(), held:getPosition())
testhost.setClock(5)
print("still paused", held:getPosition(), held:isPlaying())
held:setPaused(false)
print("unpaused", held:isPaused(), held:isPlaying())
print("bad arguments", pcall(sound.play, sound, "x"))
print(pcall(ch.setVolume, ch))
print(pcall(ch.setPosition, ch, {}))
print(pcall(SoundChannel.stop, sound))
print("live", testhost.liveChannels())

function headlessFrame(n)
	if n == 1 then
		testhost.setClock(5.5)
		print("frame 1", held:getPosition(), started:isPlaying())
	elseif n == 12 then
		print("frame 12", held:isPlaying(), held:getPosition(), testhost.liveChannels())
	end
end
