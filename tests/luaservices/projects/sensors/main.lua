-- Polled sensors, and geolocation reports that reach a listener only while
-- its updates run.
print("accelerometer", Accelerometer.isAvailable(), Accelerometer.new():getAcceleration())
local a = Accelerometer.new()
a:start() a:start() a:stop() a:stop()
print("gyroscope", Gyroscope.isAvailable(), Gyroscope.new():getRotationRate())
local g = Gyroscope.new()
g:start()
print("required", require("accelerometer") == accelerometer, require("gyroscope") == gyroscope)
print("constants", Event.LOCATION_UPDATE, Event.HEADING_UPDATE)

local geo = Geolocation.new()
print("geolocation", geo:isAvailable(), geo:isHeadingAvailable())
geo:setAccuracy(50) geo:setThreshold(2.5)
print("settings", geo:getAccuracy(), Geolocation.getThreshold())
print("bad accuracy", pcall(function() geo:setAccuracy("near") end))
print("start on a table", pcall(function() geo.start({}) end))
print("stop on an accelerometer", pcall(function() a.stop(g) end))

local seen = {}
geo:addEventListener(Event.LOCATION_UPDATE, function(e)
	seen[#seen + 1] = e
	print("location", e:getType(), e.latitude, e.longitude, e.altitude, e:getTarget() == geo)
end)
geo:addEventListener(Event.HEADING_UPDATE, function(e)
	print("heading", e.magneticHeading, e.trueHeading)
end)
geo:addEventListener("error", function(e) print("error", e:getType()) end)

-- Another object without listeners, never started.
local quiet = Geolocation.new()

local steps = {
	function()
		testhost.geoLocation(1, 2, 3)  -- updates off: nothing
		testhost.geoHeading(1, 2)
		testhost.geoError()
		print("counts before", testhost.geoCounts())
	end,
	function()
		geo:start() geo:start()
		print("counts started", testhost.geoCounts())
		quiet:stop()
		print("counts after stop of the other", testhost.geoCounts())
	end,
	function()
		testhost.geoLocation(48.5, 2.25, 35)
		testhost.geoHeading(90, 91.5)
	end,
	function()
		testhost.geoLocation(-10, 20, 0)
		testhost.geoError()
	end,
	function()
		print("same table", #seen, seen[1] == seen[2], seen[1].latitude)
		geo:stopUpdatingHeading()
		print("counts heading stopped", testhost.geoCounts())
		testhost.geoHeading(1, 1)
		testhost.geoLocation(5, 5, 5)
	end,
	function()
		geo:stopUpdatingLocation()
		testhost.geoError()
		testhost.geoLocation(6, 6, 6)
		geo:startUpdatingHeading()
		quiet:startUpdatingLocation()
		print("counts two users", testhost.geoCounts())
	end,
	function()
		-- Dropped objects stop their updates when collected.
		geo = nil quiet = nil seen = nil
		collectgarbage() collectgarbage()
		print("counts collected", testhost.geoCounts())
		testhost.geoLocation(7, 7, 7)
	end,
	function()
		g:stop()
		print("done")
	end,
}

function headlessFrame(n)
	if steps[n] then steps[n]() end
end
