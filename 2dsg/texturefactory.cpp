/*
 * Turns image files, Dibs and render-target requests into platform textures, each described by a
 * TextureData record that the caller owns. A file load first builds a signature and asks the store
 * for a live texture with it; only on a miss is the image decoded and uploaded. The store's user
 * data holds a second record, from which later reuses are copied. destroyTexture() is the
 * counterpart of all the create methods and also frees that second record when the platform
 * texture goes.
 */
#include "texturefactory.h"

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "2dsg/render/shaderengine.h"
#include "dib.h"
#include "libs/platform/gtexture.h"
#include "libs/vfs/gpath.h"

ShaderTexture* TextureData::getInternalTexture() const { return gtexture_getInternalTexture(id); }

// A format that is not listed is treated as 8-bit RGBA. The 4444 and 5551 formats keep the RGBA
// layout and change only the packing.
void textureFormatCodes(int format, int* gpuFormat, int* packing) {
    int f = ShaderTexture::FMT_RGBA, p = ShaderTexture::PK_UBYTE;
    switch (format) {
    case eRGB888: f = ShaderTexture::FMT_RGB; break;
    case eRGB565: f = ShaderTexture::FMT_RGB, p = ShaderTexture::PK_USHORT_565; break;
    case eRGBA4444: p = ShaderTexture::PK_USHORT_4444; break;
    case eRGBA5551: p = ShaderTexture::PK_USHORT_5551; break;
    default: break;
    }
    *gpuFormat = f;
    *packing = p;
}

// 100 gives 128 and 64 stays 64. The loop stops at 2^30, because one more shift would leave int's
// range; a larger n therefore gets 2^30.
int nextPowerOfTwo(int n) {
    int p = 1;
    while (p < n && p < (1 << 30)) p <<= 1;
    return p;
}

namespace {

// Copies the value's bytes as they lie in memory. Callers cast to fixed-width types, so each field
// takes a known number of bytes and fields cannot run into each other.
template <class T>
void appendBytes(std::string* s, const T& v) {
    s->append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Files of drives whose contents never change are known by name and settings;
// elsewhere also by modification time and size, so a file rewritten within the
// same second is not served stale.
std::string fileSignature(const char* filename, const TextureParameters& p) {
    const int flags = gpath_getDriveFlags(gpath_getPathDrive(filename));
    // An empty signature means that the texture is not to be shared; the caller then skips the
    // lookup and stores it without a key.
    if (!(flags & (GPATH_FLAG_NAME_KEY | GPATH_FLAG_MTIME_KEY))) return std::string();
    // The terminating zero is included, so the end of the name cannot be confused with the setting
    // bytes that follow.
    std::string sig(filename, std::strlen(filename) + 1);
    appendBytes(&sig, (int32_t)p.filtering);
    appendBytes(&sig, (int32_t)p.wrap);
    appendBytes(&sig, (uint8_t)(p.maketransparent ? 1 : 0));
    appendBytes(&sig, (uint32_t)p.transparentColor);
    appendBytes(&sig, (uint8_t)(p.grayscale ? 1 : 0));
    // When a drive has both flags, the name key wins and the file is not examined. If stat fails,
    // three zeros go into the key.
    if (!(flags & GPATH_FLAG_NAME_KEY)) {
        struct stat st;
        int64_t seconds = 0, nanoseconds = 0, size = 0;
        if (stat(gpath_transform(filename), &st) == 0) {
            seconds = (int64_t)st.st_mtim.tv_sec;
            nanoseconds = (int64_t)st.st_mtim.tv_nsec;
            size = (int64_t)st.st_size;
        }
        appendBytes(&sig, seconds);
        appendBytes(&sig, nanoseconds);
        appendBytes(&sig, size);
    }
    return sig;
}

}  // namespace

TextureData* TextureFactory::createTextureFromFile(const char* filename,
                                                   const TextureParameters& parameters) {
    if (!filename) filename = "";
    const std::string sig = fileSignature(filename, parameters);
    int gpuFormat, packing;
    textureFormatCodes(parameters.format, &gpuFormat, &packing);
    const int wrapFlag = textureWrapFlag(parameters.wrap);
    const int filterFlag = textureFilterFlag(parameters.filtering);

    if (!sig.empty()) {
        // The pixel format is not part of the signature but is passed beside it as format and
        // packing codes, so the same file in RGB565 and in RGBA8888 is asked for as two different
        // textures.
        const int id =
            gtexture_reuse(gpuFormat, packing, wrapFlag, filterFlag, sig.data(), (int)sig.size());
        if (id != 0) {
            if (const TextureData* kept = static_cast<const TextureData*>(gtexture_getUserData(id))) {
                // Each holder gets its own record, since destroyTexture() deletes the one it is
                // given.
                TextureData* data = new TextureData(*kept);
                data->id = id;
                return data;
            }
            // Gives back the use just taken; the code below then loads the file as if nothing had
            // been found.
            gtexture_delete(id);  // a texture without its record cannot be shared
        }
    }

    Dib dib(application_, filename, true, true, parameters.maketransparent,
            parameters.transparentColor);
    return createFromDib(std::move(dib), parameters, sig.empty() ? nullptr : sig.data(), (int)sig.size(),
                         true);
}

TextureData* TextureFactory::createTextureFromDib(const Dib& dib,
                                                  const TextureParameters& parameters) {
    return createFromDib(dib, parameters, nullptr, 0, false);  // a copy: the caller's stays
}

// Takes the Dib by value because it changes the pixels: the file path moves its image in, while
// createTextureFromDib() passes a copy.
TextureData* TextureFactory::createFromDib(Dib dib, const TextureParameters& parameters,
                                           const void* signature, int siglength,
                                           bool keepUserData) {
    // Grayscale conversion comes first because it produces the alpha that the premultiplication
    // then uses.
    if (parameters.grayscale) dib.convertGrayscale();
    dib.premultiplyAlpha();

    int gpuFormat, packing;
    textureFormatCodes(parameters.format, &gpuFormat, &packing);
    // The upload covers the allocated size, which may exceed the image; the record keeps both, so
    // regions can be related to the real texture size.
    const int w = dib.allocatedWidth(), h = dib.allocatedHeight();
    const int wrapFlag = textureWrapFlag(parameters.wrap);
    const int filterFlag = textureFilterFlag(parameters.filtering);

    int id = 0;
    switch (parameters.format) {
    case eRGB888: {
        std::vector<unsigned char> px = dib.to888();
        id = gtexture_create(w, h, gpuFormat, packing, wrapFlag, filterFlag, px.data(), signature,
                             siglength);
        break;
    }
    case eRGB565:
    case eRGBA4444:
    case eRGBA5551: {
        std::vector<uint16_t> px = parameters.format == eRGB565     ? dib.to565()
                                   : parameters.format == eRGBA4444 ? dib.to4444()
                                                                    : dib.to5551();
        id = gtexture_create(w, h, gpuFormat, packing, wrapFlag, filterFlag, px.data(), signature,
                             siglength);
        break;
    }
    default:
        id = gtexture_create(w, h, gpuFormat, packing, wrapFlag, filterFlag, dib.data(), signature,
                             siglength);
        break;
    }

    TextureData* data = new TextureData();
    data->id = id;
    data->parameters = parameters;
    data->width = dib.width();
    data->height = dib.height();
    data->allocatedWidth = w;
    data->allocatedHeight = h;
    data->baseWidth = dib.baseWidth();
    data->baseHeight = dib.baseHeight();
    // The copy is made after the id and all sizes are set, so it is complete. With id 0 there is
    // no texture to attach it to.
    if (keepUserData && id != 0) gtexture_setUserData(id, new TextureData(*data));
    return data;
}

// A request for 300 x 200 gets a 512 x 256 texture, while width and base size stay 300 x 200. The
// largest allowed side is itself a power of two, so rounding up cannot pass it.
TextureData* TextureFactory::createRenderTarget(int width, int height,
                                                const TextureParameters& parameters) {
    auto clampSize = [](int v) {
        return v < 1 ? 1 : v > MAX_RENDER_TARGET_SIZE ? MAX_RENDER_TARGET_SIZE : v;
    };
    width = clampSize(width);
    height = clampSize(height);
    TextureData* data = new TextureData();
    data->parameters = parameters;
    data->width = data->baseWidth = width;
    data->height = data->baseHeight = height;
    data->allocatedWidth = nextPowerOfTwo(width);
    data->allocatedHeight = nextPowerOfTwo(height);
    data->id = gtexture_RenderTargetCreate(data->allocatedWidth, data->allocatedHeight,
                                           textureWrapFlag(parameters.wrap),
                                           textureFilterFlag(parameters.filtering));
    return data;
}

void TextureFactory::destroyTexture(TextureData* data) {
    if (!data) return;
    // Fetched before the delete, since the id may no longer be valid afterwards. The kept record
    // is freed only when gtexture_delete() reports true; until then other holders may still be
    // sharing the texture.
    TextureData* kept = static_cast<TextureData*>(gtexture_getUserData(data->id));
    if (gtexture_delete(data->id) && kept) delete kept;
    delete data;
}
