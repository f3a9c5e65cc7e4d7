#pragma once
// Maximal-rectangles bin: free space kept as every maximal free rectangle, new
// rectangles placed by one of five rules. Never rotates.
#include <vector>

struct PackRect {
    int x, y, width, height;
};

class MaxRectsBin {
public:
    enum Rule {
        BestShortSideFit = 0,
        BestLongSideFit = 1,
        BestAreaFit = 2,
        BottomLeft = 3,
        ContactPoint = 4,
    };

    MaxRectsBin() : binWidth(0), binHeight(0) {}

    void reset(int width, int height);
    // Places a width x height rectangle; a rectangle of height 0 when none fits.
    PackRect insert(int width, int height, int rule);
    // The same with an explicit result, so that empty rectangles can be told apart.
    bool insert(int width, int height, int rule, PackRect* placed);

    // Appends to freeRects the parts of `freeRect` that `node` leaves, for the
    // caller to drop `freeRect`; false (nothing appended) when they do not overlap.
    bool splitFreeNode(const PackRect& freeRect, const PackRect& node);
    void pruneFreeList();
    int contactPointScore(int x, int y, int width, int height) const;

    int binWidth, binHeight;
    std::vector<PackRect> usedRects;
    std::vector<PackRect> freeRects;

private:
    bool findPosition(int width, int height, int rule, PackRect* node) const;
};
