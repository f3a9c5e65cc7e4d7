#pragma once
// Packs a list of rectangles into the smallest power-of-two atlas (up to
// 2048 x 2048) that holds them all, for texture packs and glyph atlases.
#include <vector>

#include "maxrectsbin.h"

class TexturePacker {
public:
    virtual ~TexturePacker() {}
    // Starts a packing of n rectangles.
    virtual void setNumRects(int n) = 0;
    virtual void addRect(int width, int height) = 0;
    // On success writes the atlas size and returns true; otherwise writes
    // nothing and returns false. A negative padding counts as 0.
    virtual bool packRects(int* width, int* height, int padding, bool square) = 0;
    // The i-th rectangle as placed, in the order added; zeros when out of range.
    virtual void getRect(int i, int* x, int* y, int* width, int* height) const = 0;
};

class MyTexturePacker : public TexturePacker {
public:
    enum { MAX_EXPONENT = 11 };  // 2048

    MyTexturePacker() : added(0) {}
    void setNumRects(int n) override;
    void addRect(int width, int height) override;
    bool packRects(int* width, int* height, int padding, bool square) override;
    void getRect(int i, int* x, int* y, int* width, int* height) const override;

    struct Size {
        int width, height;
    };
    std::vector<Size> sizes;
    std::vector<PackRect> placed;
    int added;
    MaxRectsBin bin;
};

TexturePacker* createTexturePacker();
void releaseTexturePacker(TexturePacker* packer);
