#pragma once
// A texture the scene can draw into (the Lua class RenderTarget); shown like
// any other texture afterwards. RGBA 8 bits, wrap clamp.
#include "texturebase.h"

class Sprite;

class GRenderTarget : public TextureBase {
public:
    // Sizes are clamped to 1..TextureFactory::MAX_RENDER_TARGET_SIZE.
    GRenderTarget(Application* application, int width, int height, int filtering);

    // Fills the target with the colour (0xRRGGBB) at that alpha, premultiplied.
    void clear(unsigned int color, float alpha);
    // Draws the sprite and its subtree into the target: scene (0, 0) is the
    // texture's first pixel, one unit a texel. Leaves viewport and projection set.
    void draw(Sprite* sprite);
};
