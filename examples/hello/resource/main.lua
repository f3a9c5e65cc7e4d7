-- A first project for the player: balls bouncing in the frame loop, a box to
-- drag with the mouse, keys that add balls or raise an error on purpose, and
-- a timer. print() output goes to the IDE when one is connected.

application:setBackgroundColor(0x203040)

local width = application:getContentWidth()
local height = application:getContentHeight()
print("hello on " .. application:getDeviceInfo() .. ", " .. width .. " x " .. height)

local ballTexture = Texture.new("ball.png", true)
local boxTexture = Texture.new("box.png", true)

-- Balls: each keeps its own speed and spin in its Lua table.
local balls = {}
local radius = ballTexture:getWidth() / 2

local function addBall(x, y)
	local ball = Bitmap.new(ballTexture)
	ball:setAnchorPoint(0.5, 0.5)
	ball:setPosition(x, y)
	ball.dx = (math.random() * 2 - 1) * 4
	ball.dy = (math.random() * 2 - 1) * 4
	ball.spin = (math.random() * 2 - 1) * 5
	stage:addChild(ball)
	balls[#balls + 1] = ball
end

for i = 1, 4 do
	addBall(math.random(radius, width - radius), math.random(radius, height - radius))
end

-- The box sits above the balls and follows the mouse while it is held.
local box = Bitmap.new(boxTexture)
box:setAnchorPoint(0.5, 0.5)
box:setPosition(width / 2, height / 2)
stage:addChild(box)

box:addEventListener(Event.MOUSE_DOWN, function(event)
	if box:hitTestPoint(event.x, event.y) then
		box.dragging = true
		box:setAlpha(0.7)
		event:stopPropagation()
	end
end)

stage:addEventListener(Event.MOUSE_MOVE, function(event)
	if box.dragging then
		box:setPosition(event.x, event.y)
	end
end)

stage:addEventListener(Event.MOUSE_UP, function(event)
	box.dragging = false
	box:setAlpha(1)
end)

-- A click outside the box drops a new ball there.
stage:addEventListener(Event.MOUSE_DOWN, function(event)
	addBall(event.x, event.y)
end)

-- The frame loop: move, bounce off the edges, spin.
stage:addEventListener(Event.ENTER_FRAME, function()
	for _, ball in ipairs(balls) do
		local x, y = ball:getX() + ball.dx, ball:getY() + ball.dy
		if x < radius or x > width - radius then
			ball.dx = -ball.dx
			x = math.max(radius, math.min(width - radius, x))
		end
		if y < radius or y > height - radius then
			ball.dy = -ball.dy
			y = math.max(radius, math.min(height - radius, y))
		end
		ball:setPosition(x, y)
		ball:setRotation(ball:getRotation() + ball.spin)
	end
end)

-- Space adds a ball in the middle; E raises an error, which ends the run and
-- shows the message with its traceback in the error dialog.
stage:addEventListener(Event.KEY_DOWN, function(event)
	if event.keyCode == KeyCode.SPACE then
		addBall(width / 2, height / 2)
	elseif event.keyCode == KeyCode.E then
		error("E was pressed: this is how an error in a listener looks")
	end
end)

-- Once a second the box gets a slight turn, and the IDE a line.
local timer = Timer.new(1000, 0)
timer:addEventListener(Event.TIMER, function()
	box:setRotation(box:getRotation() + 15)
	print("balls: " .. #balls)
end)
timer:start()
