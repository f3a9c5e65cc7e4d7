#pragma once
// Shared pieces of the texture tests: a scratch folder behind the resource and
// documents drives, and writers of small PNG and JPEG files made on the spot.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace texturetest {

// A fresh folder with "res" (drive 0, "|R|", flags 5, the default) and "docs"
// (drive 1, "|D|", flags 6) inside; removed with everything in it afterwards.
class Drives {
public:
    Drives();
    ~Drives();
    std::string res(const std::string& name) const { return root_ + "/res/" + name; }
    std::string docs(const std::string& name) const { return root_ + "/docs/" + name; }
    const std::string& root() const { return root_; }

private:
    std::string root_;
};

struct PngOptions {
    int bitDepth = 8;       // 8 or 16 (grey also 1, 2, 4)
    bool interlace = false;
    bool palette = false;   // components 3 or 4 given; written as a palette (+tRNS for 4)
};

// components: 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA; pixels as 8-bit samples
// (values are scaled up for 16-bit and down for low bit depths).
bool writePng(const std::string& path, int width, int height, int components,
              const std::vector<uint8_t>& pixels, const PngOptions& options = PngOptions());
// components 1 (grey), 3 (RGB) or 4 (CMYK).
bool writeJpeg(const std::string& path, int width, int height, int components,
               const std::vector<uint8_t>& pixels, int quality = 100, bool progressive = false);

bool writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

// An image of solid colour.
std::vector<uint8_t> solid(int width, int height, int components, std::vector<uint8_t> value);

}  // namespace texturetest
