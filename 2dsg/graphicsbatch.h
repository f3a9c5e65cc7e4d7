#pragma once
// The common unit of geometry: one primitive list drawn with one program, texture
// and colour, its arrays kept with their GPU copies.
#include <cstddef>
#include <vector>

#include "2dsg/render/shaderengine.h"

class ShaderTexture;
struct TextureData;

struct Vec2 {
    float x, y;
};

// A vertex or index array with its GPU copy. Whoever fills `data` sets
// `modified`; the draw that uploads it clears the flag.
template <class T>
class GpuArray {
public:
    GpuArray() : cache(nullptr), modified(true) {}
    ~GpuArray() {
        delete cache;  // the cache first, then the data
        cache = nullptr;
    }
    GpuArray(const GpuArray&) = delete;
    GpuArray& operator=(const GpuArray&) = delete;

    size_t size() const { return data.size(); }
    bool empty() const { return data.empty(); }
    void clear() {
        data.clear();
        modified = true;
    }
    void resize(size_t n) {
        data.resize(n);
        modified = true;
    }
    void push_back(const T& v) {
        data.push_back(v);
        modified = true;
    }
    T& operator[](size_t i) { return data[i]; }
    const T& operator[](size_t i) const { return data[i]; }

    std::vector<T> data;
    ShaderBufferCache* cache;  // null until the first draw uploads it
    bool modified;
    // Index arrays: the largest index, found again whenever the data was modified.
    int maxIndex = -1;
};

class GraphicsBatch {
public:
    GraphicsBatch() { clear(); }

    // Triangles, no texture, empty arrays, colour 1, 1, 1, 1, plain colour.
    void clear();
    // Draws with `program` (null: the built-in textured or flat program) and
    // `indices` (null: the batch's own). An empty index list draws nothing.
    void draw(ShaderProgram* program = nullptr, GpuArray<unsigned short>* indices = nullptr);
    // The box of the vertices: 1e30, 1e30, -1e30, -1e30 when there are none.
    void getBounds(float* minX, float* minY, float* maxX, float* maxY) const;

    // Sets the batch's own colour and makes it apply (plainColor false).
    void setColor(float r, float g, float b, float a) {
        this->r = r;
        this->g = g;
        this->b = b;
        this->a = a;
        plainColor = false;
    }

    int primitive;
    TextureData* texture;  // not owned
    GpuArray<unsigned short> indices;
    GpuArray<Vec2> vertices;
    GpuArray<Vec2> textureCoordinates;
    float r, g, b, a;
    bool plainColor;  // true: only the inherited colour is used

    // How a texture record yields its GPU texture. The texture layer installs it;
    // while none is installed a textured batch draws nothing.
    typedef ShaderTexture* (*TextureResolver)(TextureData* texture);
    static TextureResolver textureResolver;
};
