-- "complete" at the end of a channel, through the event queue, one frame
-- after the end is noticed; channels held while they play; a stopped channel
-- whose completion was already queued delivers nothing.

local sound = Sound.new("one.wav")

local a = sound:play()
a:addEventListener(Event.COMPLETE, function(event)
	print("a complete", event:getType(), event:getTarget() == a, a:isPlaying(), a:getPosition(), testhost.liveChannels())
end)

do  -- played and dropped: still heard to its end
	local b = sound:play(500)
	b:addEventListener(Event.SOUND_COMPLETE, function(event)
		print("b complete", event:getType(), event:getTarget():getPosition())
	end)
end
collectgarbage()

local x = sound:play()
x:addEventListener("complete", function() print("x complete: never") end)
local loop = sound:play(0, true)
local waiting = sound:play(0, false, true)
waiting:addEventListener("complete", function(event) print("waiting complete", event:getTarget():isPaused()) end)
print("live", testhost.liveChannels())

function headlessFrame(n)
	if n == 1 then
		testhost.setClock(0.5)
	elseif n == 2 then
		print("frame 2 pending", testhost.pendingEvents())
		testhost.setClock(1.0)
	elseif n == 3 then
		print("frame 3 pending", testhost.pendingEvents(), x:isPlaying())
		x:stop()
		x = nil
		collectgarbage()
		collectgarbage()
		print("x stopped, pending", testhost.pendingEvents())
	elseif n == 4 then
		a:setVolume(0.3)
		a:setPosition(10)
		print("after complete", string.format("%.2f", a:getVolume()), a:getPosition(), a:isPlaying())
		print("loop", loop:isPlaying(), loop:getPosition())
		testhost.setClock(1.25)
	elseif n == 5 then
		print("loop", loop:getPosition(), waiting:isPlaying(), waiting:getPosition())
		waiting:setPaused(false)
		testhost.setClock(2.25)
	elseif n == 7 then
		loop:stop()
		print("live", testhost.liveChannels())
	elseif n == 11 then
		-- Its completion is queued in the last frame and never delivered:
		-- the run's teardown purges it with the channel.
		local late = sound:play()
		late:addEventListener("complete", function() print("late complete: never") end)
		testhost.setClock(10)
	elseif n == 12 then
		print("done", testhost.pendingEvents(), testhost.liveChannels())
	end
end
