#pragma once
// Images become platform textures here: the settings of one texture, the record
// of one platform texture, and the factory that makes, shares and frees them.
#include <cstdint>

class Application;
class Dib;
class ShaderTexture;

enum TextureFilter { eNearest = 0, eLinear = 1 };
enum TextureWrap { eClamp = 0, eRepeat = 1 };
enum TextureFormat { eRGBA8888 = 0, eRGB888 = 1, eRGB565 = 2, eRGBA4444 = 3, eRGBA5551 = 4 };

struct TextureParameters {
    int filtering = eNearest;
    int wrap = eClamp;
    int format = eRGBA8888;
    bool maketransparent = false;
    unsigned int transparentColor = 0;  // 0xRRGGBB
    bool grayscale = false;  // white with alpha from darkness (fonts)
};

// One platform texture as a texture object holds it. Every holder owns its own
// copy; the store keeps one more for a file texture, from which reuses are copied.
struct TextureData {
    int id = 0;  // platform texture id, 0 for none
    TextureParameters parameters;
    int width = 0, height = 0;                    // the image
    int allocatedWidth = 0, allocatedHeight = 0;  // the GPU texture
    int baseWidth = 0, baseHeight = 0;            // the logical (unscaled) size

    // The engine texture behind the id; null when there is none.
    ShaderTexture* getInternalTexture() const;
};

class TextureFactory {
public:
    // Largest render-target side; larger requests are clamped.
    static constexpr int MAX_RENDER_TARGET_SIZE = 16384;

    explicit TextureFactory(Application* application) : application_(application) {}

    // Reuses a live texture of the same file and settings where the file's drive
    // allows it. Throws BrivaneException when the image cannot be loaded.
    TextureData* createTextureFromFile(const char* filename, const TextureParameters& parameters);
    // The caller's Dib is not changed. Never reused.
    TextureData* createTextureFromDib(const Dib& dib, const TextureParameters& parameters);
    // Sizes are clamped to 1..MAX_RENDER_TARGET_SIZE; the GPU texture gets the
    // next powers of two. The parameters' filtering and wrap are used.
    TextureData* createRenderTarget(int width, int height, const TextureParameters& parameters);
    // Frees the record, and the platform texture with its user data when this was
    // its last user. Null is ignored.
    void destroyTexture(TextureData* data);

    Application* application() const { return application_; }

private:
    TextureData* createFromDib(Dib dib, const TextureParameters& parameters,
                               const void* signature, int siglength, bool keepUserData);

    Application* application_;
};

// The GPU format and packing codes of a texture format, and the flags the
// store takes (wrap 1 = clamp, filter 1 = linear).
void textureFormatCodes(int format, int* gpuFormat, int* packing);
inline int textureWrapFlag(int wrap) { return wrap == eClamp ? 1 : 0; }
inline int textureFilterFlag(int filtering) { return filtering == eLinear ? 1 : 0; }
// The smallest power of two at or above n (1 for n <= 1).
int nextPowerOfTwo(int n);
