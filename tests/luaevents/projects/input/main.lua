-- Engine events as Lua tables: mouse and touch points through the logical
-- transform, one shared table per event, propagation, kept tables.
testhost.setLogical(150, 240, 3)  -- letterbox: scale 2, translation 10, 0
print("logical", testhost.logical())

local back = Sprite.new()
local front = Sprite.new()
stage:addChild(back)
stage:addChild(front)

local tables = {}
local kept
front:addEventListener(Event.MOUSE_DOWN, function(e)
	tables[#tables + 1] = e
	print("front", e:getType(), e.x, e.y, e.rx, e.ry, e.button, e.wheel, e:getTarget() == front)
end)
front:addEventListener(Event.MOUSE_DOWN, function(e)
	tables[#tables + 1] = e
	kept = e
	if e.x > 0 then e:stopPropagation() end
end)
back:addEventListener(Event.MOUSE_DOWN, function(e) print("back", e.x, e.y) end)
stage:addEventListener(Event.MOUSE_DOWN, function(e) print("stage", e.x, e.y) end)
stage:addEventListener(Event.MOUSE_WHEEL, function(e) print("wheel", e.x, e.y, e.wheel, e.button) end)
stage:addEventListener(Event.MOUSE_MOVE, function(e) print("move", e.x, e.y, e == kept) end)

local touchTables = {}
stage:addEventListener(Event.TOUCHES_BEGIN, function(e)
	local t = e.touch
	print("touch", t.id, t.x, t.y, t.rx, t.ry, t.pressure, t.type, #e.touches, e.touches[1] == t, #e.allTouches)
	for i, a in ipairs(e.allTouches) do print("  all", i, a.id, a.x, a.y) end
	touchTables[t.id] = t
end)
stage:addEventListener(Event.TOUCHES_MOVE, function(e)
	print("touch move", e.touch.id, e.touch.x, e.touch == touchTables[e.touch.id], e.allTouches[1] == touchTables[1], #e.allTouches)
end)
stage:addEventListener(Event.KEY_DOWN, function(e) print("key", e:getType(), e.keyCode, e.realCode) end)

function headlessFrame(n)
	if n == 1 then
		testhost.mouse("down", 5, 7, 1)      -- x -2.5, y 3.5: nobody stops it
	elseif n == 2 then
		print("two listeners, one table", #tables, tables[1] == tables[2])
		tables = {}
		testhost.mouse("down", 31, 41, 2)    -- x 10.5: the front stops it
	elseif n == 3 then
		testhost.mouse("wheel", 30, 40, 0, 120)
		testhost.mouse("move", 12, 2, 0)
	elseif n == 4 then
		-- Kept after its dispatch: answers from its fields, never from the dead event.
		print("kept", kept:getType(), kept.x, kept:getTarget())
		kept:stopPropagation()
		print("kept stop", kept.__stopPropagation)
		testhost.touch("begin", 30, 40, 0, {{30, 40, 0}})
	elseif n == 5 then
		testhost.touch("begin", 50, 60, 3, {{32, 42, 0}, {50, 60, 3}})
	elseif n == 6 then
		testhost.touch("move", 34, 44, 0, {{34, 44, 0}, {50, 60, 3}})
		testhost.key("down", 0x41)
	end
end
