-- Enter-frame events on a driven clock, stage events as per-event tables, and
-- application events.
local a = Sprite.new()
local b = Sprite.new()  -- never on stage: still gets enter-frame events
local frames = 0
local keptFrame
-- The two sprites are served in no promised order: lines are sorted per frame.
local lines = {}
local function flush()
	table.sort(lines)
	for _, line in ipairs(lines) do print(line) end
	lines = {}
end
local function onA(e)
	frames = frames + 1
	keptFrame = e
	lines[#lines + 1] = table.concat({"a", e:getType(), e.frameCount, e.time, e.deltaTime, type(e.lastFrameRenderTime)}, " ")
	e:stopPropagation()
end
local function onB(e)
	lines[#lines + 1] = "b " .. e.frameCount .. " " .. tostring(e == keptFrame or keptFrame == nil)
end
a:addEventListener(Event.ENTER_FRAME, onA)
b:addEventListener(Event.ENTER_FRAME, onB)

local stageEvents = {}
local function onStageEvent(e)
	stageEvents[#stageEvents + 1] = e
	print("stage event", e:getType(), e:getTarget() == a)
end
a:addEventListener(Event.ADDED_TO_STAGE, onStageEvent)
a:addEventListener(Event.ADDED_TO_STAGE, function(e) print("same table", e == stageEvents[#stageEvents]) end)
a:addEventListener(Event.REMOVED_FROM_STAGE, onStageEvent)
stage:addChild(a)
stage:removeChild(a)
print("two events, two tables", #stageEvents, stageEvents[1] ~= stageEvents[2])
print("kept stage event", stageEvents[1]:getType(), stageEvents[2]:getType())

stage:addEventListener(Event.APPLICATION_START, function(e) print("start", e:getType()) end)
stage:addEventListener(Event.APPLICATION_EXIT, function(e) print("exit", e:getType()) end)

function headlessFrame(n)
	-- Runs before the frame's enter-frame event.
	flush()
	if n == 2 then testhost.setClock(0.5) end
	if n == 3 then testhost.setClock(0.75) end
	if n == 4 then
		b:removeEventListener(Event.ENTER_FRAME, onB)
		a:removeEventListener(Event.ENTER_FRAME, onA)
		print("kept enter frame", keptFrame:getType(), keptFrame.frameCount)
		keptFrame:stopPropagation()
		print("frames", frames, a:hasEventListener(Event.ENTER_FRAME))
	end
end
