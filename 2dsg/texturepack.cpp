/*
 * Builds an atlas texture with a table of regions, in one of two ways. One constructor loads a
 * finished atlas image and reads its regions from a text list; the other loads separate images,
 * packs them and copies them into a new atlas. Both fill locations_, indexed by region number, and
 * names_, which maps a name to that index. The two getLocation() overloads read these tables, the
 * one by name going through the one by index.
 */
#include "texturepack.h"

#include <pystring/pystring.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "application.h"
#include "dib.h"
#include "errorstatus.h"
#include "libs/vfs/gstdio.h"
#include "maxrectspacker.h"

namespace {

// atoi without its undefined behaviour on absurd values: clamped to int.
int toInt(const std::string& s) {
    errno = 0;
    // Text without a leading number gives 0, and "12abc" gives 12. Where long is wider than int,
    // the two tests below do the clamping.
    long v = std::strtol(s.c_str(), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return (int)v;
}

// The extension keeps its dot, so base + ext is again the full name. "img/list.txt" splits into
// "img/list" and ".txt"; in "a.b/list" the dot belongs to the directory, so the extension is
// empty.
void splitExtension(const std::string& name, std::string* base, std::string* ext) {
    size_t dot = name.find_last_of('.');
    const size_t slash = name.find_last_of('/');
    if (dot != std::string::npos && slash != std::string::npos && dot < slash)
        dot = std::string::npos;
    *base = dot == std::string::npos ? name : name.substr(0, dot);
    *ext = dot == std::string::npos ? std::string() : name.substr(dot);
}

// Closes the list file on every way out of readTextureList(), including its exceptions.
struct FileCloser {
    void operator()(FILE* f) const { g_fclose(f); }
};

struct PackerReleaser {
    void operator()(TexturePacker* p) const { releaseTexturePacker(p); }
};

}  // namespace

// Each line holds a name and eight numbers separated by commas. Both containers are emptied first,
// so their old contents are lost even when the file cannot be opened.
void readTextureList(const char* filename, std::vector<TextureLocation>& locations,
                     std::map<std::string, int>& names) {
    locations.clear();
    names.clear();
    if (!filename) filename = "";
    std::unique_ptr<FILE, FileCloser> file(g_fopen(filename, "rt"));
    if (!file) throw BrivaneException(ErrorStatus(6000, filename));

    char line[1024];
    std::vector<std::string> fields;
    while (g_fgets(line, sizeof line, file.get())) {
        // Cutting at the newline and then at the carriage return accepts both line-ending styles.
        if (char* nl = std::strrchr(line, '\n')) *nl = '\0';
        if (char* cr = std::strrchr(line, '\r')) *cr = '\0';
        // The first empty line ends the list; whatever follows it is not read.
        if (line[0] == '\0') break;

        fields.clear();
        pystring::split(line, fields, ",");
        // A line with too few fields is skipped without using up an index; fields after the ninth
        // are ignored.
        if (fields.size() < 9) continue;
        for (std::string& f : fields)
            if (!f.empty()) f = pystring::strip(f);

        TextureLocation loc;
        loc.x = toInt(fields[1]);
        loc.y = toInt(fields[2]);
        loc.width = toInt(fields[3]);
        loc.height = toInt(fields[4]);
        loc.dx1 = toInt(fields[5]);
        loc.dy1 = toInt(fields[6]);
        loc.dx2 = toInt(fields[7]);
        loc.dy2 = toInt(fields[8]);
        // The size before the push is the new entry's index. If a name occurs twice, it points to
        // the later region, and the earlier one can be reached only by index.
        names[fields[0]] = (int)locations.size();
        locations.push_back(loc);
    }
    if (locations.empty()) throw BrivaneException(ErrorStatus(6008, filename));
}

TexturePack::TexturePack(Application* application, const char* texturelistfile,
                         const char* imagefile, int filtering, int wrap, int format,
                         bool maketransparent, unsigned int transparentColor)
    : TextureBase(application, imagefile, filtering, wrap, format, maketransparent,
                  transparentColor) {
    const std::string listName = texturelistfile ? texturelistfile : "";
    float scale = 1;
    const char* suffix =
        application ? application->findImageSuffix(imagefile ? imagefile : "", &scale) : nullptr;
    std::string base, ext;
    splitExtension(listName, &base, &ext);
    const std::string scaledName = base + (suffix ? suffix : "") + ext;

    // Opened only to learn whether the list exists, because readTextureList() would throw where a
    // fallback is wanted.
    if (FILE* f = g_fopen(scaledName.c_str(), "r")) {
        g_fclose(f);
        readTextureList(scaledName.c_str(), locations_, names_);
        if (scale > 0) {
            // At scale 2 a region 64 units wide is shown 32 logical units wide.
            displayScaleX = displayScaleY = 1 / scale;
        }
        // This list is measured in the pixels of the loaded image, so the ratio computed by the
        // base class must not be applied as well.
        pixelScaleX = pixelScaleY = 1;
    } else {
        // The plain list is in unscaled units, so the base class's pixel scale stays: with 2, a
        // region of 50 units covers 100 pixels. If this file is missing too, the constructor
        // throws.
        readTextureList(listName.c_str(), locations_, names_);
    }
}

// The filenames array ends with a null pointer. Region numbers follow its order, and a file named
// twice is packed twice, its name leading to the later copy.
TexturePack::TexturePack(Application* application, const char* const* filenames, int padding,
                         int filtering, int wrap, int format, bool maketransparent,
                         unsigned int transparentColor)
    : TextureBase(application) {
    std::vector<Dib> images;
    std::vector<std::string> files;
    for (const char* const* p = filenames; p && *p; ++p) {
        images.emplace_back(application, *p, true, false, maketransparent, transparentColor);
        names_[*p] = (int)files.size();
        files.push_back(*p);
    }
    // With no files the pack stays empty: data is null and every lookup fails.
    if (images.empty()) return;

    std::unique_ptr<TexturePacker, PackerReleaser> packer(createTexturePacker());
    packer->setNumRects((int)images.size());
    // Rectangles are added in image order, so getRect(i) below belongs to images[i].
    for (const Dib& d : images) packer->addRect(d.width(), d.height());
    int atlasWidth = 0, atlasHeight = 0;
    if (!packer->packRects(&atlasWidth, &atlasHeight, padding, false)) {
        names_.clear();
        const std::string message = files[0] + ": The images do not fit into one texture of " +
                                    std::to_string(MAX_ATLAS_SIZE) + " x " +
                                    std::to_string(MAX_ATLAS_SIZE) + " pixels.";
        throw BrivaneException(ErrorStatus(1, message.c_str()));
    }

    Dib atlas(application, atlasWidth, atlasHeight, false);
    for (size_t i = 0; i < images.size(); ++i) {
        int x, y, w, h;
        packer->getRect((int)i, &x, &y, &w, &h);
        const Dib& img = images[i];
        // The packer placed exactly these sizes inside the atlas; stay inside anyway.
        if (x >= 0 && y >= 0 && w == img.width() && h == img.height() && x + w <= atlasWidth &&
            y + h <= atlasHeight) {
            // Copied row by row because the two images have different strides, each its allocated
            // width at 4 bytes per pixel. In an atlas allocated 256 wide, x = 10 and y = 3 start
            // at byte (3 * 256 + 10) * 4 = 3112.
            for (int row = 0; row < h; ++row)
                std::memcpy(atlas.data() + ((size_t)(y + row) * atlas.allocatedWidth() + x) * 4,
                            img.data() + (size_t)row * img.allocatedWidth() * 4, (size_t)w * 4);
        }
        // Added for each image, whether or not its pixels were copied, so that the indices in
        // names_ stay right. Packed images have no trimmed borders, hence the zero offsets.
        locations_.push_back(TextureLocation{x, y, w, h, 0, 0, 0, 0});
    }

    TextureParameters parameters;
    parameters.filtering = filtering;
    parameters.wrap = wrap;
    parameters.format = format;
    // The transparent colour was already given to each image as it was loaded, so the atlas does
    // not ask for it again.
    parameters.maketransparent = false;
    parameters.transparentColor = 0;
    parameters.grayscale = false;
    data = factory()->createTextureFromDib(atlas, parameters);
}

// Null output pointers are skipped, so a caller can ask for some of the values only. On false no
// output is written.
bool TexturePack::getLocation(int index, int* x, int* y, int* width, int* height, int* dx1,
                              int* dy1, int* dx2, int* dy2) const {
    if (index < 0 || (size_t)index >= locations_.size()) return false;
    const TextureLocation& l = locations_[index];
    if (x) *x = l.x;
    if (y) *y = l.y;
    if (width) *width = l.width;
    if (height) *height = l.height;
    if (dx1) *dx1 = l.dx1;
    if (dy1) *dy1 = l.dy1;
    if (dx2) *dx2 = l.dx2;
    if (dy2) *dy2 = l.dy2;
    return true;
}

bool TexturePack::getLocation(const char* name, int* x, int* y, int* width, int* height,
                              int* dx1, int* dy1, int* dx2, int* dy2) const {
    if (!name) return false;
    // Names must match exactly: as passed to the packing constructor, or as written in the list
    // with surrounding blanks removed.
    auto it = names_.find(name);
    if (it == names_.end()) return false;
    return getLocation(it->second, x, y, width, height, dx1, dy1, dx2, dy2);
}
