local frames = 0
stage:addEventListener(Event.ENTER_FRAME, function(event)
	frames = frames + 1
	print(event:getType(), frames)
	if frames == 2 then
		error("failed in frame " .. frames)
	end
end)
