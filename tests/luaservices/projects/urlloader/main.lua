-- UrlLoader requests against the run's server on 127.0.0.1: events, bodies,
-- headers, holds while loading, close and load again.
print("ssl checks back on", not testhost.ignoringSsl())

local function sortedHeaders(h)
	local names = {}
	for k in pairs(h) do
		if k == "X-Method" or k == "X-Test" or k == "X-Kind" then names[#names + 1] = k end
	end
	table.sort(names)
	local out = {}
	for _, k in ipairs(names) do out[#out + 1] = k .. "=" .. h[k] end
	return table.concat(out, ",")
end

local function listen(loader, label)
	loader:addEventListener(Event.COMPLETE or "complete", function(e)
		print(label, "complete", e.httpStatusCode, #e.data, e.data:gsub("%z", "0"),
			sortedHeaders(e.headers), e:getTarget() == loader)
		loader.finished = true
	end)
	loader:addEventListener("error", function(e)
		print(label, "error", e:getType())
		loader.finished = true
	end)
end

local function lastServed(header)
	local n, method, path, body, value = testhost.served(header)
	return method, path, body and body:gsub("%z", "0"), value
end

local weak = setmetatable({}, {__mode = "k"})
local current
local tasks = {
	function()
		current = UrlLoader.new(testhost.url("/echo"))
		listen(current, "get")
		return function() return current.finished end
	end,
	function()
		print("served", lastServed())
		current = UrlLoader.new(testhost.url("/echo"), UrlLoader.POST, "body\0with zero")
		listen(current, "post without headers")
		return function() return current.finished end
	end,
	function()
		print("served", lastServed())
		current = UrlLoader.new(testhost.url("/echo"), UrlLoader.PUT, {["X-Test"] = "one"}, "put body")
		listen(current, "put with a header")
		return function() return current.finished end
	end,
	function()
		print("served", lastServed())
		current = UrlLoader.new(testhost.url("/echo"), UrlLoader.DELETE, {["X-Test"] = 42}, "ignored")
		listen(current, "delete")
		return function() return current.finished end
	end,
	function()
		print("served", lastServed())
		current = UrlLoader.new(testhost.url("/zero"))
		listen(current, "zero bytes")
		return function() return current.finished end
	end,
	function()
		current = UrlLoader.new(testhost.url("/missing"))
		listen(current, "missing, then loaded again")
		return function() return current.finished end
	end,
	function()
		-- The same loader again: the same event table, refreshed.
		local first = current.__completeEvent
		current.finished = false
		current:load(testhost.url("/echo"))
		return function()
			if current.finished then print("same complete table", current.__completeEvent == first) end
			return current.finished
		end
	end,
	function()
		current = UrlLoader.new(testhost.url("/a b?q=%41%zz"))
		listen(current, "encoded")
		return function() return current.finished end
	end,
	function()
		print("served path", select(2, lastServed()))
		current = UrlLoader.new(testhost.url("/caf\195\169~"))
		listen(current, "utf-8")
		return function() return current.finished end
	end,
	function()
		print("served path", select(2, lastServed()))
		local refused = testhost.url("/"):gsub(":%d+/", ":1/")
		current = UrlLoader.new(refused)
		listen(current, "refused")
		return function() return current.finished end
	end,
	function()
		current = UrlLoader.new("ftp://127.0.0.1/")
		listen(current, "ftp")
		return function() return current.finished end
	end,
	function()
		-- Progress, up to the total.
		current = UrlLoader.new(testhost.url("/big"))
		local last, count = -1, 0
		current:addEventListener("progress", function(e)
			count = count + 1
			if e.bytesLoaded < last then print("progress went back") end
			last = e.bytesLoaded
			current.total = e.bytesTotal
		end)
		current:addEventListener("complete", function(e)
			print("big", #e.data, count > 0, last, current.total)
			current.finished = true
		end)
		return function() return current.finished end
	end,
	function()
		-- Dropped while loading: still delivers, then goes.
		local dropped = UrlLoader.new(testhost.url("/echo"))
		weak[dropped] = true
		dropped:addEventListener("complete", function(e)
			print("dropped loader", "complete", e.data)
			current = { finished = true }
		end)
		dropped = nil
		current = {}
		collectgarbage() collectgarbage()
		return function() return current.finished end
	end,
	function()
		collectgarbage() collectgarbage()
		print("dropped loader collected", next(weak) == nil)
		-- A complete with no listener also releases the loader.
		local silent = UrlLoader.new(testhost.url("/echo"))
		weak[silent] = true
		silent = nil
		return function() return testhost.httpPending() == 0 end
	end,
	function()
		collectgarbage() collectgarbage()
		print("silent loader collected", next(weak) == nil)
		-- load while a request runs: only the new one reports.
		current = UrlLoader.new(testhost.url("/hold"))
		listen(current, "reloaded")
		current:load(testhost.url("/echo"), UrlLoader.POST, {}, "second")
		return function() return current.finished end
	end,
	function()
		print("served", lastServed())
		-- close: nothing reports, and the loader is let go.
		local closed = UrlLoader.new(testhost.url("/hold"))
		listen(closed, "closed")
		weak[closed] = true
		closed:close()
		closed = nil
		local frames = 0
		return function()
			frames = frames + 1
			return frames > 5
		end
	end,
	function()
		collectgarbage() collectgarbage()
		print("closed loader collected", next(weak) == nil, testhost.httpPending())
		print("done")
	end,
}

local task, waiting = 0, nil
function headlessFrame(n)
	testhost.pump(5)
	if waiting and not waiting() then return end
	task = task + 1
	waiting = tasks[task] and tasks[task]() or nil
end
