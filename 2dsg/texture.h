#pragma once
// A texture loaded from an image file (the Lua class Texture).
#include "texturebase.h"

class Texture : public TextureBase {
public:
    // Throws BrivaneException when the image cannot be loaded.
    Texture(Application* application, const char* filename, int filtering, int wrap, int format,
            bool maketransparent, unsigned int transparentColor);
};
