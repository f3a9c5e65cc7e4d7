#pragma once
// The vector-drawing sprite: fill and line styles, paths of straight segments,
// turned into triangle batches once, at endPath, and replayed every frame.
#include <memory>
#include <vector>

#include "2dsg/render/matrix4x4.h"
#include "graphicsbatch.h"
#include "sprite.h"

class TextureBase;

class Shape : public Sprite {
public:
    enum FillType { FILL_NONE = 0, FILL_SOLID = 1, FILL_TEXTURE = 2 };
    enum WindingRule { EVEN_ODD = 0, NON_ZERO = 1 };

    // One batch addresses at most this many vertices (16-bit indices, whole triangles).
    static const int MAX_BATCH_VERTICES = 65535;

    explicit Shape(Application* application);
    ~Shape() override;

    // Drops batches, paths and the texture list; styles to none/0; the winding rule stays.
    void clear();
    void clearFillStyle();
    void setSolidFillStyle(unsigned int color, float alpha);
    // The texture stays referenced until clear. A null matrix keeps the fill matrix.
    void setTextureFillStyle(TextureBase* texture, const Matrix4x4* matrix);
    void setLineStyle(float thickness, unsigned int color, float alpha);

    void beginPath(int windingRule = EVEN_ODD);
    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void closePath();
    void endPath();

    void getContentBounds(float* minX, float* minY, float* maxX, float* maxY) const override;
    void drawContent(const Matrix4x4* world, float minX, float minY, float maxX,
                     float maxY) override;

    // Inspection.
    int fillType() const { return fillType_; }
    int windingRule() const { return windingRule_; }
    float lineThickness() const { return lineThickness_; }
    const Matrix4x4& fillMatrix() const { return fillMatrix_; }
    size_t textureCount() const { return textures_.size(); }
    size_t batchCount() const { return batches_.size(); }
    const GraphicsBatch& batch(size_t i) const { return *batches_[i]; }
    const std::vector<std::vector<Vec2>>& paths() const { return paths_; }

    // Triangulates `contours` (x, y pairs per vertex) with the GLU tessellator:
    // every three output points are one triangle. Even-odd or non-zero rule.
    static void tessellate(const std::vector<std::vector<Vec2>>& contours, int windingRule,
                           std::vector<Vec2>* triangles);
    // The ten-point capped polygon of one outline segment a -> b.
    static void segmentPolygon(Vec2 a, Vec2 b, float halfThickness, std::vector<Vec2>* out);

private:
    // Appends batches holding `triangles` (split so that no batch passes the
    // 16-bit index range); the first gets the colour, the others copy it.
    void appendBatches(const std::vector<Vec2>& triangles, float r, float g, float b, float a,
                       const TextureBase* texture);
    void releaseTextures();

    int fillType_;
    float fillR_, fillG_, fillB_;
    float fillAlpha_;
    TextureBase* fillTexture_;
    Matrix4x4 fillMatrix_;
    std::vector<TextureBase*> textures_;
    float lineR_, lineG_, lineB_;
    float lineAlpha_;
    float lineThickness_;
    std::vector<std::vector<Vec2>> paths_;
    float minX_, minY_, maxX_, maxY_;
    int windingRule_;
    std::vector<std::unique_ptr<GraphicsBatch>> batches_;
};
