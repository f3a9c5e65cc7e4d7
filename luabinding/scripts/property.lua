-- The class system. Object is the root of every class table; Core.class makes
-- Lua classes, also of engine classes, whose objects are built by the base's
-- __new and then initialised from the base down.

Object.__index = Object

function Object.__new(...)
	local object = setmetatable({}, Object)
	local init = rawget(Object, "init")
	if type(init) == "function" then
		init(object, ...)
	end
	return object
end

function Object.new(...)
	local object = Object.__new(...)
	local postInit = object.postInit
	if type(postInit) == "function" then
		postInit(object, ...)
	end
	return object
end

Core = {}

function Core.class(base)
	base = base or Object

	local c = {}
	c.__index = c
	setmetatable(c, base)
	c.super = base

	c.__new = function(...)
		local object = getmetatable(c).__new(...)
		setmetatable(object, c)
		local init = rawget(c, "init")
		if type(init) == "function" then
			init(object, ...)
		end
		return object
	end

	c.new = function(...)
		local object = c.__new(...)
		local postInit = object.postInit
		if type(postInit) == "function" then
			postInit(object, ...)
		end
		return object
	end

	return c
end
