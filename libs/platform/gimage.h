// Image decoding, by VFS name: PNG (libpng) and JPEG (libjpeg). Pixels come out
// as 8 bits per component, rows from the top, 1 (grey), 2 (grey, alpha),
// 3 (RGB) or 4 (RGBA) components.
#pragma once

#include <cstddef>

#define GIMAGE_NO_ERROR 0
#define GIMAGE_CANNOT_OPEN_FILE 1
#define GIMAGE_UNRECOGNIZED_FORMAT 2
#define GIMAGE_ERROR_WHILE_READING 3
#define GIMAGE_UNSUPPORTED_COLOR_SPACE 4

// Images wider or higher than this are refused (GIMAGE_ERROR_WHILE_READING), so
// that every byte count derived from a header, padded to powers of two and four
// bytes a pixel, fits comfortably in memory and in an int.
#define GIMAGE_MAX_SIZE 16384

// Reads the header only. On success fills the size and the component count
// (1..4) the decoder will deliver; on failure sets all three to 0.
int gimage_parseImage(const char* pathname, int* width, int* height, int* components);

// Decodes the whole image into `buffer` of width x height x components bytes as
// parseImage reported them. Prefer gimage_loadImageInto, which knows the size.
int gimage_loadImage(const char* pathname, void* buffer);

// As gimage_loadImage, refusing (GIMAGE_ERROR_WHILE_READING, buffer untouched
// beyond `capacity`) a file whose image no longer fits the buffer.
int gimage_loadImageInto(const char* pathname, void* buffer, size_t capacity);

// RGBA pixels in place: each colour component becomes c * a / 255, rounded to
// the nearest integer.
void gimage_premultiplyAlpha(int width, int height, void* pixels);
