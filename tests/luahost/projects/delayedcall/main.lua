local timer = Timer.delayedCall(0, function(data)
	print("called with", data)
end, "payload")
print(getmetatable(timer) == Timer, timer:isRunning(), timer:getRepeatCount())
print(pcall(Timer.delayedCall, 10, "not a function"))
function headlessFrame(n)
	print("frame", n, timer:isRunning(), timer:getCurrentCount())
end
