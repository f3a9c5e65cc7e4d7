/*
 * Tests the zlib module for Lua from both sides: Lua chunks call its functions, and C zlib builds
 * or reads the same data as an independent reference. The fixture opens one Lua state per test
 * with the module registered. Input travels through the global `data` as a counted string, so zero
 * bytes survive, and a chunk's result or error text comes back as a C++ string. Both helpers empty
 * the Lua stack before returning, so calls in one test do not disturb one another.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include <lua.hpp>
#include <zlib.h>

#include "luabinding/zlibbinder.h"

namespace {

class ZlibModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        lua_pushinteger(L, 42);  // something below, to see the opener leaves it alone
        registerZlib(L);
        ASSERT_EQ(lua_gettop(L), 1);
        lua_settop(L, 0);
    }
    void TearDown() override { lua_close(L); }

    // Runs `code` with the global `data` set to `input`; gives the error text, or ""
    // after success with the first result (a string) in `out`.
    std::string run(const std::string& code, const std::string& input = "", std::string* out = nullptr)
    {
        lua_pushlstring(L, input.data(), input.size());
        lua_setglobal(L, "data");
        if (luaL_loadstring(L, code.c_str()) || lua_pcall(L, 0, 1, 0)) {
            std::string err = lua_tostring(L, -1);
            lua_settop(L, 0);
            // Errors carry the caller's position, as every Lua error does.
            const size_t where = err.find("\"]:1: ");
            EXPECT_TRUE(err.compare(0, 9, "[string \"") == 0 && where != std::string::npos) << err;
            // 6 is the length of the searched text: quote, bracket, colon, 1, colon, space.
            return where == std::string::npos ? err : err.substr(where + 6);
        }
        if (out) {
            size_t n = 0;
            // The string belongs to Lua and may be collected once it leaves the stack, so it is
            // copied before the stack is cleared. The length is passed along because results can
            // contain zero bytes.
            const char* s = lua_tolstring(L, -1, &n);
            *out = s ? std::string(s, n) : std::string("<not a string>");
        }
        lua_settop(L, 0);
        return "";
    }
    // Evaluates one Lua expression. Lua numbers are doubles, which hold any 32-bit checksum
    // exactly, so callers can compare with ==.
    double number(const std::string& expr)
    {
        std::string code = "return " + expr;
        EXPECT_EQ(luaL_loadstring(L, code.c_str()), 0);
        EXPECT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
        const double v = lua_tonumber(L, -1);
        lua_settop(L, 0);
        return v;
    }

    lua_State* L = nullptr;
};

// The same seed gives the same bytes. Such data hardly compresses, which makes the packed form
// long enough to cut in the middle.
std::string randomBytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = char(rng() & 0xff);
    return s;
}

std::string gzip(const std::string& in)
{
    z_stream zs{};
    // Adding 16 to the window size of 15 makes zlib write a gzip header and trailer in place of
    // its own.
    deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zs, in.size()) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = uInt(in.size());
    zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
    zs.avail_out = uInt(out.size());
    // One call has to finish the whole stream, so the output buffer must be large enough from the
    // start; that is what deflateBound and the spare bytes are for.
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

TEST_F(ZlibModule, RoundTripsAtEveryLevel)
{
    // The edge cases are an empty string, one byte, embedded zeros, a long run and noise. The
    // length of 10 for the binary string takes in the literal's closing zero as well, so it also
    // ends in one.
    const std::string inputs[] = {
        "", "a", std::string("bin\0ary\0\xff", 10), std::string(300000, 'z'), randomBytes(100000, 7),
    };
    for (const std::string& in : inputs) {
        // Pasted into the call as text: the empty entry leaves the argument out and tests the
        // default, -1 asks zlib for its default, and 0 stores without compressing.
        for (const char* level : {"", ", -1", ", 0", ", 1", ", 9"}) {
            std::string back;
            ASSERT_EQ(run(std::string("return zlib.decompress(zlib.compress(data") + level + "))", in, &back), "");
            EXPECT_EQ(back, in) << in.size() << level;
        }
    }
    // Compression is real: a zlib stream (0x78 header) much shorter than the input.
    std::string packed;
    ASSERT_EQ(run("return zlib.compress(data, 9)", std::string(300000, 'z'), &packed), "");
    ASSERT_GE(packed.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x78);
    EXPECT_LT(packed.size(), 1000u);
    // A C zlib reader accepts it.
    std::string raw(300000, '\0');
    // In and out: the room in the buffer before the call, the bytes written after it.
    uLongf rawLen = raw.size();
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(&raw[0]), &rawLen,
                         reinterpret_cast<const Bytef*>(packed.data()), packed.size()),
              Z_OK);
    EXPECT_EQ(rawLen, 300000u);
}

// After one stream ends, decompress carries on with the bytes that follow and joins the results.
// This holds for gzip and zlib streams alike, with no argument to tell them apart.
TEST_F(ZlibModule, ReadsGzipAndConcatenatedStreams)
{
    std::string back;
    ASSERT_EQ(run("return zlib.decompress(data)", gzip("hello gzip"), &back), "");
    EXPECT_EQ(back, "hello gzip");
    ASSERT_EQ(run("return zlib.decompress(data)", gzip("one ") + gzip("two"), &back), "");
    EXPECT_EQ(back, "one two");
    ASSERT_EQ(run("return zlib.decompress(zlib.compress('x') .. zlib.compress('y'))", "", &back), "");
    EXPECT_EQ(back, "xy");
}

TEST_F(ZlibModule, BadInputRaisesClearErrors)
{
    std::string packed;
    ASSERT_EQ(run("return zlib.compress(data)", randomBytes(5000, 3), &packed), "");

    // The cuts fall in different places: no bytes at all, the middle of the data, the last byte of
    // the checksum, and right after the 2-byte header. Appended junk is read as the start of
    // another stream, so it fails with a header error and is not ignored.
    struct Case {
        std::string input;
        const char* error;
    } cases[] = {
        {"", "zlib.decompress: truncated input"},
        {"not compressed at all", "zlib.decompress: corrupt input (incorrect header check)"},
        {packed.substr(0, packed.size() / 2), "zlib.decompress: truncated input"},
        {packed.substr(0, packed.size() - 1), "zlib.decompress: truncated input"},
        {packed.substr(0, 2), "zlib.decompress: truncated input"},
        {packed + "junk", "zlib.decompress: corrupt input (incorrect header check)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run("return zlib.decompress(data)", c.input), c.error) << c.input.size();

    std::string flipped = packed;
    // The trailer is the last four bytes, so the data itself still decodes and the checksum
    // comparison alone fails.
    flipped[flipped.size() - 2] ^= 0x40;  // inside the Adler-32 trailer
    EXPECT_EQ(run("return zlib.decompress(data)", flipped),
              "zlib.decompress: corrupt input (incorrect data check)");
    // The state is fine afterwards.
    std::string back;
    EXPECT_EQ(run("return zlib.decompress(zlib.compress('still works'))", "", &back), "");
    EXPECT_EQ(back, "still works");
}

TEST_F(ZlibModule, OutputSizeIsBounded)
{
    // 100 MiB of zeros packs into about 100 KiB: beyond the default bound.
    std::string bomb;
    {
        // Built piece by piece with C zlib, so the 100 MiB never exist in memory at once: the same
        // 1 MiB of zeros is fed in 100 times.
        z_stream zs{};
        deflateInit(&zs, 9);
        std::string zeros(1 << 20, '\0');
        std::string out(1 << 16, '\0');
        for (int i = 0; i < 100; ++i) {
            zs.next_in = reinterpret_cast<Bytef*>(&zeros[0]);
            zs.avail_in = uInt(zeros.size());
            // Z_FINISH goes with the last piece only; sent earlier, it would end the stream there.
            const int flush = i == 99 ? Z_FINISH : Z_NO_FLUSH;
            do {
                zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
                zs.avail_out = uInt(out.size());
                deflate(&zs, flush);
                // Takes just the part of the buffer that was filled. A completely full buffer
                // means more output may be waiting, so the loop calls deflate again until some
                // room is left over.
                bomb.append(out.data(), out.size() - zs.avail_out);
            } while (zs.avail_out == 0);
        }
        deflateEnd(&zs);
    }
    ASSERT_LT(bomb.size(), 200000u);
    // The default bound is 64 MiB, below the 104857600 bytes this input would expand to.
    EXPECT_EQ(run("return zlib.decompress(data)", bomb), "zlib.decompress: output exceeds 67108864 bytes");
    EXPECT_EQ(run("return zlib.decompress(data, 1000)", bomb), "zlib.decompress: output exceeds 1000 bytes");

    std::string back;
    // The bound is inclusive: 5 bytes pass with a limit of 5 and fail with 4. An empty result even
    // passes with a limit of 0.
    EXPECT_EQ(run("return zlib.decompress(zlib.compress(data), 5)", "12345", &back), "");
    EXPECT_EQ(back, "12345");
    EXPECT_EQ(run("return zlib.decompress(zlib.compress(data), 4)", "12345"),
              "zlib.decompress: output exceeds 4 bytes");
    EXPECT_EQ(run("return zlib.decompress(zlib.compress(''), 0)", "", &back), "");
    EXPECT_EQ(back, "");
}

TEST_F(ZlibModule, ChecksumsMatchKnownValues)
{
    EXPECT_EQ(number("zlib.crc32('123456789')"), 3421780262.0);  // 0xCBF43926
    EXPECT_EQ(number("zlib.adler32('123456789')"), 152961502.0);  // 0x091E01DE
    EXPECT_EQ(number("zlib.crc32('')"), 0.0);
    EXPECT_EQ(number("zlib.adler32('')"), 1.0);
    EXPECT_EQ(number("zlib.crc32('The quick brown fox jumps over the lazy dog')"), 1095738169.0);
    // Running checksums continue from the previous value.
    EXPECT_EQ(number("zlib.crc32('6789', zlib.crc32('12345'))"), 3421780262.0);
    EXPECT_EQ(number("zlib.adler32('6789', zlib.adler32('12345'))"), 152961502.0);
    // The double backslashes reach Lua as three \0 escapes. Code that stopped at the first zero
    // byte would see an empty string and return 0.
    EXPECT_EQ(number("zlib.crc32('\\0\\0\\0')"), double(::crc32(0, reinterpret_cast<const Bytef*>("\0\0\0"), 3)));
}

TEST_F(ZlibModule, ArgumentsAreChecked)
{
    // The values cover wrong types, fractions, NaN, infinity and numbers just outside the range.
    // Converting a double such as 1e300 to an integer type that cannot hold it is undefined in
    // C++, so the range has to be tested on the double first. The messages tell a missing argument
    // ("no value") from an explicit nil.
    struct Case {
        const char* code;
        const char* error;
    } cases[] = {
        {"zlib.compress()", "bad argument #1 to 'compress' (string expected, got no value)"},
        {"zlib.compress({})", "bad argument #1 to 'compress' (string expected, got table)"},
        {"zlib.compress('x', 10)", "bad argument #2 to 'compress' (level must be an integer from -1 to 9)"},
        {"zlib.compress('x', -2)", "bad argument #2 to 'compress' (level must be an integer from -1 to 9)"},
        {"zlib.compress('x', 0/0)", "bad argument #2 to 'compress' (level must be an integer from -1 to 9)"},
        {"zlib.compress('x', 1.5)", "bad argument #2 to 'compress' (level must be an integer from -1 to 9)"},
        {"zlib.compress('x', 'fast')", "bad argument #2 to 'compress' (number expected, got string)"},
        {"zlib.decompress(nil)", "bad argument #1 to 'decompress' (string expected, got nil)"},
        {"zlib.decompress('x', -1)", "bad argument #2 to 'decompress' (maxSize must be an integer from 0 to 1073741824)"},
        {"zlib.decompress('x', 1e300)", "bad argument #2 to 'decompress' (maxSize must be an integer from 0 to 1073741824)"},
        {"zlib.crc32('x', -1)", "bad argument #2 to 'crc32' (crc must be an integer from 0 to 4294967295)"},
        {"zlib.crc32('x', 2^32)", "bad argument #2 to 'crc32' (crc must be an integer from 0 to 4294967295)"},
        {"zlib.adler32('x', 1/0)", "bad argument #2 to 'adler32' (adler must be an integer from 0 to 4294967295)"},
        {"zlib.adler32()", "bad argument #1 to 'adler32' (string expected, got no value)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.code), c.error) << c.code;
    // Numbers are accepted where a string is expected, as everywhere in Lua.
    EXPECT_EQ(number("zlib.crc32(123456789)"), 3421780262.0);
}

TEST_F(ZlibModule, VersionAndModuleLookup)
{
    std::string v;
    ASSERT_EQ(run("return zlib.version()", "", &v), "");
    EXPECT_EQ(v, zlibVersion());
    ASSERT_EQ(run("return tostring(require('zlib') == zlib)", "", &v), "");
    EXPECT_EQ(v, "true");

    // The opener form returns the table and sets the global too.
    lua_State* S = luaL_newstate();
    lua_pushcfunction(S, luaopen_zlib);
    lua_call(S, 0, 1);
    EXPECT_TRUE(lua_istable(S, -1));
    lua_getglobal(S, "zlib");
    // The returned table lies below the global just fetched. Raw comparison shows that they are
    // one table and not two equal copies.
    EXPECT_TRUE(lua_rawequal(S, -1, -2));
    lua_close(S);
}

}  // namespace
