/*
 * Draws one list of primitives with a program, an optional texture and a colour, and measures its
 * vertices. A draw first checks that indices and texture coordinates fit the vertices, then finds
 * the GPU texture, and only then touches the colour stack and the program. Arrays go out with
 * their modified flags and caches, so code that writes to them directly must set the flag before
 * drawing.
 */
#include "graphicsbatch.h"

#include "colorstack.h"

GraphicsBatch::TextureResolver GraphicsBatch::textureResolver = nullptr;

// The arrays keep their GPU caches; being marked modified, they are sent anew by the next draw.
void GraphicsBatch::clear() {
    primitive = ShaderProgram::Triangles;
    texture = nullptr;
    indices.clear();
    vertices.clear();
    textureCoordinates.clear();
    r = g = b = a = 1;
    plainColor = true;
}

void GraphicsBatch::draw(ShaderProgram* program, GpuArray<unsigned short>* indexArray) {
    GpuArray<unsigned short>& idx = indexArray ? *indexArray : indices;
    if (idx.empty()) return;
    ShaderEngine* engine = ShaderEngine::engine;
    if (!engine) return;

    // Indices past the vertices would make the GPU read outside the arrays.
    if (idx.modified || idx.maxIndex < 0) {
        int m = 0;
        for (unsigned short i : idx.data)
            if (i > m) m = i;
        idx.maxIndex = m;
    }
    if (static_cast<size_t>(idx.maxIndex) >= vertices.size()) return;
    // Coordinates are read once per vertex, so a shorter array would be read past its end.
    if (texture && textureCoordinates.size() < vertices.size()) return;

    ShaderTexture* gpuTexture = nullptr;
    if (texture) {
        gpuTexture = textureResolver ? textureResolver(texture) : nullptr;
        if (!gpuTexture) return;
    }

    // The early returns all lie above this push, so the pop at the end matches it. The batch's
    // colour multiplies the inherited one instead of replacing it.
    if (!plainColor) {
        ColorStack::push();
        ColorStack::multiply(r, g, b, a);
    }

    const ShaderProgram::PrimitiveType type = static_cast<ShaderProgram::PrimitiveType>(primitive);
    const int indexCount = static_cast<int>(idx.size());
    if (gpuTexture) {
        ShaderProgram* p = program ? program : ShaderProgram::TexturedProgram;
        engine->bindTexture(0, gpuTexture);
        if (p) {
            p->setData(0, ShaderProgram::DFLOAT, 2, vertices.data.data(),
                       static_cast<int>(vertices.size()), vertices.modified, &vertices.cache);
            p->setData(2, ShaderProgram::DFLOAT, 2, textureCoordinates.data.data(),
                       static_cast<int>(textureCoordinates.size()), textureCoordinates.modified,
                       &textureCoordinates.cache);
            p->drawElements(type, indexCount, ShaderProgram::DUSHORT, idx.data.data(),
                            idx.modified, &idx.cache);
            vertices.modified = false;
            textureCoordinates.modified = false;
        }
    } else {
        ShaderProgram* p = program ? program : ShaderProgram::FlatColorProgram;
        if (p) {
            // Attribute 2 is not set here, so a program passed in gets no coordinates from a batch
            // without a texture.
            p->setData(0, ShaderProgram::DFLOAT, 2, vertices.data.data(),
                       static_cast<int>(vertices.size()), vertices.modified, &vertices.cache);
            p->drawElements(type, indexCount, ShaderProgram::DUSHORT, idx.data.data(),
                            idx.modified, &idx.cache);
            vertices.modified = false;
        }
    }
    idx.modified = false;

    if (!plainColor) ColorStack::pop();
}

void GraphicsBatch::getBounds(float* minX, float* minY, float* maxX, float* maxY) const {
    // Starts inverted, so the first vertex sets all four sides. Every vertex counts, whether or
    // not an index names it.
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (const Vec2& v : vertices.data) {
        if (v.x < x0) x0 = v.x;
        if (v.y < y0) y0 = v.y;
        if (v.x > x1) x1 = v.x;
        if (v.y > y1) y1 = v.y;
    }
    if (minX) *minX = x0;
    if (minY) *minY = y0;
    if (maxX) *maxX = x1;
    if (maxY) *maxY = y1;
}
