local util = require("lib.util")
print(util.greet("world"))
print(package.loaded["lib.util"] == util, require("lib.util") == util)

local ok, err = pcall(require, "missing.module")
print(ok, (err:match("^[^\n]*")))

print(dofile("lib/data.lua"))
local chunk = loadfile("lib/data.lua")
print(chunk())
print(loadfile("nope.lua"))
print(pcall(dofile, "nope.lua"))
print(pcall(require, "lib.broken"))
