#pragma once
// A text field drawn with a TrueType font: the whole string rendered into one
// texture and shown as a single quad.
#include "graphicsbatch.h"
#include "textfieldbase.h"

class TTFont;
struct TextureData;

class TTTextField : public TextFieldBase {
public:
    // A reference is taken on the font, which must not be null.
    TTTextField(Application* application, TTFont* font);
    TTTextField(Application* application, TTFont* font, const char* text);
    ~TTTextField() override;

    void setText(const char* text) override;
    const char* getText() const override { return text.c_str(); }
    void setTextColor(int color) override;
    int getTextColor() const override { return color_; }
    void setLetterSpacing(float spacing) override;
    float getLetterSpacing() const override { return letterSpacing_; }

    void getContentBounds(float* minX, float* minY, float* maxX, float* maxY) const override;
    void drawContent(const Matrix4x4* world, float minX, float minY, float maxX,
                     float maxY) override;

    TTFont* font() const { return font_; }
    const GraphicsBatch& batch() const { return batch_; }
    TextureData* texture() const { return texture_; }

private:
    void createGraphics();
    void applyColor();

    TextureData* texture_;
    TTFont* font_;
    GraphicsBatch batch_;
    int color_;
    float letterSpacing_;
    float minx_, miny_, maxx_, maxy_;
};
