#pragma once
// Two-level segregated-fit allocator over caller-supplied memory, and the pooled
// Lua allocator built on it.
//
// Words are 8 bytes (size_t and pointers) and every user pointer is 8-aligned.
// A block's payload is preceded by one size word; a free block needs room for two
// list links and its successor's back pointer, hence the 24-byte minimum.
// Sizes below 256 share first-level class 0 in 32 lists 8 bytes apart; above,
// each power of two is one first-level class split into 32 lists.
// All operations run in constant time; the allocator keeps no state outside the
// memory it is given and takes no lock.
#include <cstddef>

typedef void* tlsf_t;
typedef void* pool_t;

enum : size_t {
    TLSF_ALIGN_SIZE = 8,
    TLSF_BLOCK_SIZE_MIN = 24,        // smallest payload of any block
    TLSF_BLOCK_OVERHEAD = 8,         // cost of an allocated block: its size word
    TLSF_POOL_OVERHEAD = 16,         // first block's size word and the end sentinel's
    TLSF_SPLIT_SPARE = 32,           // a block is split when it has this much spare room
    TLSF_SMALL_BLOCK_SIZE = 256,     // sizes below this all belong to first-level class 0
    TLSF_BLOCK_SIZE_MAX = 1u << 30,  // requests of this size or more are refused
};

// Builds the control block at `mem` (8-aligned); gives the handle, or null with a
// message on stdout when misaligned.
tlsf_t tlsf_create(void* mem);
// Hands the allocator one pool (8-aligned; usable size between 24 and 2^30 - 8).
pool_t tlsf_add_pool(tlsf_t tlsf, void* mem, size_t bytes);
// Control block and one pool in a single area; the pool starts tlsf_size() in.
// Gives the handle even when the pool could not be added; null when `bytes` cannot
// even hold the control block.
tlsf_t tlsf_create_pooled(void* mem, size_t bytes);

void* tlsf_allocate(tlsf_t tlsf, size_t size);
void tlsf_release(tlsf_t tlsf, void* ptr);  // null is ignored
// Null `ptr` allocates, size 0 releases and gives null; otherwise a block of at
// least `size` bytes with the old contents, or null leaving the old block intact.
void* tlsf_resize(tlsf_t tlsf, void* ptr, size_t size);

// Bytes of the control block (a multiple of the alignment).
size_t tlsf_size();
// The pool that tlsf_create_pooled added.
pool_t tlsf_get_pool(tlsf_t tlsf);
// Payload size of an allocated block.
size_t tlsf_block_size(const void* ptr);

// Diagnostics, linear in the size of the pool; for tests and debugging only.
// Visits every block of the pool in address order.
typedef void (*tlsf_walker)(void* ptr, size_t size, int used, void* user);
void tlsf_walk_pool(pool_t pool, tlsf_walker walker, void* user);
// Number of broken invariants in the free lists and bitmaps (0 when sound).
int tlsf_check(tlsf_t tlsf);
// Number of broken invariants in the physical block chain of `pool`.
int tlsf_check_pool(pool_t pool);

// ---------------------------------------------------------------------------
// The Lua host's allocator: one 1 MiB pool per process, created on the first
// request and never freed, serves requests of up to 256 bytes; everything larger,
// and anything the full pool cannot serve, comes from the heap. A block never
// moves from the heap into the pool. Install with lua_newstate(luaPoolAlloc, nullptr).

constexpr size_t LUA_POOL_BYTES = 1048576;
constexpr size_t LUA_POOL_MAX_REQUEST = 256;

void* luaPoolAlloc(void* ud, void* ptr, size_t osize, size_t nsize);
// True when `ptr` lies inside the process pool.
bool luaPoolContains(const void* ptr);
// The process pool's allocator handle (creating the pool on first use; null if
// the 1 MiB could not be had).
tlsf_t luaPoolHandle();

// The heap behind the pool; tests replace it to simulate exhaustion.
struct LuaPoolHeap {
    void* (*allocate)(size_t size);
    void* (*reallocate)(void* ptr, size_t size);
    void (*release)(void* ptr);
};
// Null restores malloc, realloc and free.
void luaPoolSetHeap(const LuaPoolHeap* heap);
