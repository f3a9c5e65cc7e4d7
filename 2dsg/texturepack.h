#pragma once
// One texture holding many named images: either an image prepared beforehand
// with its region list, or separate image files packed into an atlas at creation.
#include <map>
#include <string>
#include <vector>

#include "texturebase.h"

struct TextureLocation {
    int x, y, width, height;
    int dx1, dy1, dx2, dy2;
};

class TexturePack : public TextureBase {
public:
    // Largest atlas side the pack from images makes.
    static constexpr int MAX_ATLAS_SIZE = 2048;

    // From a region list and its image. Throws BrivaneException (6000, 6008 and
    // the image errors).
    TexturePack(Application* application, const char* texturelistfile, const char* imagefile,
                int filtering, int wrap, int format, bool maketransparent,
                unsigned int transparentColor);
    // From image files (the list ends with null), packed with `padding` pixels
    // around each. Throws the image errors, and code 1 when they do not fit
    // into one MAX_ATLAS_SIZE square.
    TexturePack(Application* application, const char* const* filenames, int padding,
                int filtering, int wrap, int format, bool maketransparent,
                unsigned int transparentColor);

    // false for an index outside 0..count-1 or an unknown name; null outputs skipped.
    bool getLocation(int index, int* x, int* y, int* width, int* height, int* dx1, int* dy1,
                     int* dx2, int* dy2) const;
    bool getLocation(const char* name, int* x, int* y, int* width, int* height, int* dx1,
                     int* dy1, int* dx2, int* dy2) const;

    int regionCount() const { return (int)locations_.size(); }
    const std::vector<TextureLocation>& locations() const { return locations_; }
    const std::map<std::string, int>& names() const { return names_; }

private:
    std::vector<TextureLocation> locations_;
    std::map<std::string, int> names_;
};

// Reads a region list ("name, x, y, width, height, dx1, dy1, dx2, dy2" a line,
// up to the first empty line) into the containers, which it empties first.
// Throws BrivaneException 6000 (cannot open) or 6008 (no region), naming the file.
void readTextureList(const char* filename, std::vector<TextureLocation>& locations,
                     std::map<std::string, int>& names);
