/*
 * Draws a whole texture or a region of one as a single textured quad, placed by an anchor point. A
 * bitmap shows either a region or a texture, never both, and holds one reference on it. Each
 * change of source or anchor recomputes the offset first, then the vertices and the bounds, which
 * both read it. The corners stay cached in batch_ until then, and all bitmaps share one index
 * array when they draw.
 */
#include "bitmap.h"

#include "bitmapdata.h"
#include "libs/platform/gtexture.h"
#include "texturebase.h"

namespace {

// The indices every bitmap draws its strip with. Lives for the process; its GPU
// copy belongs to the engine it was made for and is dropped when that one goes.
GpuArray<unsigned short>& sharedIndices() {
    static GpuArray<unsigned short>* indices = new GpuArray<unsigned short>();
    static unsigned generation = gtexture_engineGeneration();
    // The old GPU copy cannot serve a new engine, so it is dropped, and the modified mark makes
    // the array count as not yet uploaded.
    if (generation != gtexture_engineGeneration()) {
        generation = gtexture_engineGeneration();
        delete indices->cache;
        indices->cache = nullptr;
        indices->modified = true;
    }
    if (indices->empty()) {
        // Corners are stored around the quad: top left, top right, bottom right, bottom left. The
        // order 0, 1, 3, 2 turns them into the strip triangles 0-1-3 and 1-3-2.
        indices->push_back(0);
        indices->push_back(1);
        indices->push_back(3);
        indices->push_back(2);
        indices->modified = true;
    }
    return *indices;
}

}  // namespace

Bitmap::Bitmap(Application* application, TextureBase* texture)
    : Sprite(application), region_(nullptr), texture_(texture), anchorX_(0), anchorY_(0),
      offsetX_(0), offsetY_(0), minX_(0), minY_(0), maxX_(0), maxY_(0) {
    // No updateOffset is needed in the constructors: the anchor starts at (0, 0), for which the
    // offset is (0, 0) as initialised.
    if (texture_) texture_->ref();
    installTextureResolver();
    updateVertices();
    updateBounds();
}

Bitmap::Bitmap(Application* application, BitmapData* region)
    : Sprite(application), region_(region), texture_(nullptr), anchorX_(0), anchorY_(0),
      offsetX_(0), offsetY_(0), minX_(0), minY_(0), maxX_(0), maxY_(0) {
    if (region_) region_->ref();
    installTextureResolver();
    updateVertices();
    updateBounds();
}

Bitmap::~Bitmap() {
    if (region_) region_->unref();
    if (texture_) texture_->unref();
}

void Bitmap::setAnchorPoint(float x, float y) {
    anchorX_ = x;
    anchorY_ = y;
    updateOffset();
    updateVertices();
    updateBounds();
}

void Bitmap::getAnchorPoint(float* x, float* y) const {
    if (x) *x = anchorX_;
    if (y) *y = anchorY_;
}

void Bitmap::setTexture(TextureBase* texture) {
    // Referenced before the old source is released; otherwise setting the texture already shown
    // could destroy it in between.
    if (texture) texture->ref();
    if (region_) region_->unref();
    if (texture_) texture_->unref();
    region_ = nullptr;
    texture_ = texture;
    updateOffset();
    updateVertices();
    updateBounds();
}

void Bitmap::setTextureRegion(BitmapData* region) {
    if (region) region->ref();
    if (region_) region_->unref();
    if (texture_) texture_->unref();
    texture_ = nullptr;
    region_ = region;
    updateOffset();
    updateVertices();
    updateBounds();
}

// Places the anchor, a fraction of the size, at the origin. A region's size includes its padding:
// width 100 with 10 on each side and anchor 0.5 gives -60. Without a source the size is 0, and so
// is the offset.
void Bitmap::updateOffset() {
    float w = 0, h = 0;
    if (region_) {
        // In float: the paddings and sizes come from Lua or a region list, and
        // their int sum can overflow.
        w = (float)region_->dx1 + (float)region_->width + (float)region_->dx2;
        h = (float)region_->dy1 + (float)region_->height + (float)region_->dy2;
    } else if (texture_ && texture_->data) {
        w = (float)texture_->data->baseWidth;
        h = (float)texture_->data->baseHeight;
    }
    offsetX_ = -anchorX_ * w;
    offsetY_ = -anchorY_ * h;
}

// Fills the four corners and their texture coordinates. Positions are multiplied by the texture's
// display scale, texture coordinates are not.
void Bitmap::updateVertices() {
    batch_.primitive = ShaderProgram::TriangleStrip;
    batch_.vertices.resize(4);
    batch_.textureCoordinates.resize(4);
    Vec2* v = batch_.vertices.data.data();
    Vec2* t = batch_.textureCoordinates.data.data();
    if (region_ && region_->texture && region_->texture->data) {
        const TextureBase* tex = region_->texture;
        const float sx = tex->displayScaleX, sy = tex->displayScaleY;
        // Only the inner part of a region is drawn, past its leading padding: offset -60, padding
        // 10 and width 100 span -50 to 50.
        const float x0 = offsetX_ + region_->dx1, y0 = offsetY_ + region_->dy1;
        const float x1 = x0 + region_->width, y1 = y0 + region_->height;
        batch_.texture = tex->data;
        v[0] = {sx * x0, sy * y0};
        v[1] = {sx * x1, sy * y0};
        v[2] = {sx * x1, sy * y1};
        v[3] = {sx * x0, sy * y1};
        t[0] = {region_->uLeft, region_->vTop};
        t[1] = {region_->uRight, region_->vTop};
        t[2] = {region_->uRight, region_->vBottom};
        t[3] = {region_->uLeft, region_->vBottom};
    } else if (texture_ && texture_->data) {
        const TextureData* d = texture_->data;
        const float sx = texture_->displayScaleX, sy = texture_->displayScaleY;
        const float x0 = offsetX_, y0 = offsetY_;
        const float x1 = x0 + d->baseWidth, y1 = y0 + d->baseHeight;
        // The image may fill only part of its allocated texture: 100 of 128 pixels ends at
        // 0.78125. An allocated size of 0 gives 0 instead of a division by zero.
        const float u = d->allocatedWidth > 0 ? (float)d->width / d->allocatedWidth : 0;
        const float w = d->allocatedHeight > 0 ? (float)d->height / d->allocatedHeight : 0;
        batch_.texture = texture_->data;
        v[0] = {sx * x0, sy * y0};
        v[1] = {sx * x1, sy * y0};
        v[2] = {sx * x1, sy * y1};
        v[3] = {sx * x0, sy * y1};
        t[0] = {0, 0};
        t[1] = {u, 0};
        t[2] = {u, w};
        t[3] = {0, w};
    } else {
        // Nothing to show (a pack made from no images has no texture).
        batch_.texture = nullptr;
        batch_.vertices.clear();
        batch_.textureCoordinates.clear();
    }
    // The arrays were written through raw pointers or cleared, so they are marked here for all
    // three branches.
    batch_.vertices.modified = true;
    batch_.textureCoordinates.modified = true;
}

// Unlike the vertices, a region's bounds include its padding: the example with offset -60 reaches
// from -60 to 60, times the display scale.
void Bitmap::updateBounds() {
    if (region_ && region_->texture) {
        const float sx = region_->texture->displayScaleX, sy = region_->texture->displayScaleY;
        minX_ = sx * offsetX_;
        minY_ = sy * offsetY_;
        maxX_ = sx * (offsetX_ + region_->dx1 + region_->width + region_->dx2);
        maxY_ = sy * (offsetY_ + region_->dy1 + region_->height + region_->dy2);
    } else if (texture_ && texture_->data) {
        const float sx = texture_->displayScaleX, sy = texture_->displayScaleY;
        minX_ = sx * offsetX_;
        minY_ = sy * offsetY_;
        maxX_ = sx * (offsetX_ + texture_->data->baseWidth);
        maxY_ = sy * (offsetY_ + texture_->data->baseHeight);
    } else {
        // Inverted on purpose: merging these bounds into others by minimum and maximum leaves the
        // others unchanged.
        minX_ = minY_ = 1e30f;
        maxX_ = maxY_ = -1e30f;
    }
}

void Bitmap::getContentBounds(float* minX, float* minY, float* maxX, float* maxY) const {
    if (minX) *minX = minX_;
    if (minY) *minY = minY_;
    if (maxX) *maxX = maxX_;
    if (maxY) *maxY = maxY_;
}

// With no drawable texture updateVertices leaves the arrays empty, and nothing is submitted.
void Bitmap::drawContent(const Matrix4x4*, float, float, float, float) {
    if (batch_.vertices.empty()) return;
    batch_.draw(shader_, &sharedIndices());
}
