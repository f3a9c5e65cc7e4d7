#pragma once
// A sprite showing a whole texture or one region of it as one textured quad
// around an anchor point.
#include "graphicsbatch.h"
#include "sprite.h"

class BitmapData;
class TextureBase;

class Bitmap : public Sprite {
public:
    Bitmap(Application* application, TextureBase* texture);
    Bitmap(Application* application, BitmapData* region);
    ~Bitmap() override;

    // Fractions of the padded size; (0, 0) is the top-left corner.
    void setAnchorPoint(float x, float y);
    void getAnchorPoint(float* x, float* y) const;

    // Switch the source; the anchor fractions stay.
    void setTexture(TextureBase* texture);
    void setTextureRegion(BitmapData* region);

    TextureBase* texture() const { return texture_; }
    BitmapData* region() const { return region_; }
    const GraphicsBatch& batch() const { return batch_; }

    void getContentBounds(float* minX, float* minY, float* maxX, float* maxY) const override;
    void drawContent(const Matrix4x4* world, float minX, float minY, float maxX,
                     float maxY) override;

    void updateVertices();
    void updateBounds();

private:
    void updateOffset();

    BitmapData* region_;   // one reference, or null
    TextureBase* texture_; // one reference, or null
    float anchorX_, anchorY_;
    float offsetX_, offsetY_;
    float minX_, minY_, maxX_, maxY_;
    GraphicsBatch batch_;
};
