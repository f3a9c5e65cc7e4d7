-- A "complete" listener that raises ends the frame with its error; the
-- channel is released all the same and nothing stays queued.

local ch = Sound.new("one.wav"):play()
ch:addEventListener("complete", function()
	print("complete, then an error")
	error("listener failed")
end)
local other = Sound.new("stereo8.wav"):play()
other:addEventListener("complete", function() print("other complete") end)

function headlessFrame(n)
	print("frame", n, testhost.liveChannels())
	if n == 1 then
		testhost.setClock(2)
	end
end
