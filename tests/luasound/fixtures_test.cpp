// Fixture projects for Sound, SoundChannel and Shader in Lua: each folder under
// projects/ holds a main.lua and, in expected.txt, exactly what it must print.
// A run copies the folder to a scratch place and writes the sounds and shader
// files the projects use next to it. The clock is the run's: projects set it
// with testhost.setClock(seconds).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtureproject.h"
#include "libs/platform/gaudio.h"
#include "libs/platform/gevent.h"
#include "libs/vfs/gpath.h"
#include "luabinding/ggsound.h"
#include "luabinding/keys.h"

namespace fs = std::filesystem;

namespace {

typedef std::vector<unsigned char> Bytes;

void put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void put16(Bytes& b, uint16_t v)
{
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}

// A silent PCM WAV of `ms` milliseconds at 8 kHz.
Bytes wav(int channels, int bits, int ms)
{
    const uint32_t frames = uint32_t(8 * ms);
    const uint32_t bytes = frames * uint32_t(channels * bits / 8);
    Bytes b;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put32(b, 36 + bytes);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(b, 16);
    put16(b, 1);
    put16(b, uint16_t(channels));
    put32(b, 8000);
    put32(b, 8000u * uint32_t(channels * bits / 8));
    put16(b, uint16_t(channels * bits / 8));
    put16(b, uint16_t(bits));
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(b, bytes);
    b.resize(b.size() + bytes, bits == 8 ? 128 : 0);
    return b;
}

// MPEG-1 layer III frames of silence, 1152 samples at 44.1 kHz each.
Bytes mp3(int frames)
{
    Bytes b;
    for (int i = 0; i < frames; ++i) {
        const size_t start = b.size();
        b.insert(b.end(), {0xFF, 0xFB, 0x90, 0xC4});
        b.resize(start + 417, 0);
    }
    return b;
}

void writeBytes(const fs::path& path, const Bytes& b)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

using testsupport::writeText;

void writeAssets(const fs::path& dir)
{
    writeBytes(dir / "one.wav", wav(1, 16, 1000));
    writeBytes(dir / "stereo8.wav", wav(2, 8, 250));
    writeBytes(dir / "BEEP.WAV", wav(1, 16, 500));
    writeBytes(dir / "music.mp3", mp3(40));
    Bytes cut = wav(1, 16, 1000);
    cut.resize(60);
    writeBytes(dir / "cut.wav", cut);
    writeText(dir / "text.wav", "this is not a sound file at all\n");
    writeText(dir / "noext", "a file without an extension\n");
    writeText(dir / "song.ogg", "OggS and nothing more\n");

    writeText(dir / "tint_v.glsl",
              "attribute highp vec2 vVertex;\n"
              "uniform highp mat4 vMatrix;\n"
              "void main() { gl_Position = vMatrix * vec4(vVertex, 0.0, 1.0); }\n");
    writeText(dir / "tint_f.glsl",
              "uniform lowp vec4 fTint;\n"
              "uniform lowp float fScale[2];\n"
              "uniform mediump mat4 fMix;\n"
              "void main() { gl_FragColor = fMix * fTint * fScale[0] * fScale[1]; }\n");
    writeText(dir / "own_v.glsl",
              "#version 120\n"
              "attribute vec2 vVertex;\n"
              "uniform mat4 vMatrix;\n"
              "void main() { gl_Position = vMatrix * vec4(vVertex, 0.0, 1.0); }\n");
    writeText(dir / "own_f.glsl",
              "#version 120\n"
              "uniform int fChoice;\n"
              "void main() { gl_FragColor = fChoice == 1 ? vec4(0.0, 0.0, 1.0, 1.0)"
              " : vec4(1.0, 1.0, 0.0, 1.0); }\n");
    writeText(dir / "broken_v.glsl", "void main() { gl_Position = undeclared_thing; }\n");
    // Without the default header, the precision words are unknown.
    writeText(dir / "highp_v.glsl",
              "attribute highp vec2 vVertex;\n"
              "void main() { gl_Position = vec4(vVertex, 0.0, 1.0); }\n");
}

// The number of entries of the sound cache.
int cacheSize(lua_State* L)
{
    lua_pushinteger(L, testsupport::registryTableSize(L, &keySoundCache));
    return 1;
}

// The number of channels held alive while they play.
int liveChannels(lua_State* L)
{
    lua_pushinteger(L, testsupport::registryTableSize(L, &keySoundChannels));
    return 1;
}

// The native object of a Lua object, as light userdata (equal for equal objects).
int native(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_getfield(L, 1, "__userdata");
    void** slot = static_cast<void**>(lua_touserdata(L, -1));
    lua_pushlightuserdata(L, slot ? *slot : nullptr);
    return 1;
}

int pendingEvents(lua_State* L)
{
    lua_pushinteger(L, lua_Integer(gevent_PendingCount()));
    return 1;
}

// testhost.setModified(name, seconds): the file's modification time.
int setModified(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    const time_t t = time_t(luaL_checknumber(L, 2));
    struct utimbuf times = {t, t};
    lua_pushboolean(L, utime(gpath_transform(name), &times) == 0);
    return 1;
}

int mp3Available(lua_State* L)
{
    lua_pushboolean(L, gaudio_BackgroundMusicIsAvailable());
    return 1;
}

const luaL_Reg kTesthost[] = {
    {"cacheSize", cacheSize},
    {"liveChannels", liveChannels},
    {"native", native},
    {"pendingEvents", pendingEvents},
    {"setModified", setModified},
    {"mp3Available", mp3Available},
    {"readTarget", testsupport::readTarget},
    {nullptr, nullptr},
};

using testsupport::FixtureCase;

class LuaSoundProject : public ::testing::TestWithParam<FixtureCase> {
};

TEST_P(LuaSoundProject, PrintsExactlyWhatIsExpected)
{
    ASSERT_TRUE(testsupport::headlessReady());
    const FixtureCase& c = GetParam();
    if (std::string(c.name) == "background" && !gaudio_BackgroundMusicIsAvailable())
        GTEST_SKIP() << "libmpg123 is not installed";
    testsupport::FixtureRun run;
    run.projectsDir = fs::path(BRIVANE_TEST_DATA_DIR) / "projects";
    run.scratchPrefix = "brivane-luasound";
    run.writeAssets = writeAssets;
    run.drivenClock = true;
    run.testhost = kTesthost;
    run.dumpVariable = "LUASOUND_ACTUAL_DIR";
    testsupport::checkFixture(c, run);
    // Nothing of the run is left queued or playing.
    EXPECT_EQ(gevent_PendingCount(), 0u);
}

const FixtureCase kFixtures[] = {
    {"soundload", 1, HEADLESS_OK},
    {"soundcache", 1, HEADLESS_OK},
    {"channel", 12, HEADLESS_OK},
    {"completion", 12, HEADLESS_OK},
    {"completionerror", 5, HEADLESS_LUA_ERROR},
    {"background", 6, HEADLESS_OK},
    {"shader", 1, HEADLESS_OK},
    {"shaderdraw", 1, HEADLESS_OK},
};

INSTANTIATE_TEST_SUITE_P(Projects, LuaSoundProject, ::testing::ValuesIn(kFixtures),
                         testsupport::fixtureName);

}  // namespace
