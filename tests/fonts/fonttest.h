#pragma once
// Shared pieces of the font tests: a scratch resource folder, small files made
// on the spot, and the system's DejaVu Sans.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fonttest {

extern const char* const kDejaVu;  // absolute path of DejaVuSans.ttf

// A fresh folder behind the resource drive ("|R|", the default); removed afterwards.
class Drives {
public:
    Drives();
    ~Drives();
    std::string res(const std::string& name) const { return root_ + "/res/" + name; }

private:
    std::string root_;
};

bool writeFile(const std::string& path, const std::string& bytes);
// RGBA, rows from the top.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);
std::vector<uint8_t> solid(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
// Copies DejaVu Sans into the resource folder under `name`.
bool copyDejaVu(const Drives& drives, const std::string& name);

}  // namespace fonttest
