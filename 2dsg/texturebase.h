#pragma once
// A texture or texture region as drawables hold it: the record of its platform
// texture and the scales between region units, image pixels and logical units.
#include "libs/core/greferenced.h"
#include "texturefactory.h"

class Application;

class TextureBase : public GReferenced {
public:
    // Scales 1, no data; a subclass fills it.
    explicit TextureBase(Application* application);
    // Loads the file (grayscale off). Throws BrivaneException when it cannot.
    TextureBase(Application* application, const char* filename, int filtering, int wrap,
                int format, bool maketransparent, unsigned int transparentColor);
    ~TextureBase() override;

    // Region units to logical units: 1, or 1 / scale for a pack of a scaled list.
    float displayScaleX, displayScaleY;
    // Region units to image pixels: width / baseWidth and height / baseHeight.
    float pixelScaleX, pixelScaleY;
    TextureData* data;  // owned; null until filled
    Application* application;

protected:
    // The application's factory; without an application, one that picks no
    // scaled variants.
    TextureFactory* factory() const;
    // pixelScale from the record's image and base sizes.
    void updatePixelScale();
};

// Installs the lookup from texture records to engine textures that graphics
// batches draw with; idempotent.
void installTextureResolver();
