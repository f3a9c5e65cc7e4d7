#pragma once
// The text sprite: its text as set (UTF-8) and the decoded code points.
#include <cstdint>
#include <string>
#include <vector>

#include "sprite.h"

class TextFieldBase : public Sprite {
public:
    explicit TextFieldBase(Application* application) : Sprite(application) { wideText.push_back(0); }

    virtual void setText(const char* text) = 0;
    virtual const char* getText() const = 0;
    virtual void setTextColor(int color) = 0;
    virtual int getTextColor() const = 0;
    virtual void setLetterSpacing(float spacing) = 0;
    virtual float getLetterSpacing() const = 0;

    // The decoded text, zero-terminated; only the terminator when the text is
    // empty or not valid UTF-8.
    const std::vector<uint32_t>& decodedText() const { return wideText; }

protected:
    // Decodes text into wideText; text that is not valid UTF-8 gives nothing.
    void updateWideText();

    std::string text;
    std::vector<uint32_t> wideText;  // zero-terminated
};
