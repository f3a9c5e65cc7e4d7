/*
 * Ties a drawable's texture record to the factory that creates and frees it, and gives graphics
 * batches a function that turns a record into an engine texture. The file constructor first
 * delegates to the plain one, then loads, then derives the pixel scales.
 */
#include "texturebase.h"

#include "application.h"
#include "graphicsbatch.h"

namespace {
ShaderTexture* resolveTexture(TextureData* texture) {
    return texture ? texture->getInternalTexture() : nullptr;
}
}  // namespace

TextureFactory* TextureBase::factory() const {
    static TextureFactory standalone(nullptr);
    return application ? application->getTextureFactory() : &standalone;
}

void installTextureResolver() { GraphicsBatch::textureResolver = resolveTexture; }

TextureBase::TextureBase(Application* application)
    : displayScaleX(1), displayScaleY(1), pixelScaleX(1), pixelScaleY(1), data(nullptr),
      application(application) {
    installTextureResolver();
}

TextureBase::TextureBase(Application* application, const char* filename, int filtering, int wrap,
                         int format, bool maketransparent, unsigned int transparentColor)
    : TextureBase(application) {
    TextureParameters parameters;
    parameters.filtering = filtering;
    parameters.wrap = wrap;
    parameters.format = format;
    parameters.maketransparent = maketransparent;
    parameters.transparentColor = transparentColor;
    parameters.grayscale = false;
    // The delegated constructor has finished by now, so a throw here runs the destructor, which
    // finds data still null and frees nothing.
    data = factory()->createTextureFromFile(filename, parameters);
    updatePixelScale();
}

TextureBase::~TextureBase() {
    // Freeing needs nothing of the application, which may already be gone.
    if (data) TextureFactory(nullptr).destroyTexture(data);
}

// An image 128 pixels wide with a base width of 64 gives 2. Without data the scales stay as they
// are.
void TextureBase::updatePixelScale() {
    if (!data) return;
    // A base size of 0 (a one-pixel variant at scale 2) would divide by zero.
    pixelScaleX = data->baseWidth > 0 ? (float)data->width / (float)data->baseWidth : 1.0f;
    pixelScaleY = data->baseHeight > 0 ? (float)data->height / (float)data->baseHeight : 1.0f;
}
