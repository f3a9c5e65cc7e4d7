/*
 * Tracks the free space of a bin as overlapping free rectangles and places each new one at the
 * top-left corner of a free rectangle chosen by score. An insertion picks the position, replaces
 * each free rectangle the new one overlaps by the strips left around it, then prunes strips
 * contained in others. The used list feeds the contact score of later insertions, so results
 * depend on insertion order. Call reset() first: without it there is no free rectangle and
 * insertions fail.
 */
#include "maxrectsbin.h"

#include <algorithm>
#include <climits>

namespace {

bool contains(const PackRect& outer, const PackRect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y &&
           inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// Intervals that merely touch share a length of 0, as do disjoint ones: 0..10 and 10..20 give 10 -
// 10 = 0.
int commonIntervalLength(int a0, int a1, int b0, int b1) {
    if (a1 < b0 || b1 < a0) return 0;
    return std::min(a1, b1) - std::max(a0, b0);
}

}  // namespace

void MaxRectsBin::reset(int width, int height) {
    binWidth = width;
    binHeight = height;
    usedRects.clear();
    freeRects.clear();
    freeRects.push_back(PackRect{0, 0, width, height});
}

PackRect MaxRectsBin::insert(int width, int height, int rule) {
    PackRect r{0, 0, 0, 0};
    if (!insert(width, height, rule, &r)) r = PackRect{0, 0, 0, 0};
    return r;
}

// When nothing fits, both lists and *placed stay as they were.
bool MaxRectsBin::insert(int width, int height, int rule, PackRect* placed) {
    PackRect node{0, 0, 0, 0};
    if (!findPosition(width, height, rule, &node)) return false;
    // The count is taken before splitting because splitFreeNode appends strips to the same vector.
    // Those strips already lie clear of the node, so they need no visit.
    size_t count = freeRects.size();
    for (size_t i = 0; i < count; ++i) {
        // A copy, since appending strips may reallocate the vector and leave a reference dangling.
        const PackRect f = freeRects[i];
        if (splitFreeNode(f, node)) {
            freeRects.erase(freeRects.begin() + i);
            // Steps back so the element shifted into this slot is visited too. At i = 0 the
            // unsigned index wraps and the loop's increment brings it back to 0.
            --i;
            --count;
        }
    }
    pruneFreeList();
    usedRects.push_back(node);
    if (placed) *placed = node;
    return true;
}

// Lower scores win except under ContactPoint, where higher ones do. Comparisons are strict, so on
// a full tie the earlier free rectangle is kept, and the order of freeRects affects the layout.
bool MaxRectsBin::findPosition(int width, int height, int rule, PackRect* node) const {
    bool found = false;
    long long best1 = LLONG_MAX, best2 = LLONG_MAX;
    int bestScore = -1;
    for (const PackRect& f : freeRects) {
        if (f.width < width || f.height < height) continue;
        const long long lw = f.width - width, lh = f.height - height;
        const long long shortSide = std::min(lw, lh), longSide = std::max(lw, lh);
        bool better = false;
        switch (rule) {
        case BestShortSideFit:
            better = shortSide < best1 || (shortSide == best1 && longSide < best2);
            if (better) best1 = shortSide, best2 = longSide;
            break;
        case BestLongSideFit:
            better = longSide < best1 || (longSide == best1 && shortSide < best2);
            if (better) best1 = longSide, best2 = shortSide;
            break;
        case BestAreaFit: {
            // Widened before multiplying so that large areas do not overflow an int.
            const long long fit = (long long)f.width * f.height - (long long)width * height;
            better = fit < best1 || (fit == best1 && shortSide < best2);
            if (better) best1 = fit, best2 = shortSide;
            break;
        }
        case BottomLeft: {
            // Prefers the smallest bottom edge in y, then the smallest x.
            const long long top = (long long)f.y + height;
            better = top < best1 || (top == best1 && f.x < best2);
            if (better) best1 = top, best2 = f.x;
            break;
        }
        case ContactPoint: {
            const int score = contactPointScore(f.x, f.y, width, height);
            // bestScore starts at -1, so a position that touches nothing and scores 0 can still be
            // taken.
            better = score > bestScore;
            if (better) bestScore = score;
            break;
        }
        default:
            return false;
        }
        if (better) {
            *node = PackRect{f.x, f.y, width, height};
            found = true;
        }
    }
    return found;
}

bool MaxRectsBin::splitFreeNode(const PackRect& f, const PackRect& n) {
    // Sharing an edge is not overlapping, so a free rectangle that only touches the node is kept
    // whole.
    if (n.x >= f.x + f.width || n.x + n.width <= f.x || n.y >= f.y + f.height ||
        n.y + n.height <= f.y)
        return false;
    // Each strip spans the full width or height of f, so strips overlap at the corners. A 30x20
    // node at the origin of a 100x100 area leaves {0, 20, 100, 80} and {30, 0, 70, 100}.
    if (n.y > f.y) freeRects.push_back(PackRect{f.x, f.y, f.width, n.y - f.y});
    if (n.y + n.height < f.y + f.height)
        freeRects.push_back(
            PackRect{f.x, n.y + n.height, f.width, f.y + f.height - (n.y + n.height)});
    if (n.x > f.x) freeRects.push_back(PackRect{f.x, f.y, n.x - f.x, f.height});
    if (n.x + n.width < f.x + f.width)
        freeRects.push_back(
            PackRect{n.x + n.width, f.y, f.x + f.width - (n.x + n.width), f.height});
    return true;
}

void MaxRectsBin::pruneFreeList() {
    for (size_t i = 0; i < freeRects.size(); ++i) {
        for (size_t j = i + 1; j < freeRects.size(); ++j) {
            // Of two identical rectangles the earlier is dropped here and the later survives. The
            // break is needed because index i now names another element.
            if (contains(freeRects[j], freeRects[i])) {
                freeRects.erase(freeRects.begin() + i);
                --i;
                break;
            }
            if (contains(freeRects[i], freeRects[j])) {
                freeRects.erase(freeRects.begin() + j);
                --j;
            }
        }
    }
}

int MaxRectsBin::contactPointScore(int x, int y, int width, int height) const {
    int score = 0;
    // Touching a bin wall counts like touching a neighbour: the score is the total edge length in
    // contact.
    if (x == 0 || x + width == binWidth) score += height;
    if (y == 0 || y + height == binHeight) score += width;
    for (const PackRect& u : usedRects) {
        if (u.x == x + width || u.x + u.width == x)
            score += commonIntervalLength(u.y, u.y + u.height, y, y + height);
        if (u.y == y + height || u.y + u.height == y)
            score += commonIntervalLength(u.x, u.x + u.width, x, x + width);
    }
    return score;
}
