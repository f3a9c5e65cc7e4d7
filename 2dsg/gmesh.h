#pragma once
// The sprite of arbitrary indexed geometry: 2D or 3D vertices, 16-bit indices,
// per-vertex colours, texture coordinates in texture pixels, eight texture
// slots and five generic attributes (3..7) for a project's own programs.
#include <vector>

#include "graphicsbatch.h"
#include "sprite.h"

class TextureBase;

class GMesh : public Sprite {
public:
    static const int TEXTURE_SLOTS = 8;
    static const int GENERIC_FIRST = 3, GENERIC_LAST = 7;

    GMesh(Application* application, bool is3d);
    ~GMesh() override;

    bool is3d() const { return is3d_; }

    // Element operations take 0-based indices and grow their arrays to reach
    // them; a negative index is ignored.
    void setVertex(int i, float x, float y, float z = 0);
    void setIndex(int i, unsigned short index);
    void setColor(int i, unsigned int color, float alpha);
    void setTextureCoordinate(int i, float u, float v);

    void setVertexArray(const float* values, int count);
    void setIndexArray(const unsigned short* values, int count);
    void setColorArray(const unsigned int* colors, const float* alphas, int count);
    void setTextureCoordinateArray(const float* values, int count);
    // Slots 3..7 only. Types 0, 1 take 1 byte, 2, 3 take 2, others 4.
    void setGenericArray(int slot, const void* data, int type, int mult, int count);

    // Negative sizes count as 0.
    void resizeVertexArray(int n);
    void resizeIndexArray(int n);
    void resizeColorArray(int n);
    void resizeTextureCoordinateArray(int n);

    void clearVertexArray();
    void clearIndexArray();
    void clearColorArray();
    void clearTextureCoordinateArray();

    int getVertexArraySize() const;
    int getIndexArraySize() const { return (int)indices_.size(); }
    int getColorArraySize() const { return (int)colors_.size(); }
    int getTextureCoordinateArraySize() const { return (int)userTextureCoordinates_.size(); }

    // i must lie within the array read.
    void getVertex(int i, float* x, float* y, float* z = nullptr) const;
    void getIndex(int i, unsigned short* index) const;
    void getColor(int i, unsigned int* color, float* alpha) const;
    void getTextureCoordinate(int i, float* u, float* v) const;

    void setPrimitiveType(int type) { primitive_ = type; }
    int primitiveType() const { return primitive_; }

    // A slot outside 0..7 is ignored.
    void setTextureSlot(int slot, TextureBase* texture);
    void setTexture(TextureBase* texture) { setTextureSlot(0, texture); }
    void clearTexture() { setTextureSlot(0, nullptr); }
    TextureBase* textureSlot(int slot) const {
        return slot >= 0 && slot < TEXTURE_SLOTS ? textures_[slot] : nullptr;
    }

    void getContentBounds(float* minX, float* minY, float* maxX, float* maxY) const override;
    void drawContent(const Matrix4x4* world, float minX, float minY, float maxX,
                     float maxY) override;
    void drawAfterChildren() override;

    // Inspection for tests.
    const std::vector<unsigned char>& colorBytes() const { return colorBytes_.data; }
    const std::vector<float>& scaledTextureCoordinates() const {
        return textureCoordinates_.data;
    }
    int colorRebuilds() const { return colorRebuilds_; }

private:
    struct GenericArray {
        std::vector<unsigned char> data;
        bool present = false;
        int type = 0, mult = 0, count = 0;
        ShaderBufferCache* cache = nullptr;
        bool modified = true;
    };

    void bakeColor(size_t i);
    void rescaleTextureCoordinates();
    void rebuildBounds() const;
    int components() const { return is3d_ ? 3 : 2; }

    GpuArray<float> vertices_;
    GpuArray<unsigned short> indices_;
    GpuArray<unsigned char> colorBytes_;
    struct Color {
        unsigned int color;
        float alpha;
    };
    std::vector<Color> colors_;
    GpuArray<float> textureCoordinates_;
    std::vector<Vec2> userTextureCoordinates_;
    GenericArray generic_[GENERIC_LAST - GENERIC_FIRST + 1];
    TextureBase* textures_[TEXTURE_SLOTS];
    float textureScaleX_[TEXTURE_SLOTS], textureScaleY_[TEXTURE_SLOTS];
    float baked_[4];
    mutable float minX_, minY_, maxX_, maxY_;
    mutable bool boundsDirty_;
    int primitive_;
    bool is3d_;
    int colorRebuilds_;
    // Attribute data padded to the vertex count, by attribute number; each must
    // live until the draw call, since a back end may read it only then.
    std::vector<unsigned char> padScratches_[GENERIC_LAST + 1];
};
