-- MovieClip timelines built from Lua tables. Every frame runs headlessFrame(n)
-- first, which prints what the clips show after n - 1 enter-frame passes, takes
-- the frame's actions and sets the clock to n * 10 ms plus half a millisecond;
-- then the enter-frame pass n steps the clips.
local function fmt(v) return string.format("%.4g", v) end

local frame = 0
local actions = {}
local shows = {}
function headlessFrame(n)
	frame = n
	for _, show in ipairs(shows) do show() end
	if actions[n] then actions[n]() end
	testhost.setClock(n * 0.010 + 0.0005)
end

print("constants", MovieClip.FRAME, MovieClip.TIME)

-- A frame clip: tweens as tables and as plain values, an element dropped for
-- its range, an unknown easing name that is linear, and actions.
local a, b, c = Sprite.new(), Sprite.new(), Sprite.new()
local clip = MovieClip.new{
	{1, 5, a, {x = {0, 100}, alpha = {1, 0, "inQuadratic"}}},
	{0, 3, b, {y = 1000}},
	{3, 6, b, {y = 7, scaleX = 0.5, rotation = {0, 90, "outBounce"}}},
	{6, 8, c, {x = {10, 20, "noSuchEasing"}}},
}
clip:setStopAction(4)
clip:addEventListener(Event.COMPLETE, function(e)
	print("pass " .. frame, "complete", e:getType(), e:getTarget() == clip)
end)
print("is a sprite", clip:getNumChildren(), clip:hasEventListener(Event.ENTER_FRAME))
stage:addChild(clip)

shows[#shows + 1] = function()
	if frame > 22 then return end
	print("before " .. frame, "a", fmt(a:getX()), fmt(a:getAlpha()), "b", fmt(b:getY()),
		fmt(b:getScaleX()), fmt(b:getRotation()), "c", fmt(c:getX()))
end
actions[7] = function() clip:gotoAndPlay(5) end
actions[14] = function() clip:gotoAndStop(2) end
actions[15] = function() clip:setGotoAction(3, 1) clip:play() end
actions[22] = function() clip:clearAction(3) clip:stop() end

-- A time clip: one step per elapsed millisecond.
local d = Sprite.new()
local timed = MovieClip.new(MovieClip.TIME, {{0, 110, d, {x = {0, 110}}}})
timed:addEventListener(Event.COMPLETE, function()
	print("pass " .. frame, "timed complete", fmt(d:getX()))
end)
shows[#shows + 1] = function()
	if frame <= 13 then print("before " .. frame, "timed", fmt(d:getX())) end
end

-- The clip keeps the Lua objects of the sprites it shows.
local weak = setmetatable({}, { __mode = "v" })
do
	local s = Sprite.new()
	s.tag = "kept"
	weak.clip = MovieClip.new{{1, 2, s}}
	weak.sprite = s
	keptClip = weak.clip
end
collectgarbage("collect")
print("timeline sprite kept", weak.sprite and weak.sprite.tag)

local function try(label, f)
	print(label, pcall(f))
end
try("empty", function() MovieClip.new{} end)
try("element not a table", function() MovieClip.new{{1, 2, Sprite.new()}, 5} end)
try("type off by a letter", function() MovieClip.new("Time", {{0, 1, Sprite.new()}}) end)
try("type not a string", function() MovieClip.new(5) end)
try("timeline not a table", function() MovieClip.new("frame", 5) end)
try("no arguments", function() MovieClip.new() end)
try("not a sprite", function() MovieClip.new{{1, 2, {}}} end)
try("start not a number", function() MovieClip.new{{"a", 2, Sprite.new()}} end)
try("end out of range", function() MovieClip.new{{1, 1e10, Sprite.new()}} end)
try("number key", function() return MovieClip.new{{1, 2, Sprite.new(), {[1] = 5, x = 3}}} ~= nil end)
try("boolean key", function() MovieClip.new{{1, 2, Sprite.new(), {[true] = 5}}} end)
try("text value", function() MovieClip.new{{1, 2, Sprite.new(), {x = "abc"}}} end)
try("start value missing", function() MovieClip.new{{1, 2, Sprite.new(), {x = {}}}} end)
try("goto a text", function() clip:gotoAndPlay("x") end)
try("goto out of range", function() clip:gotoAndStop(1e20) end)
try("play on a sprite", function() MovieClip.play(Sprite.new()) end)
try("all dropped", function() return MovieClip.new{{0, 1, Sprite.new()}} ~= nil end)
