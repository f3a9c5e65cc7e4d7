-- Wrong arguments to Timer raise Lua errors and leave nothing half made.
local function try(label, f)
	local ok, message = pcall(f)
	print(label, ok, message)
end

local t = Timer.new(100)
try("new without delay", function() Timer.new() end)
try("new with a text delay", function() Timer.new("soon") end)
try("new with a text count", function() Timer.new(100, "twice") end)
try("new with a huge count", function() Timer.new(100, 1e12) end)
try("new with a NaN count", function() Timer.new(100, 0 / 0) end)
try("new with a fraction", function() return Timer.new(100, 2.9):getRepeatCount() end)
try("numeric text", function() return Timer.new("250", "3"):getDelay() end)
try("setDelay without a number", function() t:setDelay() end)
try("setRepeatCount out of range", function() t:setRepeatCount(-1e10) end)
try("start on a dispatcher", function() t.start(EventDispatcher.new()) end)
try("start on nothing", function() t.start() end)
try("isRunning on a table", function() t.isRunning({}) end)
print("still stopped", t:isRunning(), t:getRepeatCount(), t:getCurrentCount())

-- A Lua subclass of Timer is a timer.
local Countdown = Core.class(Timer)
function Countdown:init(delay, count) self.label = "countdown" end
local c = Countdown.new(50, 4)
print("subclass", c.label, c:getDelay(), c:getRepeatCount(), c:isRunning())
c:start()
print("subclass started", c:isRunning())
c:stop()
