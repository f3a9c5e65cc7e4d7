--[[
Older names, kept for reference only:
  brivane.class(base)           ->  Core.class(base)
  Timer.pauseAllTimers()        ->  Timer.pauseAll()
  Timer.resumeAllTimers()       ->  Timer.resumeAll()
  require "accelerometer"       ->  Accelerometer.new()
  application:getAccelerometer() -> Accelerometer.new():getAcceleration()
]]

-- Conveniences older projects rely on.

brivane = { class = Core.class }

if Timer then
	Timer.pauseAllTimers = Timer.pauseAll
	Timer.resumeAllTimers = Timer.resumeAll

	function Timer.delayedCall(delay, func, data)
		if type(func) ~= "function" then
			error("bad argument #2 to 'delayedCall' (function expected, got " .. type(func) .. ")", 2)
		end
		local timer = Timer.new(delay, 1)
		timer.func = func
		if data ~= nil then
			timer.data = data
			timer:addEventListener(Event.TIMER, function(self) self.func(self.data) end, timer)
		else
			timer:addEventListener(Event.TIMER, function(self) self.func() end, timer)
		end
		timer:start()
		return timer
	end
end

package.preload.accelerometer = function()
	accelerometer = Accelerometer.new()
	return accelerometer
end

package.preload.gyroscope = function()
	gyroscope = Gyroscope.new()
	return gyroscope
end

package.preload.geolocation = function()
	geolocation = Geolocation.new()
	return geolocation
end

if Application then
	local sharedAccelerometer

	function Application:getAccelerometer()
		if sharedAccelerometer == nil then
			sharedAccelerometer = Accelerometer.new()
			sharedAccelerometer:start()
		end
		return sharedAccelerometer:getAcceleration()
	end
end
