/*
 * Decodes PNG and JPEG files into tightly packed 8-bit rows, or reads just their size and
 * component count. The parse and load calls all go through decode, which opens the file, tells the
 * format from its first bytes and runs decodePng or decodeJpeg on a job record; a null buffer in
 * the job stops the work after the header. A fatal library error jumps back to the decoder's
 * setjmp branch, which releases the library's structures and returns an error code, after which
 * decode closes the file. gimage_premultiplyAlpha is separate and works on pixels already in
 * memory.
 */
#include "gimage.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "libs/vfs/gstdio.h"

// Both libraries report fatal errors through a callback that must not return;
// it longjmps back into the decode function. Nothing with a destructor lives in
// the frames it crosses, and everything set after setjmp is reached through
// pointers fixed before it.

namespace {

enum Kind { UNKNOWN, PNG_FILE, JPEG_FILE, SHORT_FILE };

// Goes by content, not by file extension. An empty file is UNKNOWN, while one holding only the
// bytes ff d8 is SHORT_FILE.
Kind sniff(FILE* f) {
    unsigned char sig[8];
    const size_t n = std::fread(sig, 1, sizeof sig, f);
    // Both decoders expect to read the signature themselves, so the file goes back to its start.
    std::fseek(f, 0, SEEK_SET);
    static const unsigned char pngSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    static const unsigned char jpegSig[3] = {0xff, 0xd8, 0xff};
    if (n >= 8 && std::memcmp(sig, pngSig, 8) == 0) return PNG_FILE;
    if (n >= 3 && std::memcmp(sig, jpegSig, 3) == 0) return JPEG_FILE;
    // The start of a known signature cut short is a damaged file, not a foreign one.
    if (n > 0 && n < 8 && std::memcmp(sig, pngSig, n) == 0) return SHORT_FILE;
    if (n > 0 && n < 3 && std::memcmp(sig, jpegSig, n) == 0) return SHORT_FILE;
    return UNKNOWN;
}

// Both limits are inclusive. The largest image at four bytes a pixel takes 16384 * 16384 * 4 =
// 1073741824 bytes, which is below INT_MAX.
bool sizeAcceptable(uint32_t w, uint32_t h) {
    return w >= 1 && h >= 1 && w <= GIMAGE_MAX_SIZE && h <= GIMAGE_MAX_SIZE;
}

// ------------------------------------------------------------------ PNG

void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Warnings are dropped and decoding goes on.
void pngWarning(png_structp, png_const_charp) {}

struct PngJob {
    FILE* file;
    unsigned char* buffer;  // null: header only
    size_t capacity;
    int width, height, components;
    // Kept in the job, not in a local: a local changed after setjmp has no reliable value after
    // the jump, and the error branch must free this array.
    png_bytep* rows;
};

int decodePng(PngJob* job) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png) return GIMAGE_ERROR_WHILE_READING;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return GIMAGE_ERROR_WHILE_READING;
    }
    // Reached by libpng's own errors and by the explicit png_longjmp calls below. The row array
    // may still be null here, which free accepts.
    if (setjmp(png_jmpbuf(png))) {
        std::free(job->rows);
        job->rows = nullptr;
        png_destroy_read_struct(&png, &info, nullptr);
        return GIMAGE_ERROR_WHILE_READING;
    }
    png_init_io(png, job->file);
    png_set_user_limits(png, GIMAGE_MAX_SIZE, GIMAGE_MAX_SIZE);
    png_read_info(png, info);

    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    if (!sizeAcceptable(w, h)) png_longjmp(png, 1);

    // These conversions bring every colour type to 8 bits a component. A palette image becomes
    // RGB, or RGBA if it has a tRNS chunk; grey with tRNS becomes grey and alpha. They must be
    // requested before png_read_update_info, which works out the resulting row layout.
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (bitDepth == 16) png_set_strip_16(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const int channels = png_get_channels(png, info);
    // Confirms the layout that the caller's buffer is based on: a row of 100 RGBA pixels must be
    // exactly 400 bytes, with no padding.
    if (channels < 1 || channels > 4 || png_get_bit_depth(png, info) != 8 ||
        png_get_rowbytes(png, info) != (size_t)w * (size_t)channels) {
        png_destroy_read_struct(&png, &info, nullptr);
        return GIMAGE_UNSUPPORTED_COLOR_SPACE;
    }
    job->width = (int)w;
    job->height = (int)h;
    job->components = channels;

    if (job->buffer) {
        const size_t stride = (size_t)w * (size_t)channels;
        // Tested before any pixel is written. A 100 x 50 RGB image needs 300 * 50 = 15000 bytes.
        if (stride * h > job->capacity) png_longjmp(png, 1);
        job->rows = (png_bytep*)std::malloc(sizeof(png_bytep) * h);
        if (!job->rows) png_longjmp(png, 1);
        for (png_uint_32 y = 0; y < h; ++y) job->rows[y] = job->buffer + stride * y;
        png_read_image(png, job->rows);
        std::free(job->rows);
        job->rows = nullptr;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return GIMAGE_NO_ERROR;
}

// ------------------------------------------------------------------ JPEG

struct JpegJob {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    // Valid only while decodeJpeg is running, since that is the frame it returns to.
    std::jmp_buf jump;
    FILE* file;
    unsigned char* buffer;  // null: header only
    size_t capacity;
    int width, height, components;
};

// libjpeg requires that this handler does not return. decodeJpeg also calls it directly for its
// own refusals, so all failures share one cleanup path.
void jpegErrorExit(j_common_ptr cinfo) {
    JpegJob* job = reinterpret_cast<JpegJob*>(cinfo->client_data);
    std::longjmp(job->jump, 1);
}

// Negative levels are warnings. Other warnings and trace messages are ignored, so decoding
// continues after them.
void jpegEmitMessage(j_common_ptr cinfo, int level) {
    // The stdio source pads a file that ends early with a fake end marker and
    // only warns; a cut-off file is an error here.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) jpegErrorExit(cinfo);
}

void jpegOutputMessage(j_common_ptr) {}

int decodeJpeg(JpegJob* job) {
    j_decompress_ptr cinfo = &job->cinfo;
    // The error handlers and client_data are set before jpeg_create_decompress, which can itself
    // fail and keeps both fields when it clears the structure.
    cinfo->err = jpeg_std_error(&job->err);
    job->err.error_exit = jpegErrorExit;
    job->err.emit_message = jpegEmitMessage;
    job->err.output_message = jpegOutputMessage;
    cinfo->client_data = job;
    if (setjmp(job->jump)) {
        jpeg_destroy_decompress(cinfo);
        return GIMAGE_ERROR_WHILE_READING;
    }
    jpeg_create_decompress(cinfo);
    jpeg_stdio_src(cinfo, job->file);
    jpeg_read_header(cinfo, TRUE);
    if (!sizeAcceptable(cinfo->image_width, cinfo->image_height)) jpegErrorExit((j_common_ptr)cinfo);

    int components;
    // The output space has to be chosen between reading the header and starting decompression.
    // Grey stays at one component; YCbCr and RGB both come out as RGB.
    switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
        cinfo->out_color_space = JCS_GRAYSCALE;
        components = 1;
        break;
    case JCS_YCbCr:
    case JCS_RGB:
        cinfo->out_color_space = JCS_RGB;
        components = 3;
        break;
    default:  // CMYK, YCCK and unknown spaces
        jpeg_destroy_decompress(cinfo);
        return GIMAGE_UNSUPPORTED_COLOR_SPACE;
    }
    job->width = (int)cinfo->image_width;
    job->height = (int)cinfo->image_height;
    job->components = components;

    if (job->buffer) {
        const size_t stride = (size_t)job->width * (size_t)components;
        if (stride * (size_t)job->height > job->capacity) jpegErrorExit((j_common_ptr)cinfo);
        jpeg_start_decompress(cinfo);
        // Checks what the decoder will really write against the size the capacity test was based
        // on.
        if ((int)cinfo->output_width != job->width || (int)cinfo->output_height != job->height ||
            cinfo->output_components != components)
            jpegErrorExit((j_common_ptr)cinfo);
        while (cinfo->output_scanline < cinfo->output_height) {
            JSAMPROW row = job->buffer + stride * cinfo->output_scanline;
            // The library advances output_scanline by the rows it delivers. Without this test, a
            // call that delivers none would repeat forever.
            if (jpeg_read_scanlines(cinfo, &row, 1) != 1) jpegErrorExit((j_common_ptr)cinfo);
        }
    }
    // Whatever follows the last scanline does not change the image.
    jpeg_destroy_decompress(cinfo);
    return GIMAGE_NO_ERROR;
}

int decode(const char* pathname, int* width, int* height, int* components,
           unsigned char* buffer, size_t capacity) {
    int w = 0, h = 0, c = 0;
    int result = GIMAGE_CANNOT_OPEN_FILE;
    // A null pathname ends the same way as a file that cannot be opened.
    if (FILE* f = pathname ? g_fopen(pathname, "rb") : nullptr) {
        switch (sniff(f)) {
        case PNG_FILE: {
            // On the heap, so the fields that the decoder changes after setjmp can still be read
            // here after a jump.
            PngJob* job = new PngJob{f, buffer, capacity, 0, 0, 0, nullptr};
            result = decodePng(job);
            w = job->width, h = job->height, c = job->components;
            delete job;
            break;
        }
        case JPEG_FILE: {
            // The parentheses zero the record, so the size reads as 0 if decoding fails before the
            // header is known.
            JpegJob* job = new JpegJob();
            job->file = f;
            job->buffer = buffer;
            job->capacity = capacity;
            result = decodeJpeg(job);
            w = job->width, h = job->height, c = job->components;
            delete job;
            break;
        }
        case SHORT_FILE:
            result = GIMAGE_ERROR_WHILE_READING;
            break;
        default:
            result = GIMAGE_UNRECOGNIZED_FORMAT;
            break;
        }
        g_fclose(f);
    }
    // A decoder can fail after it has filled in the size, for instance on a file cut off in its
    // pixel data; callers then still get zeros.
    if (result != GIMAGE_NO_ERROR) w = h = c = 0;
    if (width) *width = w;
    if (height) *height = h;
    if (components) *components = c;
    return result;
}

}  // namespace

int gimage_parseImage(const char* pathname, int* width, int* height, int* components) {
    return decode(pathname, width, height, components, nullptr, 0);
}

int gimage_loadImage(const char* pathname, void* buffer) {
    if (!buffer) return GIMAGE_ERROR_WHILE_READING;
    // SIZE_MAX switches the capacity test off, so the caller must have sized the buffer from
    // gimage_parseImage.
    return decode(pathname, nullptr, nullptr, nullptr, static_cast<unsigned char*>(buffer),
                  SIZE_MAX);
}

// The file is read afresh, so it may differ from the one parsed earlier; the capacity covers that
// case. A failure part way through leaves the rows decoded so far in the buffer.
int gimage_loadImageInto(const char* pathname, void* buffer, size_t capacity) {
    if (!buffer) return GIMAGE_ERROR_WHILE_READING;
    return decode(pathname, nullptr, nullptr, nullptr, static_cast<unsigned char*>(buffer),
                  capacity);
}

void gimage_premultiplyAlpha(int width, int height, void* pixels) {
    if (!pixels || width <= 0 || height <= 0) return;
    unsigned char* p = static_cast<unsigned char*>(pixels);
    const size_t n = (size_t)width * (size_t)height;
    for (size_t i = 0; i < n; ++i, p += 4) {
        const unsigned a = p[3];
        if (a == 255) continue;
        // Adding 127 before the division rounds to nearest: 200 at alpha 128 gives (25600 + 127) /
        // 255 = 100. Alpha itself is unchanged, and opaque pixels are skipped because the result
        // would equal the input.
        p[0] = (unsigned char)((p[0] * a + 127) / 255);
        p[1] = (unsigned char)((p[1] * a + 127) / 255);
        p[2] = (unsigned char)((p[2] * a + 127) / 255);
    }
}
