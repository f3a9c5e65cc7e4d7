/*
 * Offers zlib compression, decompression and checksums to Lua as the global table zlib, working on
 * whole strings. Both stream functions hand the input to zlib in pieces through feed and collect
 * the output in a luaL_Buffer, one LUAL_BUFFERSIZE block at a time. Failures are raised as Lua
 * errors, so the zlib state lives in small structs whose destructors release it.
 */
#include "zlibbinder.h"

#include <climits>
#include <cmath>
#include <zlib.h>

namespace {

// An optional whole-number argument in [lo, hi]; NaN, fractions and values out of
// range are argument errors.
lua_Number optWholeNumber(lua_State* L, int index, lua_Number def, lua_Number lo, lua_Number hi,
                          const char* message)
{
    const lua_Number v = luaL_optnumber(L, index, def);
    // The range test is negated so that NaN, which fails both comparisons, is refused. 6.5 passes
    // the range but not the floor test. Callers rely on this check to make their integer casts
    // well defined.
    if (!(v >= lo && v <= hi) || std::floor(v) != v)
        luaL_argerror(L, index, message);
    return v;
}

// zlib's stream state must be released on every way out, Lua errors included
// (they unwind as C++ exceptions).
struct DeflateStream {
    // Zeroing selects zlib's default allocators and leaves the state pointer null, so deflateEnd
    // is harmless even when deflateInit failed.
    z_stream zs{};
    ~DeflateStream() { deflateEnd(&zs); }
};
struct InflateStream {
    z_stream zs{};
    ~InflateStream() { inflateEnd(&zs); }
};

// Moves the next piece of the input (zlib counts in 32-bit units) into the stream.
void feed(z_stream& zs, const char*& data, size_t& left)
{
    // Call only once avail_in is 0, since unread input would be overwritten. For 5368709120 bytes
    // the first call passes 4294967295 and leaves 1073741825 for the second.
    const size_t chunk = left > UINT_MAX ? size_t(UINT_MAX) : left;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    zs.avail_in = uInt(chunk);
    data += chunk;
    left -= chunk;
}

int zlibCompress(lua_State* L)
{
    size_t left = 0;
    const char* data = luaL_checklstring(L, 1, &left);
    const int level =
        int(optWholeNumber(L, 2, Z_DEFAULT_COMPRESSION, -1, 9, "level must be an integer from -1 to 9"));

    DeflateStream s;
    int rc = deflateInit(&s.zs, level);
    if (rc != Z_OK)
        return luaL_error(L, "zlib.compress: %s", s.zs.msg ? s.zs.msg : zError(rc));

    luaL_Buffer b;
    luaL_buffinit(L, &b);
    int flush = Z_NO_FLUSH;
    do {
        feed(s.zs, data, left);
        // Z_FINISH goes with the last piece. Empty input takes this path at once, and the do loop
        // still runs once, giving a valid stream of no data.
        flush = left ? Z_NO_FLUSH : Z_FINISH;
        // A completely filled block means more output may be pending, so deflate runs again; spare
        // room means it has consumed this piece, and feed may replace it.
        do {
            char* out = luaL_prepbuffer(&b);
            s.zs.next_out = reinterpret_cast<Bytef*>(out);
            s.zs.avail_out = LUAL_BUFFERSIZE;
            rc = deflate(&s.zs, flush);
            // Z_BUF_ERROR is let through: it only says that this call could make no progress.
            if (rc == Z_STREAM_ERROR)
                return luaL_error(L, "zlib.compress: %s", zError(rc));
            luaL_addsize(&b, LUAL_BUFFERSIZE - s.zs.avail_out);
        } while (s.zs.avail_out == 0);
    } while (flush != Z_FINISH);
    luaL_pushresult(&b);
    return 1;
}

int zlibDecompress(lua_State* L)
{
    size_t left = 0;
    const char* data = luaL_checklstring(L, 1, &left);
    const size_t maxSize = size_t(optWholeNumber(L, 2, lua_Number(ZLIB_DEFAULT_MAX_OUTPUT), 0,
                                                 lua_Number(ZLIB_MAX_OUTPUT_LIMIT),
                                                 "maxSize must be an integer from 0 to 1073741824"));

    InflateStream s;
    // 15 + 32: the largest window, with the zlib or gzip header detected.
    int rc = inflateInit2(&s.zs, 15 + 32);
    if (rc != Z_OK)
        return luaL_error(L, "zlib.decompress: %s", s.zs.msg ? s.zs.msg : zError(rc));

    luaL_Buffer b;
    luaL_buffinit(L, &b);
    size_t total = 0;
    for (;;) {
        if (s.zs.avail_in == 0 && left)
            feed(s.zs, data, left);
        char* out = luaL_prepbuffer(&b);
        s.zs.next_out = reinterpret_cast<Bytef*>(out);
        s.zs.avail_out = LUAL_BUFFERSIZE;
        rc = inflate(&s.zs, Z_NO_FLUSH);
        const size_t produced = LUAL_BUFFERSIZE - s.zs.avail_out;
        // Tested before the block is added, so total never passes maxSize and the subtraction
        // cannot wrap. With maxSize 100 and 80 bytes kept, a block of 21 is refused because 20
        // remain.
        if (produced > maxSize - total)
            return luaL_error(L, "zlib.decompress: output exceeds %d bytes", int(maxSize));
        luaL_addsize(&b, produced);
        total += produced;

        switch (rc) {
        case Z_OK:
            continue;
        case Z_STREAM_END:
            if (s.zs.avail_in == 0 && left == 0) {
                luaL_pushresult(&b);
                return 1;
            }
            // Another stream follows (concatenated gzip members).
            inflateReset(&s.zs);
            continue;
        case Z_BUF_ERROR:
            // No progress with no input left means the stream was cut short; an empty string also
            // ends here.
            if (s.zs.avail_in == 0 && left == 0)
                return luaL_error(L, "zlib.decompress: truncated input");
            continue;
        case Z_NEED_DICT:
            return luaL_error(L, "zlib.decompress: corrupt input (needs a preset dictionary)");
        case Z_DATA_ERROR:
            return luaL_error(L, "zlib.decompress: corrupt input (%s)",
                              s.zs.msg ? s.zs.msg : "invalid data");
        case Z_MEM_ERROR:
            return luaL_error(L, "zlib.decompress: not enough memory");
        default:
            return luaL_error(L, "zlib.decompress: %s", zError(rc));
        }
    }
}

int zlibCrc32(lua_State* L)
{
    size_t len = 0;
    const char* data = luaL_checklstring(L, 1, &len);
    // The optional argument continues an earlier checksum: crc32(b, crc32(a)) equals crc32(a ..
    // b). Values up to 4294967295 are exact in a double.
    const uLong initial = uLong(optWholeNumber(L, 2, 0, 0, 4294967295.0,
                                               "crc must be an integer from 0 to 4294967295"));
    const uLong crc = ::crc32_z(initial, reinterpret_cast<const Bytef*>(data), len);
    lua_pushnumber(L, lua_Number(crc));
    return 1;
}

int zlibAdler32(lua_State* L)
{
    size_t len = 0;
    const char* data = luaL_checklstring(L, 1, &len);
    // Adler-32 starts from 1, not 0. For "a" (97) the low half becomes 1 + 97 = 98 and the high
    // half 0 + 98, giving 98 * 65536 + 98 = 6422626.
    const uLong initial = uLong(optWholeNumber(L, 2, 1, 0, 4294967295.0,
                                               "adler must be an integer from 0 to 4294967295"));
    const uLong adler = ::adler32_z(initial, reinterpret_cast<const Bytef*>(data), len);
    lua_pushnumber(L, lua_Number(adler));
    return 1;
}

int zlibVersionString(lua_State* L)
{
    lua_pushstring(L, zlibVersion());
    return 1;
}

const luaL_Reg kFunctions[] = {
    {"compress", zlibCompress},
    {"decompress", zlibDecompress},
    {"crc32", zlibCrc32},
    {"adler32", zlibAdler32},
    {"version", zlibVersionString},
    {nullptr, nullptr},
};

}  // namespace

int luaopen_zlib(lua_State* L)
{
    luaL_register(L, "zlib", kFunctions);
    return 1;
}

void registerZlib(lua_State* L)
{
    luaopen_zlib(L);
    // luaL_register leaves the library table on the stack; popping it keeps the caller's stack
    // balanced.
    lua_pop(L, 1);
}
