-- Timer events, counts and states. Frame n's timers tick at clock (n - 1) / 10
-- seconds, and the actions of frame n run right after that tick; each line
-- starts with the clock.
local function log(...) print(string.format("%.2f", os.timer()), ...) end

local at = {}
function headlessFrame(n)
	if at[n] then at[n]() end
	testhost.setClock(n / 10)
end

local function watch(name, timer)
	timer:addEventListener(Event.TIMER, function(e)
		log(name, e:getType(), timer:getCurrentCount(), e:getTarget() == timer, timer:isRunning())
	end)
	timer:addEventListener(Event.TIMER_COMPLETE, function(e)
		log(name, e:getType(), timer:getCurrentCount(), e:getTarget() == timer, timer:isRunning())
	end)
	return timer
end

-- Three events 250 ms apart, each period counted from the tick that fired.
local a = watch("a", Timer.new(250, 3))
log("a new", a:getDelay(), a:getRepeatCount(), a:getCurrentCount(), a:isRunning())
a:start()
a:start()
log("a started", a:isRunning())

-- Reset after completing: three more.
at[12] = function()
	a:reset()
	log("a reset", a:getCurrentCount(), a:isRunning())
	a:start()
end

-- Endless, then a repeat count already reached: stopped at once, no completion.
local c = watch("c", Timer.new(150))
c:start()
at[8] = function()
	c:setRepeatCount(2)
	log("c repeat 2", c:getRepeatCount(), c:getCurrentCount(), c:isRunning())
end

-- A new delay on a running timer begins a full period of it.
local d = watch("d", Timer.new(250))
at[14] = function() d:start() end
at[15] = function()
	d:setDelay(530)
	log("d delay", d:getDelay(), d:isRunning())
end
at[21] = function() d:stop() log("d stopped", d:getCurrentCount(), d:isRunning()) end

-- Paused 300 ms into a period; a new delay while paused keeps the time spent.
local e = watch("e", Timer.new(450))
at[22] = function() e:start() end
at[25] = function()
	e:pause()
	log("e paused", e:isRunning(), e:getCurrentCount())
end
at[28] = function()
	e:setDelay(650)
	log("e delay while paused", e:getDelay(), e:isRunning())
	e:start()
end
at[33] = function() e:stop() end

-- Two timers due in one tick fire in the order they were started; stopping
-- the second from the first's listener drops its queued event, not its count.
local f2
local f1 = Timer.new(350)
f2 = watch("f2", Timer.new(350))
f1:addEventListener(Event.TIMER, function()
	log("f1 timer", f1:getCurrentCount(), "f2 count", f2:getCurrentCount())
	f2:stop()
	f1:stop()
end)
at[30] = function() f1:start() f2:start() end
at[36] = function() log("f2 after", f2:getCurrentCount(), f2:isRunning()) end

-- Delays of 0, below 0 and NaN fire once in every tick and never hang a frame.
local g = watch("g", Timer.new(0))
local h = watch("h", Timer.new(-5))
local i = watch("i", Timer.new(0 / 0))
log("delays", g:getDelay(), h:getDelay(), i:getDelay() ~= i:getDelay())
at[35] = function() g:start() h:start() i:start() end
at[38] = function() g:stop() h:stop() i:stop() end
at[40] = function() log("counts", g:getCurrentCount(), h:getCurrentCount(), i:getCurrentCount()) end
