-- Collections inside the stage events of child operations take nothing that
-- the tree or the operation still needs.
local function collect() collectgarbage("collect") collectgarbage("collect") end
local c = Sprite.new()
c.name = "c"
c:addEventListener(Event.ADDED_TO_STAGE, function(e) collect() print("added", c:getParent().name) end)
c:addEventListener(Event.REMOVED_FROM_STAGE, function(e) collect() print("removed", c:getParent()) end)

do
	local p = Sprite.new()
	p.name = "p"
	local q = Sprite.new()
	q.name = "q"
	stage:addChild(p)
	stage:addChild(q)
	p:addChild(c)        -- added
end
collect()
stage:getChildAt(2):addChild(c)  -- moved on the same stage: no event
print("moved", c:getParent().name, stage:getChildAt(1):getNumChildren())
c:removeFromParent()             -- removed
stage:getChildAt(1):addChildAt(c, 1)
stage:getChildAt(1):removeChildAt(1)
stage:removeChildAt(1)           -- p leaves; only the Lua stack held it
collect()
print("left", stage:getNumChildren(), stage:getChildAt(1).name)

-- A subtree off stage, dropped and collected, takes its listeners along.
do
	local root = Sprite.new()
	for i = 1, 5 do
		local s = Sprite.new()
		s:addEventListener(Event.ENTER_FRAME, function() print("never") end)
		root:addChild(s)
	end
end
collect()
function headlessFrame(n) print("frame", n) end
