/*
 * Implements a two-level segregated-fit allocator over caller-supplied memory and, on top of it,
 * the allocation function of the Lua host. Free blocks sit in lists by size class, and two levels
 * of bitmaps find a non-empty list without scanning. Allocation takes a block from a list and
 * splits off what is not needed; release joins a block with its free neighbours and files the
 * result again. Each block's flags and back pointer must agree with its neighbours, so size, flags
 * and links are updated in a fixed order. luaPoolAlloc serves small requests from one lazily
 * created pool and passes the rest to a replaceable heap, telling the two apart by address.
 */
#include "tlsf.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libs/platform/glog.h"

// The checks stay on in release builds: a broken pool must stop the process
// before it hands out overlapping memory.
#define tlsf_assert(cond, text) \
    ((cond) ? (void)0 : tlsf_assert_fail(text, __LINE__))

namespace {

[[noreturn]] void tlsf_assert_fail(const char* text, int line)
{
    // The macro passes its own line, so the number printed is that of the failed check. The flush
    // comes before abort, which need not write out buffered text.
    std::fprintf(stderr, "Assertion failed: %s, file luabinding/tlsf, line %d\n", text, line);
    std::fflush(stderr);
    std::abort();
}

// With 8-byte words these work out as: a block header of 4 words (32 bytes, also
// the spare room a split needs), minimum payload 24, overhead 8 per block and 16
// per pool, 23 first-level classes over sizes up to 2^30, lists 8 bytes apart
// below 256, a control block of 6016 bytes. A split remainder gets old - a - 8
// bytes and a merge adds size + 8; the host's 1 MiB area starts as one free
// block of 1048576 - 6016 - 16 = 1042544 bytes.
constexpr int SL_INDEX_COUNT_LOG2 = 5;
constexpr int ALIGN_SIZE_LOG2 = 3;
constexpr size_t ALIGN_SIZE = size_t(1) << ALIGN_SIZE_LOG2;
constexpr int FL_INDEX_MAX = 30;
constexpr int SL_INDEX_COUNT = 1 << SL_INDEX_COUNT_LOG2;
constexpr int FL_INDEX_SHIFT = SL_INDEX_COUNT_LOG2 + ALIGN_SIZE_LOG2;
constexpr int FL_INDEX_COUNT = FL_INDEX_MAX - FL_INDEX_SHIFT + 1;
constexpr size_t SMALL_BLOCK_SIZE = size_t(1) << FL_INDEX_SHIFT;

static_assert(ALIGN_SIZE == TLSF_ALIGN_SIZE, "alignment");
static_assert(SMALL_BLOCK_SIZE == TLSF_SMALL_BLOCK_SIZE, "small block limit");
static_assert(FL_INDEX_COUNT == 23, "first-level classes");
static_assert(sizeof(void*) == ALIGN_SIZE && sizeof(size_t) == ALIGN_SIZE,
              "words are 8 bytes");

// Headers overlap payloads: the first word belongs to the previous block's payload, and the two
// links lie in this block's own payload. A block in use therefore costs only its size word, 8
// bytes. The links and the next block's back pointer need 24 bytes, which is why no payload may be
// smaller.
struct block_header_t {
    // Meaningful only while the previous block is free; it is the last word of
    // that block's payload.
    block_header_t* prev_phys_block;
    // Payload size; bit 0 = this block is free, bit 1 = previous block is free.
    size_t size;
    // Free-list links, stored in the payload of a free block.
    block_header_t* next_free;
    block_header_t* prev_free;
};

// Sizes are multiples of 8, so their low three bits are zero and two of them can carry flags. Code
// that needs the size has to go through block_size, which masks them out.
constexpr size_t block_header_free_bit = size_t(1) << 0;
constexpr size_t block_header_prev_free_bit = size_t(1) << 1;
constexpr size_t block_header_overhead = sizeof(size_t);
// The payload starts 16 bytes after the header's address: the back-pointer word, then the size
// word.
constexpr size_t block_start_offset = offsetof(block_header_t, size) + sizeof(size_t);
constexpr size_t block_size_min = sizeof(block_header_t) - sizeof(block_header_t*);
constexpr size_t block_size_max = size_t(1) << FL_INDEX_MAX;
constexpr size_t pool_overhead = 2 * block_header_overhead;

static_assert(block_size_min == TLSF_BLOCK_SIZE_MIN, "minimum block");
static_assert(block_header_overhead == TLSF_BLOCK_OVERHEAD, "block overhead");
static_assert(pool_overhead == TLSF_POOL_OVERHEAD, "pool overhead");
static_assert(sizeof(block_header_t) == TLSF_SPLIT_SPARE, "split threshold");
static_assert(block_size_max == TLSF_BLOCK_SIZE_MAX, "largest block");

// Lives at the start of the managed memory. A bit in sl_bitmap is set exactly when its list is
// non-empty, and a bit in fl_bitmap when that class has any bit in sl_bitmap; insert_free_block
// and remove_free_block keep this true. Empty lists point to block_null instead of null, so links
// can be written without testing for an end.
struct control_t {
    block_header_t block_null;  // end of every free list
    unsigned int fl_bitmap;
    unsigned int sl_bitmap[FL_INDEX_COUNT];
    block_header_t* blocks[FL_INDEX_COUNT][SL_INDEX_COUNT];
};

static_assert(sizeof(control_t) % ALIGN_SIZE == 0, "pool after the control block stays aligned");

// The builtins have no defined result for 0, hence the separate -1. For a word of 8 or 12 the
// lowest set bit is 3 and 2.
inline int tlsf_ffs(unsigned int word) { return word ? __builtin_ctz(word) : -1; }
inline int tlsf_fls_sizet(size_t size)
{
    return size ? int(sizeof(size_t) * 8 - 1) - __builtin_clzl(size) : -1;
}

// Block helpers.
inline size_t block_size(const block_header_t* b)
{
    return b->size & ~(block_header_free_bit | block_header_prev_free_bit);
}
inline void block_set_size(block_header_t* b, size_t size)
{
    // Keeps both flags, so resizing a block does not change what is known about it or its
    // predecessor.
    b->size = size | (b->size & (block_header_free_bit | block_header_prev_free_bit));
}
inline bool block_is_last(const block_header_t* b) { return block_size(b) == 0; }
inline bool block_is_free(const block_header_t* b) { return (b->size & block_header_free_bit) != 0; }
inline void block_set_free(block_header_t* b) { b->size |= block_header_free_bit; }
inline void block_set_used(block_header_t* b) { b->size &= ~block_header_free_bit; }
inline bool block_is_prev_free(const block_header_t* b)
{
    return (b->size & block_header_prev_free_bit) != 0;
}
inline void block_set_prev_free(block_header_t* b) { b->size |= block_header_prev_free_bit; }
inline void block_set_prev_used(block_header_t* b) { b->size &= ~block_header_prev_free_bit; }

inline block_header_t* block_from_ptr(const void* ptr)
{
    // Valid only for a pointer that block_to_ptr gave out; the size word is read from the 8 bytes
    // before it.
    return reinterpret_cast<block_header_t*>(
        const_cast<char*>(static_cast<const char*>(ptr)) - block_start_offset);
}
inline void* block_to_ptr(const block_header_t* b)
{
    return const_cast<char*>(reinterpret_cast<const char*>(b)) + block_start_offset;
}
inline block_header_t* offset_to_block(const void* ptr, ptrdiff_t offset)
{
    return reinterpret_cast<block_header_t*>(
        const_cast<char*>(static_cast<const char*>(ptr)) + offset);
}

inline block_header_t* block_next(const block_header_t* b)
{
    // The next header begins 8 bytes before this payload ends, because its first word is this
    // payload's last. For a payload of 24 bytes at p, the next header is at p + 16 and its size
    // word at p + 24.
    block_header_t* next = offset_to_block(
        block_to_ptr(b), ptrdiff_t(block_size(b)) - ptrdiff_t(block_header_overhead));
    tlsf_assert(!block_is_last(b), "!block_is_last(block)");
    return next;
}
inline block_header_t* block_link_next(block_header_t* b)
{
    block_header_t* next = block_next(b);
    // This writes into the last word of b's own payload, so it is allowed only when b is free or
    // about to be, and after b's size is final.
    next->prev_phys_block = b;
    return next;
}
inline void block_mark_as_free(block_header_t* b)
{
    // A free block is recorded in two places, its own flag and the next block's previous-free
    // flag. The next block also needs the back pointer, or a later merge could not find this
    // block.
    block_header_t* next = block_link_next(b);
    block_set_prev_free(next);
    block_set_free(b);
}
inline void block_mark_as_used(block_header_t* b)
{
    // The back pointer in the next header is left as it is: once the flag is cleared that word is
    // payload and is not read as a pointer.
    block_header_t* next = block_next(b);
    block_set_prev_used(next);
    block_set_used(b);
}

inline bool is_pow2(size_t x) { return x && (x & (x - 1)) == 0; }
inline size_t align_up(size_t x, size_t align)
{
    tlsf_assert(is_pow2(align), "must align to a power of two");
    // For align 8, 100 becomes 104 and 104 stays. The mask works only for powers of two, hence the
    // check.
    return (x + (align - 1)) & ~(align - 1);
}
inline size_t align_down(size_t x, size_t align)
{
    tlsf_assert(is_pow2(align), "must align to a power of two");
    return x - (x & (align - 1));
}
inline bool ptr_is_aligned(const void* p, size_t align)
{
    tlsf_assert(is_pow2(align), "must align to a power of two");
    return (reinterpret_cast<uintptr_t>(p) & (align - 1)) == 0;
}

// 0 for a request the allocator refuses (empty or too large).
inline size_t adjust_request_size(size_t size, size_t align)
{
    size_t adjust = 0;
    if (size && size < block_size_max) {
        // A request of 10 becomes 16 and is then raised to the minimum of 24; 100 becomes 104. A
        // size just below 2^30 can round up to 2^30 itself, which block_locate_free turns away by
        // its class.
        const size_t aligned = align_up(size, align);
        adjust = aligned < block_size_min ? block_size_min : aligned;
    }
    return adjust;
}

// Size classes.
inline void mapping_insert(size_t size, int* fli, int* sli)
{
    int fl, sl;
    // Small sizes are spaced evenly by 8: 24 goes to list 3 of class 0, 248 to list 31. From 256
    // on, each power of two is one class cut into 32 lists. 1000 has top bit 9, so 1000 >> 4 is
    // 62, the xor removes the leading bit to leave 30, and the class is 9 - 7 = 2; that list
    // covers 992 to 1007.
    if (size < SMALL_BLOCK_SIZE) {
        fl = 0;
        sl = int(size / (SMALL_BLOCK_SIZE / SL_INDEX_COUNT));
    } else {
        fl = tlsf_fls_sizet(size);
        sl = int(size >> (fl - SL_INDEX_COUNT_LOG2)) ^ (1 << SL_INDEX_COUNT_LOG2);
        fl -= (FL_INDEX_SHIFT - 1);
    }
    *fli = fl;
    *sli = sl;
}

// Rounds up to the next list so that every block found is large enough.
inline void mapping_search(size_t size, int* fli, int* sli)
{
    if (size >= (size_t(1) << SL_INDEX_COUNT_LOG2)) {
        // A block of 992 shares a list with 1000 and would be too small, so a search for 1000 adds
        // 15 and starts at list 31 of class 2, from 1008 up. The sum may carry into the next
        // class: 1016 becomes 1031 and starts at class 3, list 0. Insertion must not round this
        // way.
        const size_t round = (size_t(1) << (tlsf_fls_sizet(size) - SL_INDEX_COUNT_LOG2)) - 1;
        size += round;
    }
    mapping_insert(size, fli, sli);
}

block_header_t* search_suitable_block(control_t* control, int* fli, int* sli)
{
    int fl = *fli;
    int sl = *sli;
    // The mask keeps the lists from sl upward within the class. If none has a block, the lowest
    // non-empty larger class is used, where each list is big enough, so its first one is the
    // closest fit.
    unsigned int sl_map = control->sl_bitmap[fl] & (~0u << sl);
    if (!sl_map) {
        // Shifting a 32-bit word by 32 is undefined, hence the test on fl + 1.
        const unsigned int fl_map = fl + 1 < 32 ? control->fl_bitmap & (~0u << (fl + 1)) : 0;
        if (!fl_map)
            return nullptr;
        fl = tlsf_ffs(fl_map);
        *fli = fl;
        sl_map = control->sl_bitmap[fl];
    }
    tlsf_assert(sl_map, "internal error - second level bitmap is null");
    // The class actually found is written back through fli and sli, because the caller needs it to
    // unlink the block.
    sl = tlsf_ffs(sl_map);
    *sli = sl;
    return control->blocks[fl][sl];
}

void remove_free_block(control_t* control, block_header_t* block, int fl, int sl)
{
    block_header_t* prev = block->prev_free;
    block_header_t* next = block->next_free;
    tlsf_assert(prev, "prev_free field can not be null");
    tlsf_assert(next, "next_free field can not be null");
    // Either neighbour may be block_null, which takes the write harmlessly; its links are not
    // followed when a list is walked.
    next->prev_free = prev;
    prev->next_free = next;
    if (control->blocks[fl][sl] == block) {
        control->blocks[fl][sl] = next;
        // The list has become empty, so its bit is cleared, and the class bit too once no list of
        // the class is left. A stale bit would make a search return block_null as a block.
        if (next == &control->block_null) {
            control->sl_bitmap[fl] &= ~(1u << sl);
            if (!control->sl_bitmap[fl])
                control->fl_bitmap &= ~(1u << fl);
        }
    }
}

void insert_free_block(control_t* control, block_header_t* block, int fl, int sl)
{
    block_header_t* current = control->blocks[fl][sl];
    tlsf_assert(current, "free list cannot have a null entry");
    // New blocks go to the head, which takes constant time and means that the block freed last in
    // a list is reused first.
    block->next_free = current;
    block->prev_free = &control->block_null;
    current->prev_free = block;
    tlsf_assert(ptr_is_aligned(block_to_ptr(block), ALIGN_SIZE), "block not aligned properly");
    control->blocks[fl][sl] = block;
    control->fl_bitmap |= (1u << fl);
    control->sl_bitmap[fl] |= (1u << sl);
}

inline void block_remove(control_t* control, block_header_t* block)
{
    int fl, sl;
    // The list is worked out from the current size, so a block has to be removed before its size
    // changes and inserted after it.
    mapping_insert(block_size(block), &fl, &sl);
    remove_free_block(control, block, fl, sl);
}
inline void block_insert(control_t* control, block_header_t* block)
{
    int fl, sl;
    mapping_insert(block_size(block), &fl, &sl);
    insert_free_block(control, block, fl, sl);
}

inline bool block_can_split(const block_header_t* block, size_t size)
{
    // The remainder needs its 8-byte size word and at least 24 bytes of payload. A block of 56 can
    // be cut to 24, leaving exactly 24; a block of 48 cannot and is handed out whole.
    return block_size(block) >= sizeof(block_header_t) + size;
}

// Cuts `block` to `size`; the remainder behind it is marked free (its successor
// learns so) and returned, its previous-free flag left to the caller.
block_header_t* block_split(block_header_t* block, size_t size)
{
    block_header_t* remaining =
        offset_to_block(block_to_ptr(block), ptrdiff_t(size) - ptrdiff_t(block_header_overhead));
    const size_t remain_size = block_size(block) - (size + block_header_overhead);
    tlsf_assert(ptr_is_aligned(block_to_ptr(remaining), ALIGN_SIZE),
                "remaining block not aligned properly");
    tlsf_assert(block_size(block) == remain_size + size + block_header_overhead,
                "block_size(block) == remain_size + size + block_header_overhead");
    // Sets the size with both flags clear. It has to be in place before block_mark_as_free, which
    // uses it to find the following block. Cutting 1042544 bytes to 104 leaves 1042544 - 104 - 8 =
    // 1042432.
    remaining->size = remain_size;
    tlsf_assert(block_size(remaining) >= block_size_min, "block split with invalid size");
    block_set_size(block, size);
    block_mark_as_free(remaining);
    return remaining;
}

block_header_t* block_absorb(block_header_t* prev, block_header_t* block)
{
    tlsf_assert(!block_is_last(prev), "previous block can't be last!");
    // The absorbed block's size word becomes payload, hence the extra 8: 24 and 40 join to 72. The
    // sum is a multiple of 8, so the flags in prev->size survive the addition. The block behind
    // then needs its back pointer moved to prev.
    prev->size += block_size(block) + block_header_overhead;
    block_link_next(prev);
    return prev;
}

block_header_t* block_merge_prev(control_t* control, block_header_t* block)
{
    // The back pointer may be read only under this flag; otherwise that word is the previous
    // owner's data. The previous block leaves its list before it grows, while its size still leads
    // to the right one.
    if (block_is_prev_free(block)) {
        block_header_t* prev = block->prev_phys_block;
        tlsf_assert(prev, "prev physical block can't be null");
        tlsf_assert(block_is_free(prev), "prev block is not free though marked as such");
        block_remove(control, prev);
        block = block_absorb(prev, block);
    }
    return block;
}

block_header_t* block_merge_next(control_t* control, block_header_t* block)
{
    block_header_t* next = block_next(block);
    tlsf_assert(next, "next physical block can't be null");
    // The pool's end marker has size 0 and is not marked free, so merging stops there.
    if (block_is_free(next)) {
        tlsf_assert(!block_is_last(block), "previous block can't be last!");
        block_remove(control, next);
        block = block_absorb(block, next);
    }
    return block;
}

void block_trim_free(control_t* control, block_header_t* block, size_t size)
{
    tlsf_assert(block_is_free(block), "block must be free");
    if (block_can_split(block, size)) {
        block_header_t* remaining = block_split(block, size);
        // The block still counts as free here, so the remainder gets a back pointer and the
        // previous-free flag; block_mark_as_used clears that flag afterwards. No merge with the
        // block behind is needed, since two free blocks are not left side by side.
        block_link_next(block);
        block_set_prev_free(remaining);
        block_insert(control, remaining);
    }
}

void block_trim_used(control_t* control, block_header_t* block, size_t size)
{
    tlsf_assert(!block_is_free(block), "block must be used");
    if (block_can_split(block, size)) {
        block_header_t* remaining = block_split(block, size);
        block_set_prev_used(remaining);
        // Unlike in block_trim_free, the block behind may be free, because the one being cut was
        // in use. Joining them before the insert keeps free blocks from lying next to each other.
        remaining = block_merge_next(control, remaining);
        block_insert(control, remaining);
    }
}

block_header_t* block_locate_free(control_t* control, size_t size)
{
    if (!size)
        return nullptr;
    int fl = 0, sl = 0;
    mapping_search(size, &fl, &sl);
    // Rounding up can push a request past the last class: anything above 2^30 - 2^24 lands in
    // class 23 and is refused before the bitmaps are indexed.
    if (fl >= FL_INDEX_COUNT)
        return nullptr;
    block_header_t* block = search_suitable_block(control, &fl, &sl);
    if (block) {
        tlsf_assert(block_size(block) >= size, "block_size(block) >= size");
        remove_free_block(control, block, fl, sl);
    }
    return block;
}

void* block_prepare_used(control_t* control, block_header_t* block, size_t size)
{
    if (!block)
        return nullptr;
    // The trim has to come before the block is marked as used: it expects a free block, and the
    // marking must reach the block that finally follows.
    block_trim_free(control, block, size);
    block_mark_as_used(block);
    return block_to_ptr(block);
}

void control_construct(control_t* control)
{
    control->block_null.next_free = &control->block_null;
    control->block_null.prev_free = &control->block_null;
    control->fl_bitmap = 0;
    for (int i = 0; i < FL_INDEX_COUNT; ++i) {
        control->sl_bitmap[i] = 0;
        // Each list starts at block_null and not at null, which insert_free_block and the searches
        // rely on.
        for (int j = 0; j < SL_INDEX_COUNT; ++j)
            control->blocks[i][j] = &control->block_null;
    }
}

}  // namespace

size_t tlsf_size() { return sizeof(control_t); }

tlsf_t tlsf_create(void* mem)
{
    if (!ptr_is_aligned(mem, ALIGN_SIZE)) {
        std::printf("tlsf_create: Memory must be aligned to %u bytes.\n", unsigned(ALIGN_SIZE));
        return nullptr;
    }
    // The handle is the address of the memory itself, so that memory must stay in place as long as
    // the allocator is used.
    control_construct(static_cast<control_t*>(mem));
    return mem;
}

pool_t tlsf_add_pool(tlsf_t tlsf, void* mem, size_t bytes)
{
    control_t* control = static_cast<control_t*>(tlsf);
    // Two size words are set aside, one for the first block and one for the end marker. 100 bytes
    // leave 84, rounded down to 80; 16 or fewer count as 0 instead of wrapping around.
    const size_t pool_bytes = bytes > pool_overhead ? align_down(bytes - pool_overhead, ALIGN_SIZE) : 0;

    if (!ptr_is_aligned(mem, ALIGN_SIZE)) {
        std::printf("tlsf_add_pool: Memory must be aligned by %u bytes.\n", unsigned(ALIGN_SIZE));
        return nullptr;
    }
    // A usable size of 2^30 would map past the last first-level class.
    if (pool_bytes < block_size_min || pool_bytes >= block_size_max) {
        std::printf("tlsf_add_pool: Memory size must be between %zu and %zu bytes.\n",
                    pool_overhead + block_size_min,
                    pool_overhead + block_size_max - ALIGN_SIZE);
        return nullptr;
    }

    // The first block's back-pointer word lies before the pool and is never used.
    block_header_t* block = offset_to_block(mem, -ptrdiff_t(block_header_overhead));
    // The previous-free flag stays clear, so a merge does not look for a block before the pool.
    block->size = pool_bytes | block_header_free_bit;
    block_insert(control, block);

    block_header_t* next = block_link_next(block);
    // The end marker is a block of size 0 that is in use. It stops walks and merges, and its
    // previous-free flag matches the free block before it.
    next->size = 0 | block_header_prev_free_bit;
    return mem;
}

tlsf_t tlsf_create_pooled(void* mem, size_t bytes)
{
    if (bytes < tlsf_size()) {
        std::printf("tlsf_add_pool: Memory size must be between %zu and %zu bytes.\n",
                    pool_overhead + block_size_min,
                    pool_overhead + block_size_max - ALIGN_SIZE);
        return nullptr;
    }
    tlsf_t tlsf = tlsf_create(mem);
    // If the rest is too small for a pool, the handle is still returned; its lists are empty, so
    // allocations from it give null.
    if (tlsf)
        tlsf_add_pool(tlsf, static_cast<char*>(mem) + tlsf_size(), bytes - tlsf_size());
    return tlsf;
}

pool_t tlsf_get_pool(tlsf_t tlsf) { return static_cast<char*>(tlsf) + tlsf_size(); }

// Gives the usable payload, which can exceed the request: 24 for a request of 10.
size_t tlsf_block_size(const void* ptr) { return ptr ? block_size(block_from_ptr(ptr)) : 0; }

void* tlsf_allocate(tlsf_t tlsf, size_t size)
{
    control_t* control = static_cast<control_t*>(tlsf);
    // Refused requests come out as 0, which block_locate_free and block_prepare_used pass along as
    // null, so no separate test is needed here.
    const size_t adjust = adjust_request_size(size, ALIGN_SIZE);
    block_header_t* block = block_locate_free(control, adjust);
    return block_prepare_used(control, block, adjust);
}

void tlsf_release(tlsf_t tlsf, void* ptr)
{
    if (!ptr)
        return;
    control_t* control = static_cast<control_t*>(tlsf);
    block_header_t* block = block_from_ptr(ptr);
    tlsf_assert(!block_is_free(block), "block already marked as free");
    // Marking comes first, as it records the back pointer and flag in the next block. Both merges
    // come before the insert, because the final size decides the list. With free neighbours on
    // both sides, three blocks become one.
    block_mark_as_free(block);
    block = block_merge_prev(control, block);
    block = block_merge_next(control, block);
    block_insert(control, block);
}

void* tlsf_resize(tlsf_t tlsf, void* ptr, size_t size)
{
    control_t* control = static_cast<control_t*>(tlsf);
    if (ptr && size == 0) {
        tlsf_release(tlsf, ptr);
        return nullptr;
    }
    if (!ptr)
        return tlsf_allocate(tlsf, size);

    block_header_t* block = block_from_ptr(ptr);
    tlsf_assert(!block_is_free(block), "block already marked as free");
    const size_t adjust = adjust_request_size(size, ALIGN_SIZE);
    // Too large for any pool: refuse and keep the block as it is.
    if (!adjust)
        return nullptr;

    block_header_t* next = block_next(block);
    const size_t cursize = block_size(block);
    const size_t combined = cursize + block_size(next) + block_header_overhead;

    // The block has to move when it must grow and the next block is in use or too small even when
    // joined. The old contents are released only after the copy, so a failed allocation leaves
    // them untouched.
    if (adjust > cursize && (!block_is_free(next) || adjust > combined)) {
        void* p = tlsf_allocate(tlsf, size);
        if (p) {
            std::memcpy(p, ptr, cursize < size ? cursize : size);
            tlsf_release(tlsf, ptr);
        }
        return p;
    }
    if (adjust > cursize) {
        // Grows in place. From 104 bytes with 200 free behind, a request for 240 joins them to
        // 312, and the trim returns 312 - 240 - 8 = 64 to the lists.
        block_merge_next(control, block);
        // The absorbed block was free, so the block behind it still carries the previous-free
        // flag; this clears it.
        block_mark_as_used(block);
    }
    // Also handles shrinking: 104 cut to 24 frees 72. If the rest is too small to split off, the
    // block keeps its size.
    block_trim_used(control, block, adjust);
    return ptr;
}

// ---------------------------------------------------------------------------
// Diagnostics.

void tlsf_walk_pool(pool_t pool, tlsf_walker walker, void* user)
{
    block_header_t* block = offset_to_block(pool, -ptrdiff_t(block_header_overhead));
    while (block && !block_is_last(block)) {
        // The next block is found from this one's size after the call, so the walker must leave
        // the block's header alone.
        walker(block_to_ptr(block), block_size(block), !block_is_free(block), user);
        block = block_next(block);
    }
}

int tlsf_check(tlsf_t tlsf)
{
    control_t* control = static_cast<control_t*>(tlsf);
    int status = 0;
    for (int i = 0; i < FL_INDEX_COUNT; ++i) {
        // Counts violations, so 0 means that bitmaps, lists and block flags agree. The bound on
        // the inner loop ends the walk even if a damaged list runs in a circle.
        const bool fl_bit = control->fl_bitmap & (1u << i);
        if (fl_bit != (control->sl_bitmap[i] != 0))
            ++status;
        for (int j = 0; j < SL_INDEX_COUNT; ++j) {
            const bool sl_bit = control->sl_bitmap[i] & (1u << j);
            block_header_t* block = control->blocks[i][j];
            if (!sl_bit && block != &control->block_null)
                ++status;
            if (sl_bit && (!fl_bit || block == &control->block_null))
                ++status;
            int guard = 0;
            while (block != &control->block_null && guard++ < (1 << 20)) {
                int fli, sli;
                if (!block_is_free(block)) ++status;
                if (block_is_prev_free(block)) ++status;  // it would have merged
                if (!block_is_last(block)) {
                    block_header_t* next = block_next(block);
                    if (block_is_free(next)) ++status;
                    if (!block_is_prev_free(next)) ++status;
                    if (next->prev_phys_block != block) ++status;
                }
                if (block_size(block) < block_size_min) ++status;
                mapping_insert(block_size(block), &fli, &sli);
                if (fli != i || sli != j) ++status;
                block = block->next_free;
            }
        }
    }
    return status;
}

int tlsf_check_pool(pool_t pool)
{
    int status = 0;
    block_header_t* block = offset_to_block(pool, -ptrdiff_t(block_header_overhead));
    // Walks the blocks in address order, carrying over whether the last one was free, and compares
    // that with each block's flag. This also covers blocks in use, which appear in no free list.
    bool prev_free = false;
    while (!block_is_last(block)) {
        const bool is_free = block_is_free(block);
        if (block_is_prev_free(block) != prev_free) ++status;
        if (is_free && prev_free) ++status;
        if (!ptr_is_aligned(block_to_ptr(block), ALIGN_SIZE)) ++status;
        if (block_size(block) < block_size_min) ++status;
        block_header_t* next = block_next(block);
        if (is_free && next->prev_phys_block != block) ++status;
        prev_free = is_free;
        block = next;
    }
    if (block_is_prev_free(block) != prev_free) ++status;
    if (block_is_free(block)) ++status;  // the sentinel is always in use
    return status;
}

// ---------------------------------------------------------------------------
// The Lua host's pooled allocator.

namespace {

const LuaPoolHeap kSystemHeap = {std::malloc, std::realloc, std::free};
LuaPoolHeap g_heap = kSystemHeap;
bool g_poolInitialized = false;
char* g_poolMemory = nullptr;
tlsf_t g_pool = nullptr;

void initPool()
{
    // Set before the attempt, so a failed malloc is not retried; g_pool then stays null and
    // requests go to the heap.
    g_poolInitialized = true;
    glog_v("init_memory_pool: %dKb", int(LUA_POOL_BYTES / 1024));
    g_poolMemory = static_cast<char*>(std::malloc(LUA_POOL_BYTES));
    if (g_poolMemory)
        g_pool = tlsf_create_pooled(g_poolMemory, LUA_POOL_BYTES);
}

inline bool inPool(const void* ptr)
{
    const uintptr_t p = reinterpret_cast<uintptr_t>(ptr);
    const uintptr_t start = reinterpret_cast<uintptr_t>(g_poolMemory);
    // Tests p >= start before subtracting, since an unsigned difference would otherwise wrap.
    // Without a pool no pointer is inside it, so callers may use g_pool whenever this returns
    // true.
    return g_pool && p >= start && p - start < LUA_POOL_BYTES;
}

}  // namespace

bool luaPoolContains(const void* ptr) { return inPool(ptr); }

tlsf_t luaPoolHandle()
{
    if (!g_poolInitialized)
        initPool();
    return g_pool;
}

// Blocks outside the pool are resized and released through whichever heap is set at that time, so
// change it only while no block from the previous heap is in use.
void luaPoolSetHeap(const LuaPoolHeap* heap) { g_heap = heap ? *heap : kSystemHeap; }

void* luaPoolAlloc(void* /*ud*/, void* ptr, size_t osize, size_t nsize)
{
    if (!g_poolInitialized)
        initPool();

    if (nsize == 0) {
        if (inPool(ptr))
            tlsf_release(g_pool, ptr);
        else if (ptr)
            g_heap.release(ptr);
        return nullptr;
    }

    if (!ptr) {
        void* p = nullptr;
        // A full pool is no failure: a null from it falls through to the heap. osize is not used
        // for a new block.
        if (nsize <= LUA_POOL_MAX_REQUEST && g_pool)
            p = tlsf_allocate(g_pool, nsize);
        if (!p)
            p = g_heap.allocate(nsize);
        return p;
    }

    // A failed realloc leaves the old block as it was, as Lua expects.
    if (!inPool(ptr))
        return g_heap.reallocate(ptr, nsize);

    if (nsize <= LUA_POOL_MAX_REQUEST) {
        // Shrinking a pool block succeeds in place, so null here means that growth did not fit and
        // the data has to move to the heap.
        if (void* p = tlsf_resize(g_pool, ptr, nsize))
            return p;
    }

    // Out of the pool: only keep the old block when the new one exists.
    void* p = g_heap.allocate(nsize);
    if (!p)
        return nullptr;
    size_t keep = osize < nsize ? osize : nsize;
    // The copy is limited by the old payload as well as by both sizes, so it does not read past
    // the block even if osize is larger.
    const size_t have = tlsf_block_size(ptr);
    if (keep > have)
        keep = have;
    std::memcpy(p, ptr, keep);
    tlsf_release(g_pool, ptr);
    return p;
}
