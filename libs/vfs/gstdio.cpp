/*
 * Wraps C stdio with null checks and virtual names. g_fopen and g_remove translate the name
 * through gpath_transform first; the other functions work on the resulting FILE* and return a
 * failure value for null arguments instead of passing them on.
 */
#include "gstdio.h"

#include <cerrno>
#include <string>

#include "gpath.h"

FILE* g_fopen(const char* name, const char* mode) {
  if (!name || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  // Copied because the next path call on this thread overwrites the buffer. The path is empty
  // when, for example, an empty name meets a drive without a folder.
  std::string path = gpath_transform(name);
  if (path.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  return std::fopen(path.c_str(), mode);
}

int g_fclose(FILE* f) { return f ? std::fclose(f) : EOF; }

size_t g_fread(void* ptr, size_t size, size_t count, FILE* f) {
  if (!f || !ptr) return 0;
  return std::fread(ptr, size, count, f);
}

size_t g_fwrite(const void* ptr, size_t size, size_t count, FILE* f) {
  if (!f || !ptr) return 0;
  return std::fwrite(ptr, size, count, f);
}

int g_fseek(FILE* f, long offset, int whence) { return f ? std::fseek(f, offset, whence) : -1; }

long g_ftell(FILE* f) { return f ? std::ftell(f) : -1L; }

char* g_fgets(char* buf, int size, FILE* f) {
  if (!f || !buf || size <= 0) return nullptr;
  return std::fgets(buf, size, f);
}

int g_fgetc(FILE* f) { return f ? std::fgetc(f) : EOF; }

// A null stream reports end of file, so a loop that runs until g_feof stops.
int g_feof(FILE* f) { return f ? std::feof(f) : 1; }

int g_vfscanf(FILE* f, const char* format, va_list args) {
  if (!f || !format) return EOF;
  return std::vfscanf(f, format, args);
}

int g_fscanf(FILE* f, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = g_vfscanf(f, format, args);
  va_end(args);
  return n;
}

int g_fputs(const char* s, FILE* f) {
  if (!f || !s) return EOF;
  return std::fputs(s, f);
}

int g_fflush(FILE* f) { return f ? std::fflush(f) : EOF; }

int g_remove(const char* name) {
  if (!name) {
    errno = EINVAL;
    return -1;
  }
  std::string path = gpath_transform(name);
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  return std::remove(path.c_str());
}
