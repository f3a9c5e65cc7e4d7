/*
 * Keeps a text, its decoded code points and a batch of glyph quads in step. Changes run one way:
 * text, then updateWideText(), then createGraphics(), which refills the batch and its bounds;
 * drawing only replays the batch.
 */
#include "textfield.h"

#include "fontbase.h"
#include "util/utf8.h"

void TextFieldBase::updateWideText() {
    wideText = decodeUtf8(text);
    // The terminator is added even to an empty result, so data() can be passed on as a
    // zero-terminated string.
    wideText.push_back(0);
}

TextField::TextField(Application* application, BMFontBase* font)
    : TextField(application, font, "") {}

TextField::TextField(Application* application, BMFontBase* font, const char* initial)
    : TextFieldBase(application), font_(font), r_(0), g_(0), b_(0), color_(0), letterSpacing_(0),
      minx_(1e30f), miny_(1e30f), maxx_(-1e30f), maxy_(-1e30f) {
    text = initial ? initial : "";
    updateWideText();
    if (font_) font_->ref();
    createGraphics();
}

TextField::~TextField() {
    if (font_) font_->unref();
}

// Colour and spacing are handed over together with the text, so a change to either has to come
// through here again.
void TextField::createGraphics() {
    if (font_)
        font_->drawText(&batch_, wideText.data(), r_, g_, b_, letterSpacing_);
    else
        batch_.clear();
    batch_.getBounds(&minx_, &miny_, &maxx_, &maxy_);
}

void TextField::setText(const char* value) {
    const char* v = value ? value : "";
    // Unchanged text skips decoding and layout.
    if (text == v) return;
    text = v;
    updateWideText();
    createGraphics();
}

void TextField::setTextColor(int color) {
    color_ = color;
    // For example 0xFF8000 gives 1, 128/255 and 0; bits above the low 24 stay in color_ but do not
    // affect the drawing.
    r_ = ((color >> 16) & 255) / 255.0f;
    g_ = ((color >> 8) & 255) / 255.0f;
    b_ = (color & 255) / 255.0f;
    createGraphics();
}

void TextField::setLetterSpacing(float spacing) {
    letterSpacing_ = spacing;
    createGraphics();
}

void TextField::getContentBounds(float* minX, float* minY, float* maxX, float* maxY) const {
    if (minX) *minX = minx_;
    if (minY) *minY = miny_;
    if (maxX) *maxX = maxx_;
    if (maxY) *maxY = maxy_;
}

void TextField::drawContent(const Matrix4x4*, float, float, float, float) {
    batch_.draw(shader_, nullptr);
}
