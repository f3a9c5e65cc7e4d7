// Fixture projects for the Lua font and text field classes: each folder under
// projects/ holds a main.lua and, in expected.txt, exactly what it must print.
// A run copies the folder to a scratch place and writes the font files the
// project uses next to it (a bitmap font description and its image, DejaVu
// Sans). The global `testhost` tells the native kinds apart, which Lua cannot.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "2dsg/font.h"
#include "2dsg/textfield.h"
#include "2dsg/tttextfield.h"
#include "fixtureproject.h"
#include "luabinding/binder.h"

namespace fs = std::filesystem;

namespace {

using testsupport::writeText;

void writeFonts(const fs::path& dir)
{
    ASSERT_TRUE(testsupport::writeRgbaPng(dir / "f.png", 64, 32,
                                          std::vector<uint8_t>(64 * 32 * 4, 255)));
    writeText(dir / "f.fnt",
              "common lineHeight=20 base=16 alphaChnl=0 redChnl=4 greenChnl=4 blueChnl=4\n"
              "chars count=2\n"
              "char id=65 x=0 y=0 width=10 height=12 xoffset=1 yoffset=4 xadvance=11\n"
              "char id=86 x=16 y=0 width=9 height=12 xoffset=0 yoffset=4 xadvance=10\n"
              "kerning first=65 second=86 amount=-2\n");
    writeText(dir / "bad.fnt", "common lineHeight=20\n");
    writeText(dir / "numeric.txt", "0 65 0 0 5 7 0 7 384 0 66 8 0 5 7 0 7 384 0 oops");
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir / "sans.ttf");
}

// testhost.kind(object) -> the native class of a text field or font.
int kind(lua_State* L)
{
    Binder binder(L);
    if (binder.isInstanceOf("TextField", 1)) {
        Sprite* s = static_cast<Sprite*>(binder.getInstance("TextField", 1));
        lua_pushstring(L, dynamic_cast<TTTextField*>(s) ? "TTTextField" : "TextField");
        return 1;
    }
    FontBase* font = static_cast<FontBase*>(binder.getInstance("FontBase", 1));
    static const char* const names[] = {"Font", "TTFont", "TTBMFont"};
    lua_pushstring(L, names[font->getType()]);
    return 1;
}

// testhost.fontOf(field) -> the native font of a text field, as light userdata.
int fontOf(lua_State* L)
{
    Sprite* s = static_cast<Sprite*>(Binder(L).getInstance("TextField", 1));
    if (TextField* f = dynamic_cast<TextField*>(s))
        lua_pushlightuserdata(L, f->font());
    else
        lua_pushlightuserdata(L, static_cast<TTTextField*>(s)->font());
    return 1;
}

const luaL_Reg kTesthost[] = {
    {"kind", kind},
    {"fontOf", fontOf},
    {nullptr, nullptr},
};

using testsupport::FixtureCase;

class LuaFontsProject : public ::testing::TestWithParam<FixtureCase> {
};

TEST_P(LuaFontsProject, PrintsExactlyWhatIsExpected)
{
    testsupport::FixtureRun run;
    run.projectsDir = fs::path(BRIVANE_TEST_DATA_DIR) / "projects";
    run.scratchPrefix = "luafonts";
    run.writeAssets = writeFonts;
    run.testhost = kTesthost;
    run.dumpVariable = "LUAFONTS_ACTUAL_DIR";
    testsupport::checkFixture(GetParam(), run);
}

const FixtureCase kFixtures[] = {
    {"fonts", 2, HEADLESS_OK},
    {"errors", 1, HEADLESS_OK},
    {"loaderror", 1, HEADLESS_LUA_ERROR},
};

INSTANTIATE_TEST_SUITE_P(Projects, LuaFontsProject, ::testing::ValuesIn(kFixtures),
                         testsupport::fixtureName);

}  // namespace
