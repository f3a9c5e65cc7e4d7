#pragma once
// Files that tests read and write: whole texts and small images.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <lua.hpp>

namespace testsupport {

// The whole file; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);
void writeText(const std::filesystem::path& path, const std::string& text);
// An 8-bit RGBA PNG of width x height pixels, rows top to bottom. False when
// it cannot be written.
bool writeRgbaPng(const std::filesystem::path& path, int width, int height,
                  const std::vector<uint8_t>& rgba);

// The number of entries of the table the registry keeps under `key` (0 when
// there is none).
int registryTableSize(lua_State* L, void* key);

}  // namespace testsupport
