print("loaded")
local function raise()
	error({ code = 7 })
end
raise()
