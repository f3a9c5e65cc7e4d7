#pragma once
// The OpenGL 2 back end (GLSL 1.20 through GLEW). Needs a current compatibility
// context on which glewInit has run; only the GUI thread uses it.
#include <GL/glew.h>

#include <string>
#include <vector>

#include "shaderengine.h"

class ogl2ShaderEngine;

class ogl2ShaderTexture : public ShaderTexture {
public:
    ogl2ShaderTexture(int format, int packing, int width, int height, const void* pixels,
                      int wrap, int filtering);
    ~ogl2ShaderTexture() override;

    GLuint glid;
    int width, height;
};

class ogl2ShaderBuffer : public ShaderBuffer {
public:
    explicit ogl2ShaderBuffer(ShaderTexture* texture);
    ~ogl2ShaderBuffer() override;
    void prepareDraw() override;
    void readPixels(int x, int y, int width, int height, int format, int packing,
                    void* pixels) override;

    ShaderTexture* tempTexture;  // only with the framebuffer workaround
    GLuint textureId;
    GLuint glid;                 // framebuffer name
};

class gl2ShaderBufferCache : public ShaderBufferCache {
public:
    gl2ShaderBufferCache() : glid(0) {}
    ~gl2ShaderBufferCache() override;
    GLuint glid;  // 0 until generated
};

class ogl2ShaderProgram : public ShaderProgram {
public:
    // A program from two shader files, "<name>.glsl", read through the virtual file system.
    ogl2ShaderProgram(const char* vertexShader, const char* fragmentShader, int flags,
                      const ConstantDesc* constants, const DataDesc* attributes);
    // A program from shader texts with their headers.
    ogl2ShaderProgram(const char* vshaderHeader, const char* vshaderCode,
                      const char* fshaderHeader, const char* fshaderCode,
                      const ConstantDesc* constants, const DataDesc* attributes);
    ~ogl2ShaderProgram() override;

    void activate() override;
    void deactivate() override;
    void setData(int attribute, DataType type, int mult, const void* data, int count,
                 bool modified, ShaderBufferCache** cache) override;
    void setConstant(int index, ConstantType type, int mult, const void* values) override;
    void drawArrays(PrimitiveType type, int first, int count) override;
    void drawElements(PrimitiveType type, int count, DataType indexType, const void* indices,
                      bool modified, ShaderBufferCache** cache) override;
    // Both shaders compiled and the program linked.
    bool isValid() override;
    const char* compilationLog() override;

    GLuint programName() const { return program; }
    GLint attributeLocation(int attribute) const {
        return attribute >= 0 && attribute < (int)glattributes.size() ? glattributes[attribute] : -1;
    }

    // The GL name last made current with glUseProgram (-1: unknown), and the
    // program whose attribute arrays are enabled.
    static GLint current;
    static ogl2ShaderProgram* active;

    // Draw merging (see ogl2ShaderEngine::setDrawMerging).
    struct PendingData {
        bool set = false;
        bool applied = true;
        DataType type = DFLOAT;
        int mult = 0;
        const void* data = nullptr;
        int count = 0;
        bool modified = false;
        ShaderBufferCache** cache = nullptr;
    };

    // Hands GL the attributes recorded while merging.
    void applyPendingData();
    void markDataUnapplied() {
        for (PendingData& p : pending_)
            if (p.set) p.applied = false;
    }

private:
    friend bool ogl2QueueDraw(ogl2ShaderProgram*, int, int, int, const unsigned short*);
    void applyData(int attribute, DataType type, int mult, const void* data, int count,
                   bool modified, ShaderBufferCache** cache);
    bool mergeable() const;
    void buildProgram(const char* vshader1, const char* vshader2, const char* fshader1,
                      const char* fshader2, const ConstantDesc* constants,
                      const DataDesc* attributes);
    GLuint compileShader(GLenum stage, const char* header, const char* code);
    void useProgram();

    GLuint vertexShader;
    GLuint fragmentShader;
    GLuint program;
    bool linked;
    std::vector<GLint> glattributes;
    std::vector<GLint> gluniforms;
    std::string errorLog;
    std::vector<unsigned char> uploadPending;  // per constant: upload at its next setConstant
    void* cbData;                              // the value store
    int cbsData;                               // its size in bytes
    PendingData pending_[3];                   // attributes 0..2 while merging
};

class ogl2ShaderEngine : public ShaderEngine {
public:
    ogl2ShaderEngine();
    ~ogl2ShaderEngine() override;

    void reset() override;
    const char* getVersion() override { return "GL2"; }
    ShaderTexture* createTexture(int format, int packing, int width, int height,
                                 const void* pixels, int wrap, int filtering) override;
    ShaderBuffer* createRenderTarget(ShaderTexture* texture) override;
    ShaderBuffer* setFramebuffer(ShaderBuffer* buffer) override;
    ShaderProgram* createProgram(const char* vertexShader, const char* fragmentShader, int flags,
                                 const ShaderProgram::ConstantDesc* constants,
                                 const ShaderProgram::DataDesc* attributes) override;
    void setViewport(int x, int y, int width, int height) override;
    void clearColor(float r, float g, float b, float a) override;
    void bindTexture(int unit, ShaderTexture* texture) override;
    void setDepthTest(bool enable) override;
    void setBlendFunc(int sfactor, int dfactor) override;
    void setClip(int x, int y, int width, int height) override;
    void setWindowFramebuffer(unsigned int name) override { windowFramebuffer_ = name; }
    void flush() override;
    void setDrawMerging(bool enable) override;
    bool drawMerging() const { return merging_; }
    // The texture bound to unit 0, or ~0u when not known.
    GLuint boundTexture0() const { return activeUnit_ == GL_TEXTURE0 ? boundTextures_[0] : ~0u; }

    // GL state that the engine tracks to skip redundant calls; anything outside the
    // engine that changes it must call this (reset does it every frame).
    void invalidateStateCache();
    // Called when a texture name goes away, so a later name reuse is bound again.
    void forgetTexture(GLuint name);
    // Called when a render target goes away.
    void forgetBuffer(ShaderBuffer* buffer);

    static GLenum blendFactor(int factor);

private:
    bool merging_;
    ShaderBuffer* currentBuffer_;
    int depthNesting_;
    bool depthCleared_;
    unsigned int windowFramebuffer_;

    enum { kUnits = 16 };
    static constexpr GLuint kUnknown = ~0u;
    GLuint boundTextures_[kUnits];
    GLenum activeUnit_;  // 0: unknown
    GLenum blendSrc_, blendDst_;
    bool blendKnown_;
    int scissorState_;  // -1 unknown, 0 off, 1 on
    GLint scissor_[4];
};

// Framebuffer entry points: ARB when GLEW reports ARB_framebuffer_object, else EXT.
namespace ogl2fbo {
void gen(GLsizei n, GLuint* names);
void del(GLsizei n, const GLuint* names);
void bind(GLuint name);
void attachTexture(GLuint texture);
GLint binding();
}  // namespace ogl2fbo
