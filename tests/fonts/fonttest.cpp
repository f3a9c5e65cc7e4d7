/*
 * Builds the scratch folder and the files that the font tests load. A Drives object makes a fresh
 * directory and points the default resource drive at it, so a bare name such as "f.fnt" is found
 * there. It must therefore exist before a font is loaded, and its destructor resets the path layer
 * and deletes the folder.
 */
#include "fonttest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "libs/vfs/gpath.h"
#include "testfiles.h"

namespace fonttest {

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

Drives::Drives() {
    char tmpl[] = "/tmp/brivane-fonts-XXXXXX";
    // mkdtemp writes the final name into tmpl, which is why that is a local array and not a
    // pointer to a literal.
    root_ = mkdtemp(tmpl) ? tmpl : "/tmp";
    mkdir((root_ + "/res").c_str(), 0700);
    gpath_init();
    gpath_addDrivePrefix(GPATH_DRIVE_RESOURCE, "|R|");
    gpath_setDriveFlags(GPATH_DRIVE_RESOURCE, 5);
    gpath_setAbsolutePathFlags(6);
    gpath_setDefaultDrive(GPATH_DRIVE_RESOURCE);
    setResourceDirectory((root_ + "/res").c_str());
}

Drives::~Drives() {
    gpath_cleanup();
    // Only a folder made by mkdtemp is deleted; the fallback root "/tmp" does not match the
    // prefix.
    if (root_.rfind("/tmp/brivane-fonts-", 0) == 0) {
        const std::string cmd = "rm -rf '" + root_ + "'";
        if (std::system(cmd.c_str()) != 0) {
        }
    }
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return bool(out);
}

bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    return testsupport::writeRgbaPng(path, width, height, rgba);
}

std::vector<uint8_t> solid(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    std::vector<uint8_t> p;
    for (int i = 0; i < width * height; ++i) p.insert(p.end(), {r, g, b, a});
    return p;
}

bool copyDejaVu(const Drives& drives, const std::string& name) {
    std::ifstream in(kDejaVu, std::ios::binary);
    // False where the system lacks the font.
    if (!in) return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return writeFile(drives.res(name), bytes.str());
}

}  // namespace fonttest
