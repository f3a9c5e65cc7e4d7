-- Timer.pauseAll, Timer.resumeAll and Timer.stopAll over every timer of the
-- scene, and Timer.delayedCall. Frame n's timers tick at clock (n - 1) / 10,
-- and the actions of frame n run right after that tick.
local function log(...) print(string.format("%.2f", os.timer()), ...) end

local at = {}
function headlessFrame(n)
	collectgarbage("collect")
	if at[n] then at[n]() end
	testhost.setClock(n / 10)
end

print("aliases", Timer.pauseAllTimers == Timer.pauseAll, Timer.resumeAllTimers == Timer.resumeAll)

local a = Timer.new(250)
a:addEventListener(Event.TIMER, function() log("a", a:getCurrentCount()) end)
a:start()

local b = Timer.new(170)
b:addEventListener(Event.TIMER, function() log("b", b:getCurrentCount()) end)

-- While paused nothing becomes due, not even a timer started meanwhile.
at[4] = function() Timer.pauseAllTimers() log("paused all") end
at[6] = function() b:start() log("b started", b:isRunning()) end
at[14] = function() Timer.resumeAll() log("resumed all") end

-- Stopping all timers ends their holds too: a dropped running timer goes.
local weak = setmetatable({}, { __mode = "v" })
at[16] = function()
	local t = Timer.new(150)
	t:start()
	weak[1] = t
end
at[20] = function()
	Timer.stopAll()
	log("stopped all", a:isRunning(), b:isRunning(), a:getCurrentCount(), b:getCurrentCount())
end
at[22] = function()
	log("dropped timer collected", weak[1] == nil)
	local r = Timer.delayedCall(250, function(...) log("delayed", select("#", ...)) end)
	log("delayedCall", r:isRunning(), r:getDelay(), r:getRepeatCount())
	Timer.delayedCall(150, function(...) log("delayed with data", ...) end, "hello")
	local ok, message = pcall(Timer.delayedCall, 100, 5)
	log("not a function", ok, message)
end
at[28] = function() a:start() log("a started again", a:isRunning()) end
