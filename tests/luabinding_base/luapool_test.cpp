#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <lua.hpp>

#include "libs/platform/glog.h"
#include "luabinding/tlsf.h"

namespace {

void* alloc(size_t n) { return luaPoolAlloc(nullptr, nullptr, 0, n); }
void* realloc_(void* p, size_t o, size_t n) { return luaPoolAlloc(nullptr, p, o, n); }
void release(void* p, size_t o) { EXPECT_EQ(luaPoolAlloc(nullptr, p, o, 0), nullptr); }

void sumUsed(void*, size_t size, int used, void* user)
{
    if (used)
        *static_cast<size_t*>(user) += size;
}
size_t poolUsedBytes()
{
    size_t used = 0;
    tlsf_walk_pool(tlsf_get_pool(luaPoolHandle()), sumUsed, &used);
    return used;
}

bool holds(const void* p, size_t n, unsigned char v)
{
    for (size_t i = 0; i < n; ++i)
        if (static_cast<const unsigned char*>(p)[i] != v)
            return false;
    return true;
}

// A heap that refuses everything, to see what the allocator does when memory ends.
void* refuseAllocate(size_t) { return nullptr; }
void* refuseReallocate(void*, size_t) { return nullptr; }
const LuaPoolHeap kRefusingHeap = {refuseAllocate, refuseReallocate, std::free};

class LuaPool : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(luaPoolHandle(), nullptr); }
    void TearDown() override
    {
        luaPoolSetHeap(nullptr);
        EXPECT_EQ(tlsf_check(luaPoolHandle()), 0);
        EXPECT_EQ(tlsf_check_pool(tlsf_get_pool(luaPoolHandle())), 0);
    }
};

TEST_F(LuaPool, SmallRequestsComeFromThePoolLargeOnesFromTheHeap)
{
    struct Case {
        size_t size;
        bool pooled;
    } cases[] = {{1, true}, {24, true}, {255, true}, {256, true}, {257, false}, {4096, false}};
    for (const Case& c : cases) {
        void* p = alloc(c.size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
        EXPECT_EQ(luaPoolContains(p), c.pooled) << c.size;
        std::memset(p, 0xab, c.size);
        release(p, c.size);
    }
    // Releasing nothing is harmless.
    release(nullptr, 0);
}

TEST_F(LuaPool, ReallocAcrossTheBoundaryKeepsTheContents)
{
    // Pool to heap: 200 -> 300 keeps the first 200 bytes.
    void* p = alloc(200);
    ASSERT_TRUE(luaPoolContains(p));
    std::memset(p, 0x11, 200);
    void* q = realloc_(p, 200, 300);
    ASSERT_NE(q, nullptr);
    EXPECT_FALSE(luaPoolContains(q));
    EXPECT_TRUE(holds(q, 200, 0x11));

    // Heap blocks stay on the heap, even when they shrink under the limit.
    void* r = realloc_(q, 300, 100);
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(luaPoolContains(r));
    EXPECT_TRUE(holds(r, 100, 0x11));
    release(r, 100);

    // Inside the pool, growth up to the limit and shrinking stay in the pool.
    p = alloc(40);
    std::memset(p, 0x22, 40);
    q = realloc_(p, 40, 256);
    EXPECT_TRUE(luaPoolContains(q));
    EXPECT_TRUE(holds(q, 40, 0x22));
    r = realloc_(q, 256, 8);
    EXPECT_EQ(r, q);
    EXPECT_TRUE(holds(r, 8, 0x22));
    // Shrinking to zero releases.
    release(r, 8);
}

TEST_F(LuaPool, AFullPoolFallsBackToTheHeap)
{
    const size_t usedBefore = poolUsedBytes();
    std::vector<void*> blocks;
    void* p = nullptr;
    do {
        p = alloc(256);
        ASSERT_NE(p, nullptr);
        std::memset(p, 0x33, 256);
        blocks.push_back(p);
    } while (luaPoolContains(p));
    EXPECT_GT(blocks.size(), 3000u);  // about 1 MiB of 264-byte blocks

    // While the pool is full, blocks still resize in place within their size.
    EXPECT_EQ(realloc_(blocks[0], 256, 256), blocks[0]);
    EXPECT_EQ(realloc_(blocks[1], 256, 250), blocks[1]);

    // With the heap refusing too, allocation reports failure instead of crashing.
    luaPoolSetHeap(&kRefusingHeap);
    std::vector<void*> rest;
    while (void* s = alloc(24))
        rest.push_back(s);
    EXPECT_EQ(alloc(24), nullptr);
    EXPECT_EQ(alloc(1000), nullptr);
    luaPoolSetHeap(nullptr);
    for (void* s : rest)
        release(s, 24);

    EXPECT_TRUE(holds(blocks[1], 250, 0x33));
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (i != 1) {
            EXPECT_TRUE(holds(blocks[i], 256, 0x33)) << i;
        }
        release(blocks[i], i == 1 ? 250 : 256);
    }
    EXPECT_EQ(poolUsedBytes(), usedBefore);
    // Released space is usable again at once.
    p = alloc(256);
    EXPECT_TRUE(luaPoolContains(p));
    release(p, 256);
}

TEST_F(LuaPool, AFailedHeapAllocationKeepsTheOldBlock)
{
    void* pooled = alloc(200);
    std::memset(pooled, 0x44, 200);
    void* heap = alloc(1000);
    std::memset(heap, 0x55, 1000);

    luaPoolSetHeap(&kRefusingHeap);
    EXPECT_EQ(realloc_(pooled, 200, 300), nullptr);  // would move to the heap
    EXPECT_TRUE(luaPoolContains(pooled));
    EXPECT_TRUE(holds(pooled, 200, 0x44));
    EXPECT_EQ(realloc_(heap, 1000, 5000), nullptr);
    EXPECT_TRUE(holds(heap, 1000, 0x55));
    EXPECT_EQ(alloc(300), nullptr);
    luaPoolSetHeap(nullptr);

    release(pooled, 200);
    release(heap, 1000);
}

// Lua raises its memory error when the allocator refuses; the state survives.
TEST_F(LuaPool, LuaStateChurnsUnderTheAllocatorAndGivesEverythingBack)
{
    const size_t usedBefore = poolUsedBytes();
    lua_State* L = lua_newstate(luaPoolAlloc, nullptr);
    ASSERT_NE(L, nullptr);
    luaL_openlibs(L);
    EXPECT_GT(poolUsedBytes(), usedBefore);

    const char* script = R"(
        local keep = {}
        local sum = 0
        for i = 1, 20000 do
            local t = { x = i, y = i * 2, name = "item" .. i }
            t.list = { i, i + 1, i + 2 }
            if i % 7 == 0 then keep[#keep + 1] = t end
            if #keep > 500 then keep = {} end
            local s = string.rep("ab", i % 200) .. tostring(i)
            sum = sum + #s + t.list[3] - t.y
        end
        local big = {}
        for i = 1, 5000 do big[i] = i end
        for i = 1, 5000 do sum = sum + big[i] end
        collectgarbage()
        result = sum
    )";
    ASSERT_EQ(luaL_dostring(L, script), 0) << lua_tostring(L, -1);
    lua_getglobal(L, "result");
    // Sum over i of (2*(i%200) + digits(i)) + (i+2) - 2i, plus 5000*5001/2.
    double expected = 0;
    for (int i = 1; i <= 20000; ++i)
        expected += 2 * (i % 200) + double(std::to_string(i).size()) + (i + 2) - 2 * i;
    expected += 5000.0 * 5001.0 / 2.0;
    EXPECT_EQ(lua_tonumber(L, -1), expected);
    lua_pop(L, 1);

    // Out of memory inside Lua is an ordinary error.
    ASSERT_EQ(luaL_loadstring(L, "local t = {} for i = 1, 1e6 do t[i] = string.rep('x', 300) .. i end"), 0);
    luaPoolSetHeap(&kRefusingHeap);
    const int rc = lua_pcall(L, 0, 0, 0);
    luaPoolSetHeap(nullptr);
    EXPECT_EQ(rc, LUA_ERRMEM);
    lua_settop(L, 0);
    ASSERT_EQ(luaL_dostring(L, "collectgarbage() ok = 1"), 0);

    lua_close(L);
    EXPECT_EQ(poolUsedBytes(), usedBefore);
}

void recordLog(int level, const char* text, void* data)
{
    auto* lines = static_cast<std::vector<std::pair<int, std::string>>*>(data);
    lines->emplace_back(level, text);
}

// Runs in a fresh process (the pool is made once per process): the first request
// creates the pool and says so once, at verbose level.
int firstRequestLogsThePool()
{
    std::vector<std::pair<int, std::string>> lines;
    glog_setLevel(GLOG_VERBOSE);
    glog_setSink(recordLog, &lines);
    void* p = alloc(16);
    void* q = alloc(16);
    const bool pooled = luaPoolContains(p) && luaPoolContains(q);
    release(p, 16);
    release(q, 16);
    glog_setSink(nullptr, nullptr);
    const bool logged = lines.size() == 1 && lines[0].first == GLOG_VERBOSE &&
                        lines[0].second == "init_memory_pool: 1024Kb";
    return pooled && logged ? 0 : 1;
}

TEST(LuaPoolDeathTest, FirstRequestCreatesThePoolAndLogsIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(firstRequestLogsThePool()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
