-- A load failure that no one catches ends the project with its text.
print("before")
local t = Texture.new("absent/image.png")
print("not reached")
