-- What the start-up bindings leave for a project's first file.
print(type(Object), type(Core), type(Event), type(EventDispatcher), type(Sprite), type(Stage))
print(BlendFactor, Sprite.setBlendFunc, Sprite.clearBlendFunc)
print(type(Sprite.setBlendMode), type(Sprite.clearBlendMode), Sprite.ADD, Sprite.MULTIPLY)
print(type(stage), getmetatable(stage) == Stage)

local sprite = Sprite.new()
sprite:setBlendMode(Sprite.SCREEN)
sprite:clearBlendMode()
print(pcall(sprite.setBlendMode, sprite, 1))
print(pcall(sprite.setBlendMode, sprite, "glow"))

-- Lua classes of engine classes
local Button = Core.class(Sprite)
function Button:init(label)
	self.label = label
end
local b = Button.new("ok")
stage:addChild(b)
print(b.label, b:getParent() == stage, stage:getChildAt(1) == b)

print(brivane.class == Core.class, type(package.preload.accelerometer))
print(type(TexturePack.getTextureRegion), type(Timer.delayedCall), Timer.pauseAllTimers == Timer.pauseAll)
print(type(package.preload.box2d), type(Accelerometer), type(Gyroscope), type(Geolocation), type(UrlLoader), type(AlertDialog), type(TextInputDialog))
local b2module = require "box2d"
print(b2module == b2, type(b2.World))
