/*
 * Holds indexed geometry for a sprite and hands it to a shader program when the sprite is drawn.
 * The array setters only change memory and mark the arrays modified; drawContent later passes the
 * arrays on and clears the marks. Colours and texture coordinates are kept twice: as given, which
 * the getters return, and in the form the GPU takes, which is premultiplied bytes and coordinates
 * scaled by the texture in slot 0. The bounding box is found again only when it is asked for after
 * vertices or indices have changed.
 */
#include "gmesh.h"

#include <algorithm>
#include <cstring>

#include "colorstack.h"
#include "texturebase.h"

namespace {

// Bytes of one component, not of a whole element; callers multiply by the component count.
int genericElementSize(int type) {
    if (type == 0 || type == 1) return 1;
    if (type == 2 || type == 3) return 2;
    return 4;
}

// The fraction is cut off, not rounded, so 127.5 gives 127. The range is tested first because
// converting a float that does not fit the byte is undefined in C++.
unsigned char toByte(float v) {
    if (!(v > 0)) return 0;  // NaN too
    if (v >= 255) return 255;
    return static_cast<unsigned char>(v);
}

// The data of `count` elements of `elementBytes`, or a copy padded with zeros to
// `needed` elements when it is shorter, so a draw never reads past it.
const void* padded(const void* data, size_t count, size_t needed, size_t elementBytes,
                   std::vector<unsigned char>* scratch) {
    // The caller's own pointer comes back when nothing is missing; drawContent compares pointers
    // to tell the two cases apart.
    if (count >= needed) return data;
    // Zeroes the whole buffer, so nothing left from an earlier draw shows up in the padding.
    scratch->assign(needed * elementBytes, 0);
    // An empty vector may give a null pointer, which memcpy must not receive even for zero bytes.
    if (count) std::memcpy(scratch->data(), data, count * elementBytes);
    return scratch->data();
}

}  // namespace

// The box starts inverted, which is already right for a mesh without indices, so it need not be
// marked dirty.
GMesh::GMesh(Application* application, bool is3d)
    : Sprite(application), minX_(1e30f), minY_(1e30f), maxX_(-1e30f), maxY_(-1e30f),
      boundsDirty_(false), primitive_(ShaderProgram::Triangles), is3d_(is3d), colorRebuilds_(0) {
    // The slots are plain pointers and must be null before setTextureSlot, which releases whatever
    // it finds there.
    for (int i = 0; i < TEXTURE_SLOTS; ++i) {
        textures_[i] = nullptr;
        textureScaleX_[i] = textureScaleY_[i] = 1;
    }
    baked_[0] = baked_[1] = baked_[2] = baked_[3] = 1;
    installTextureResolver();
}

// Gives back the references setTextureSlot took. The generic arrays hold their caches as raw
// pointers, so these are deleted here, while the GpuArray members delete their own.
GMesh::~GMesh() {
    for (TextureBase*& t : textures_) {
        if (t) t->unref();
        t = nullptr;
    }
    for (GenericArray& g : generic_) {
        delete g.cache;
        g.cache = nullptr;
    }
}

// Grows the array to reach i and fills the gap with zeros: setting vertex 3 of an empty 2D mesh
// makes 8 floats, with vertices 0 to 2 at the origin. A 2D mesh drops z.
void GMesh::setVertex(int i, float x, float y, float z) {
    if (i < 0) return;
    const size_t c = components();
    const size_t at = static_cast<size_t>(i) * c;
    if (vertices_.size() < at + c) vertices_.data.resize(at + c, 0.0f);
    vertices_[at] = x;
    vertices_[at + 1] = y;
    if (is3d_) vertices_[at + 2] = z;
    vertices_.modified = true;
    boundsDirty_ = true;
}

// The index is not compared with the vertices here, so indices may be set before the vertices they
// name; drawContent checks them.
void GMesh::setIndex(int i, unsigned short index) {
    if (i < 0) return;
    if (indices_.size() < static_cast<size_t>(i) + 1) indices_.data.resize(i + 1, 0);
    indices_[i] = index;
    indices_.modified = true;
    boundsDirty_ = true;
}

// Each channel is multiplied by the inherited colour in baked_ and by both alphas. With baked_ all
// 1, colour 0xff8000 at alpha 0.5 gives the bytes 127, 64, 0, 127. colorBytes_ must already reach
// entry i.
void GMesh::bakeColor(size_t i) {
    const Color& c = colors_[i];
    // Clamped for the bytes only; getColor still returns the alpha as given. NaN fails the first
    // test and counts as 0.
    const float alpha = c.alpha > 0 ? (c.alpha < 1 ? c.alpha : 1) : 0;
    const float r = baked_[0], g = baked_[1], b = baked_[2], a = baked_[3];
    unsigned char* bytes = &colorBytes_[i * 4];
    bytes[0] = toByte(alpha * (a * (((c.color >> 16) & 0xff) * r)));
    bytes[1] = toByte(alpha * (a * (((c.color >> 8) & 0xff) * g)));
    bytes[2] = toByte(alpha * (a * ((c.color & 0xff) * b)));
    bytes[3] = toByte(alpha * (a * 255));
}

void GMesh::setColor(int i, unsigned int color, float alpha) {
    if (i < 0) return;
    const size_t n = static_cast<size_t>(i) + 1;
    // Both arrays grow together because bakeColor writes at i * 4. Entries in a gap have alpha 0
    // and zero bytes, so they are transparent.
    if (colors_.size() < n) {
        colors_.resize(n, Color{0, 0});
        colorBytes_.data.resize(n * 4, 0);
    }
    colors_[i] = Color{color, alpha};
    // baked_ holds the inherited colour last drawn with, so while that colour stays the same the
    // next draw need not rebuild the others.
    bakeColor(i);
    colorBytes_.modified = true;
}

void GMesh::setTextureCoordinate(int i, float u, float v) {
    if (i < 0) return;
    const size_t n = static_cast<size_t>(i) + 1;
    if (userTextureCoordinates_.size() < n) {
        userTextureCoordinates_.resize(n, Vec2{0, 0});
        textureCoordinates_.data.resize(n * 2, 0.0f);
    }
    userTextureCoordinates_[i] = Vec2{u, v};
    // Uses the scale of the texture now in slot 0. The texture may also be set later, since
    // setTextureSlot rescales all coordinates.
    textureCoordinates_[i * 2] = u * textureScaleX_[0];
    textureCoordinates_[i * 2 + 1] = v * textureScaleY_[0];
    textureCoordinates_.modified = true;
}

// count is in floats, not vertices: 8 floats are four 2D vertices. A remainder too short for a
// vertex is left out by the divisions by components().
void GMesh::setVertexArray(const float* values, int count) {
    vertices_.data.assign(values, values + std::max(count, 0));
    vertices_.modified = true;
    boundsDirty_ = true;
}

void GMesh::setIndexArray(const unsigned short* values, int count) {
    indices_.data.assign(values, values + std::max(count, 0));
    indices_.modified = true;
    boundsDirty_ = true;
}

void GMesh::setColorArray(const unsigned int* colors, const float* alphas, int count) {
    count = std::max(count, 0);
    // Sized in full first, so setColor never has to grow the arrays in the loop.
    colors_.assign(count, Color{0, 0});
    colorBytes_.data.assign(static_cast<size_t>(count) * 4, 0);
    for (int i = 0; i < count; ++i) setColor(i, colors[i], alphas[i]);
    // Needed when count is 0: the loop does not run, and setColor marks nothing.
    colorBytes_.modified = true;
}

void GMesh::setTextureCoordinateArray(const float* values, int count) {
    // count is in floats, and an odd last one is dropped: 7 values give 3 pairs.
    const size_t pairs = static_cast<size_t>(std::max(count, 0)) / 2;
    userTextureCoordinates_.resize(pairs);
    textureCoordinates_.data.resize(pairs * 2);
    for (size_t i = 0; i < pairs; ++i) {
        userTextureCoordinates_[i] = Vec2{values[2 * i], values[2 * i + 1]};
        textureCoordinates_[2 * i] = values[2 * i] * textureScaleX_[0];
        textureCoordinates_[2 * i + 1] = values[2 * i + 1] * textureScaleY_[0];
    }
    textureCoordinates_.modified = true;
}

// Copies the data, so the caller may free it afterwards. count is in elements of mult components:
// 10 elements of 3 components of type 2 take 3 * 2 * 10 = 60 bytes.
void GMesh::setGenericArray(int slot, const void* data, int type, int mult, int count) {
    if (slot < GENERIC_FIRST || slot > GENERIC_LAST) return;
    GenericArray& g = generic_[slot - GENERIC_FIRST];
    g.data.clear();
    g.data.shrink_to_fit();
    // Stays false when the input is refused, so null data empties the slot and drawContent skips
    // it.
    g.present = false;
    g.type = type;
    g.mult = mult;
    g.count = count;
    g.modified = true;
    if (!data || mult <= 0 || count < 0) return;
    const size_t bytes = static_cast<size_t>(mult) * genericElementSize(type) * count;
    const unsigned char* from = static_cast<const unsigned char*>(data);
    g.data.assign(from, from + bytes);
    g.present = true;
}

void GMesh::resizeVertexArray(int n) {
    vertices_.data.resize(static_cast<size_t>(std::max(n, 0)) * components(), 0.0f);
    vertices_.modified = true;
    boundsDirty_ = true;
}

void GMesh::resizeIndexArray(int n) {
    indices_.data.resize(static_cast<size_t>(std::max(n, 0)), 0);
    indices_.modified = true;
    boundsDirty_ = true;
}

// Entries added by growing are transparent until they are set.
void GMesh::resizeColorArray(int n) {
    const size_t count = static_cast<size_t>(std::max(n, 0));
    colors_.resize(count, Color{0, 0});
    colorBytes_.data.resize(count * 4, 0);
    colorBytes_.modified = true;
}

void GMesh::resizeTextureCoordinateArray(int n) {
    const size_t count = static_cast<size_t>(std::max(n, 0));
    userTextureCoordinates_.resize(count, Vec2{0, 0});
    textureCoordinates_.data.resize(count * 2, 0.0f);
    textureCoordinates_.modified = true;
}

void GMesh::clearVertexArray() {
    vertices_.clear();
    boundsDirty_ = true;
}

void GMesh::clearIndexArray() {
    indices_.clear();
    boundsDirty_ = true;
}

void GMesh::clearColorArray() {
    colors_.clear();
    colorBytes_.clear();
}

void GMesh::clearTextureCoordinateArray() {
    userTextureCoordinates_.clear();
    textureCoordinates_.clear();
}

int GMesh::getVertexArraySize() const { return static_cast<int>(vertices_.size() / components()); }

void GMesh::getVertex(int i, float* x, float* y, float* z) const {
    const size_t at = static_cast<size_t>(i) * components();
    if (x) *x = vertices_[at];
    if (y) *y = vertices_[at + 1];
    if (z) *z = is3d_ ? vertices_[at + 2] : 0.0f;
}

void GMesh::getIndex(int i, unsigned short* index) const {
    if (index) *index = indices_[i];
}

void GMesh::getColor(int i, unsigned int* color, float* alpha) const {
    if (color) *color = colors_[i].color;
    if (alpha) *alpha = colors_[i].alpha;
}

void GMesh::getTextureCoordinate(int i, float* u, float* v) const {
    if (u) *u = userTextureCoordinates_[i].x;
    if (v) *v = userTextureCoordinates_[i].y;
}

// Starts from the coordinates as given, not from the scaled ones, so texture changes pile up no
// rounding errors and a scale of 0 can be undone.
void GMesh::rescaleTextureCoordinates() {
    for (size_t i = 0; i < userTextureCoordinates_.size(); ++i) {
        textureCoordinates_[2 * i] = userTextureCoordinates_[i].x * textureScaleX_[0];
        textureCoordinates_[2 * i + 1] = userTextureCoordinates_[i].y * textureScaleY_[0];
    }
    textureCoordinates_.modified = true;
}

void GMesh::setTextureSlot(int slot, TextureBase* texture) {
    if (slot < 0 || slot >= TEXTURE_SLOTS) return;
    // The new texture is referenced before the old one is released; otherwise setting the same
    // texture again could destroy it.
    if (texture) texture->ref();
    if (textures_[slot]) textures_[slot]->unref();
    textures_[slot] = texture;
    float sx = 1, sy = 1;
    if (texture && texture->data) {
        const TextureData* d = texture->data;
        // Maps texture pixels to 0..1 across the allocated image: with pixelScaleX 1 and a width
        // of 256, u = 64 becomes 0.25.
        sx = d->allocatedWidth > 0 ? texture->pixelScaleX / d->allocatedWidth : 0;
        sy = d->allocatedHeight > 0 ? texture->pixelScaleY / d->allocatedHeight : 0;
    }
    const bool changed = sx != textureScaleX_[slot] || sy != textureScaleY_[slot];
    textureScaleX_[slot] = sx;
    textureScaleY_[slot] = sy;
    // Only slot 0 scales the coordinates, so a change in another slot leaves them alone.
    if (slot == 0 && changed) rescaleTextureCoordinates();
}

// Only vertices named by an index count, so an unused vertex does not widen the box. Without a
// valid index the box stays inverted. The members are mutable so that the const getContentBounds
// can refresh them.
void GMesh::rebuildBounds() const {
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    const size_t c = components();
    const size_t vertexCount = vertices_.size() / c;
    for (unsigned short index : indices_.data) {
        if (index >= vertexCount) continue;  // names no vertex
        const float x = vertices_[index * c], y = vertices_[index * c + 1];
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    minX_ = x0;
    minY_ = y0;
    maxX_ = x1;
    maxY_ = y1;
    boundsDirty_ = false;
}

void GMesh::getContentBounds(float* minX, float* minY, float* maxX, float* maxY) const {
    if (boundsDirty_) rebuildBounds();
    if (minX) *minX = minX_;
    if (minY) *minY = minY_;
    if (maxX) *maxX = maxX_;
    if (maxY) *maxY = maxY_;
}

void GMesh::drawContent(const Matrix4x4*, float, float, float, float) {
    ShaderEngine* engine = ShaderEngine::engine;
    if (!engine) return;
    // Switched on before the early returns, so even a 3D mesh with nothing to draw does it;
    // drawAfterChildren switches it off.
    if (is3d_) engine->setDepthTest(true);
    if (vertices_.size() < 1) return;

    const size_t c = components();
    const size_t vertexCount = vertices_.size() / c;
    if (indices_.empty() || vertexCount == 0) return;
    // An index past the vertices would make the GPU read outside every array.
    if (indices_.modified || indices_.maxIndex < 0) {
        // The result is kept between draws, so an unchanged mesh does not scan its indices again.
        int m = 0;
        for (unsigned short i : indices_.data) m = std::max<int>(m, i);
        indices_.maxIndex = m;
    }
    // One bad index drops the whole mesh: with 4 vertices, a largest index of 4 draws nothing.
    if (static_cast<size_t>(indices_.maxIndex) >= vertexCount) return;

    const bool hasColors = !colorBytes_.empty();
    ShaderProgram* program = hasColors ? ShaderProgram::VertexColorProgram
                                       : ShaderProgram::FlatColorProgram;
    // Without coordinates the texture in slot 0 is not bound, and the untextured choice above
    // stands.
    if (textures_[0] && textures_[0]->data && !textureCoordinates_.empty()) {
        engine->bindTexture(0, textures_[0]->data->getInternalTexture());
        program = hasColors ? ShaderProgram::TexturedVertexColorProgram
                            : ShaderProgram::TexturedProgram;
    }
    for (int slot = 1; slot < TEXTURE_SLOTS; ++slot)
        if (textures_[slot] && textures_[slot]->data)
            engine->bindTexture(slot, textures_[slot]->data->getInternalTexture());
    // The sprite's own program replaces the built-in choice, but the textures bound above stay
    // bound.
    if (shader_) program = shader_;
    if (!program) return;

    program->setData(0, ShaderProgram::DFLOAT, (int)c, vertices_.data.data(), (int)vertexCount,
                     vertices_.modified, &vertices_.cache);
    // Cleared only after setData has seen the flag, or the change would not reach the GPU copy.
    vertices_.modified = false;

    std::vector<unsigned char>* pads = padScratches_;
    if (hasColors) {
        float r, g, b, a;
        ColorStack::get(&r, &g, &b, &a);
        // The inherited colour is part of the bytes, so a different one means baking them all
        // again before they are sent below.
        if (r != baked_[0] || g != baked_[1] || b != baked_[2] || a != baked_[3]) {
            baked_[0] = r;
            baked_[1] = g;
            baked_[2] = b;
            baked_[3] = a;
            for (size_t i = 0; i < colors_.size(); ++i) bakeColor(i);
            colorBytes_.modified = true;
            ++colorRebuilds_;
        }
        const size_t entries = colorBytes_.size() / 4;
        // With 4 vertices and 3 colours the copy holds 16 bytes, and the last vertex is
        // transparent.
        const void* data = padded(colorBytes_.data.data(), entries, vertexCount, 4, &pads[1]);
        // The cache goes with the array's own data; a padded copy is sent without one and as
        // modified.
        const bool own = data == colorBytes_.data.data();
        program->setData(1, ShaderProgram::DUBYTE, 4, data, (int)std::max(entries, vertexCount),
                         own ? colorBytes_.modified : true, own ? &colorBytes_.cache : nullptr);
        colorBytes_.modified = false;
    }
    // Sent whenever there are any, even with no texture in slot 0, so a program set on the sprite
    // can read them.
    if (!textureCoordinates_.empty()) {
        const size_t pairs = textureCoordinates_.size() / 2;
        const void* data =
            padded(textureCoordinates_.data.data(), pairs, vertexCount, 8, &pads[2]);
        const bool own = data == textureCoordinates_.data.data();
        program->setData(2, ShaderProgram::DFLOAT, 2, data, (int)std::max(pairs, vertexCount),
                         own ? textureCoordinates_.modified : true,
                         own ? &textureCoordinates_.cache : nullptr);
        textureCoordinates_.modified = false;
    }
    for (int slot = GENERIC_FIRST; slot <= GENERIC_LAST; ++slot) {
        GenericArray& g = generic_[slot - GENERIC_FIRST];
        if (!g.present) continue;
        const size_t element = static_cast<size_t>(g.mult) * genericElementSize(g.type);
        const size_t count = static_cast<size_t>(g.count);
        const void* data = padded(g.data.data(), count, vertexCount, element, &pads[slot]);
        const bool own = data == g.data.data();
        program->setData(slot, static_cast<ShaderProgram::DataType>(g.type), g.mult, data,
                         (int)std::max(count, vertexCount), own ? g.modified : true,
                         own ? &g.cache : nullptr);
        g.modified = false;
    }
    // Must follow the setData calls, since it draws with the attributes they set.
    program->drawElements(static_cast<ShaderProgram::PrimitiveType>(primitive_),
                          (int)indices_.size(), ShaderProgram::DUSHORT, indices_.data.data(),
                          indices_.modified, &indices_.cache);
    indices_.modified = false;
}

void GMesh::drawAfterChildren() {
    if (is3d_ && ShaderEngine::engine) ShaderEngine::engine->setDepthTest(false);
}
