#pragma once
// The `zlib` module of every Lua state:
//   zlib.compress(data [, level])   -> zlib-format string; level -1 (default) or 0..9
//   zlib.decompress(data [, maxSize]) -> string; reads zlib or gzip streams
//       (concatenated streams too); raises on corrupt or truncated input and when
//       the output would exceed maxSize bytes (default 64 MiB, at most 1 GiB)
//   zlib.crc32(data [, crc])        -> number; crc defaults to 0, so a running
//       checksum continues with zlib.crc32(more, previous)
//   zlib.adler32(data [, adler])    -> number; adler defaults to 1
//   zlib.version()                  -> the zlib library's version string
#include <lua.hpp>

// Sets the global `zlib` and leaves the stack as it was.
void registerZlib(lua_State* L);
// Opener form (package.preload, lua_call): sets the global as well and returns
// the module table.
int luaopen_zlib(lua_State* L);

constexpr size_t ZLIB_DEFAULT_MAX_OUTPUT = size_t(64) << 20;
constexpr size_t ZLIB_MAX_OUTPUT_LIMIT = size_t(1) << 30;
