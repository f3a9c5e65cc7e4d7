// The max-rects bin and the atlas packer: sizes tried smallest first, rules,
// padding, and what happens when nothing fits.
#include <algorithm>

#include "2dsg/maxrectspacker.h"
#include "gtest/gtest.h"

namespace {

// The outcome of one packing run, with rects in the order the sizes were given, whatever order the
// packer placed them in.
struct Packed {
    bool ok;
    int width, height;
    std::vector<PackRect> rects;
};

// Runs one packer through its whole life. The count has to be set before the adds, because
// rectangles beyond it are ignored. The rectangles are fetched even when packing fails, so a test
// can look at what they hold then.
Packed pack(const std::vector<std::pair<int, int>>& sizes, int padding, bool square = false) {
    TexturePacker* p = createTexturePacker();
    p->setNumRects((int)sizes.size());
    for (auto s : sizes) p->addRect(s.first, s.second);
    // No atlas can have the size -7, so finding it afterwards proves that packRects left the
    // outputs alone.
    Packed r{false, -7, -7, {}};
    r.ok = p->packRects(&r.width, &r.height, padding, square);
    for (size_t i = 0; i < sizes.size(); ++i) {
        PackRect q;
        p->getRect((int)i, &q.x, &q.y, &q.width, &q.height);
        r.rects.push_back(q);
    }
    releaseTexturePacker(p);
    return r;
}

// The far edges are exclusive, so rectangles that only touch do not overlap: one at x = 0 of width
// 4 and one at x = 4 give 4 < 4, which is false.
bool overlap(const PackRect& a, const PackRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

TEST(Packer, AtlasSizesAndPlacements) {
    // A 16 x 16 atlas has room for only one of these squares. The next larger area offers 32 x 16,
    // where the three stand in a row at 0, 10 and 20.
    Packed three = pack({{10, 10}, {10, 10}, {10, 10}}, 0);
    ASSERT_TRUE(three.ok);
    EXPECT_EQ(three.width, 32);
    EXPECT_EQ(three.height, 16);
    EXPECT_EQ(three.rects[0].x, 0);
    EXPECT_EQ(three.rects[1].x, 10);
    EXPECT_EQ(three.rects[2].x, 20);
    for (const PackRect& r : three.rects) {
        EXPECT_EQ(r.y, 0);
        EXPECT_EQ(r.width, 10);
        EXPECT_EQ(r.height, 10);
    }

    // Padding goes on both sides: 100 + 2 * 2 = 104 needs 128, and 50 + 2 * 2 = 54 needs 64. The
    // rectangle that comes back has its own size and starts inside the padding.
    Packed padded = pack({{100, 50}}, 2);
    ASSERT_TRUE(padded.ok);
    EXPECT_EQ(padded.width, 128);
    EXPECT_EQ(padded.height, 64);
    EXPECT_EQ(padded.rects[0].x, 2);
    EXPECT_EQ(padded.rects[0].y, 2);
    EXPECT_EQ(padded.rects[0].width, 100);
    EXPECT_EQ(padded.rects[0].height, 50);

    // The same input would fit 128 x 64, but a square atlas has to take the larger side both ways.
    Packed square = pack({{100, 50}}, 2, true);
    EXPECT_EQ(square.width, 128);
    EXPECT_EQ(square.height, 128);

    // Equal exponent sums are tried from the middle outward.
    struct Case {
        std::vector<std::pair<int, int>> sizes;
        int width, height;
    };
    // Five squares of 30 show the order: 64 x 64 holds four. Of the sizes with twice that area,
    // 128 x 64 and 256 x 32 both have room, and the one nearer to a square wins. Two single pixels
    // give 2 x 1, so the wide form comes before the tall one.
    const Case cases[] = {
        {{{1, 1}}, 1, 1},
        {{{1, 1}, {1, 1}}, 2, 1},
        {{{1, 1}, {1, 1}, {1, 1}}, 2, 2},
        {{{1, 100}}, 1, 128},
        {{{100, 1}}, 128, 1},
        {{{30, 30}, {30, 30}, {30, 30}, {30, 30}, {30, 30}}, 128, 64},
        {{{2048, 2048}}, 2048, 2048},
    };
    for (const Case& c : cases) {
        Packed p = pack(c.sizes, 0);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.width, c.width) << c.sizes.size() << " of " << c.sizes[0].first;
        EXPECT_EQ(p.height, c.height) << c.sizes.size() << " of " << c.sizes[0].first;
    }
}

TEST(Packer, ManyRectanglesStayInsideAndApart) {
    std::vector<std::pair<int, int>> sizes;
    // A fixed seed gives the same sizes in every run. The multiplication wraps, which is defined
    // for unsigned values.
    unsigned seed = 7;
    for (int i = 0; i < 60; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Shifting before the cast keeps the value from being negative, so the remainders give
        // widths from 1 to 60 and heights from 1 to 45.
        sizes.push_back({1 + (int)(seed >> 16) % 60, 1 + (int)(seed >> 8) % 45});
    }
    const int pad = 1;
    Packed p = pack(sizes, pad);
    ASSERT_TRUE(p.ok);
    long long area = 0;
    // A lower bound: the atlas cannot be smaller than the padded rectangles together.
    for (auto s : sizes) area += (long long)(s.first + 2 * pad) * (s.second + 2 * pad);
    EXPECT_GE((long long)p.width * p.height, area);
    for (size_t i = 0; i < sizes.size(); ++i) {
        const PackRect& r = p.rects[i];
        EXPECT_EQ(r.width, sizes[i].first);
        EXPECT_EQ(r.height, sizes[i].second);
        EXPECT_GE(r.x, pad);
        EXPECT_GE(r.y, pad);
        EXPECT_LE(r.x + r.width + pad, p.width);
        EXPECT_LE(r.y + r.height + pad, p.height);
        // Both rectangles are grown by the padding, so neighbours must keep twice that distance.
        // With padding 1, one at x = 1 of width 10 reserves columns 0 to 11, and the next in that
        // row can start at 13 at the earliest.
        PackRect grown{r.x - pad, r.y - pad, r.width + 2 * pad, r.height + 2 * pad};
        for (size_t j = 0; j < i; ++j) {
            const PackRect& o = p.rects[j];
            EXPECT_FALSE(overlap(grown, PackRect{o.x - pad, o.y - pad, o.width + 2 * pad,
                                                 o.height + 2 * pad}))
                << i << " and " << j;
        }
    }
}

TEST(Packer, NothingFitsWritesNothing) {
    // The first two are one pixel too long for a side of 2048. Two squares of 1100 side by side
    // would need 2200, so four cannot share the atlas. In the last, the first rectangle fills the
    // atlas and leaves no room for a single pixel.
    for (const auto& sizes : std::vector<std::vector<std::pair<int, int>>>{
             {{2049, 1}},
             {{1, 2049}},
             {{1100, 1100}, {1100, 1100}, {1100, 1100}, {1100, 1100}},
             {{2048, 2048}, {1, 1}}}) {
        Packed p = pack(sizes, 0);
        EXPECT_FALSE(p.ok);
        EXPECT_EQ(p.width, -7);
        EXPECT_EQ(p.height, -7);
        for (const PackRect& r : p.rects) EXPECT_EQ(r.width, 0);
    }
    // Padding counts: 2047 fits alone, not with a pixel around it.
    EXPECT_TRUE(pack({{2047, 10}}, 0).ok);
    // 2047 + 2 * 1 = 2049 is over the limit of 2048.
    EXPECT_FALSE(pack({{2047, 10}}, 1).ok);
}

TEST(Packer, NegativePaddingCountsAsNone) {
    // Taken literally, -2 would shrink the square to 6, fit it into 8 and place it at -2. Width 16
    // and position 0 show that it counted as zero.
    Packed p = pack({{10, 10}}, -2);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.rects[0].x, 0);
    EXPECT_EQ(p.rects[0].y, 0);
    EXPECT_EQ(p.width, 16);
}

TEST(Packer, AddsBeyondTheCountAndBadIndicesAreIgnored) {
    // The concrete class is used here because the test looks at its sizes member at the end.
    MyTexturePacker p;
    p.setNumRects(1);
    p.addRect(5, 5);
    p.addRect(500, 500);  // beyond the count
    int w = 0, h = 0;
    ASSERT_TRUE(p.packRects(&w, &h, 0, false));
    // The 5 x 5 rectangle alone needs 8, so the 500 x 500 one was dropped.
    EXPECT_EQ(w, 8);
    // Starting from 1 makes the zeros below proof that a bad index writes to the outputs.
    int x = 1, y = 1, rw = 1, rh = 1;
    p.getRect(1, &x, &y, &rw, &rh);
    EXPECT_EQ(rw, 0);
    p.getRect(-1, &x, &y, &rw, &rh);
    EXPECT_EQ(rh, 0);
    // A negative count leaves an empty list, also removing the rectangle added before.
    p.setNumRects(-3);
    EXPECT_TRUE(p.sizes.empty());
}

TEST(MaxRects, InsertSplitsAndPrunesFreeSpace) {
    MaxRectsBin bin;
    EXPECT_TRUE(bin.freeRects.empty());
    bin.reset(16, 8);
    ASSERT_EQ(bin.freeRects.size(), 1u);
    // The piece takes the full height, so nothing is left above or below it and the free space
    // stays a single rectangle.
    PackRect r = bin.insert(4, 8, MaxRectsBin::BestShortSideFit);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.height, 8);
    ASSERT_EQ(bin.freeRects.size(), 1u);  // only the part right of it
    EXPECT_EQ(bin.freeRects[0].x, 4);
    EXPECT_EQ(bin.freeRects[0].width, 12);
    r = bin.insert(4, 4, MaxRectsBin::BottomLeft);
    EXPECT_EQ(r.x, 4);
    EXPECT_EQ(r.y, 0);
    // The widest free space is 12. A returned height of 0 signals the failure, and the used list
    // must not grow, so it still has two entries.
    EXPECT_EQ(bin.insert(13, 1, MaxRectsBin::BestAreaFit).height, 0);  // no room
    EXPECT_EQ(bin.usedRects.size(), 2u);
    // Free rectangles may overlap one another, but none may reach into a used one, or a later
    // insert could place a piece on top of it.
    for (const PackRect& f : bin.freeRects)
        for (const PackRect& u : bin.usedRects) EXPECT_FALSE(overlap(f, u));

    // Parts come above, below, left, right; an untouched rectangle stays.
    MaxRectsBin s;
    // The two only share the edge at x = 4. The result false means that the free rectangle stays
    // valid, and no parts are added.
    EXPECT_FALSE(s.splitFreeNode(PackRect{0, 0, 4, 4}, PackRect{4, 0, 2, 2}));
    EXPECT_TRUE(s.freeRects.empty());
    EXPECT_TRUE(s.splitFreeNode(PackRect{0, 0, 10, 10}, PackRect{3, 3, 2, 2}));
    ASSERT_EQ(s.freeRects.size(), 4u);
    EXPECT_EQ(s.freeRects[0].height, 3);   // above
    EXPECT_EQ(s.freeRects[1].y, 5);        // below
    EXPECT_EQ(s.freeRects[2].width, 3);    // left
    EXPECT_EQ(s.freeRects[3].x, 5);        // right

    MaxRectsBin prune;
    // The first and last lie inside the 4 x 4 one and go. Of the two equal ones exactly one must
    // stay, although each contains the other, since losing both would lose free space.
    prune.freeRects = {{0, 0, 2, 2}, {0, 0, 4, 4}, {5, 5, 1, 1}, {5, 5, 1, 1}, {1, 1, 1, 1}};
    prune.pruneFreeList();
    ASSERT_EQ(prune.freeRects.size(), 2u);
    EXPECT_EQ(prune.freeRects[0].width, 4);
    EXPECT_EQ(prune.freeRects[1].x, 5);
}

TEST(MaxRects, RulesChooseTheirFreeRectangle) {
    // Free space: a tall strip and a wide strip; which one each rule takes.
    auto bin = [] {
        MaxRectsBin b;
        b.reset(32, 32);
        // The free list is replaced after reset, which had filled it with the whole bin. The x of
        // the result then tells which one was taken: 0 for the strip, 10 for the band.
        b.freeRects = {{0, 0, 6, 30}, {10, 20, 20, 6}};
        return b;
    };
    struct Case {
        // Area compares what is left over: 6 * 30 - 25 = 155 in the strip, 20 * 6 - 25 = 95 in the
        // band. Bottom-left compares y plus height, 0 + 5 against 20 + 5.
        int rule, x;
    };
    // A 5 x 5 rectangle: leftovers (1, 25) in the strip, (15, 1) in the band.
    const Case cases[] = {
        {MaxRectsBin::BestShortSideFit, 10},  // min 1 vs 1, then max 25 vs 15: the band
        {MaxRectsBin::BestLongSideFit, 10},  // max 25 vs 15
        {MaxRectsBin::BestAreaFit, 10},      // 155 vs 95
        {MaxRectsBin::BottomLeft, 0},        // top 5 vs 25
        {MaxRectsBin::ContactPoint, 0},      // touches the left and top edges
    };
    for (const Case& c : cases) {
        // Inserting changes the free list, so each rule gets a fresh bin.
        MaxRectsBin b = bin();
        EXPECT_EQ(b.insert(5, 5, c.rule).x, c.x) << "rule " << c.rule;
    }
    MaxRectsBin b;
    b.reset(10, 10);
    b.usedRects = {{0, 0, 4, 4}};
    EXPECT_EQ(b.contactPointScore(4, 0, 3, 2), 2 + 3);  // beside the used one, on the top edge
    // The score adds up the touching lengths: 6 along the left edge of the bin, 4 along its bottom
    // at y = 10, and 4 under the used rectangle. The next one touches nothing and scores 0.
    EXPECT_EQ(b.contactPointScore(0, 4, 4, 6), 6 + 4 + 4);
    EXPECT_EQ(b.contactPointScore(5, 5, 2, 2), 0);
}

}  // namespace
