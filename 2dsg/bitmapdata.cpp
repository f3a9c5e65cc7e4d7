/*
 * Ties a pixel rectangle to a texture and derives the texture coordinates of its edges. Both
 * constructors end in setRegion, which stores the numbers and then recomputes the coordinates, so
 * a change of region has to go through it to keep the two in step. One texture reference is held
 * from construction to destruction.
 */
#include "bitmapdata.h"

#include "texturebase.h"

BitmapData::BitmapData(TextureBase* texture)
    : BitmapData(texture, 0, 0, texture && texture->data ? texture->data->baseWidth : 0,
                 texture && texture->data ? texture->data->baseHeight : 0) {}

BitmapData::BitmapData(TextureBase* texture, int x, int y, int width, int height, int dx1,
                       int dy1, int dx2, int dy2)
    : texture(texture) {
    if (texture) texture->ref();
    setRegion(x, y, width, height, dx1, dy1, dx2, dy2);
}

BitmapData::~BitmapData() {
    if (texture) texture->unref();
}

void BitmapData::setRegion(int x, int y, int width, int height, int dx1, int dy1, int dx2,
                           int dy2) {
    this->x = x;
    this->y = y;
    this->width = width;
    this->height = height;
    this->dx1 = dx1;
    this->dy1 = dy1;
    this->dx2 = dx2;
    this->dy2 = dy2;
    updateTextureCoordinates();
}

void BitmapData::getRegion(int* x, int* y, int* width, int* height, int* dx1, int* dy1,
                           int* dx2, int* dy2) const {
    if (x) *x = this->x;
    if (y) *y = this->y;
    if (width) *width = this->width;
    if (height) *height = this->height;
    if (dx1) *dx1 = this->dx1;
    if (dy1) *dy1 = this->dy1;
    if (dx2) *dx2 = this->dx2;
    if (dy2) *dy2 = this->dy2;
}

// Divides by the allocated size, since the buffer may be larger than the image. With pixel scale
// 1, x 32, width 64 and allocated width 256, uLeft is 0.125 and uRight 0.375.
void BitmapData::updateTextureCoordinates() {
    uLeft = vTop = uRight = vBottom = 0;
    if (!texture || !texture->data) return;
    const TextureData* d = texture->data;
    if (d->allocatedWidth <= 0 || d->allocatedHeight <= 0) return;
    const double psx = texture->pixelScaleX, psy = texture->pixelScaleY;
    const double aw = d->allocatedWidth, ah = d->allocatedHeight;
    uLeft = (float)(psx * x / aw);
    vTop = (float)(psy * y / ah);
    // Summed in double, so a large x plus width cannot overflow int.
    uRight = (float)(psx * ((double)x + width) / aw);
    vBottom = (float)(psy * ((double)y + height) / ah);
}
