#pragma once
// A rectangular region of a texture with padding on each side (the Lua class
// TextureRegion). Region units are pixels of the image as listed; the texture's
// pixelScale turns them into loaded pixels and its displayScale into logical units.
#include "libs/core/greferenced.h"

class TextureBase;

class BitmapData : public GReferenced {
public:
    // The whole texture: its base size, no padding.
    explicit BitmapData(TextureBase* texture);
    BitmapData(TextureBase* texture, int x, int y, int width, int height, int dx1 = 0,
               int dy1 = 0, int dx2 = 0, int dy2 = 0);
    ~BitmapData() override;

    void setRegion(int x, int y, int width, int height, int dx1, int dy1, int dx2, int dy2);
    // Null outputs are skipped.
    void getRegion(int* x, int* y, int* width, int* height, int* dx1, int* dy1, int* dx2,
                   int* dy2) const;

    TextureBase* texture;  // one reference held
    int x, y, width, height;
    int dx1, dy1, dx2, dy2;
    float uLeft, vTop, uRight, vBottom;

private:
    void updateTextureCoordinates();
};
