/*
 * Decodes an image file into an RGBA buffer that may be larger than the image, and converts that
 * buffer to other pixel layouts. Loading runs in a fixed order: pick the file, read its size,
 * check it, allocate, decode, expand to four channels, clear the transparent colour, fill the
 * padding. Three sizes are kept apart: the image's own, the allocated one that sets the row
 * length, and the base size of the unscaled image.
 */
#include "dib.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "application.h"
#include "errorstatus.h"
#include "libs/platform/gimage.h"
#include "libs/vfs/gstdio.h"
#include "texturefactory.h"

namespace {

// Turns a decoder failure into an exception carrying the file name. Results not listed, success
// among them, return normally.
void checkImageResult(int result, const char* name) {
    int code = 0;
    switch (result) {
    case GIMAGE_CANNOT_OPEN_FILE: code = 6000; break;
    case GIMAGE_UNRECOGNIZED_FORMAT: code = 6005; break;
    case GIMAGE_ERROR_WHILE_READING: code = 6013; break;
    case GIMAGE_UNSUPPORTED_COLOR_SPACE: code = 6014; break;
    default: return;
    }
    throw BrivaneException(ErrorStatus(code, name));
}

// The name split before its extension, as the application splits it when it
// looks for variants: the last '.' of the last path component.
void splitExtension(const std::string& name, std::string* base, std::string* ext) {
    // The slash test keeps a dot in a directory name from counting: "gfx.v2/hero" has no
    // extension, while "gfx/hero.png" splits into "gfx/hero" and ".png".
    size_t dot = name.find_last_of('.');
    const size_t slash = name.find_last_of('/');
    if (dot != std::string::npos && slash != std::string::npos && dot < slash)
        dot = std::string::npos;
    *base = dot == std::string::npos ? name : name.substr(0, dot);
    *ext = dot == std::string::npos ? std::string() : name.substr(dot);
}

}  // namespace

Dib::Dib(Application* application, const char* filename, bool withSuffix, bool pow2,
         bool maketransparent, unsigned int transparentColor) {
    // A std::string must not be built from null, so a null filename becomes an empty name.
    const std::string name = filename ? filename : "";
    std::string path = name;
    int components = 0;

    if (!withSuffix) {
        checkImageResult(gimage_parseImage(path.c_str(), &width_, &height_, &components),
                         path.c_str());
        baseWidth_ = width_;
        baseHeight_ = height_;
    } else {
        // Stays 1 when there is no application to ask.
        float scale = 1;
        const char* suffix = application ? application->findImageSuffix(name.c_str(), &scale)
                                         : nullptr;
        std::string base, ext;
        splitExtension(name, &base, &ext);
        path = base + (suffix ? suffix : "") + ext;
        checkImageResult(gimage_parseImage(path.c_str(), &width_, &height_, &components),
                         path.c_str());
        // The plain-named file, if it opens, gives the exact base size. It is opened first as a
        // test because a failed parse would throw, and a variant may exist without it.
        if (FILE* f = g_fopen(name.c_str(), "rb")) {
            g_fclose(f);
            int c = 0;
            checkImageResult(gimage_parseImage(name.c_str(), &baseWidth_, &baseHeight_, &c),
                             name.c_str());
        } else {
            // A zero or broken scale would make the quotient meaningless.
            if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
            // The cast truncates: a variant 201 pixels wide at scale 2 has a base width of 100.
            baseWidth_ = (int)(width_ / scale);
            baseHeight_ = (int)(height_ / scale);
        }
    }
    // Checked before allocating, so the buffer sizes below are computed from positive, bounded
    // numbers.
    if (width_ <= 0 || height_ <= 0 || width_ > GIMAGE_MAX_SIZE || height_ > GIMAGE_MAX_SIZE)
        throw BrivaneException(ErrorStatus(6013, path.c_str()));

    allocate(pow2);

    // The decoded rows are packed with no gap between them, unlike the rows of pixels_.
    const size_t stride = (size_t)width_ * (size_t)(components > 0 ? components : 1);
    std::vector<unsigned char> image(stride * (size_t)height_, 0);
    checkImageResult(gimage_loadImageInto(path.c_str(), image.data(), image.size()),
                     path.c_str());

    for (int y = 0; y < height_; ++y) {
        const unsigned char* src = image.data() + stride * y;
        // Each row start is computed afresh because the row lengths differ: an RGB image 100 wide,
        // padded to 128, has row 1 at byte 300 of the source and byte 512 here.
        unsigned char* dst = pixels_.data() + (size_t)y * allocatedWidth_ * 4;
        for (int x = 0; x < width_; ++x, dst += 4) {
            // One channel is grey and two are grey with alpha; without an alpha channel the pixel
            // is opaque. An unexpected count gives opaque white and leaves src where it is.
            switch (components) {
            case 1:
                dst[0] = dst[1] = dst[2] = src[0];
                dst[3] = 255;
                src += 1;
                break;
            case 2:
                dst[0] = dst[1] = dst[2] = src[0];
                dst[3] = src[1];
                src += 2;
                break;
            case 3:
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
                dst[3] = 255;
                src += 3;
                break;
            case 4:
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
                dst[3] = src[3];
                src += 4;
                break;
            default:
                dst[0] = dst[1] = dst[2] = dst[3] = 255;
                break;
            }
        }
    }

    // The colour is read as 0xRRGGBB and compared exactly, ignoring the pixel's alpha. Only alpha
    // is cleared; the colour bytes stay.
    if (maketransparent) {
        const unsigned char r = (transparentColor >> 16) & 0xff;
        const unsigned char g = (transparentColor >> 8) & 0xff;
        const unsigned char b = transparentColor & 0xff;
        for (int y = 0; y < height_; ++y) {
            unsigned char* p = pixels_.data() + (size_t)y * allocatedWidth_ * 4;
            for (int x = 0; x < width_; ++x, p += 4)
                if (p[0] == r && p[1] == g && p[2] == b) p[3] = 0;
        }
    }

    // Has to come last, so that the padding repeats the edge pixels with their final alpha.
    fillPaddingFromEdges();
}

// No scaled variant is involved, so the base size equals the image size.
Dib::Dib(Application*, int width, int height, bool pow2) {
    width_ = baseWidth_ = width > 0 ? width : 0;
    height_ = baseHeight_ = height > 0 ? height : 0;
    allocate(pow2);
}

// Needs width_ and height_ set. A 100 x 60 image with pow2 gets 128 x 64 pixels, 32768 bytes, all
// zero.
void Dib::allocate(bool pow2) {
    allocatedWidth_ = pow2 ? nextPowerOfTwo(width_) : width_;
    allocatedHeight_ = pow2 ? nextPowerOfTwo(height_) : height_;
    pixels_.assign((size_t)allocatedWidth_ * (size_t)allocatedHeight_ * 4, 0);
}

// The limits are those of the allocated buffer, so padding pixels can be read too.
bool Dib::getPixel(int x, int y, unsigned char rgba[4]) const {
    if (x < 0 || y < 0 || x >= allocatedWidth_ || y >= allocatedHeight_) return false;
    const unsigned char* p = pixels_.data() + ((size_t)y * allocatedWidth_ + x) * 4;
    for (int i = 0; i < 4; ++i) rgba[i] = p[i];
    return true;
}

// Changing a pixel on the image's right or bottom edge leaves the padding copied from it as it
// was; fillPaddingFromEdges has to run again to match.
bool Dib::setPixel(int x, int y, const unsigned char rgba[4]) {
    if (x < 0 || y < 0 || x >= allocatedWidth_ || y >= allocatedHeight_) return false;
    unsigned char* p = pixels_.data() + ((size_t)y * allocatedWidth_ + x) * 4;
    for (int i = 0; i < 4; ++i) p[i] = rgba[i];
    return true;
}

void Dib::convertGrayscale() {
    for (size_t i = 0; i + 3 < pixels_.size(); i += 4) {
        // Blue is read before the next line overwrites it, and it alone decides the result: 0
        // becomes opaque white, 255 fully transparent.
        const unsigned char b = pixels_[i + 2];
        pixels_[i] = pixels_[i + 1] = pixels_[i + 2] = 255;
        pixels_[i + 3] = 255 - b;
    }
}

void Dib::premultiplyAlpha() {
    // Works on the padding as well, so it still matches the edge pixels it repeats.
    gimage_premultiplyAlpha(allocatedWidth_, allocatedHeight_, pixels_.data());
}

void Dib::fillPaddingFromEdges() {
    // With an empty image there is no last column or row, and the index would fall before the
    // buffer.
    if (width_ <= 0 || height_ <= 0) return;
    const size_t aw = (size_t)allocatedWidth_;
    unsigned char* p = pixels_.data();
    // Takes pixel indices, not byte offsets. Every source lies inside the image, so the three
    // fills do not depend on each other's order.
    auto copy = [&](size_t to, size_t from) {
        for (int i = 0; i < 4; ++i) p[to * 4 + i] = p[from * 4 + i];
    };
    for (int y = 0; y < height_; ++y)
        for (int x = width_; x < allocatedWidth_; ++x) copy(y * aw + x, y * aw + width_ - 1);
    for (int y = height_; y < allocatedHeight_; ++y)
        for (int x = 0; x < width_; ++x) copy(y * aw + x, (height_ - 1) * aw + x);
    // For a 3 x 2 image in a buffer 4 wide this is pixel 1 * 4 + 2 = 6.
    const size_t corner = (height_ - 1) * aw + width_ - 1;
    for (int y = height_; y < allocatedHeight_; ++y)
        for (int x = width_; x < allocatedWidth_; ++x) copy(y * aw + x, corner);
}

// Drops alpha without blending it in. Like the 16-bit conversions below, it includes the padding.
std::vector<unsigned char> Dib::to888() const {
    const size_t n = pixels_.size() / 4;
    std::vector<unsigned char> out(n * 3);
    for (size_t i = 0; i < n; ++i) {
        out[i * 3] = pixels_[i * 4];
        out[i * 3 + 1] = pixels_[i * 4 + 1];
        out[i * 3 + 2] = pixels_[i * 4 + 2];
    }
    return out;
}

std::vector<uint16_t> Dib::to565() const {
    const size_t n = pixels_.size() / 4;
    std::vector<uint16_t> out(n);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char* p = &pixels_[i * 4];
        // Low bits are cut off, not rounded: (255, 128, 0) gives 31, 32 and 0, packed as 0xFC00.
        out[i] = (uint16_t)(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
    }
    return out;
}

std::vector<uint16_t> Dib::to4444() const {
    const size_t n = pixels_.size() / 4;
    std::vector<uint16_t> out(n);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char* p = &pixels_[i * 4];
        // Keeps the high four bits of each channel, red topmost and alpha lowest: (0x12, 0x34,
        // 0x56, 0x78) becomes 0x1357.
        out[i] = (uint16_t)(((p[0] >> 4) << 12) | ((p[1] >> 4) << 8) | ((p[2] >> 4) << 4) |
                            (p[3] >> 4));
    }
    return out;
}

std::vector<uint16_t> Dib::to5551() const {
    const size_t n = pixels_.size() / 4;
    std::vector<uint16_t> out(n);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char* p = &pixels_[i * 4];
        // Alpha shrinks to its top bit, so 127 becomes 0 and 128 becomes 1. Opaque pure red is
        // 0xF801.
        out[i] = (uint16_t)(((p[0] >> 3) << 11) | ((p[1] >> 3) << 6) | ((p[2] >> 3) << 1) |
                            (p[3] >> 7));
    }
    return out;
}
