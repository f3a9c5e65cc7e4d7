// Fixture projects for the "box2d" module: each folder under projects/ holds a
// project and, in expected.txt, exactly what it must print. The run registers
// the module's preload entry itself when the start-up bindings do not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "2dsg/grendertarget.h"
#include "2dsg/render/shaderengine.h"
#include "2dsg/texturefactory.h"
#include "headlesshost.h"
#include "libs/platform/gtexture.h"
#include "luabinding/binder.h"
#include "luabinding/luaapplication.h"
#include "luabinding/physics/box2dbinder2.h"

namespace {

// testhost.readTarget(target, x, y) -> r, g, b, a of one texel of a render
// target, row 0 being the scene's y = 0.
int readTarget(lua_State* L)
{
    GRenderTarget* target =
        static_cast<GRenderTarget*>(Binder(L).getInstance("RenderTarget", 1));
    const int x = static_cast<int>(luaL_checkinteger(L, 2));
    const int y = static_cast<int>(luaL_checkinteger(L, 3));
    ShaderBuffer* fbo = target && target->data ? gtexture_RenderTargetGetFBO(target->data->id)
                                               : nullptr;
    if (!fbo)
        return luaL_error(L, "render target without a buffer");
    if (ShaderEngine::engine)
        ShaderEngine::engine->flush();
    unsigned char px[4] = {0, 0, 0, 0};
    fbo->readPixels(x, y, 1, 1, ShaderTexture::FMT_RGBA, ShaderTexture::PK_UBYTE, px);
    for (unsigned char c : px)
        lua_pushinteger(L, c);
    return 4;
}

void prepare(LuaApplication* host, void*)
{
    lua_State* L = host->getLuaState();
    static const luaL_Reg functions[] = {
        {"readTarget", readTarget},
        {nullptr, nullptr},
    };
    luaL_register(L, "testhost", functions);
    lua_pop(L, 1);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    lua_getfield(L, -1, "box2d");
    const bool registered = !lua_isnil(L, -1);
    lua_pop(L, 3);
    if (!registered)
        registerBox2DBinder2(L, host->getApplication());
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct FixtureCase {
    const char* name;
    int frames;
    HeadlessResult result;
};

class LuaPhysicsProject : public ::testing::TestWithParam<FixtureCase> {
};

TEST_P(LuaPhysicsProject, PrintsExactlyWhatIsExpected)
{
    std::string reason;
    ASSERT_TRUE(headlessSetUp(&reason)) << reason;
    const FixtureCase& c = GetParam();
    const std::filesystem::path dir =
        std::filesystem::path(BRIVANE_TEST_DATA_DIR) / "projects" / c.name;
    HeadlessRun run;
    run.projectDir = dir.string();
    run.frames = c.frames;
    run.prepare = prepare;
    std::string output;
    const HeadlessResult result = runHeadlessProject(run, &output);
    if (const char* dump = std::getenv("LUAPHYSICS_ACTUAL_DIR"))
        std::ofstream(std::filesystem::path(dump) / (std::string(c.name) + ".txt")) << output;
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(output, readFile(dir / "expected.txt"));
}

const FixtureCase kFixtures[] = {
    {"module", 1, HEADLESS_OK},
    {"bodies", 1, HEADLESS_OK},
    {"shapes", 1, HEADLESS_OK},
    {"queries", 1, HEADLESS_OK},
    {"contacts", 1, HEADLESS_OK},
    {"destruction", 1, HEADLESS_OK},
    {"joints", 1, HEADLESS_OK},
    {"particles", 1, HEADLESS_OK},
    {"debugdraw", 3, HEADLESS_OK},
    {"gldraw", 1, HEADLESS_OK},
};

INSTANTIATE_TEST_SUITE_P(Projects, LuaPhysicsProject, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<FixtureCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
