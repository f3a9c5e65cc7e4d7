print("before")
local font = Font.new("nofont.fnt", "f.png")
print("not reached")
