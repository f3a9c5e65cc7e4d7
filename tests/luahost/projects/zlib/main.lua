local s = string.rep("brivane ", 100) .. "\0binary\255"
local c = zlib.compress(s)
print(type(c), #c < #s, zlib.decompress(c) == s)
print(zlib.decompress(zlib.compress("", 9)) == "")
print(zlib.crc32("hello"), zlib.adler32("hello"))
print((pcall(zlib.decompress, "not a zlib stream")))
