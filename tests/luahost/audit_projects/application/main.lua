-- The global application: getters and setters, and the error of each setter
-- word for word (an error is printed with the position pcall gives it).
local function try(label, f)
	local ok, err = pcall(f)
	print(label, ok and "ok" or err)
end

print("api", application:getApiVersion())
print("constants", Application.PORTRAIT, Application.PORTRAIT_UPSIDE_DOWN,
	Application.LANDSCAPE_LEFT, application.LANDSCAPE_RIGHT)
print("device", application:getDeviceWidth(), application:getDeviceHeight())
print("player mode", application:isPlayerMode())
print("info", application:getDeviceInfo())
print("canOpenUrl", application:canOpenUrl("http://127.0.0.1/"))

application:setLogicalDimensions(480, 800)
print("logical", application:getLogicalWidth(), application:getLogicalHeight())
print("content", application:getContentWidth(), application:getContentHeight())
application:setOrientation(Application.LANDSCAPE_LEFT)
print("orientation", application:getOrientation())
print("content landscape", application:getContentWidth(), application:getContentHeight())
print("logical landscape", application:getLogicalWidth(), application:getLogicalHeight())
application:setOrientation("portrait")

application:setBackgroundColor(0xff8000)
print("background", string.format("0x%06x", application:getBackgroundColor()))
application:setBackgroundColor(0x123456)
print("background", string.format("0x%06x", application:getBackgroundColor()))

local modes = {}
for _, mode in ipairs({"noScale", "center", "pixelPerfect", "letterbox", "crop", "stretch", "fitWidth", "fitHeight"}) do
	application:setScaleMode(mode)
	modes[#modes + 1] = application:getScaleMode()
end
print("scale modes", table.concat(modes, " "))

print("fps", application:getFps())
application:setFps(-30)
print("fps", application:getFps())
application:setFps(30)
print("fps", application:getFps())

try("orientation lower case", function() application:setOrientation("portraitupsidedown") end)
try("orientation embedded zero", function() application:setOrientation("portrait\0") end)
try("orientation missing", function() application:setOrientation() end)
try("scaleMode", function() application:setScaleMode("Letterbox") end)
try("fps 45", function() application:setFps(45) end)
try("fps 30.5", function() application:setFps(30.5) end)
try("logical 0 0", function() application:setLogicalDimensions(0, 0) end)
try("logical nan", function() application:setLogicalDimensions(0/0, 10) end)
try("window size 0", function() application:setWindowSize(0, 480) end)
try("wrong self", function() application.getFps({}) end)
try("frustum", function() application:configureFrustum(-10) end)
try("frustum far", function() application:configureFrustum(200, 500) end)
print("after errors", application:getOrientation(), application:getScaleMode(), application:getFps(),
	application:getLogicalWidth(), application:getLogicalHeight())
print("get unknown", select("#", application:get("windowSize")))
try("set", function() application:set("windowTitle", "no window here") end)
