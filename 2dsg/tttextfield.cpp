/*
 * Keeps a text as one white texture on a four-vertex quad and tints it when drawn. Changing the
 * text or the letter spacing goes through createGraphics, which replaces the texture, the quad and
 * the cached bounds together; changing the colour touches only the batch. The font's pixel box is
 * divided by the application's logical scale, so the quad and the bounds are in logical units.
 */
#include "tttextfield.h"

#include <cmath>

#include "application.h"
#include "dib.h"
#include "texturebase.h"
#include "texturefactory.h"
#include "ttfont.h"

namespace {
TextureFactory* factoryOf(Application* application) {
    // Without an application, fields share this one factory, made on first use.
    static TextureFactory standalone(nullptr);
    return application ? application->getTextureFactory() : &standalone;
}
}  // namespace

TTTextField::TTTextField(Application* application, TTFont* font)
    : TextFieldBase(application), texture_(nullptr), font_(font), color_(0), letterSpacing_(0) {
    installTextureResolver();
    if (font_) font_->ref();
    // The bounds come from the still empty batch, so they are set even before any text is
    // rendered.
    batch_.getBounds(&minx_, &miny_, &maxx_, &maxy_);
}

TTTextField::TTTextField(Application* application, TTFont* font, const char* initial)
    : TTTextField(application, font) {
    text = initial ? initial : "";
    // This must come before createGraphics, which renders from wideText and not from text.
    updateWideText();
    createGraphics();
}

TTTextField::~TTTextField() {
    if (texture_) TextureFactory(nullptr).destroyTexture(texture_);
    if (font_) font_->unref();
}

// The colour is 0xRRGGBB and higher bits are ignored: 0xFF8000 gives 1, 0.502 and 0. Only pure
// white sets plainColor.
void TTTextField::applyColor() {
    const float r = ((color_ >> 16) & 255) / 255.0f;
    const float g = ((color_ >> 8) & 255) / 255.0f;
    const float b = (color_ & 255) / 255.0f;
    batch_.setColor(r, g, b, 1);
    batch_.plainColor = r == 1 && g == 1 && b == 1;
}

void TTTextField::createGraphics() {
    if (texture_) {
        TextureFactory(nullptr).destroyTexture(texture_);
        texture_ = nullptr;
    }
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // renderText needs a zero at the end, so a wideText of size 1 holds no characters.
    Dib* dib = wideText.size() > 1 && font_
                   ? font_->renderText(wideText.data(), letterSpacing_, &x0, &y0, &x1, &y1)
                   : nullptr;
    // No text, or no character with a glyph: nothing to show.
    if (!dib) {
        batch_.clear();
        batch_.getBounds(&minx_, &miny_, &maxx_, &maxy_);
        return;
    }
    float sx = application_ ? application_->getLogicalScaleX() : 1.0f;
    float sy = application_ ? application_->getLogicalScaleY() : 1.0f;
    // The same fallback as in TTFont, so the quad agrees with the font's own metrics; the negated
    // test also catches NaN.
    if (!(sx > 0)) sx = 1;
    if (!(sy > 0)) sy = 1;

    TextureParameters parameters;
    parameters.filtering = font_->filtering() ? eNearest : eLinear;
    parameters.wrap = eClamp;
    parameters.format = eRGBA8888;
    parameters.grayscale = false;
    texture_ = factoryOf(application_)->createTextureFromDib(*dib, parameters);
    delete dib;

    batch_.texture = texture_;
    batch_.primitive = 5;  // triangle strip
    const float W = static_cast<float>(texture_->width), H = static_cast<float>(texture_->height);
    const float AW = texture_->allocatedWidth > 0 ? static_cast<float>(texture_->allocatedWidth) : 1;
    const float AH =
        texture_->allocatedHeight > 0 ? static_cast<float>(texture_->allocatedHeight) : 1;
    // The quad starts one pixel outside the box to cover the image's margin: x0 = 2, W = 12 and sx
    // = 2 give left 0.5 and right 6.5.
    const float left = (x0 - 1) / sx, top = (y0 - 1) / sy;
    const float right = (x0 - 1 + W) / sx, bottom = (y0 - 1 + H) / sy;
    batch_.vertices.resize(4);
    batch_.vertices[0] = {left, top};
    batch_.vertices[1] = {right, top};
    batch_.vertices[2] = {right, bottom};
    batch_.vertices[3] = {left, bottom};
    batch_.textureCoordinates.resize(4);
    batch_.textureCoordinates[0] = {0, 0};
    // The allocated texture may be larger than the image, so the coordinates stop at the used
    // part: 100 of 128 gives 0.78125.
    batch_.textureCoordinates[1] = {W / AW, 0};
    batch_.textureCoordinates[2] = {W / AW, H / AH};
    batch_.textureCoordinates[3] = {0, H / AH};
    // The vertices run round the quad, but a strip needs them in zigzag order, hence 3 before 2.
    batch_.indices.resize(4);
    batch_.indices[0] = 0;
    batch_.indices[1] = 1;
    batch_.indices[2] = 3;
    batch_.indices[3] = 2;
    applyColor();
    // The reported bounds leave out the transparent margin that the quad includes.
    minx_ = x0 / sx;
    miny_ = y0 / sy;
    maxx_ = x1 / sx;
    maxy_ = y1 / sy;
}

void TTTextField::setText(const char* value) {
    const char* v = value ? value : "";
    if (text == v) return;
    text = v;
    updateWideText();
    createGraphics();
}

void TTTextField::setTextColor(int color) {
    color_ = color;
    // The image is white, so a new tint is enough and nothing is rendered again.
    applyColor();
}

void TTTextField::setLetterSpacing(float spacing) {
    // NaN on either side counts as a change.
    if (spacing == letterSpacing_) return;
    letterSpacing_ = spacing;
    createGraphics();
}

void TTTextField::getContentBounds(float* minX, float* minY, float* maxX, float* maxY) const {
    if (minX) *minX = minx_;
    if (minY) *minY = miny_;
    if (maxX) *maxX = maxx_;
    if (maxY) *maxY = maxy_;
}

void TTTextField::drawContent(const Matrix4x4*, float, float, float, float) {
    batch_.draw(shader_, nullptr);
}
