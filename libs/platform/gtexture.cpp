/*
 * Keeps textures and render targets in a map from integer id to entry, each with a user count and
 * its share of a byte total. An engine has to be set before anything can be created. A second map
 * leads from a key, built from settings and signature, to an id, so that gtexture_reuse can share
 * a live texture. Each create or successful reuse adds a user that one gtexture_delete takes away,
 * and the last one frees the engine objects.
 */
#include "gtexture.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "2dsg/render/shaderengine.h"

namespace {

// Has no destructor that frees the two objects: erasing an entry without freeEntry would leak
// them.
struct Entry {
    ShaderTexture* texture = nullptr;
    ShaderBuffer* buffer = nullptr;  // render targets only
    int users = 0;
    size_t bytes = 0;
    void* userData = nullptr;
    std::string key;  // empty: not reusable
};

struct Store {
    ShaderEngine* engine = nullptr;
    unsigned generation = 0;
    int nextId = 1;
    std::map<int, Entry> entries;
    // Holds the newest id for a key; an older texture with the same key lives on but is no longer
    // found.
    std::map<std::string, int> byKey;
    size_t bytes = 0;
};

Store& store() {
    static Store s;
    return s;
}

// Engine codes run the other way round from the flags.
int wrapCode(int flag) { return flag ? ShaderTexture::WRAP_CLAMP : ShaderTexture::WRAP_REPEAT; }
int filterCode(int flag) { return flag ? ShaderTexture::FILT_LINEAR : ShaderTexture::FILT_NEAREST; }

// Only used for the memory count. Any packing but PK_UBYTE counts 2 bytes whatever the format, so
// a 256 x 256 RGBA texture counts 262144 bytes with PK_UBYTE and 131072 otherwise.
size_t bytesPerPixel(int format, int packing) {
    if (packing != ShaderTexture::PK_UBYTE) return 2;
    switch (format) {
    case ShaderTexture::FMT_RGB: return 3;
    case ShaderTexture::FMT_RGBA: return 4;
    case ShaderTexture::FMT_YA: return 2;
    default: return 1;
    }
}

// The four settings go in as raw ints of fixed size, followed by the signature, whose explicit
// length lets it contain zero bytes. Wrap and filter are reduced to 0 or 1, so flags 1 and 5 give
// the same key. An empty result means that the texture can't be shared.
std::string makeKey(int format, int packing, int wrap, int filter, const void* signature,
                    int siglength) {
    if (!signature || siglength <= 0) return std::string();
    const int head[4] = {format, packing, wrap ? 1 : 0, filter ? 1 : 0};
    std::string key(reinterpret_cast<const char*>(head), sizeof head);
    key.append(static_cast<const char*>(signature), (size_t)siglength);
    return key;
}

bool sizeOk(int width, int height) {
    return width >= 1 && height >= 1 && width <= GTEXTURE_MAX_SIZE && height <= GTEXTURE_MAX_SIZE;
}

// Passes over ids that are still live, and over 0, which callers read as failure.
int nextId(Store& s) {
    int id = s.nextId;
    while (id <= 0 || s.entries.count(id)) id = id <= 0 ? 1 : id + 1;
    s.nextId = id + 1;
    return id;
}

// Leaves the entry itself in the map; the caller erases or clears it afterwards, which lets
// gtexture_cleanup call this while it iterates.
void freeEntry(Store& s, int id, Entry& e) {
    // The target goes before the texture it draws into.
    delete e.buffer;
    delete e.texture;
    s.bytes -= e.bytes;
    if (!e.key.empty()) {
        auto k = s.byKey.find(e.key);
        // With textures 4 and 7 made under one key, the key leads to 7, and deleting 4 must not
        // remove it.
        if (k != s.byKey.end() && k->second == id) s.byKey.erase(k);
    }
}

// The pointer stays good while other entries come and go, since std::map does not move its nodes,
// but not past the erasure of this one.
Entry* find(int id) {
    Store& s = store();
    auto it = s.entries.find(id);
    return it == s.entries.end() ? nullptr : &it->second;
}

}  // namespace

void gtexture_init() {}

void gtexture_cleanup() {
    Store& s = store();
    for (auto& kv : s.entries) freeEntry(s, kv.first, kv.second);
    s.entries.clear();
    s.byKey.clear();
    s.bytes = 0;
    s.engine = nullptr;
    // The engine is dropped here too, so holders that compare generations have to notice it.
    ++s.generation;
}

void gtexture_set_engine(ShaderEngine* engine) {
    store().engine = engine;
    ++store().generation;
}

ShaderEngine* gtexture_get_engine() { return store().engine; }

unsigned gtexture_engineGeneration() { return store().generation; }

int gtexture_create(int width, int height, int format, int packing, int wrap, int filter,
                    const void* pixels, const void* signature, int siglength) {
    Store& s = store();
    if (!s.engine || !sizeOk(width, height)) return 0;
    ShaderTexture* texture = s.engine->createTexture(format, packing, width, height, pixels,
                                                     wrapCode(wrap), filterCode(filter));
    if (!texture) return 0;
    // The id is taken only once the engine has delivered, so a failed create leaves no entry
    // behind.
    const int id = nextId(s);
    Entry& e = s.entries[id];
    e.texture = texture;
    e.users = 1;
    e.bytes = (size_t)width * (size_t)height * bytesPerPixel(format, packing);
    e.key = makeKey(format, packing, wrap, filter, signature, siglength);
    if (!e.key.empty()) s.byKey[e.key] = id;
    s.bytes += e.bytes;
    return id;
}

int gtexture_reuse(int format, int packing, int wrap, int filter, const void* signature,
                   int siglength) {
    Store& s = store();
    const std::string key = makeKey(format, packing, wrap, filter, signature, siglength);
    if (key.empty()) return 0;
    auto it = s.byKey.find(key);
    if (it == s.byKey.end()) return 0;
    Entry* e = find(it->second);
    if (!e) return 0;
    ++e->users;
    return it->second;
}

bool gtexture_delete(int id) {
    Store& s = store();
    auto it = s.entries.find(id);
    if (it == s.entries.end()) return false;
    // After one create and one reuse the count is 2: the first delete returns false, the second
    // frees the texture and returns true.
    if (--it->second.users > 0) return false;
    freeEntry(s, id, it->second);
    s.entries.erase(it);
    return true;
}

void gtexture_setUserData(int id, void* userData) {
    if (Entry* e = find(id)) e->userData = userData;
}

void* gtexture_getUserData(int id) {
    Entry* e = find(id);
    return e ? e->userData : nullptr;
}

ShaderTexture* gtexture_getInternalTexture(int id) {
    Entry* e = find(id);
    return e ? e->texture : nullptr;
}

// The entry gets no key, so gtexture_reuse never hands out a render target.
int gtexture_RenderTargetCreate(int width, int height, int wrap, int filter) {
    Store& s = store();
    if (!s.engine || !sizeOk(width, height)) return 0;
    // A new target shows transparent black until something is drawn into it.
    std::vector<unsigned char> zeros((size_t)width * (size_t)height * 4, 0);
    ShaderTexture* texture =
        s.engine->createTexture(ShaderTexture::FMT_RGBA, ShaderTexture::PK_UBYTE, width, height,
                                zeros.data(), wrapCode(wrap), filterCode(filter));
    if (!texture) return 0;
    ShaderBuffer* buffer = s.engine->createRenderTarget(texture);
    if (!buffer) {
        // The texture is not in the store yet, so nothing else would free it.
        delete texture;
        return 0;
    }
    const int id = nextId(s);
    Entry& e = s.entries[id];
    e.texture = texture;
    e.buffer = buffer;
    e.users = 1;
    e.bytes = (size_t)width * (size_t)height * 4;
    s.bytes += e.bytes;
    return id;
}

ShaderBuffer* gtexture_RenderTargetGetFBO(int id) {
    Entry* e = find(id);
    return e ? e->buffer : nullptr;
}

ShaderBuffer* gtexture_BindRenderTarget(ShaderBuffer* buffer) {
    ShaderEngine* engine = store().engine;
    return engine ? engine->setFramebuffer(buffer) : nullptr;
}

ShaderTexture* gtexture_TempTextureCreate(int width, int height) {
    ShaderEngine* engine = store().engine;
    if (!engine || !sizeOk(width, height)) return nullptr;
    // The result gets no id, is not counted in the memory total and is not freed by
    // gtexture_cleanup; the caller has to pass it to gtexture_TempTextureDelete.
    return engine->createTexture(ShaderTexture::FMT_RGBA, ShaderTexture::PK_UBYTE, width, height,
                                 nullptr, ShaderTexture::WRAP_CLAMP, ShaderTexture::FILT_NEAREST);
}

void gtexture_TempTextureDelete(ShaderTexture* texture) { delete texture; }

void gtexture_tick() {}

size_t gtexture_getMemoryUsage() { return store().bytes; }

int gtexture_getUserCount(int id) {
    Entry* e = find(id);
    return e ? e->users : 0;
}

int gtexture_getTextureCount() { return (int)store().entries.size(); }
