/*
 * Passes its arguments on unchanged; the base constructor loads the file and may throw.
 */
#include "texture.h"

Texture::Texture(Application* application, const char* filename, int filtering, int wrap,
                 int format, bool maketransparent, unsigned int transparentColor)
    : TextureBase(application, filename, filtering, wrap, format, maketransparent,
                  transparentColor) {}
