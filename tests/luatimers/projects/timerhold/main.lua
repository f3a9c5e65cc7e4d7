-- A running timer lives on without any reference from the project and keeps
-- sending its events; once stopped, paused or completed it can be collected.
-- Frame n's timers tick at clock (n - 1) / 10; every frame collects garbage.
local weak = setmetatable({}, { __mode = "v" })
local fired = {}
local names = { "endless", "twice", "stopped", "paused", "reset", "restarted" }

local function make(name, delay, repeatCount)
	local t = Timer.new(delay, repeatCount)
	t:addEventListener(Event.TIMER, function()
		fired[name] = (fired[name] or 0) + 1
	end)
	t:start()
	weak[name] = t
end

make("endless", 150)
make("twice", 150, 2)
make("stopped", 150)
make("paused", 150)
make("reset", 150)

-- Its only event completes it; its listener starts it again each time, so the
-- hold it lost on completing must come back.
do
	local t = Timer.new(150, 1)
	t:addEventListener(Event.TIMER, function(self)
		fired.restarted = (fired.restarted or 0) + 1
		self:start()
	end, t)
	t:start()
	weak.restarted = t
	t = nil
end

local function report(label)
	local parts = {}
	for _, name in ipairs(names) do
		parts[#parts + 1] = name .. "=" .. tostring(fired[name] or 0) .. (weak[name] and "+" or "-")
	end
	print(label, table.concat(parts, " "))
end

function headlessFrame(n)
	collectgarbage("collect")
	collectgarbage("collect")
	if n == 7 then
		weak.stopped:stop()
		weak.paused:pause()
		weak.reset:reset()
	end
	if n == 6 or n == 12 or n == 30 then report("frame " .. n) end
	testhost.setClock(n / 10)
end
