/*
 * Stands in for a drawing backend by keeping state and a log instead of issuing graphics calls. A
 * program's setData parks raw array pointers and setConstant writes into its value store;
 * drawArrays and drawElements then let the current engine push its system constants through
 * prepareDraw and hand over to recordDraw. recordDraw copies the parked arrays, the value store
 * and the engine's state into one record, so later changes by the caller cannot alter it. Array
 * pointers therefore have to stay valid from setData until the draw. Textures report their own
 * destruction to the engine, which keeps its unit table free of dangling pointers.
 */
#include "recordingshaderengine.h"

#include <algorithm>
#include <cstring>

#include "libs/platform/gtexture.h"

// ------------------------------------------------------------ textures, buffers

RecordingShaderTexture::RecordingShaderTexture(RecordingShaderEngine* engine, int format,
                                               int packing, int width, int height,
                                               const void* pixels, int wrap, int filtering)
    : format(format), packing(packing), width(width), height(height), wrap(wrap),
      filtering(filtering), engine_(engine) {
    // Null pixels or an empty size leave the copy empty. Otherwise rows are taken as tightly
    // packed: a 4 x 2 FMT_RGB texture in PK_UBYTE copies 3 * 4 * 2 = 24 bytes, so the caller must
    // supply at least that many.
    if (pixels && width > 0 && height > 0) {
        size_t bpp = 4;
        // The 16-bit packings hold a whole pixel in two bytes whatever the format, so packing is
        // tested before format.
        if (packing != PK_UBYTE)
            bpp = 2;
        else if (format == FMT_RGB)
            bpp = 3;
        else if (format == FMT_ALPHA || format == FMT_Y)
            bpp = 1;
        else if (format == FMT_YA)
            bpp = 2;
        const auto* p = static_cast<const uint8_t*>(pixels);
        this->pixels.assign(p, p + bpp * (size_t)width * (size_t)height);
    }
}

RecordingShaderTexture::~RecordingShaderTexture() {
    // A texture may outlive its engine, and engine_ then dangles. Comparing it with the current
    // engine, which deleteShaderEngine sets to null, avoids calling into a deleted object.
    if (ShaderEngine::engine == engine_ && engine_) engine_->forgetTexture(this);
}

void RecordingShaderBuffer::readPixels(int, int, int width, int height, int format, int packing,
                                       void* pixels) {
    if (!pixels || width <= 0 || height <= 0) return;
    size_t bpp = 4;
    if (packing != ShaderTexture::PK_UBYTE)
        bpp = 2;
    else if (format == ShaderTexture::FMT_RGB)
        bpp = 3;
    else if (format == ShaderTexture::FMT_ALPHA || format == ShaderTexture::FMT_Y)
        bpp = 1;
    else if (format == ShaderTexture::FMT_YA)
        bpp = 2;
    // The position is ignored and no row padding is assumed: 8 x 8 pixels in a 16-bit packing
    // clear exactly 128 bytes of the caller's block.
    std::memset(pixels, 0, bpp * (size_t)width * (size_t)height);
}

// ------------------------------------------------------------ programs

RecordingShaderProgram::RecordingShaderProgram(RecordingShaderEngine* engine,
                                               const char* vertexShader,
                                               const char* fragmentShader, int flags,
                                               const ConstantDesc* constants,
                                               const DataDesc* attributes, bool valid)
    : vertexShader(vertexShader ? vertexShader : ""),
      fragmentShader(fragmentShader ? fragmentShader : ""), flags(flags), engine_(engine),
      valid_(valid) {
    // Uses the member string because the parameter of the same name may be null, which
    // createProgram reports as invalid.
    if (!valid) log_ = "VertexShader:\nrecorded failure of " + this->vertexShader + "\n";
    size_t size = 0;
    std::vector<size_t> offsets;
    // Lays the constants out one after another in a single byte store; an entry with a null name
    // ends the list. A negative mult becomes 0, so that constant takes no space and later writes
    // to it are refused.
    for (const ConstantDesc* c = constants; c && c->name; ++c) {
        ConstantDesc d = *c;
        if (d.mult < 0) d.mult = 0;
        if (d.mult > 4096) d.mult = 4096;
        // Rounds the running size up to the constant's alignment. With 136 bytes used, a CFLOAT4
        // starts at (136 + 15) / 16 * 16 = 144, while a CFLOAT would start at 136.
        const size_t align = (d.type == CFLOAT4 || d.type == CMATRIX) ? 16 : 4;
        size = (size + align - 1) / align * align;
        // Kept at full width beside the 16-bit offset field, since one CMATRIX array at the cap of
        // 4096 already takes 262144 bytes. The value pointers below are built from this list.
        offsets.push_back(size);
        d.offset = (uint16_t)size;
        size += (size_t)constantElementSize(d.type) * (size_t)d.mult;
        addConstant(d);
    }
    // At least one byte is allocated so that data() is not null, as checkedConstantCount refuses
    // constants with a null value. Pointers into the store are taken after this line, and resizing
    // it later would invalidate them.
    store_.assign(size ? size : 1, 0);
    int unit = 0;
    for (size_t i = 0; i < uniforms_.size(); ++i) {
        uniforms_[i].value = store_.data() + offsets[i];
        // Texture constants start out with units 0, 1, 2 and so on in declaration order, so a
        // program samples from distinct units even if the caller never sets them.
        if (uniforms_[i].type == CTEXTURE && uniforms_[i].mult > 0) {
            const int u = unit++;
            std::memcpy(uniforms_[i].value, &u, 4);
        }
    }
    pending_.assign(uniforms_.size(), 1);
    for (const DataDesc* a = attributes; a && a->name; ++a) this->attributes.push_back(*a);
    data_.resize(this->attributes.size());
    // Has to follow the loop above, because it builds the role lookup used by prepareDraw from the
    // finished constant list.
    indexSystemConstants();
}

RecordingShaderProgram::~RecordingShaderProgram() {}

void RecordingShaderProgram::activate() {}
void RecordingShaderProgram::deactivate() {}

// Remembers where the data is without reading it; recordDraw makes the copy. A second call for the
// same attribute before the draw replaces the first.
void RecordingShaderProgram::setData(int attribute, DataType type, int mult, const void* data,
                                     int count, bool modified, ShaderBufferCache** cache) {
    if (cache) {
        auto* c = dynamic_cast<RecordingBufferCache*>(*cache);
        // An empty slot and one holding another kind of cache both give null here. The old object
        // is deleted, which does nothing for null, and the slot receives a fresh cache that its
        // owner must delete. This happens even when the attribute index is then rejected.
        if (!c) {
            delete *cache;
            c = new RecordingBufferCache();
            *cache = c;
        }
        if (modified) ++c->uploads;
    }
    if (attribute < 0 || attribute >= (int)data_.size()) return;
    Pending& p = data_[attribute];
    p.set = true;
    p.type = type;
    p.mult = mult;
    p.count = count;
    p.modified = modified;
    p.cached = cache != nullptr;
    p.data = data;
}

void RecordingShaderProgram::setConstant(int index, ConstantType type, int mult,
                                         const void* values) {
    const int n = checkedConstantCount(index, type, mult);
    if (n == 0 || values == nullptr) return;
    const bool changed = updateConstant(index, type, n, values);
    // The first accepted call counts as an upload even if the value equals the zeros in the store.
    // Setting a fresh colour constant to 0, 0, 0, 0 twice gives one upload: the first clears the
    // pending mark, the second returns here.
    if (!changed && !pending_[index]) return;
    pending_[index] = 0;
    ++constantUploads;
}

// prepareDraw must come first, since recordDraw copies the value store and would otherwise capture
// the matrices and colour of an earlier draw. DUSHORT merely fills the index type parameter, which
// is not read for array draws.
void RecordingShaderProgram::drawArrays(PrimitiveType type, int first, int count) {
    if (ShaderEngine::engine) ShaderEngine::engine->prepareDraw(this);
    if (engine_)
        engine_->recordDraw(this, type, false, first, count, DUSHORT, nullptr, false, nullptr);
}

void RecordingShaderProgram::drawElements(PrimitiveType type, int count, DataType indexType,
                                          const void* indices, bool modified,
                                          ShaderBufferCache** cache) {
    if (ShaderEngine::engine) ShaderEngine::engine->prepareDraw(this);
    if (cache) {
        auto* c = dynamic_cast<RecordingBufferCache*>(*cache);
        if (!c) {
            delete *cache;
            c = new RecordingBufferCache();
            *cache = c;
        }
        // Counts modified index data, not draws: redrawing from the same slot with modified false
        // leaves the count alone.
        if (modified) ++c->uploads;
    }
    if (engine_)
        engine_->recordDraw(this, type, true, 0, count, indexType, indices, modified, cache);
}

std::vector<float> RecordingShaderProgram::constantFloats(int index) const {
    std::vector<float> r;
    if (index < 0 || index >= (int)uniforms_.size()) return r;
    const ConstantDesc& c = uniforms_[index];
    // Counted in 4-byte words, so one CMATRIX yields 16 values. The bits are copied without
    // conversion, which means a CTEXTURE or CINT constant has to be read through constantInts to
    // make sense.
    const size_t n = (size_t)constantElementSize(c.type) / 4 * (size_t)c.mult;
    r.resize(n);
    if (n) std::memcpy(r.data(), c.value, n * 4);
    return r;
}

std::vector<int> RecordingShaderProgram::constantInts(int index) const {
    std::vector<int> r;
    if (index < 0 || index >= (int)uniforms_.size()) return r;
    const ConstantDesc& c = uniforms_[index];
    const size_t n = (size_t)constantElementSize(c.type) / 4 * (size_t)c.mult;
    r.resize(n);
    if (n) std::memcpy(r.data(), c.value, n * 4);
    return r;
}

// ------------------------------------------------------------ records

std::vector<float> RecordingShaderEngine::Attribute::floats() const {
    // Converts element by element without normalising, so a DUBYTE of 255 becomes 255.0 and not
    // 1.0. An unknown type has size 0 and returns an empty list before the division.
    std::vector<float> r;
    const int size = ShaderProgram::dataElementSize(type);
    if (size == 0) return r;
    const size_t n = bytes.size() / (size_t)size;
    r.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* p = bytes.data() + i * (size_t)size;
        switch (type) {
        case ShaderProgram::DBYTE: r.push_back((float)*(const int8_t*)p); break;
        case ShaderProgram::DUBYTE: r.push_back((float)*p); break;
        case ShaderProgram::DSHORT: { int16_t v; std::memcpy(&v, p, 2); r.push_back(v); break; }
        case ShaderProgram::DUSHORT: { uint16_t v; std::memcpy(&v, p, 2); r.push_back(v); break; }
        case ShaderProgram::DINT: { int32_t v; std::memcpy(&v, p, 4); r.push_back((float)v); break; }
        default: { float v; std::memcpy(&v, p, 4); r.push_back(v); break; }
        }
    }
    return r;
}

const RecordingShaderEngine::Attribute* RecordingShaderEngine::DrawRecord::attribute(
    int index) const {
    // Searches by stored index because the list holds just the attributes set for this draw, so
    // position in the list and attribute index can differ. Null means the draw did not set it.
    for (const Attribute& a : attributes)
        if (a.attribute == index) return &a;
    return nullptr;
}

std::vector<float> RecordingShaderEngine::DrawRecord::positions() const {
    std::vector<float> r;
    const Attribute* a = attribute(0);
    if (!a || a->mult <= 0) return r;
    const std::vector<float> v = a->floats();
    const size_t stride = (size_t)a->mult;
    auto take = [&](size_t vertex) {
        // Vertices beyond the recorded data are dropped, so the result can hold fewer pairs than
        // the draw has vertices. With mult 3, vertex 2 needs 9 floats and takes v[6] and v[7],
        // leaving out the third component.
        if ((vertex + 1) * stride > v.size()) return;
        r.push_back(v[vertex * stride]);
        r.push_back(stride > 1 ? v[vertex * stride + 1] : 0.0f);
    };
    if (indexed) {
        for (unsigned int i : indices) take(i);
    } else {
        for (int i = 0; i < count; ++i) take((size_t)(first + i));
    }
    return r;
}

// Applies the column-major matrix with z taken as 0, hence no use of m[8] to m[11]. For an
// orthographic projection of 0 to 480 across and an identity model, x = 240 gives 2 / 480 * 240 -
// 1 = 0. Where w is 0 the division is skipped.
std::vector<float> RecordingShaderEngine::DrawRecord::clipPositions() const {
    std::vector<float> p = positions();
    for (size_t i = 0; i + 1 < p.size(); i += 2) {
        const float* m = combined.m;
        const float x = p[i], y = p[i + 1];
        const float cx = m[0] * x + m[4] * y + m[12];
        const float cy = m[1] * x + m[5] * y + m[13];
        const float cw = m[3] * x + m[7] * y + m[15];
        p[i] = cw != 0 ? cx / cw : cx;
        p[i + 1] = cw != 0 ? cy / cw : cy;
    }
    return p;
}

// ------------------------------------------------------------ engine

static const ShaderProgram::ConstantDesc kStdConstants[] = {
    {"vMatrix", ShaderProgram::CMATRIX, 1, ShaderProgram::SYS_WVP, true, 0, nullptr},
    {"fColor", ShaderProgram::CFLOAT4, 1, ShaderProgram::SYS_COLOR, false, 0, nullptr},
    {"fTexture", ShaderProgram::CTEXTURE, 1, ShaderProgram::SYS_NONE, false, 0, nullptr},
    {nullptr, ShaderProgram::CFLOAT, 0, ShaderProgram::SYS_NONE, false, 0, nullptr},
};
// The constructor places these at offsets 0, 64, 128, 132 and 144, for a store of 160 bytes.
static const ShaderProgram::ConstantDesc kPointConstants[] = {
    {"vMatrix", ShaderProgram::CMATRIX, 1, ShaderProgram::SYS_WVP, true, 0, nullptr},
    {"vWorldMatrix", ShaderProgram::CMATRIX, 1, ShaderProgram::SYS_WORLD, true, 0, nullptr},
    {"vPSize", ShaderProgram::CFLOAT, 1, ShaderProgram::SYS_PARTICLESIZE, true, 0, nullptr},
    {"fTexture", ShaderProgram::CTEXTURE, 1, ShaderProgram::SYS_NONE, false, 0, nullptr},
    {"fTexInfo", ShaderProgram::CFLOAT4, 1, ShaderProgram::SYS_TEXTUREINFO, false, 0, nullptr},
    {nullptr, ShaderProgram::CFLOAT, 0, ShaderProgram::SYS_NONE, false, 0, nullptr},
};
// An attribute's place in this list is the index passed to setData. DrawRecord::positions reads
// attribute 0, so vVertex must stay first.
static const ShaderProgram::DataDesc kStdAttributes[] = {
    {"vVertex", ShaderProgram::DFLOAT, 3, 0, 0},
    {"vColor", ShaderProgram::DUBYTE, 4, 1, 0},
    {"vTexCoord", ShaderProgram::DFLOAT, 2, 2, 0},
    {nullptr, ShaderProgram::DFLOAT, 0, 0, 0},
};

// Builds the programs directly instead of through createProgram, so a new engine starts with an
// empty log and failingShaders has no effect on them. The order of names has to match the slots
// assigned below and the list in the destructor.
RecordingShaderEngine::RecordingShaderEngine() {
    const char* names[5] = {"FlatColorProgram", "VertexColorProgram", "TexturedProgram",
                            "TexturedVertexColorProgram", "PointSpriteProgram"};
    for (int i = 0; i < 5; ++i)
        builtins_[i] = new RecordingShaderProgram(this, names[i], names[i], 0,
                                                  i == 4 ? kPointConstants : kStdConstants,
                                                  kStdAttributes);
    ShaderProgram::FlatColorProgram = builtins_[0];
    ShaderProgram::VertexColorProgram = builtins_[1];
    ShaderProgram::TexturedProgram = builtins_[2];
    ShaderProgram::TexturedVertexColorProgram = builtins_[3];
    ShaderProgram::PointSpriteProgram = builtins_[4];
}

RecordingShaderEngine::~RecordingShaderEngine() {
    ShaderProgram** all[] = {&ShaderProgram::FlatColorProgram, &ShaderProgram::VertexColorProgram,
                             &ShaderProgram::TexturedProgram,
                             &ShaderProgram::TexturedVertexColorProgram,
                             &ShaderProgram::PointSpriteProgram};
    for (int i = 0; i < 5; ++i) {
        // A slot is cleared only if it still points at this engine's program, leaving a
        // replacement untouched. The program is released, not deleted, because other holders may
        // have retained it.
        if (*all[i] == builtins_[i]) *all[i] = nullptr;
        builtins_[i]->release();
    }
}

// Callers fill in the returned entry at once: the next record call may reallocate the list or
// overwrite the shared scratch entry. Without recording, the scratch entry gives them something to
// write to.
RecordingShaderEngine::Call& RecordingShaderEngine::record(CallKind kind) {
    ++callCount;
    static Call scratch;
    if (!recordData) {
        scratch = Call();
        scratch.kind = kind;
        return scratch;
    }
    calls.emplace_back();
    calls.back().kind = kind;
    return calls.back();
}

void RecordingShaderEngine::clear() {
    calls.clear();
    draws.clear();
    callCount = 0;
    drawCount = 0;
}

std::vector<const RecordingShaderEngine::Call*> RecordingShaderEngine::callsOf(
    CallKind kind) const {
    std::vector<const Call*> r;
    // The pointers lead into the calls list, so they are valid until the next recorded call or
    // clear().
    for (const Call& c : calls)
        if (c.kind == kind) r.push_back(&c);
    return r;
}

void RecordingShaderEngine::reset() {
    // The base reset goes through the virtual setColor, so the log shows a SetColor of 1, 1, 1, 1
    // before the Reset entry. The matrices are reset directly and leave no entries.
    ShaderEngine::reset();
    depthNesting_ = 0;
    blendSrc_ = ONE;
    blendDst_ = ONE_MINUS_SRC_ALPHA;
    clipOn_ = false;
    record(Reset);
}

ShaderTexture* RecordingShaderEngine::createTexture(int format, int packing, int width,
                                                    int height, const void* pixels, int wrap,
                                                    int filtering) {
    auto* t = new RecordingShaderTexture(this, format, packing, width, height, pixels, wrap,
                                         filtering);
    Call& c = record(CreateTexture);
    // The log stores the bare address and does not keep the object alive. After the texture is
    // deleted it can serve for comparison but must not be dereferenced.
    c.object = t;
    c.i[0] = format;
    c.i[1] = packing;
    c.i[2] = width;
    c.i[3] = height;
    return t;
}

ShaderBuffer* RecordingShaderEngine::createRenderTarget(ShaderTexture* texture) {
    auto* b = new RecordingShaderBuffer(texture);
    record(CreateRenderTarget).object = b;
    return b;
}

ShaderBuffer* RecordingShaderEngine::setFramebuffer(ShaderBuffer* buffer) {
    ShaderBuffer* previous = target_;
    target_ = buffer;
    record(SetFramebuffer).object = buffer;
    // Returning the previous target lets a caller draw into a buffer and then restore what was
    // bound.
    return previous;
}

ShaderProgram* RecordingShaderEngine::createProgram(const char* vertexShader,
                                                    const char* fragmentShader, int flags,
                                                    const ShaderProgram::ConstantDesc* constants,
                                                    const ShaderProgram::DataDesc* attributes) {
    // A failed build still returns a program object, so callers have to ask isValid() instead of
    // testing for null. Failure comes from a missing source or an exact match with a listed vertex
    // shader text.
    bool valid = vertexShader && fragmentShader;
    for (const std::string& f : failingShaders)
        if (vertexShader && f == vertexShader) valid = false;
    auto* p = new RecordingShaderProgram(this, vertexShader, fragmentShader, flags, constants,
                                         attributes, valid);
    record(CreateProgram).object = p;
    return p;
}

void RecordingShaderEngine::setViewport(int x, int y, int width, int height) {
    Call& c = record(SetViewport);
    c.i[0] = x;
    c.i[1] = y;
    c.i[2] = width;
    c.i[3] = height;
}

void RecordingShaderEngine::setProjection(const Matrix4x4& m) {
    ShaderEngine::setProjection(m);
    record(SetProjection).matrix = m;
}

void RecordingShaderEngine::setView(const Matrix4x4& m) {
    ShaderEngine::setView(m);
    record(SetView).matrix = m;
}

void RecordingShaderEngine::setModel(const Matrix4x4& m) {
    // The base call also recomputes the combined matrix, but the log entry holds just the model
    // matrix as given.
    ShaderEngine::setModel(m);
    record(SetModel).matrix = m;
}

void RecordingShaderEngine::setColor(float r, float g, float b, float a) {
    ShaderEngine::setColor(r, g, b, a);
    Call& c = record(SetColor);
    c.f[0] = r;
    c.f[1] = g;
    c.f[2] = b;
    c.f[3] = a;
}

void RecordingShaderEngine::clearColor(float r, float g, float b, float a) {
    Call& c = record(ClearColor);
    c.f[0] = r;
    c.f[1] = g;
    c.f[2] = b;
    c.f[3] = a;
}

void RecordingShaderEngine::bindTexture(int unit, ShaderTexture* texture) {
    // Units outside 0 to 7 are logged but not tracked, which keeps the write inside the table.
    if (unit >= 0 && unit < 8) textures_[unit] = texture;
    Call& c = record(BindTexture);
    c.i[0] = unit;
    c.object = texture;
}

void RecordingShaderEngine::forgetTexture(ShaderTexture* texture) {
    // Checks the whole table, as one texture can be bound to several units.
    for (ShaderTexture*& t : textures_)
        if (t == texture) t = nullptr;
}

void RecordingShaderEngine::setDepthTest(bool enable) {
    // Enables nest: two enables and one disable leave a depth of 1. A surplus disable is logged
    // but cannot take the depth below 0.
    if (enable)
        ++depthNesting_;
    else if (depthNesting_ > 0)
        --depthNesting_;
    record(SetDepthTest).i[0] = enable ? 1 : 0;
}

void RecordingShaderEngine::setBlendFunc(int sfactor, int dfactor) {
    blendSrc_ = sfactor;
    blendDst_ = dfactor;
    Call& c = record(SetBlendFunc);
    c.i[0] = sfactor;
    c.i[1] = dfactor;
}

void RecordingShaderEngine::setClip(int x, int y, int width, int height) {
    // Negative sizes mean no clipping, which is what popClip sends once its stack is empty. A size
    // of 0 still counts as clipping, with nothing visible.
    clipOn_ = width >= 0 && height >= 0;
    clip_ = {x, y, width, height};
    Call& c = record(SetClip);
    c.i[0] = x;
    c.i[1] = y;
    c.i[2] = width;
    c.i[3] = height;
}

void RecordingShaderEngine::recordDraw(RecordingShaderProgram* program, int primitive,
                                       bool indexed, int first, int count,
                                       ShaderProgram::DataType indexType, const void* indices,
                                       bool modified, ShaderBufferCache** cache) {
    ++drawCount;
    if (!recordData) {
        ++callCount;
        // Pending data is dropped here too; otherwise a pointer from this draw could be read, long
        // after it went stale, once recording is switched on again. callCount is raised by hand
        // because record() is not reached.
        for (auto& p : program->data_) p.set = false;
        return;
    }
    DrawRecord d;
    d.program = program;
    d.primitive = primitive;
    d.indexed = indexed;
    d.first = first;
    d.count = count;
    d.indicesModified = modified;
    d.indicesCached = cache != nullptr;
    // Null indices leave an empty list although the draw is still marked as indexed. DBYTE indices
    // are read as unsigned, so a byte of 0xFF means vertex 255.
    if (indexed && indices && count > 0) {
        d.indices.reserve((size_t)count);
        for (int i = 0; i < count; ++i) {
            switch (indexType) {
            case ShaderProgram::DUBYTE:
            case ShaderProgram::DBYTE: d.indices.push_back(((const uint8_t*)indices)[i]); break;
            case ShaderProgram::DINT: d.indices.push_back(((const uint32_t*)indices)[i]); break;
            default: d.indices.push_back(((const uint16_t*)indices)[i]); break;
            }
        }
    }
    for (size_t i = 0; i < program->data_.size(); ++i) {
        RecordingShaderProgram::Pending& p = program->data_[i];
        if (!p.set) continue;
        Attribute a;
        a.attribute = (int)i;
        a.type = p.type;
        a.mult = p.mult;
        a.count = p.count;
        a.modified = p.modified;
        a.cached = p.cached;
        const int size = ShaderProgram::dataElementSize(p.type);
        // Three DFLOAT components for 4 vertices copy 3 * 4 * 4 = 48 bytes. An attribute set with
        // null data still appears in the record, with no bytes.
        if (p.data && p.mult > 0 && p.count > 0 && size > 0) {
            const auto* b = static_cast<const uint8_t*>(p.data);
            a.bytes.assign(b, b + (size_t)p.mult * (size_t)size * (size_t)p.count);
        }
        d.attributes.push_back(std::move(a));
        // Attribute data is used up by the draw, so the caller has to call setData again before
        // the next one.
        p.set = false;
    }
    d.model = model_;
    d.combined = combined_;
    d.projection = projection_;
    d.view = view_;
    std::memcpy(d.color, color_, sizeof d.color);
    d.blendSrc = blendSrc_;
    d.blendDst = blendDst_;
    d.clipped = clipOn_;
    d.clip = clip_;
    std::copy(std::begin(textures_), std::end(textures_), d.textures);
    d.target = target_;
    d.depthNesting = depthNesting_;
    d.constants = program->store_;
    draws.push_back(std::move(d));
    // Runs after the push, so size() - 1 is the index of the record just added: 0 for the first
    // draw after a clear().
    record(Draw).i[0] = (int)draws.size() - 1;
}

RecordingShaderEngine* createRecordingShaderEngine() {
    // Checked before construction, because the constructor would overwrite the built-in program
    // slots of the engine already in place.
    if (ShaderEngine::engine) return nullptr;
    auto* e = new RecordingShaderEngine();
    ShaderEngine::engine = e;
    gtexture_set_engine(e);
    return e;
}
