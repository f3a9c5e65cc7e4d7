print("before")
local function fail(x)
	error("bad value " .. x)
end
fail(42)
print("after")
