local A = Core.class()
function A:init(a, b)
	print("A.init", a, b)
	self.a = a
end
function A:postInit(a, b)
	print("A.postInit", a, b)
end

local B = Core.class(A)
function B:init(a, b)
	print("B.init", a, b)
end

local b = B.new(1, 2)
print(b.a, B.super == A, A.super == Object, getmetatable(b) == B)
print(brivane.class == Core.class)

-- init is looked up raw: a class without one does not run its base's twice
local C = Core.class(A)
local c = C.new("x")

local o = Object.new()
print(getmetatable(o) == Object, Object.__index == Object)

function Object:init(v)
	print("Object.init", v)
end
local p = Object.new(5)
Object.init = nil
