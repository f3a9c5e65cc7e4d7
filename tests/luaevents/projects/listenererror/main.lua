-- An error in a listener ends the frame entry with its message and traceback.
local s = Sprite.new()
local n = 0
s:addEventListener(Event.ENTER_FRAME, function(e)
	n = n + 1
	print("frame", e.frameCount, n)
	if n == 2 then
		error("listener gave up")
	end
end)
