/*
 * Gives the texture tests a file system of their own and the image files to put in it.
 * Constructing a Drives creates a scratch directory with a resource and a documents folder and
 * points the path library at them, and destroying it undoes both. The writers encode raw 8-bit
 * pixels, stored row by row without gaps, into PNG or JPEG files at a full path. Tests then load
 * those files by bare name, which works only while the Drives object is alive. The path library's
 * state is global, so a test should have one such object at a time.
 */
#include "texturetest.h"

#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "libs/vfs/gpath.h"

namespace texturetest {

Drives::Drives() {
    // A writable array, because mkdtemp replaces the X characters in place with the name it
    // created.
    char tmpl[] = "/tmp/brivane-textures-XXXXXX";
    // If no directory can be made, /tmp itself serves as the root, a case the destructor has to
    // recognise.
    root_ = mkdtemp(tmpl) ? tmpl : "/tmp";
    mkdir((root_ + "/res").c_str(), 0700);
    mkdir((root_ + "/docs").c_str(), 0700);
    gpath_init();
    gpath_addDrivePrefix(GPATH_DRIVE_RESOURCE, "|R|");
    gpath_addDrivePrefix(GPATH_DRIVE_DOCUMENTS, "|D|");
    gpath_setDriveFlags(GPATH_DRIVE_RESOURCE, 5);
    gpath_setDriveFlags(GPATH_DRIVE_DOCUMENTS, 6);
    gpath_setAbsolutePathFlags(6);
    // Names without a drive prefix now resolve to the resource folder.
    gpath_setDefaultDrive(GPATH_DRIVE_RESOURCE);
    setResourceDirectory((root_ + "/res").c_str());
    setDocumentsDirectory((root_ + "/docs").c_str());
}

Drives::~Drives() {
    gpath_cleanup();
    // Only a directory created by the constructor is removed. In the fallback case root_ is plain
    // /tmp, which fails this test and is left alone.
    if (root_.rfind("/tmp/brivane-textures-", 0) == 0) {
        const std::string cmd = "rm -rf '" + root_ + "'";
        if (std::system(cmd.c_str()) != 0) {
        }
    }
}

// Expects at least width * height * components bytes. The palette option reads three colour bytes
// per pixel, so it needs 3 or 4 components. Bit depths below 8 read one byte per pixel and so take
// grey images only.
bool writePng(const std::string& path, int width, int height, int components,
              const std::vector<uint8_t>& pixels, const PngOptions& o) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, where the structures and the file are
    // released and the caller gets false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    int colorType = components == 1   ? PNG_COLOR_TYPE_GRAY
                    : components == 2 ? PNG_COLOR_TYPE_GRAY_ALPHA
                    : components == 3 ? PNG_COLOR_TYPE_RGB
                                      : PNG_COLOR_TYPE_RGB_ALPHA;
    // The encoded rows must stay in place until the image is written, since libpng is given
    // pointers into them.
    std::vector<std::vector<uint8_t>> rows(height);
    if (o.palette) {
        // Every distinct colour becomes one palette entry.
        std::vector<png_color> pal;
        // Runs parallel to pal, so entry i holds the alpha of colour i. With four components, the
        // same colour with another alpha becomes an entry of its own.
        std::vector<png_byte> trans;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = &pixels[(y * width + x) * components];
                int found = -1;
                for (size_t i = 0; i < pal.size(); ++i)
                    if (pal[i].red == p[0] && pal[i].green == p[1] && pal[i].blue == p[2] &&
                        (components < 4 || trans[i] == p[3]))
                        found = (int)i;
                if (found < 0) {
                    found = (int)pal.size();
                    pal.push_back(png_color{p[0], p[1], p[2]});
                    trans.push_back(components == 4 ? p[3] : 255);
                }
                // An index takes one byte, so an image may have at most 256 distinct entries.
                rows[y].push_back((uint8_t)found);
            }
        }
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE,
                     o.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_PLTE(png, info, pal.data(), (int)pal.size());
        if (components == 4) png_set_tRNS(png, info, trans.data(), (int)trans.size(), nullptr);
    } else {
        png_set_IHDR(png, info, width, height, o.bitDepth, colorType,
                     o.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        for (int y = 0; y < height; ++y) {
            const uint8_t* src = &pixels[(size_t)y * width * components];
            std::vector<uint8_t>& row = rows[y];
            if (o.bitDepth == 16) {
                for (int i = 0; i < width * components; ++i) {
                    // The same byte serves as high and low half, so 0x80 becomes 0x8080 and 255
                    // becomes the full 65535, whichever half comes first.
                    row.push_back(src[i]);
                    row.push_back(src[i]);  // v * 257
                }
            } else if (o.bitDepth < 8) {
                const int perByte = 8 / o.bitDepth;
                // Rounds up to whole bytes: at 2 bits, 5 pixels need (5 + 3) / 4 = 2 bytes.
                row.assign((width + perByte - 1) / perByte, 0);
                for (int x = 0; x < width; ++x) {
                    const int v = src[x] >> (8 - o.bitDepth);
                    // The leftmost pixel takes the highest bits. At 2 bits, the pixel at x = 1 is
                    // shifted by 8 - 2 * 2 = 4, and a source value of 200 keeps its top bits as
                    // 200 >> 6 = 3.
                    const int shift = 8 - o.bitDepth * (x % perByte + 1);
                    row[x / perByte] |= (uint8_t)(v << shift);
                }
            } else {
                row.assign(src, src + width * components);
            }
        }
    }
    png_write_info(png, info);
    std::vector<png_bytep> ptrs(height);
    for (int y = 0; y < height; ++y) ptrs[y] = rows[y].data();
    // Takes the whole image at once, which lets libpng make the repeated passes that interlacing
    // needs.
    png_write_image(png, ptrs.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return true;
}

// One component is written as grey, three as RGB and four as CMYK. False means that the file could
// not be opened.
bool writeJpeg(const std::string& path, int width, int height, int components,
               const std::vector<uint8_t>& pixels, int quality, bool progressive) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    // Has to be set before jpeg_set_defaults, which derives the colour space of the file from it.
    // Quality, sampling and progression come after that call, because it would reset them.
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (components == 3) {
        // No chroma subsampling: colours stay exact enough to compare.
        for (int i = 0; i < cinfo.num_components; ++i)
            cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
    }
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg takes rows as non-const pointers but only reads them when compressing. Each
        // write advances next_scanline, which ends the loop.
        JSAMPROW row = const_cast<uint8_t*>(&pixels[(size_t)cinfo.next_scanline * width * components]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
    return true;
}

bool writeFile(const std::string& path, const std::string& bytes) {
    // Binary mode keeps line ends as given, and an existing file is replaced.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // A file that could not be opened leaves the stream in a failed state, so this also reports
    // that.
    return (bool)out;
}

// A file that is missing gives an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Repeats one pixel over the image. The value needs at least as many entries as there are
// components, and further ones are not used.
std::vector<uint8_t> solid(int width, int height, int components, std::vector<uint8_t> value) {
    std::vector<uint8_t> out;
    out.reserve((size_t)width * height * components);
    for (int i = 0; i < width * height; ++i)
        for (int c = 0; c < components; ++c) out.push_back(value[c]);
    return out;
}

}  // namespace texturetest
