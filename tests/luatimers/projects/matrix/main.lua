-- Matrix: a 2D affine value with six elements.
local function show(label, m)
	print(label, m:getElements())
end

show("identity", Matrix.new())
local m = Matrix.new(1, 2, 3, 4, 5, 6)
show("six", m)
print("getters", m:getM11(), m:getM12(), m:getM21(), m:getM22(), m:getTx(), m:getTy())

-- (x, y) maps to (m11 x + m12 y + tx, m21 x + m22 y + ty): (1, 1) to (8, 13).
local x, y = 1, 1
print("maps (1, 1) to", m:getM11() * x + m:getM12() * y + m:getTx(), m:getM21() * x + m:getM22() * y + m:getTy())

m:setElements(2)
show("setElements(2)", m)
m:setM11(0.5) m:setM12(-1) m:setM21(1.5) m:setM22(3) m:setTx(-7) m:setTy(0.25)
show("setters", m)
show("partial", Matrix.new(2, 0, 0, 2))

-- Through a sprite: translation and scale survive, as getMatrix makes a new Matrix.
local s = Sprite.new()
s:setMatrix(Matrix.new(2, 0, 0, 3, 10, 20))
print("sprite", s:getX(), s:getY(), s:getScaleX(), s:getScaleY())
local g = s:getMatrix()
show("getMatrix", g)
print("new object each time", s:getMatrix() ~= g)

local function try(label, f)
	print(label, pcall(f))
end
try("text element", function() Matrix.new(1, "a") end)
try("setter without value", function() m:setTx() end)
try("getter on a sprite", function() Matrix.getM11(Sprite.new()) end)
try("setMatrix with a table", function() s:setMatrix({}) end)

-- Collected matrices free their native objects; nothing of them is left to reach.
for i = 1, 1000 do Matrix.new(i, 0, 0, 1, 0, 0) end
collectgarbage("collect")
print("done")
