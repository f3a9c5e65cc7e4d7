#pragma once
// The render back end: every draw, texture and render target of the process goes
// through the one ShaderEngine (ShaderEngine::engine). The base class keeps the
// matrices, the colour and the clip stack, and feeds programs their system
// constants; a back end (ogl2shaderengine.h) does the GPU work.
//
// Virtual operations are declared in their slot order; extensions come after.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "2dsg/render/matrix4x4.h"

class ShaderEngine;

// A GPU texture. Made by ShaderEngine::createTexture, owned and deleted by the
// platform texture store.
class ShaderTexture {
public:
    // Codes taken by createTexture and ShaderBuffer::readPixels.
    enum Format {
        FMT_ALPHA = 0,
        FMT_RGB = 1,
        FMT_RGBA = 2,
        FMT_Y = 3,   // luminance
        FMT_YA = 4,  // luminance + alpha
    };
    enum Packing {
        PK_UBYTE = 0,        // 8 bits per channel
        PK_USHORT_565 = 1,
        PK_USHORT_4444 = 2,
        PK_USHORT_5551 = 3,
    };
    enum Wrap {
        WRAP_CLAMP = 0,
        WRAP_REPEAT = 1,
    };
    enum Filtering {
        FILT_LINEAR = 0,
        FILT_NEAREST = 1,
    };

    virtual ~ShaderTexture() {}
};

// The GPU copy of one vertex or index array. The array's owner keeps a slot for
// it (null at first); the back end fills the slot at the first upload and the
// owner deletes the cache together with the array.
class ShaderBufferCache {
public:
    virtual ~ShaderBufferCache() {}
};

// A render target drawing into one ShaderTexture. Made by
// ShaderEngine::createRenderTarget.
class ShaderBuffer {
public:
    virtual ~ShaderBuffer() {}
    // Called once after the target has been bound for a draw pass.
    virtual void prepareDraw() = 0;
    // Reads a block of the target; format and packing are ShaderTexture codes.
    virtual void readPixels(int x, int y, int width, int height, int format, int packing,
                            void* pixels) = 0;
};

// A GPU program with its constants (uniforms) and vertex attributes.
// Reference counted by its own count (1 after construction, owned by the creator).
class ShaderProgram {
public:
    // Fixed underlying types: numbers from projects outside the named values are
    // legal and handled, never undefined.
    enum ConstantType : int {
        CINT = 0,
        CFLOAT = 1,
        // 2 and 3 have no name: such constants take no storage and are never uploaded.
        CFLOAT4 = 4,
        CMATRIX = 5,  // 4x4 floats, column-major
        CTEXTURE = 6, // texture unit number
    };
    enum DataType : int {
        DBYTE = 0,
        DUBYTE = 1,  // normalised to 0..1 as an attribute
        DSHORT = 2,
        DUSHORT = 3,
        DINT = 4,
        DFLOAT = 5,
    };
    enum SystemConstant : int {
        SYS_NONE = 0,
        SYS_WVP = 1,          // projection x model, fed at every draw
        SYS_COLOR = 2,        // current colour, fed at every draw
        SYS_WIT = 3,          // transpose of the inverse of the model, fed at every draw
        SYS_WORLD = 4,        // the model matrix, fed at every draw
        SYS_TEXTUREINFO = 5,  // not fed; set by the particle drawing
        SYS_PARTICLESIZE = 6, // not fed; set by the particle drawing
        SYS_COUNT = 7,
    };
    // Any other value draws points.
    enum PrimitiveType : int {
        Point = 0,
        Lines = 1,
        LineLoop = 2,
        Triangles = 3,
        TriangleFan = 4,
        TriangleStrip = 5,
    };
    enum ProgramFlags {
        FLAG_NONE = 0,
        FLAG_NO_DEFAULT_HEADER = 1,  // compile the shader texts without the default header
    };

    // One constant. Arrays handed to createProgram end with an entry whose name is null.
    struct ConstantDesc {
        const char* name;
        ConstantType type;
        int mult;             // number of elements
        SystemConstant sys;   // what the engine feeds to it itself; SYS_NONE for none
        bool vertex;          // used by the vertex stage (carried along)
        uint16_t offset;      // byte offset in the value store; filled by the back end
        void* value;          // current value in the value store; filled by the back end
    };

    // One vertex attribute; its index for setData is its position in the array.
    // Arrays end with an entry whose name is null.
    struct DataDesc {
        const char* name;
        DataType type;
        uint8_t mult;    // components per vertex
        uint8_t slot;    // declared slot (carried along)
        uint16_t offset; // declared offset (carried along)
    };

    // The built-in programs, made by the engine and living exactly as long.
    // Attribute 0 is the position, 1 the colour (DUBYTE x4), 2 the texture coordinate.
    static ShaderProgram* FlatColorProgram;
    static ShaderProgram* VertexColorProgram;
    static ShaderProgram* TexturedProgram;
    static ShaderProgram* TexturedVertexColorProgram;
    static ShaderProgram* PointSpriteProgram;

    ShaderProgram();

    // Slot 0: makes this the program in use, with its attribute arrays enabled.
    virtual void activate() = 0;
    // Slot 1: disables its attribute arrays; no program is active afterwards.
    virtual void deactivate() = 0;
    // Slot 2: points attribute number `attribute` at `count` vertices of `mult`
    // components. `cache` is the array's cache slot, or null to draw from memory;
    // `modified` says the data changed since it was last uploaded. `data` is the
    // array itself and must hold its current contents even with a cache slot: a
    // back end may draw small arrays straight from it. The same holds for the
    // indices of drawElements.
    virtual void setData(int attribute, DataType type, int mult, const void* data, int count,
                         bool modified, ShaderBufferCache** cache) = 0;
    // Slot 3: sets constant number `index`.
    virtual void setConstant(int index, ConstantType type, int mult, const void* values) = 0;
    // Slot 4
    virtual void drawArrays(PrimitiveType type, int first, int count) = 0;
    // Slot 5: `indices` is an array of `count` indices of type `indexType`.
    virtual void drawElements(PrimitiveType type, int count, DataType indexType,
                              const void* indices, bool modified, ShaderBufferCache** cache) = 0;
    // Slot 6
    virtual bool isValid() = 0;
    // Slot 7: the text collected while compiling and linking.
    virtual const char* compilationLog() = 0;
    // Slots 8-9
    virtual ~ShaderProgram();
    // Slot 10: stores new values in the value store; true only when they differ
    // from the stored ones (or the call is refused: see constantBytes).
    virtual bool updateConstant(int index, ConstantType type, int mult, const void* values);

    void retain();
    void release();  // deletes the program when the count reaches zero
    int refCount() const { return refCount_; }

    // Index of the first constant with that exact name, or -1.
    int getConstantByName(const char* name) const;
    // Index of the constant carrying `sys` (the last one declared), or -1.
    int getSystemConstant(SystemConstant sys) const;
    // Rebuilds the system mask and index from the constant list. A sys value
    // outside 1..6 is treated as SYS_NONE.
    void indexSystemConstants();

    int constantCount() const { return (int)uniforms_.size(); }
    const ConstantDesc& constant(int index) const { return uniforms_[index]; }

    // Bytes per element of a constant type (0 for types without storage).
    static int constantElementSize(ConstantType type);
    // Bytes per element of a data type (0 for unknown values).
    static int dataElementSize(DataType type);

protected:
    // The number of elements a call may touch for constant `index`: `mult`
    // clamped to the declared count; 0 when the index is out of range, the type
    // has no storage, or its element size differs from the declared type's.
    int checkedConstantCount(int index, ConstantType type, int mult) const;

    // Keeps a copy of the name: callers (a project's Lua strings among them)
    // need not keep theirs alive.
    void addConstant(ConstantDesc d);

    int refCount_;
    std::vector<ConstantDesc> uniforms_;
    std::deque<std::string> constantNames_;
    int sysConstMask_;
    int sysConstIndex_[SYS_COUNT];
};

class ShaderEngine {
public:
    // The current engine; null while none exists.
    static ShaderEngine* engine;

    // Numbers of the Lua BlendFactor table; every number outside 2..11 means zero.
    enum BlendFactor {
        ZERO = 1,
        ONE = 2,
        SRC_COLOR = 3,
        ONE_MINUS_SRC_COLOR = 4,
        DST_COLOR = 5,
        ONE_MINUS_DST_COLOR = 6,
        SRC_ALPHA = 7,
        ONE_MINUS_SRC_ALPHA = 8,
        DST_ALPHA = 9,
        ONE_MINUS_DST_ALPHA = 10,
        SRC_ALPHA_SATURATE = 11,
    };

    // A clip rectangle in framebuffer pixels.
    struct ClipRect {
        int x, y, width, height;
    };

    ShaderEngine();
    // Slots 0-1
    virtual ~ShaderEngine();
    // Slot 2: colour to opaque white (through setColor), the four matrices to the
    // identity; back ends add their own frame reset.
    virtual void reset();
    // Slot 3: name of the back end.
    virtual const char* getVersion() = 0;
    // Slot 4: format, packing, wrap and filtering are ShaderTexture codes.
    virtual ShaderTexture* createTexture(int format, int packing, int width, int height,
                                         const void* pixels, int wrap, int filtering) = 0;
    // Slot 5
    virtual ShaderBuffer* createRenderTarget(ShaderTexture* texture) = 0;
    // Slot 6: draw into `buffer` from now on (null: the window); returns the one before.
    virtual ShaderBuffer* setFramebuffer(ShaderBuffer* buffer) = 0;
    // Slot 7: compiles "<vertexShader>.glsl" and "<fragmentShader>.glsl" (through the
    // virtual file system). Always returns a program, valid or not; ask isValid and
    // show compilationLog.
    virtual ShaderProgram* createProgram(const char* vertexShader, const char* fragmentShader,
                                         int flags, const ShaderProgram::ConstantDesc* constants,
                                         const ShaderProgram::DataDesc* attributes) = 0;
    // Slot 8
    virtual void setViewport(int x, int y, int width, int height) = 0;
    // Slot 9: the OpenGL frustum matrix, kind 3; sets nothing.
    virtual Matrix4x4 makeFrustum(float left, float right, float bottom, float top, float near,
                                  float far);
    // Slot 10: the OpenGL orthographic matrix, kind 1; sets nothing.
    virtual Matrix4x4 makeOrthoFrustum(float left, float right, float bottom, float top,
                                       float near, float far);
    // Slot 11: stores the projection; the combined matrix follows at the next setModel.
    virtual void setProjection(const Matrix4x4& m);
    // Slot 12: scene coordinates to framebuffer pixels; places clip rectangles.
    virtual void setView(const Matrix4x4& m);
    // Slot 13: stores the model and sets combined = projection x model.
    virtual void setModel(const Matrix4x4& m);
    // Slot 14
    virtual Matrix4x4 getModel();
    // Slot 15: the colour, already premultiplied by its alpha.
    virtual void setColor(float r, float g, float b, float a);
    // Slot 16: clears the bound target to (r*a, g*a, b*a, a).
    virtual void clearColor(float r, float g, float b, float a) = 0;
    // Slot 17
    virtual void bindTexture(int unit, ShaderTexture* texture) = 0;
    // Slot 18: nested enable and disable of depth testing.
    virtual void setDepthTest(bool enable) = 0;
    // Slot 19: BlendFactor numbers.
    virtual void setBlendFunc(int sfactor, int dfactor) = 0;
    // Slot 20: pushes a clip rectangle given in model coordinates, intersected with
    // the one in force.
    virtual void pushClip(float x, float y, float width, float height);
    // Slot 21: drops the top rectangle and applies the one below (or none).
    virtual void popClip();
    // Slot 22: a clip rectangle in framebuffer pixels; a negative width or height
    // turns clipping off.
    virtual void setClip(int x, int y, int width, int height) = 0;
    // Slot 23: feeds the program the system constants it uses; every program calls
    // it at the start of each draw.
    virtual void prepareDraw(ShaderProgram* program);

    // Extension: hands the GPU every draw made so far. Call it before presenting a
    // frame and before reading pixels with GL directly; the engine's own
    // readPixels and target switches do it themselves. (Draws may be merged and
    // queued by a back end.)
    virtual void flush() {}
    // Extension: lets the back end merge consecutive draws of the flat and textured
    // built-in programs that share colour, texture and state into one GPU draw.
    // Off by default; whoever turns it on must call flush() before presenting.
    virtual void setDrawMerging(bool enable) { (void)enable; }

    // Extension: the framebuffer that a null target stands for (a toolkit widget may
    // render the window into a framebuffer object of its own). 0 by default.
    virtual void setWindowFramebuffer(unsigned int name) { (void)name; }

    const Matrix4x4& getProjection() const { return projection_; }
    const Matrix4x4& getView() const { return view_; }
    const Matrix4x4& getCombined() const { return combined_; }
    void getColor(float* r, float* g, float* b, float* a) const;
    const float* getColorPtr() const { return color_; }
    // The clip stack, bottom first; the last one is in force.
    const std::vector<ClipRect>& getClipStack() const { return clipStack_; }

    ShaderEngine(const ShaderEngine&) = delete;
    ShaderEngine& operator=(const ShaderEngine&) = delete;

protected:
    Matrix4x4 projection_;
    Matrix4x4 view_;
    Matrix4x4 model_;
    Matrix4x4 combined_;
    float color_[4];
    std::vector<ClipRect> clipStack_;
};

// Creates the OpenGL 2 engine (the size is not used) when none exists, stores it
// in ShaderEngine::engine and hands it to the platform texture store; does
// nothing when an engine exists. Needs a current compatibility context with
// GLEW initialised.
void createShaderEngine(int width, int height);
// Detaches the texture store, deletes the engine and clears ShaderEngine::engine;
// does nothing while no engine exists.
void deleteShaderEngine();
