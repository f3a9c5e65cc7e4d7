#pragma once
// A text field drawn with an atlas font: one quad per character in one batch.
#include "graphicsbatch.h"
#include "textfieldbase.h"

class BMFontBase;

class TextField : public TextFieldBase {
public:
    // A reference is taken on the font (null: nothing is drawn).
    TextField(Application* application, BMFontBase* font);
    TextField(Application* application, BMFontBase* font, const char* text);
    ~TextField() override;

    void setText(const char* text) override;
    const char* getText() const override { return text.c_str(); }
    void setTextColor(int color) override;
    int getTextColor() const override { return color_; }
    void setLetterSpacing(float spacing) override;
    float getLetterSpacing() const override { return letterSpacing_; }

    void getContentBounds(float* minX, float* minY, float* maxX, float* maxY) const override;
    void drawContent(const Matrix4x4* world, float minX, float minY, float maxX,
                     float maxY) override;

    BMFontBase* font() const { return font_; }
    const GraphicsBatch& batch() const { return batch_; }

private:
    void createGraphics();

    BMFontBase* font_;
    float r_, g_, b_;
    int color_;
    float letterSpacing_;
    GraphicsBatch batch_;
    float minx_, miny_, maxx_, maxy_;
};
