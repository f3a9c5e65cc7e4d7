/*
 * Exercises the tlsf allocator through its C interface: size rounding, splitting, merging,
 * resizing, exhaustion, refusal of bad memory and the stop on a double release. The fixture puts
 * the control block and one pool into a single buffer. Tests change that pool through tlsf_, then
 * walk it and compare the block layout with sizes worked out by hand, and run the allocator's own
 * checks beside that. Expected addresses rely on an empty pool being one free block from which
 * requests are cut front to back, so loops must give back what they took before the next round.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "luabinding/tlsf.h"

namespace {

// A snapshot of one block as the pool walk reports it. The size is what the block can hold,
// without its header.
struct Block {
    void* ptr;
    size_t size;
    bool used;
};

// Callback for tlsf_walk_pool. The user pointer must be a std::vector<Block>, as nothing here can
// check the cast. Blocks arrive in address order, so index 0 is the block at the pool's start.
void collect(void* ptr, size_t size, int used, void* user)
{
    static_cast<std::vector<Block>*>(user)->push_back({ptr, size, used != 0});
}

// One allocator with one pool of `poolBytes` usable-ish bytes in 8-aligned memory.
class TlsfPool : public ::testing::Test {
protected:
    // May be called again to get a pool of another size: the old buffer is overwritten or freed,
    // so pointers from the earlier allocator must not be used afterwards.
    void make(size_t poolBytes)
    {
        // The uint64_t elements give the 8-byte alignment the allocator demands. The extra word
        // covers a byte count that is not a multiple of 8; for 4096 this is (6016 + 4096) / 8 + 1
        // = 1265 words.
        memory_.assign((tlsf_size() + poolBytes) / 8 + 1, 0);
        tlsf_ = tlsf_create_pooled(memory_.data(), tlsf_size() + poolBytes);
        ASSERT_NE(tlsf_, nullptr);
        pool_ = tlsf_get_pool(tlsf_);
    }
    void SetUp() override { make(4096); }

    std::vector<Block> blocks() const
    {
        std::vector<Block> out;
        tlsf_walk_pool(pool_, collect, &out);
        return out;
    }
    // Both checks return 0 when they find nothing wrong. EXPECT is used so that a failure is
    // recorded and the calling test still runs on.
    void expectSound() const
    {
        EXPECT_EQ(tlsf_check(tlsf_), 0);
        EXPECT_EQ(tlsf_check_pool(pool_), 0);
    }
    // Gives the size the pool would have as a single free block, however it is cut up now: merging
    // n blocks wins back n - 1 headers. A fresh 4096-byte pool gives 4080, the 16 bytes of pool
    // overhead being gone.
    size_t poolUsable() const
    {
        size_t total = 0;
        for (const Block& b : blocks())
            total += b.size + TLSF_BLOCK_OVERHEAD;
        return total - TLSF_BLOCK_OVERHEAD;
    }

    std::vector<uint64_t> memory_;
    tlsf_t tlsf_ = nullptr;
    pool_t pool_ = nullptr;
};

// The sum behind the first number: 32 bytes for block_null, 4 + 92 for the bitmaps, and 23 x 32 x
// 8 = 5888 for the list heads, which makes 6016. A change to the control block's layout must
// change this figure and the pool size below with it.
TEST(TlsfConstants, DerivedFor64BitWords)
{
    // block_null (4 words) + first-level bitmap + 23 second-level bitmaps, padded,
    // then 23 x 32 list heads.
    EXPECT_EQ(tlsf_size(), 6016u);
    EXPECT_EQ(tlsf_size() % TLSF_ALIGN_SIZE, 0u);

    std::vector<uint64_t> memory(LUA_POOL_BYTES / 8);
    tlsf_t t = tlsf_create_pooled(memory.data(), LUA_POOL_BYTES);
    ASSERT_NE(t, nullptr);
    std::vector<Block> all;
    tlsf_walk_pool(tlsf_get_pool(t), collect, &all);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_FALSE(all[0].used);
    EXPECT_EQ(all[0].size, LUA_POOL_BYTES - 6016 - TLSF_POOL_OVERHEAD);  // 1042544
    EXPECT_EQ(tlsf_check(t), 0);
}

TEST_F(TlsfPool, RequestSizesRoundToWordsWithAMinimum)
{
    // Requests go up to the next multiple of 8 and never below 24: 25 becomes 32, 100 becomes 104,
    // 257 becomes 264.
    struct Case {
        size_t request;
        size_t block;
    } cases[] = {{1, 24}, {8, 24}, {24, 24}, {25, 32}, {33, 40}, {100, 104}, {256, 256}, {257, 264}};
    for (const Case& c : cases) {
        void* p = tlsf_allocate(tlsf_, c.request);
        ASSERT_NE(p, nullptr) << c.request;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u) << c.request;
        EXPECT_EQ(tlsf_block_size(p), c.block) << c.request;
        // Released at once, so that the next case is again cut from one undivided free block.
        tlsf_release(tlsf_, p);
    }
    EXPECT_EQ(tlsf_allocate(tlsf_, 0), nullptr);
    EXPECT_EQ(tlsf_allocate(tlsf_, TLSF_BLOCK_SIZE_MAX), nullptr);
    // Rounding SIZE_MAX up to a multiple of 8 would wrap to 0, so a size must be refused before it
    // is rounded, or it would pass for a tiny request.
    EXPECT_EQ(tlsf_allocate(tlsf_, SIZE_MAX), nullptr);
    expectSound();
    ASSERT_EQ(blocks().size(), 1u);
}

// Leaves a free block of `size` bytes at the pool's start, held in place by a used
// guard block behind it.
void* freeBlockAtStart(tlsf_t t, size_t size, void** guard)
{
    // The pool must be one free block here, or neither allocation need land at its start. Without
    // the guard, the release would merge the block with the free rest and its exact size would be
    // lost. The returned pointer refers to free memory and serves for comparing addresses.
    void* a = tlsf_allocate(t, size);
    *guard = tlsf_allocate(t, 24);
    tlsf_release(t, a);
    return a;
}

// A split has to pay for a new 8-byte header and the 24-byte minimum block, hence the 32. The two
// cases sit on either side of that limit.
TEST_F(TlsfPool, SplitsOnlyWithRoomForAWholeFreeBlock)
{
    void* guard = nullptr;
    // 48 - 24 leaves 24 spare, under the 32 a split needs: handed out whole.
    void* a = freeBlockAtStart(tlsf_, 48, &guard);
    void* p = tlsf_allocate(tlsf_, 24);
    EXPECT_EQ(p, a);
    EXPECT_EQ(tlsf_block_size(p), 48u);
    // Both releases are needed: they merge the pool back into one block, which the second
    // freeBlockAtStart depends on.
    tlsf_release(tlsf_, p);
    tlsf_release(tlsf_, guard);
    expectSound();

    // 56 - 24 leaves 32: split into 24 used and a 24-byte free remainder.
    a = freeBlockAtStart(tlsf_, 56, &guard);
    p = tlsf_allocate(tlsf_, 24);
    EXPECT_EQ(p, a);
    EXPECT_EQ(tlsf_block_size(p), 24u);
    std::vector<Block> all = blocks();
    ASSERT_GE(all.size(), 3u);
    EXPECT_TRUE(all[0].used);
    EXPECT_FALSE(all[1].used);
    EXPECT_EQ(all[1].size, 24u);
    EXPECT_EQ(all[2].ptr, guard);
    expectSound();
}

TEST_F(TlsfPool, ReleasingNeighboursInAnyOrderMergesThemIntoOne)
{
    // All six orders of three releases, so that a block meets a free neighbour before it, behind
    // it, on both sides or on neither.
    const int orders[][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    const size_t sizes[3] = {24, 40, 64};
    for (const auto& order : orders) {
        // The used blocks on both sides stop the merge at the three middle blocks. Otherwise the
        // result would run into the rest of the pool and its size would say nothing.
        void* before = tlsf_allocate(tlsf_, 32);
        void* mid[3];
        for (int i = 0; i < 3; ++i)
            mid[i] = tlsf_allocate(tlsf_, sizes[i]);
        void* after = tlsf_allocate(tlsf_, 32);
        for (int i : order)
            tlsf_release(tlsf_, mid[i]);
        expectSound();

        const std::vector<Block> all = blocks();
        ASSERT_GE(all.size(), 3u);
        EXPECT_EQ(all[0].ptr, before);
        EXPECT_FALSE(all[1].used);
        EXPECT_EQ(all[1].ptr, mid[0]);
        // Merging three blocks frees the headers of the second and third: 24 + 40 + 64 + 2 x 8 =
        // 144 bytes.
        EXPECT_EQ(all[1].size, 24u + 40u + 64u + 2 * TLSF_BLOCK_OVERHEAD);
        EXPECT_EQ(all[2].ptr, after);

        tlsf_release(tlsf_, before);
        tlsf_release(tlsf_, after);
        ASSERT_EQ(blocks().size(), 1u);
    }
}

// Resizing null acts as an allocation, and resizing to 0 acts as a release that returns null. The
// block count of 1 shows that the memory really went back.
TEST_F(TlsfPool, NullAndZeroCases)
{
    tlsf_release(tlsf_, nullptr);
    void* p = tlsf_resize(tlsf_, nullptr, 40);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(tlsf_block_size(p), 40u);
    EXPECT_EQ(tlsf_resize(tlsf_, p, 0), nullptr);
    ASSERT_EQ(blocks().size(), 1u);
    expectSound();
}

TEST_F(TlsfPool, ResizeInPlaceWhenTheSuccessorAllows)
{
    void* p = tlsf_allocate(tlsf_, 40);
    std::memset(p, 0x5a, 40);
    // Behind it lies the free rest of the pool: growth keeps the pointer.
    void* q = tlsf_resize(tlsf_, p, 200);
    EXPECT_EQ(q, p);
    EXPECT_EQ(tlsf_block_size(q), 200u);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(static_cast<unsigned char*>(q)[i], 0x5a);
    expectSound();

    // Shrinking keeps the pointer and gives a tail of 32 or more back.
    q = tlsf_resize(tlsf_, p, 100);
    // 100 rounds to 104, so 200 - 104 = 96 bytes are cut off, which is enough for a header and a
    // free block.
    EXPECT_EQ(q, p);
    EXPECT_EQ(tlsf_block_size(q), 104u);
    void* guard = tlsf_allocate(tlsf_, 24);  // lands in the returned tail
    EXPECT_GT(guard, p);
    EXPECT_LT(static_cast<char*>(guard), static_cast<char*>(p) + 200);
    // A tail under 32 bytes stays with the block.
    q = tlsf_resize(tlsf_, p, 80);
    // 104 - 80 = 24 is less than the 32 bytes a split needs, so the block keeps its size of 104.
    EXPECT_EQ(q, p);
    EXPECT_EQ(tlsf_block_size(q), 104u);
    expectSound();

    // A used successor forces a move; the contents travel.
    q = tlsf_resize(tlsf_, p, 160);
    // The guard sits directly behind p, so growing to 160 needs a new block. The old one is given
    // back by the resize itself, which is why p is not released below and the count still comes to
    // 1.
    EXPECT_NE(q, p);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(static_cast<unsigned char*>(q)[i], 0x5a);
    EXPECT_EQ(tlsf_resize(tlsf_, q, TLSF_BLOCK_SIZE_MAX), nullptr);  // refused, kept
    EXPECT_EQ(tlsf_block_size(q), 160u);
    tlsf_release(tlsf_, q);
    tlsf_release(tlsf_, guard);
    ASSERT_EQ(blocks().size(), 1u);
    expectSound();
}

TEST_F(TlsfPool, SearchRoundingKeepsAWholeListForAnExactFit)
{
    // A 128-byte request must find a free 128-byte block, not skip to the next list.
    void* guard = nullptr;
    void* a = freeBlockAtStart(tlsf_, 128, &guard);
    // If the search started one list too high, the request would be cut from the free rest behind
    // the guard and the address would differ.
    EXPECT_EQ(tlsf_allocate(tlsf_, 128), a);
    expectSound();
}

TEST_F(TlsfPool, ExhaustionGivesNullAndReleaseRecoversAtOnce)
{
    const size_t usable = poolUsable();
    std::vector<void*> held;
    for (;;) {
        void* p = tlsf_allocate(tlsf_, 64);
        if (!p)
            break;
        held.push_back(p);
    }
    // A 64-byte block costs 72 bytes with its header. With 4080 usable bytes, 4088 / 72 gives 56
    // blocks; the 56 bytes left over form a 48-byte free block, too small for another 64.
    EXPECT_EQ(held.size(), (usable + 8) / 72);
    EXPECT_EQ(tlsf_allocate(tlsf_, 64), nullptr);
    expectSound();
    // The freed block has used neighbours on both sides, so it cannot merge and is the one place
    // where 64 bytes fit. The next allocation must therefore return the same address.
    tlsf_release(tlsf_, held[held.size() / 2]);
    void* again = tlsf_allocate(tlsf_, 64);
    EXPECT_EQ(again, held[held.size() / 2]);
    held[held.size() / 2] = again;
    // A request larger than any gap fails and leaves the pool unchanged.
    EXPECT_EQ(tlsf_resize(tlsf_, held[0], 200), nullptr);
    EXPECT_EQ(tlsf_block_size(held[0]), 64u);
    for (void* p : held)
        tlsf_release(tlsf_, p);
    ASSERT_EQ(blocks().size(), 1u);
    EXPECT_EQ(blocks()[0].size, usable);
    expectSound();
}

TEST(TlsfCreate, RefusesMisalignedMemoryAndBadPoolSizes)
{
    // After the 6016-byte control block, 2176 bytes are left in this buffer. The 2^31 size below
    // is far beyond that, so it must be refused from the number alone.
    alignas(8) static char memory[8192];
    // Refusals are reported on stdout. Capture has to start before the calls and ends with
    // GetCapturedStdout, so the messages are compared in call order.
    testing::internal::CaptureStdout();
    EXPECT_EQ(tlsf_create(memory + 4), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "tlsf_create: Memory must be aligned to 8 bytes.\n");

    tlsf_t t = tlsf_create(memory);
    ASSERT_EQ(t, memory);
    char* pool = memory + tlsf_size();
    testing::internal::CaptureStdout();
    EXPECT_EQ(tlsf_add_pool(t, pool + 4, 512), nullptr);
    EXPECT_EQ(tlsf_add_pool(t, pool, 39), nullptr);
    EXPECT_EQ(tlsf_add_pool(t, pool, 0), nullptr);
    EXPECT_EQ(tlsf_add_pool(t, pool, size_t(1) << 31), nullptr);  // checked before touching it
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "tlsf_add_pool: Memory must be aligned by 8 bytes.\n"
              "tlsf_add_pool: Memory size must be between 40 and 1073741832 bytes.\n"
              "tlsf_add_pool: Memory size must be between 40 and 1073741832 bytes.\n"
              "tlsf_add_pool: Memory size must be between 40 and 1073741832 bytes.\n");
    EXPECT_EQ(tlsf_check(t), 0);

    // The smallest pool: one 24-byte block.
    ASSERT_EQ(tlsf_add_pool(t, pool, 40), pool);
    void* p = tlsf_allocate(t, 1);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(tlsf_allocate(t, 1), nullptr);
    tlsf_release(t, p);
    EXPECT_EQ(tlsf_check(t), 0);

    // Too small even for the control block: nothing is written.
    testing::internal::CaptureStdout();
    EXPECT_EQ(tlsf_create_pooled(memory, 100), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Memory size must be"), std::string::npos);
}

TEST_F(TlsfPool, RandomChurnKeepsContentsAndInvariants)
{
    make(64 * 1024);
    // A fixed seed repeats the same sequence on each run, so the step number in a failure message
    // leads back to the same state.
    std::mt19937 rng(1234);
    // The model the allocator is compared with: for each live pointer, the requested size and the
    // byte it was filled with. Overlapping blocks show up as a wrong byte in one of them.
    std::map<void*, std::pair<size_t, unsigned char>> live;
    auto fill = [](void* p, size_t n, unsigned char v) { std::memset(p, v, n); };
    auto intact = [](void* p, size_t n, unsigned char v) {
        const unsigned char* c = static_cast<unsigned char*>(p);
        for (size_t i = 0; i < n; ++i)
            if (c[i] != v)
                return false;
        return true;
    };
    // Wraps from 255 to 0 during the run. That does no harm, since each entry stores its own tag.
    unsigned char tag = 1;
    for (int step = 0; step < 20000; ++step) {
        const int op = rng() % 3;
        const size_t size = 1 + rng() % 300;
        if (op == 0 || live.empty()) {
            void* p = tlsf_allocate(tlsf_, size);
            // Null is a valid answer when the pool is full, so the step is simply dropped.
            if (p) {
                ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
                ASSERT_GE(tlsf_block_size(p), size);
                ASSERT_EQ(live.count(p), 0u);
                fill(p, size, tag);
                live[p] = {size, tag++};
            }
        } else {
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            void* p = it->first;
            // Copied out of the map, because the entry is erased further down while these values
            // are still in use.
            auto [oldSize, oldTag] = it->second;
            ASSERT_TRUE(intact(p, oldSize, oldTag)) << "step " << step;
            if (op == 1) {
                tlsf_release(tlsf_, p);
                live.erase(it);
            } else {
                void* q = tlsf_resize(tlsf_, p, size);
                if (!q) {
                    ASSERT_TRUE(intact(p, oldSize, oldTag));  // failed growth keeps the block
                    continue;
                }
                ASSERT_TRUE(intact(q, std::min(oldSize, size), oldTag));
                // The erase must come before the new entry is stored: a resize in place gives q ==
                // p, and erasing afterwards would drop the fresh record.
                live.erase(it);
                fill(q, size, tag);
                live[q] = {size, tag++};
            }
        }
        if (step % 500 == 0)
            expectSound();
    }
    for (auto& [p, info] : live) {
        ASSERT_TRUE(intact(p, info.first, info.second));
        tlsf_release(tlsf_, p);
    }
    expectSound();
    // One block at the end proves that nothing leaked and that all neighbours were merged.
    EXPECT_EQ(blocks().size(), 1u);
}

TEST(TlsfDeathTest, DoubleReleaseStopsTheProcess)
{
    alignas(8) static char memory[16384];
    tlsf_t t = tlsf_create_pooled(memory, sizeof memory);
    void* p = tlsf_allocate(t, 32);
    // Keeps the released block apart from the free rest, so the second release meets a block of
    // its own that is marked free.
    void* guard = tlsf_allocate(t, 32);
    (void)guard;
    tlsf_release(t, p);
    // The statement runs in a child process, so this process survives the stop. The pattern is
    // matched against what the child writes to stderr.
    EXPECT_DEATH(tlsf_release(t, p), "block already marked as free.*luabinding/tlsf");
}

}  // namespace
