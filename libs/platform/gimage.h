// Image decoding, by VFS name. The decoders come with the texture factory;
// here are the result codes they report.
#pragma once

#define GIMAGE_NO_ERROR 0
#define GIMAGE_CANNOT_OPEN_FILE 1
#define GIMAGE_UNRECOGNIZED_FORMAT 2
#define GIMAGE_ERROR_WHILE_READING 3
#define GIMAGE_UNSUPPORTED_COLOR_SPACE 4
