-- The display tree in Lua: the very objects come back, mirrors survive a
-- collection, child operations check before they change anything.
local function try(f, ...)
	local ok, err = pcall(f, ...)
	print(ok, err)
end

local a = Sprite.new()
local b = Sprite.new()
b.tag = "bee"
a:addChild(b)
print("child is the object", a:getChildAt(1) == b, a:getChildAt(1).tag, b:getParent() == a)

-- Only the tree keeps these alive.
do
	local c = Sprite.new()
	c.name = "c"
	local d = Sprite.new()
	d.name = "d"
	c:addChild(d)
	stage:addChild(c)
end
collectgarbage("collect")
collectgarbage("collect")
local c = stage:getChildAt(1)
print("after collect", c.name, c:getChildAt(1).name, c:getChildAt(1):getParent() == c, c:getParent() == stage)

-- A Lua subclass of Sprite.
local Ball = Core.class(Sprite)
function Ball:init(radius) self.radius = radius end
function Ball:area() return 3 * self.radius * self.radius end
local ball = Ball.new(2)
stage:addChild(ball)
collectgarbage("collect")
local again = stage:getChildAt(2)
print("subclass", again == ball, again:area(), again:getNumChildren(), getmetatable(again) == Ball)
print("subclass is a Sprite", pcall(a.addChild, a, Ball.new(1)))

-- Moving b from a to c.
c:addChild(b)
print("moved", a:getNumChildren(), c:getNumChildren(), b:getParent() == c, c:getChildAt(2) == b, rawget(a, "__children")[b] == nil)
-- A move within the same parent.
c:addChildAt(b, 1)
print("reordered", c:getChildAt(1) == b, c:getChildIndex(b), c:getChildAt(2).name)

-- Errors, each leaving everything as it was.
try(a.addChild, a, a)
try(function() b:addChild(c) end)
try(function() c:addChildAt(a, 4) end)
c:addChildAt(a, 3)
print("appended at n + 1", c:getChildAt(3) == a, a:getParent() == c)
try(function() c:removeChildAt(0) end)
try(function() c:getChildAt(4) end)
try(function() c:getChildAt(0 / 0) end)
try(function() c:getChildAt(1e300) end)
try(function() c:addChildAt(b, -1e300) end)
try(function() c:removeChild(ball) end)
try(function() c:getChildIndex(ball) end)
try(function() c:swapChildrenAt(1, 9) end)
try(function() c:addChild(Event.new("x")) end)
try(function() c:addChild(nil) end)
try(function() Sprite.getX({}) end)
print("unchanged", c:getNumChildren(), b:getParent() == c, a:getParent() == c)

c:swapChildren(b, ball)  -- ball is no child: nothing happens
print("swap with a stranger", c:getChildAt(1) == b)
c:swapChildrenAt(1, 3)
print("swapped", c:getChildAt(1) == a, c:getChildAt(3) == b)

-- Removing.
c:removeChildAt(1)
print("removeChildAt", a:getParent(), c:getNumChildren(), rawget(c, "__children")[a])
c:removeChild(b)
print("removeChild", b:getParent(), c:getNumChildren())
c:addChild(b)
b:removeFromParent()
b:removeFromParent()
print("removeFromParent", b:getParent(), c:getNumChildren(), c:contains(c), stage:contains(c:getChildAt(1)))

-- Events during child operations see the mirror already in place.
local e = Sprite.new()
e:addEventListener(Event.ADDED_TO_STAGE, function() print("added, parent is c", e:getParent() == c) end)
c:addChild(e)

-- Transform and appearance.
local s = Sprite.new()
s:setPosition(10, 20)
s:setZ(3)
s:setPosition(1, 2)
print("position", s:getPosition())
s:setScale(2)
print("scale", s:getScale())
s:setScale(2, 3, 4)
s:setScaleX(5)
print("scale", s:getScale())
s:setRotation(90)
print("rotation", s:getRotation(), s:getRotationX(), s:getRotationY())
s:setAnchorPosition(1, 2)
print("anchor", s:getAnchorPosition())
print("color", s:getColorTransform())
s:setColorTransform(0.5, 0.25)
print("color", s:getColorTransform())
s:setAlpha(2)
print("alpha", s:getAlpha(), s:isVisible())
s:setVisible(nil)
print("visible", s:isVisible())
print("bounds", s:getBounds(s))
print("size", s:getWidth(), s:getHeight())
s:set("x", 7)
print("get", s:get("x"), s:getX())
try(function() s:set("nope", 1) end)
try(function() s:get("scale") end)
local p = Sprite.new()
p:setPosition(100, 50)
p:addChild(s)
s:setRotation(0)
s:setScale(1)
s:setAnchorPosition(0, 0)
print("localToGlobal", s:localToGlobal(1, 1))
print("globalToLocal", s:globalToLocal(108, 52))

-- Blending by name; the raw factors are hidden.
print("BlendFactor", BlendFactor, Sprite.setBlendFunc, type(Sprite.setBlendMode), type(Sprite.clearBlendMode))
s:setBlendMode(Sprite.ADD)
s:clearBlendMode()
try(function() s:setBlendMode(1) end)
try(function() s:setBlendMode("bright") end)

-- Stage.
print("stage", rawget(Stage, "new"), Stage.PORTRAIT, Stage.LANDSCAPE_LEFT, stage:getOrientation())
stage:setOrientation(Stage.LANDSCAPE_LEFT)
print("orientation", stage:getOrientation())
stage:setOrientation("sideways")
print("kept", stage:getOrientation())
stage:setOrientation(Stage.PORTRAIT)
stage:setBackgroundColor(1, 0.5, 0)
print("background", stage:getBackgroundColor())
stage:setClearColorBuffer(false)
print("clear", stage:getClearColorBuffer())
stage:setClearColorBuffer(true)
try(function() Stage.getOrientation(a) end)
