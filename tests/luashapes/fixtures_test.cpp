// Fixture projects for the Lua classes Shape, Mesh and TileMap: each folder
// under projects/ holds a main.lua and, in expected.txt, exactly what it must
// print. The global `testhost` lets a project read texels of a render target
// back, so drawing can be checked from Lua.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "2dsg/grendertarget.h"
#include "2dsg/render/shaderengine.h"
#include "headlesshost.h"
#include "libs/platform/gtexture.h"
#include "luabinding/binder.h"
#include "luabinding/luaapplication.h"
#include "luabinding/meshbinder.h"
#include "luabinding/shapebinder.h"
#include "luabinding/tilemapbinder.h"

namespace {

bool hasGlobal(lua_State* L, const char* name)
{
    lua_getglobal(L, name);
    const bool present = !lua_isnil(L, -1);
    lua_pop(L, 1);
    return present;
}

// Until the start-up bindings list these classes, the run registers them itself.
void registerClassesIfMissing(lua_State* L, Application* application)
{
    if (!hasGlobal(L, "TileMap"))
        registerTileMapBinder(L, application);
    if (!hasGlobal(L, "Shape"))
        registerShapeBinder(L, application);
    if (!hasGlobal(L, "Mesh"))
        registerMeshBinder(L, application);
}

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
    registerClassesIfMissing(L, host->getApplication());
    static const luaL_Reg functions[] = {
        {"readTarget", readTarget},
        {nullptr, nullptr},
    };
    luaL_register(L, "testhost", functions);
    lua_pop(L, 1);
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

class LuaShapesProject : public ::testing::TestWithParam<FixtureCase> {
};

TEST_P(LuaShapesProject, PrintsExactlyWhatIsExpected)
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
    if (const char* dump = std::getenv("LUASHAPES_ACTUAL_DIR"))
        std::ofstream(std::filesystem::path(dump) / (std::string(c.name) + ".txt")) << output;
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(output, readFile(dir / "expected.txt"));
}

const FixtureCase kFixtures[] = {
    {"shape", 1, HEADLESS_OK},
    {"mesh", 1, HEADLESS_OK},
    {"tilemap", 1, HEADLESS_OK},
};

INSTANTIATE_TEST_SUITE_P(Projects, LuaShapesProject, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<FixtureCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
