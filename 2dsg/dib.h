#pragma once
// The RGBA image in memory: decoded from a file (with the scaled variant that
// suits the device), or blank. Rows from the top, 4 bytes a pixel R, G, B, A,
// each row allocatedWidth pixels long.
#include <cstdint>
#include <vector>

class Application;

class Dib {
public:
    // Loads an image file. withSuffix picks the scaled variant through the
    // application (null: none); pow2 pads to powers of two. Throws
    // BrivaneException (6000, 6005, 6013, 6014) naming the file that failed.
    Dib(Application* application, const char* filename, bool withSuffix, bool pow2,
        bool maketransparent = false, unsigned int transparentColor = 0);
    // A blank image, every byte 0. Negative sizes count as 0.
    Dib(Application* application, int width, int height, bool pow2);

    int width() const { return width_; }
    int height() const { return height_; }
    int allocatedWidth() const { return allocatedWidth_; }
    int allocatedHeight() const { return allocatedHeight_; }
    int baseWidth() const { return baseWidth_; }
    int baseHeight() const { return baseHeight_; }

    std::vector<unsigned char>& pixels() { return pixels_; }
    const std::vector<unsigned char>& pixels() const { return pixels_; }
    unsigned char* data() { return pixels_.data(); }
    const unsigned char* data() const { return pixels_.data(); }

    // The four bytes of a pixel of the buffer; false (nothing written) outside
    // 0..allocatedWidth-1 x 0..allocatedHeight-1.
    bool getPixel(int x, int y, unsigned char rgba[4]) const;
    bool setPixel(int x, int y, const unsigned char rgba[4]);

    // Every pixel becomes (255, 255, 255, 255 - B).
    void convertGrayscale();
    void premultiplyAlpha();
    // Padding right of and below the image repeats the image's last column, last
    // row and bottom-right pixel, so linear filtering at the edge mixes in nothing.
    void fillPaddingFromEdges();

    // The whole buffer in other layouts; 16-bit values in native byte order.
    std::vector<unsigned char> to888() const;
    std::vector<uint16_t> to565() const;
    std::vector<uint16_t> to4444() const;
    std::vector<uint16_t> to5551() const;

private:
    void allocate(bool pow2);

    std::vector<unsigned char> pixels_;
    int allocatedWidth_, allocatedHeight_;
    int width_, height_;
    int baseWidth_, baseHeight_;
};
