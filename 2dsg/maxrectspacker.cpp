/*
 * Searches power-of-two atlas sizes by growing area and, for each, tries the bin's placement rules
 * until one fits every rectangle. Callers use setNumRects(), then addRect() for each rectangle,
 * then packRects(), and read positions with getRect(). The sizes stay unpadded, so packing can be
 * repeated with another padding.
 */
#include "maxrectspacker.h"

#include <algorithm>

void MyTexturePacker::setNumRects(int n) {
    sizes.assign(n > 0 ? (size_t)n : 0, Size{0, 0});
    placed.clear();
    added = 0;
}

void MyTexturePacker::addRect(int width, int height) {
    // Rectangles beyond the announced number are ignored; announced ones never added stay 0 x 0.
    if (added < 0 || (size_t)added >= sizes.size()) return;
    sizes[added++] = Size{width, height};
}

bool MyTexturePacker::packRects(int* width, int* height, int padding, bool square) {
    const int p = padding > 0 ? padding : 0;
    std::vector<Size> grown(sizes);
    long long maxW = 0, maxH = 0, area = 0;
    for (Size& s : grown) {
        // Padding goes on both sides: with padding 2, a 10x10 rectangle is packed as 14x14.
        s.width += 2 * p;
        s.height += 2 * p;
        maxW = std::max<long long>(maxW, s.width);
        maxH = std::max<long long>(maxH, s.height);
        area += (long long)s.width * s.height;
    }

    // The sum of both exponents fixes the area at 2^sum, so the first success has the smallest
    // area tried. With no rectangles that is 1 x 1.
    for (int sum = 0; sum <= 2 * MAX_EXPONENT; ++sum) {
        // Limits wx so that neither exponent exceeds MAX_EXPONENT: sum 12 allows 1..11, and
        // starting from the middle tries 64 x 64 first.
        const int lo = std::max(0, sum - MAX_EXPONENT), hi = std::min(sum, (int)MAX_EXPONENT);
        const int k = hi - lo + 1;
        const int mid = k / 2;
        int tried = 0;
        for (int step = 0; tried < k; ++step) {
            // mid, mid - 1, mid + 1, mid - 2, mid + 2, ...
            const int pos = step == 0 ? mid : (step % 2 ? mid - (step + 1) / 2 : mid + step / 2);
            // Positions off either end are skipped without counting, so the loop ends after all k
            // shapes were visited.
            if (pos < 0 || pos >= k) continue;
            ++tried;
            const int wx = lo + pos, hx = sum - wx;
            const long long w = 1LL << wx, h = 1LL << hx;
            if (square && wx != hx) continue;
            // Rejects sizes that cannot work before paying for a packing attempt.
            if (w < maxW || w * h < area || h < maxH) continue;
            for (int rule = 0; rule <= MaxRectsBin::ContactPoint; ++rule) {
                // A failed attempt leaves the bin partly filled, so each rule starts from an empty
                // one.
                bin.reset((int)w, (int)h);
                placed.clear();
                bool all = true;
                for (const Size& s : grown) {
                    PackRect r;
                    if (!bin.insert(s.width, s.height, rule, &r)) {
                        all = false;
                        break;
                    }
                    placed.push_back(r);
                }
                if (!all) continue;
                // Takes the padding off again: the 14x14 cell at (0, 0) becomes a 10x10 rectangle
                // at (2, 2).
                for (PackRect& r : placed) {
                    r.x += p;
                    r.y += p;
                    r.width -= 2 * p;
                    r.height -= 2 * p;
                }
                if (width) *width = (int)w;
                if (height) *height = (int)h;
                return true;
            }
        }
    }
    // Drops the last partial attempt, so getRect() reports zeros after a failure.
    placed.clear();
    return false;
}

void MyTexturePacker::getRect(int i, int* x, int* y, int* width, int* height) const {
    PackRect r{0, 0, 0, 0};
    if (i >= 0 && (size_t)i < placed.size()) r = placed[i];
    if (x) *x = r.x;
    if (y) *y = r.y;
    if (width) *width = r.width;
    if (height) *height = r.height;
}

TexturePacker* createTexturePacker() { return new MyTexturePacker(); }

void releaseTexturePacker(TexturePacker* packer) { delete packer; }
