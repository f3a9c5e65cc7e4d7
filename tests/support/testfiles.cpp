/*
 * Small file and Lua registry helpers that report failure through an empty string, false or zero,
 * except writeText, which reports nothing.
 */
#include "testfiles.h"

#include <png.h>

#include <fstream>
#include <sstream>

#include "libs/core/luaglue.h"

namespace testsupport {

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

bool writeRgbaPng(const std::filesystem::path& path, int width, int height,
                  const std::vector<uint8_t>& rgba)
{
    // Checked before libpng reads the buffer: 2 x 3 pixels need 24 bytes, and the casts keep the
    // product out of int arithmetic.
    if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4)
        return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    // A row stride of 0 means tightly packed rows.
    return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

int registryTableSize(lua_State* L, void* key)
{
    luaL_rawgetptr(L, LUA_REGISTRYINDEX, key);
    int n = 0;
    if (lua_istable(L, -1)) {
        lua_pushnil(L);
        while (lua_next(L, -2)) {
            ++n;
            // Removes the value but leaves the key, from which lua_next goes on.
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    return n;
}

}  // namespace testsupport
