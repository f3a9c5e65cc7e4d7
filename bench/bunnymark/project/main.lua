-- Sprite throughput: N bitmaps of one texture start at the top-left corner,
-- fall, bounce off the floor and the walls, and the mean frame time over 300 frames after 30 frames of
-- warm-up is written to standard output as one line.
--
-- The count comes from "count.txt" beside this file (default 1000).

local WIDTH, HEIGHT = 960, 640
local WARMUP, MEASURED = 30, 300

local function readCount()
	local f = io.open("count.txt", "r")
	if not f then
		return 1000
	end
	local n = tonumber(f:read("*l"))
	f:close()
	return n or 1000
end

local count = readCount()
local texture = Texture.new("bunny.png")
local maxX = WIDTH - texture:getWidth()
local maxY = HEIGHT - texture:getHeight()
local gravity = 0.5

local random = math.random
math.randomseed(12345)

local bunnies, px, py, vx, vy = {}, {}, {}, {}, {}
for i = 1, count do
	local bunny = Bitmap.new(texture)
	stage:addChild(bunny)
	bunnies[i] = bunny
	px[i], py[i] = 0, 0
	vx[i], vy[i] = random() * 10, random() * 10 - 5
end

local setPosition = Sprite.setPosition

local function update()
	for i = 1, count do
		local x, y = px[i] + vx[i], py[i] + vy[i]
		local dy = vy[i] + gravity
		if x > maxX then
			vx[i] = -vx[i]
			x = maxX
		elseif x < 0 then
			vx[i] = -vx[i]
			x = 0
		end
		if y > maxY then
			dy = -dy * 0.85
			y = maxY
			if random() > 0.5 then
				dy = dy - random() * 6
			end
		elseif y < 0 then
			dy = 0
			y = 0
		end
		px[i], py[i], vy[i] = x, y, dy
		setPosition(bunnies[i], x, y)
	end
end

-- Frame times are the distances between consecutive frame starts, so each
-- covers the whole frame: this update, the draw and the presentation.
local frame, startTime, updateTime = 0, nil, 0
local timer = os.timer

stage:addEventListener(Event.ENTER_FRAME, function()
	frame = frame + 1
	local now = timer()
	if frame == WARMUP + 1 then
		startTime, updateTime = now, 0
	elseif frame == WARMUP + MEASURED + 1 then
		local mean = (now - startTime) * 1000 / MEASURED
		io.write(string.format("bunnymark %d sprites: %.2f ms per frame (update %.2f ms), %.1f fps\n",
			count, mean, updateTime * 1000 / MEASURED, 1000 / mean))
		io.flush()
		if application and application.exit then
			application:exit()
		end
		return
	elseif frame > WARMUP + MEASURED + 1 then
		return
	end
	update()
	if startTime then
		updateTime = updateTime + (timer() - now)
	end
end)
