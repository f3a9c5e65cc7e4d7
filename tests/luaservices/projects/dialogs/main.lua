-- Alert and text input dialogs, answered with clicks.
print("constants", TextInputDialog.TEXT, TextInputDialog.NUMBER, TextInputDialog.PHONE,
	TextInputDialog.EMAIL, TextInputDialog.URL)
local function try(label, f)
	local ok, message = pcall(f)
	print(label, ok, message)
end
try("missing cancel", function() AlertDialog.new("t", "m") end)
try("table title", function() AlertDialog.new({}, "m", "c") end)
try("button a table", function() AlertDialog.new("t", "m", "c", "b", {}) end)
try("number texts", function() AlertDialog.new(1, 2, 3, nil, 5) end)
try("missing text", function() TextInputDialog.new("t", "m") end)

local input = TextInputDialog.new("Name", "Your name?", "anon", "Cancel", "OK")
print("text", input:getText())
input:setText("someone")
print("text set", input:getText())
print("input type", input:getInputType())
try("bad type", function() input:setInputType("Text") end)
try("type not a string", function() input:setInputType({}) end)
print("type after the error", input:getInputType())
input:setInputType(TextInputDialog.URL)
print("url type", input:getInputType())
print("secure", input:isSecureInput())
input:setSecureInput(1)
print("secure set", input:isSecureInput())
input:setSecureInput(nil)
print("secure cleared", input:isSecureInput())
try("show on a dispatcher", function() input.show(EventDispatcher.new()) end)
try("show on an alert", function() input.show(AlertDialog.new("t", "m", "c")) end)

local function report(label)
	return function(e)
		print(label, e:getType(), e.text, e.buttonIndex, e.buttonText)
	end
end

-- An unreferenced shown dialog still reports; a weak table tells when it goes.
local weak = setmetatable({}, {__mode = "k"})
local alert

local steps = {
	function()
		local d = AlertDialog.new("Title", "Sure?", "No", "Yes", "Maybe")
		d:addEventListener("complete", report("dropped alert"))
		weak[d] = true
		d:show()
		d = nil
		collectgarbage() collectgarbage()
	end,
	function() testhost.click("button2") end,
	function()
		collectgarbage() collectgarbage()
		print("dropped alert collected", next(weak) == nil)
		alert = AlertDialog.new("Title", "Again?", "Cancel", "Yes")
		alert:addEventListener("complete", report("alert"))
		alert:show()
	end,
	function() testhost.click("cancelButton") end,
	function()
		-- Hidden before its answer is delivered: no event.
		alert:show()
		testhost.click("button1")
		alert:hide()
	end,
	function()
		-- Shown again from its own listener: the new showing holds it.
		local again = AlertDialog.new("t", "m", "Close")
		local times = 0
		again:addEventListener("complete", function(e)
			times = times + 1
			print("again", times, e.buttonIndex, e.buttonText)
			if times == 1 then again:show() end
		end)
		again:show()
		weak[again] = true
		testhost.click("cancelButton")
	end,
	function()
		collectgarbage() collectgarbage()
		print("re-shown kept", next(weak) ~= nil)
		testhost.click("cancelButton")
	end,
	function()
		input:addEventListener("complete", report("input"))
		input:show()
		testhost.type("typed text")
		print("text while shown", input:getText())
		testhost.click("button1")
	end,
	function()
		input:show()
		testhost.click("cancelButton")
	end,
	function() print("done") end,
}

function headlessFrame(n)
	if steps[n] then steps[n]() end
	if n == 40 then
		-- The run's last frame: the state closes with this answer queued.
		local last = AlertDialog.new("t", "m", "Close")
		last:addEventListener("complete", report("after the end"))
		last:show()
		testhost.click("cancelButton")
	end
end
