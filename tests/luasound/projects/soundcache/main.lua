-- The sound cache: shared sounds on cacheable drives, entries that leave with
-- their sound, and keys that carry the modification time.

local a = Sound.new("one.wav")
local b = Sound.new("one.wav")
print("shared", testhost.native(a) == testhost.native(b), rawequal(a, b), testhost.cacheSize())
a = nil
print("one left", testhost.cacheSize())
b = nil
collectgarbage()
collectgarbage()
print("both collected", testhost.cacheSize())
local c = Sound.new("one.wav")
print("loaded again", testhost.cacheSize(), c:getLength())

-- Failed loads leave no entry behind.
pcall(Sound.new, "text.wav")
pcall(Sound.new, "noext")
pcall(Sound.new, "missing.wav")
print("after failures", testhost.cacheSize())

-- A channel keeps its sound, and so the cache entry, alive.
local channel = Sound.new("stereo8.wav"):play()
collectgarbage()
collectgarbage()
print("held by a channel", testhost.cacheSize())
local again = Sound.new("stereo8.wav")
print("same sound", again:getLength(), testhost.cacheSize())
channel:stop()
channel = nil
again = nil
collectgarbage()
collectgarbage()
print("channel gone", testhost.cacheSize())

-- The documents drive keys by name and modification time.
local source = io.open("one.wav", "rb")
local bytes = source:read("*a")
source:close()
local out = io.open("|D|d.wav", "wb")
out:write(bytes)
out:close()
print("time set", testhost.setModified("|D|d.wav", 1000000))
local d1 = Sound.new("|D|d.wav")
local d2 = Sound.new("|D|d.wav")
print("same time", testhost.native(d1) == testhost.native(d2))
testhost.setModified("|D|d.wav", 2000000)
local d3 = Sound.new("|D|d.wav")
print("new time", testhost.native(d1) == testhost.native(d3), testhost.cacheSize())
