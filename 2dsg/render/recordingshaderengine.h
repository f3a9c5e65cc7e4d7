#pragma once
// A ShaderEngine that draws nothing and records every call, for drawing tests
// that need no GL. Each draw is kept with the state it was made in (matrices,
// colour, blend pair, clip, bound textures, target) and copies of its data.
#include <cstdint>
#include <string>
#include <vector>

#include "shaderengine.h"

class RecordingShaderEngine;

class RecordingShaderTexture : public ShaderTexture {
public:
    RecordingShaderTexture(RecordingShaderEngine* engine, int format, int packing, int width,
                           int height, const void* pixels, int wrap, int filtering);
    ~RecordingShaderTexture() override;

    int format, packing, width, height, wrap, filtering;
    std::vector<uint8_t> pixels;  // copy of what was given (empty for null pixels)

private:
    RecordingShaderEngine* engine_;
};

class RecordingShaderBuffer : public ShaderBuffer {
public:
    explicit RecordingShaderBuffer(ShaderTexture* texture) : texture(texture) {}
    void prepareDraw() override { ++prepareCount; }
    // Fills the block with zero bytes (nothing is ever drawn); 4 bytes per pixel for
    // RGBA bytes, 3 for RGB, 2 for the 16-bit packings, 1 or 2 for the others.
    void readPixels(int x, int y, int width, int height, int format, int packing,
                    void* pixels) override;

    ShaderTexture* texture;
    int prepareCount = 0;
};

class RecordingBufferCache : public ShaderBufferCache {
public:
    int uploads = 0;  // how often the owner's data was taken as modified
};

class RecordingShaderProgram : public ShaderProgram {
public:
    RecordingShaderProgram(RecordingShaderEngine* engine, const char* vertexShader,
                           const char* fragmentShader, int flags, const ConstantDesc* constants,
                           const DataDesc* attributes, bool valid = true);
    ~RecordingShaderProgram() override;

    void activate() override;
    void deactivate() override;
    void setData(int attribute, DataType type, int mult, const void* data, int count,
                 bool modified, ShaderBufferCache** cache) override;
    void setConstant(int index, ConstantType type, int mult, const void* values) override;
    void drawArrays(PrimitiveType type, int first, int count) override;
    void drawElements(PrimitiveType type, int count, DataType indexType, const void* indices,
                      bool modified, ShaderBufferCache** cache) override;
    bool isValid() override { return valid_; }
    const char* compilationLog() override { return log_.c_str(); }

    std::string vertexShader, fragmentShader;
    int flags;
    std::vector<DataDesc> attributes;
    int constantUploads = 0;  // setConstant calls that changed a value (or came first)

    // The constant's current value as floats (CFLOAT, CFLOAT4, CMATRIX) or ints.
    std::vector<float> constantFloats(int index) const;
    std::vector<int> constantInts(int index) const;

private:
    friend class RecordingShaderEngine;
    RecordingShaderEngine* engine_;
    bool valid_;
    std::string log_;
    std::vector<uint8_t> store_;
    std::vector<char> pending_;  // per constant: not yet set since building

    struct Pending {
        bool set = false;
        DataType type = DFLOAT;
        int mult = 0;
        int count = 0;
        bool modified = false;
        bool cached = false;
        const void* data = nullptr;
    };
    std::vector<Pending> data_;
};

class RecordingShaderEngine : public ShaderEngine {
public:
    enum CallKind {
        Reset,
        SetViewport,      // i: x, y, w, h
        SetProjection,    // matrix
        SetView,          // matrix
        SetModel,         // matrix
        SetColor,         // f: r, g, b, a
        ClearColor,       // f: r, g, b, a
        BindTexture,      // i[0] unit, object texture
        SetDepthTest,     // i[0] enable
        SetBlendFunc,     // i: source, destination (BlendFactor numbers)
        SetClip,          // i: x, y, w, h (framebuffer pixels, as applied)
        SetFramebuffer,   // object buffer
        CreateTexture,    // object texture, i: format, packing, width, height
        CreateRenderTarget, // object buffer
        CreateProgram,    // object program
        Draw,             // i[0] index into draws
        Flush,
    };
    struct Call {
        CallKind kind;
        int i[4] = {0, 0, 0, 0};
        float f[4] = {0, 0, 0, 0};
        Matrix4x4 matrix;
        const void* object = nullptr;
    };

    struct Attribute {
        int attribute;  // index in the program's attribute list
        ShaderProgram::DataType type;
        int mult;
        int count;
        bool modified;
        bool cached;    // drawn from a buffer cache slot
        std::vector<uint8_t> bytes;  // mult x element size x count bytes as given
        // The data as floats (converted from the element type).
        std::vector<float> floats() const;
    };

    struct DrawRecord {
        ShaderProgram* program;
        int primitive;
        bool indexed;
        int first;
        int count;
        std::vector<unsigned int> indices;  // indexed draws
        bool indicesModified;
        bool indicesCached;
        std::vector<Attribute> attributes;  // those set since the program's last draw
        Matrix4x4 model, combined, projection, view;
        float color[4];
        int blendSrc, blendDst;  // BlendFactor numbers; 0 when never set
        bool clipped;
        ClipRect clip;
        ShaderTexture* textures[8];
        ShaderBuffer* target;
        int depthNesting;
        std::vector<uint8_t> constants;  // the program's value store at the draw

        const Attribute* attribute(int index) const;
        // Positions (attribute 0) as (x, y) pairs in the order drawn: by index for
        // indexed draws, from first for array draws.
        std::vector<float> positions() const;
        // Positions mapped through the combined matrix to normalised device coordinates.
        std::vector<float> clipPositions() const;
    };

    RecordingShaderEngine();
    ~RecordingShaderEngine() override;

    void reset() override;
    const char* getVersion() override { return "Recording"; }
    ShaderTexture* createTexture(int format, int packing, int width, int height,
                                 const void* pixels, int wrap, int filtering) override;
    ShaderBuffer* createRenderTarget(ShaderTexture* texture) override;
    ShaderBuffer* setFramebuffer(ShaderBuffer* buffer) override;
    ShaderProgram* createProgram(const char* vertexShader, const char* fragmentShader, int flags,
                                 const ShaderProgram::ConstantDesc* constants,
                                 const ShaderProgram::DataDesc* attributes) override;
    void setViewport(int x, int y, int width, int height) override;
    void setProjection(const Matrix4x4& m) override;
    void setView(const Matrix4x4& m) override;
    void setModel(const Matrix4x4& m) override;
    void setColor(float r, float g, float b, float a) override;
    void clearColor(float r, float g, float b, float a) override;
    void bindTexture(int unit, ShaderTexture* texture) override;
    void setDepthTest(bool enable) override;
    void setBlendFunc(int sfactor, int dfactor) override;
    void setClip(int x, int y, int width, int height) override;
    void flush() override { record(Flush); }

    // false: keep only the counters below (no per-call allocation), for
    // allocation-counting tests.
    bool recordData = true;
    std::vector<Call> calls;
    std::vector<DrawRecord> draws;
    int callCount = 0;
    int drawCount = 0;

    // Programs made by createProgram whose vertex shader name is in this list come
    // out invalid, with a log naming them.
    std::vector<std::string> failingShaders;

    // Forgets what was recorded (keeps the engine's state).
    void clear();
    // Recorded calls of one kind, in order.
    std::vector<const Call*> callsOf(CallKind kind) const;

    int blendSrc() const { return blendSrc_; }
    int blendDst() const { return blendDst_; }
    ShaderBuffer* framebuffer() const { return target_; }
    ShaderTexture* boundTexture(int unit) const {
        return unit >= 0 && unit < 8 ? textures_[unit] : nullptr;
    }
    bool clipEnabled() const { return clipOn_; }
    ClipRect clip() const { return clip_; }
    int depthNesting() const { return depthNesting_; }

private:
    friend class RecordingShaderProgram;
    friend class RecordingShaderTexture;
    Call& record(CallKind kind);
    void recordDraw(RecordingShaderProgram* program, int primitive, bool indexed, int first,
                    int count, ShaderProgram::DataType indexType, const void* indices,
                    bool modified, ShaderBufferCache** cache);
    void forgetTexture(ShaderTexture* texture);

    int blendSrc_ = 0, blendDst_ = 0;
    ShaderBuffer* target_ = nullptr;
    ShaderTexture* textures_[8] = {};
    bool clipOn_ = false;
    ClipRect clip_ = {-1, -1, -1, -1};
    int depthNesting_ = 0;
    ShaderProgram* builtins_[5] = {};
};

// Makes a recording engine the current one when none exists (stored in
// ShaderEngine::engine and handed to the texture store, like createShaderEngine)
// and returns it; returns null when another engine exists. deleteShaderEngine
// deletes it.
RecordingShaderEngine* createRecordingShaderEngine();
