/*
 * Wraps OpenGL textures and framebuffers as engine objects and puts a cache of GL state in front
 * of the calls that change it. Draws may wait in a merge queue, so the engine flushes before
 * changing state they depend on; otherwise they would be drawn with the later state. reset starts
 * a frame: it drops the cache, then sets GL and cache to the same known values. Textures and
 * render targets report their destruction to the engine, which keeps its cached names and current
 * target from outliving them.
 */
#include "ogl2shaderengine.h"

#include <cstring>

#include "libs/platform/glog.h"
#include "ogl2builtins.h"

// ------------------------------------------------------------ framebuffers

namespace ogl2fbo {
void gen(GLsizei n, GLuint* names) {
    // Each function here tests the same GLEW flag, so a name generated through one family of entry
    // points is also bound and deleted through it.
    if (GLEW_ARB_framebuffer_object)
        glGenFramebuffers(n, names);
    else
        glGenFramebuffersEXT(n, names);
}
void del(GLsizei n, const GLuint* names) {
    if (GLEW_ARB_framebuffer_object)
        glDeleteFramebuffers(n, names);
    else
        glDeleteFramebuffersEXT(n, names);
}
void bind(GLuint name) {
    if (GLEW_ARB_framebuffer_object)
        glBindFramebuffer(GL_FRAMEBUFFER, name);
    else
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, name);
}
// Works on whichever framebuffer is bound at the moment, so bind the intended one first; texture 0
// detaches the colour attachment.
void attachTexture(GLuint texture) {
    if (GLEW_ARB_framebuffer_object)
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    else
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                                  texture, 0);
}
GLint binding() {
    // Callers use the result to put the previous framebuffer back after a temporary bind.
    GLint name = 0;
    glGetIntegerv(GLEW_ARB_framebuffer_object ? GL_FRAMEBUFFER_BINDING : GL_FRAMEBUFFER_BINDING_EXT,
                  &name);
    return name;
}
}  // namespace ogl2fbo

// ------------------------------------------------------------ texture codes

static GLenum glFormat(int format) {
    // The result is used for uploads, as both internal and pixel format, and for readPixels;
    // unlisted codes count as RGBA.
    switch (format) {
    case ShaderTexture::FMT_ALPHA: return GL_ALPHA;
    case ShaderTexture::FMT_RGB: return GL_RGB;
    case ShaderTexture::FMT_RGBA: return GL_RGBA;
    case ShaderTexture::FMT_Y: return GL_LUMINANCE;
    case ShaderTexture::FMT_YA: return GL_LUMINANCE_ALPHA;
    default: return GL_RGBA;
    }
}

static GLenum glPacking(int packing) {
    switch (packing) {
    case ShaderTexture::PK_USHORT_565: return GL_UNSIGNED_SHORT_5_6_5;
    case ShaderTexture::PK_USHORT_4444: return GL_UNSIGNED_SHORT_4_4_4_4;
    case ShaderTexture::PK_USHORT_5551: return GL_UNSIGNED_SHORT_5_5_5_1;
    // PK_UBYTE ends here, as does any code not listed above.
    default: return GL_UNSIGNED_BYTE;
    }
}

// ------------------------------------------------------------ textures

ogl2ShaderTexture::ogl2ShaderTexture(int format, int packing, int width, int height,
                                     const void* pixels, int wrap, int filtering)
    : glid(0), width(width), height(height) {
    // The new texture is bound on whatever unit is active, without telling the engine. Restoring
    // the old binding at the end keeps boundTextures_ true, so no flush is needed here.
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glGenTextures(1, &glid);
    glBindTexture(GL_TEXTURE_2D, glid);
    if (wrap == WRAP_CLAMP) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    } else if (wrap == WRAP_REPEAT) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    // GL's default minifying filter expects mipmaps and only level 0 is uploaded, so both choices
    // also set a minifying filter that does without them.
    if (filtering == FILT_LINEAR) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    } else if (filtering == FILT_NEAREST) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    }
    const GLenum fmt = glFormat(format);
    // Rows of 1- and 3-byte pixels are not padded to 4 bytes in memory.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Null pixels only reserve storage with undefined contents, as for the temporary texture of a
    // render target.
    glTexImage2D(GL_TEXTURE_2D, 0, fmt, width, height, 0, fmt, glPacking(packing), pixels);
    // Back to GL's initial value, for uploads elsewhere that rely on it.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, previous);
}

ogl2ShaderTexture::~ogl2ShaderTexture() {
    // Must come before the delete: it flushes queued draws that may still sample this texture.
    // With no engine, or one of another type, the cast gives null and only the GL name is
    // released.
    if (auto* e = dynamic_cast<ogl2ShaderEngine*>(ShaderEngine::engine)) e->forgetTexture(glid);
    glDeleteTextures(1, &glid);
}

// ------------------------------------------------------------ render targets

// -1 undecided, 0 off, 1 on: some mobile drivers need the target cleared through
// a temporary attachment before each pass.
static int framebufferWorkaround = -1;

ogl2ShaderBuffer::ogl2ShaderBuffer(ShaderTexture* texture)
    : tempTexture(nullptr), textureId(0), glid(0) {
    // Decided once, by the first render target made, and kept for the rest of the process; a null
    // extension string counts as off.
    if (framebufferWorkaround < 0) {
        const char* ext = (const char*)glGetString(GL_EXTENSIONS);
        framebufferWorkaround = (ext && std::strstr(ext, "GL_QCOM")) ? 1 : 0;
    }
    auto* tex = dynamic_cast<ogl2ShaderTexture*>(texture);
    if (framebufferWorkaround == 1 && tex && ShaderEngine::engine) {
        tempTexture = ShaderEngine::engine->createTexture(
            ShaderTexture::FMT_RGBA, ShaderTexture::PK_UBYTE, tex->width, tex->height, nullptr,
            ShaderTexture::WRAP_CLAMP, ShaderTexture::FILT_NEAREST);
    }
    // A null texture, or one of another back end, gives 0 and leaves the framebuffer without a
    // colour attachment.
    textureId = tex ? tex->glid : 0;
    // Creating a target in the middle of a pass must not redirect drawing, so the bound
    // framebuffer is put back afterwards.
    const GLint previous = ogl2fbo::binding();
    ogl2fbo::gen(1, &glid);
    ogl2fbo::bind(glid);
    ogl2fbo::attachTexture(textureId);
    ogl2fbo::bind(previous);
}

ogl2ShaderBuffer::~ogl2ShaderBuffer() {
    // The engine has to let go first: it flushes and, if this target is current, returns to the
    // window while the framebuffer still exists. Only the temporary texture is owned here; the
    // texture passed to the constructor is left alone.
    if (auto* e = dynamic_cast<ogl2ShaderEngine*>(ShaderEngine::engine)) e->forgetBuffer(this);
    ogl2fbo::del(1, &glid);
    delete tempTexture;
}

void ogl2ShaderBuffer::prepareDraw() {
    // Queued draws have to land before the attachment is swapped.
    if (ShaderEngine::engine) ShaderEngine::engine->flush();
    if (framebufferWorkaround != 1 || !tempTexture) return;
    // The swap acts on the bound framebuffer, not on glid, so this target must already have been
    // made current with setFramebuffer.
    ogl2fbo::attachTexture(static_cast<ogl2ShaderTexture*>(tempTexture)->glid);
    glClear(GL_COLOR_BUFFER_BIT);
    ogl2fbo::attachTexture(textureId);
}

void ogl2ShaderBuffer::readPixels(int x, int y, int width, int height, int format, int packing,
                                  void* pixels) {
    if (pixels == nullptr || width <= 0 || height <= 0) return;
    // Without this, draws still in the queue would be absent from the pixels read.
    if (ShaderEngine::engine) ShaderEngine::engine->flush();
    const GLint previous = ogl2fbo::binding();
    ogl2fbo::bind(glid);
    // Rows are written without padding: 3 x 2 pixels of byte RGB fill 18 bytes, where an alignment
    // of 4 would start the second row at byte 12 instead of 9. GL counts y from the bottom, so the
    // lowest row comes first.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, glFormat(format), glPacking(packing), pixels);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    ogl2fbo::bind(previous);
}

// ------------------------------------------------------------ engine

ogl2ShaderEngine::ogl2ShaderEngine()
    : merging_(false), currentBuffer_(nullptr), depthNesting_(0), depthCleared_(false), windowFramebuffer_(0) {
    // Gives the cache fields their first values, as the initialiser list leaves them unset; it
    // must precede any call that consults them.
    invalidateStateCache();
    ogl2ShaderProgram::active = nullptr;
    const char* version = (const char*)glGetString(GL_VERSION);
    const char* glsl = (const char*)glGetString(GL_SHADING_LANGUAGE_VERSION);
    // glGetString may return null, which must not reach %s.
    glog_i("GL_VERSION:%s\n", version ? version : "");
    glog_i("GLSL_VERSION:%s\n", glsl ? glsl : "");
    ogl2BuildBuiltinPrograms();
    // In a compatibility context, shaders get gl_PointCoord and control over gl_PointSize only
    // with these two enabled.
    glEnable(GL_POINT_SPRITE);
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
}

ogl2ShaderEngine::~ogl2ShaderEngine() {
    // Merging ends while the built-in programs still exist, since queued draws use them.
    setDrawMerging(false);
    if (currentBuffer_) setFramebuffer(nullptr);
    ogl2DeleteBuiltinPrograms();
    clipStack_.clear();
}

void ogl2ShaderEngine::invalidateStateCache() {
    // kUnknown matches no bound name and 0 is no texture unit, so the next bindTexture is bound to
    // reach GL.
    for (GLuint& t : boundTextures_) t = kUnknown;
    activeUnit_ = 0;
    // The flag is needed because GL_ZERO, GL_ZERO is itself a valid pair and could otherwise pass
    // for the current one.
    blendKnown_ = false;
    blendSrc_ = blendDst_ = GL_ZERO;
    scissorState_ = -1;
    scissor_[0] = scissor_[1] = scissor_[2] = scissor_[3] = 0;
    ogl2InvalidateBufferBindings();
    // Someone else may have changed the program in use.
    ogl2ShaderProgram::current = -1;
}

// Were the name left in the cache, a new texture given the same number would look already bound
// and bindTexture would skip it.
void ogl2ShaderEngine::forgetTexture(GLuint name) {
    flush();
    // GL reverts the bindings of a deleted texture to 0.
    for (GLuint& t : boundTextures_)
        if (t == name) t = 0;
}

void ogl2ShaderEngine::forgetBuffer(ShaderBuffer* buffer) {
    flush();
    // A deleted framebuffer that is bound reverts to 0; draw into the window instead.
    if (currentBuffer_ == buffer) setFramebuffer(nullptr);
}

void ogl2ShaderEngine::reset() {
    // The old frame's queue must be drawn before ogl2NewFrame lets its buffer objects be
    // overwritten.
    flush();
    ogl2NewFrame();
    ShaderEngine::reset();
    depthNesting_ = 0;
    // Makes the first setDepthTest(true) of the new frame clear the depth buffer.
    depthCleared_ = false;
    invalidateStateCache();
    // From here on, each tracked GL call is paired with its cache entry; changing one without the
    // other would make later calls be skipped wrongly.
    glActiveTexture(GL_TEXTURE0);
    activeUnit_ = GL_TEXTURE0;
    glBindTexture(GL_TEXTURE_2D, 0);
    // Only unit 0 is known to be unbound; the others may still hold textures.
    boundTextures_[0] = 0;
    glEnable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    scissorState_ = 0;
    glDepthFunc(GL_LEQUAL);
    // Blending for premultiplied colours, matching the multiplication in clearColor.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    blendSrc_ = GL_ONE;
    blendDst_ = GL_ONE_MINUS_SRC_ALPHA;
    blendKnown_ = true;
}

ShaderTexture* ogl2ShaderEngine::createTexture(int format, int packing, int width, int height,
                                               const void* pixels, int wrap, int filtering) {
    // The caller owns the result and deletes it, as ~ogl2ShaderBuffer does with its temporary
    // texture.
    return new ogl2ShaderTexture(format, packing, width, height, pixels, wrap, filtering);
}

ShaderBuffer* ogl2ShaderEngine::createRenderTarget(ShaderTexture* texture) {
    return new ogl2ShaderBuffer(texture);
}

ShaderBuffer* ogl2ShaderEngine::setFramebuffer(ShaderBuffer* buffer) {
    flush();
    ShaderBuffer* previous = currentBuffer_;
    auto* b = static_cast<ogl2ShaderBuffer*>(buffer);
    // Null stands for the window, whose framebuffer name need not be 0: setWindowFramebuffer sets
    // it. The viewport is not adjusted.
    ogl2fbo::bind(b ? b->glid : windowFramebuffer_);
    currentBuffer_ = buffer;
    // Null if the window was current, so the result can be passed straight back to restore the
    // target.
    return previous;
}

ShaderProgram* ogl2ShaderEngine::createProgram(const char* vertexShader,
                                               const char* fragmentShader, int flags,
                                               const ShaderProgram::ConstantDesc* constants,
                                               const ShaderProgram::DataDesc* attributes) {
    return new ogl2ShaderProgram(vertexShader, fragmentShader, flags, constants, attributes);
}

void ogl2ShaderEngine::setViewport(int x, int y, int width, int height) {
    flush();
    glViewport(x, y, width, height);
}

void ogl2ShaderEngine::clearColor(float r, float g, float b, float a) {
    flush();
    // Colours are premultiplied by alpha: (1, 0.5, 0, 0.5) clears to (0.5, 0.25, 0, 0.5). An
    // active clip rectangle limits the clear.
    glClearColor(r * a, g * a, b * a, a);
    glClear(GL_COLOR_BUFFER_BIT);
}

void ogl2ShaderEngine::bindTexture(int unit, ShaderTexture* texture) {
    if (unit < 0) return;
    const GLuint name = texture ? static_cast<ogl2ShaderTexture*>(texture)->glid : 0;
    const GLenum glunit = GL_TEXTURE0 + unit;
    // The active unit counts too: a texture already bound on an inactive unit still goes through,
    // so the requested unit ends up active. Units from 16 up are not cached and are bound every
    // time.
    if (unit < kUnits && activeUnit_ == glunit && boundTextures_[unit] == name) return;
    flush();
    if (activeUnit_ != glunit) {
        glActiveTexture(glunit);
        activeUnit_ = glunit;
    }
    glBindTexture(GL_TEXTURE_2D, name);
    if (unit < kUnits) boundTextures_[unit] = name;
}

void ogl2ShaderEngine::setDepthTest(bool enable) {
    flush();
    if (enable) {
        // Calls nest: enable, enable, disable, disable counts 1, 2, 1, 0 and switches GL only at
        // the first and the last.
        if (depthNesting_++ == 0) {
            // The depth buffer is cleared on first use after reset, so frames without depth
            // testing do not pay for it.
            if (!depthCleared_) {
                glClear(GL_DEPTH_BUFFER_BIT);
                depthCleared_ = true;
            }
            glEnable(GL_DEPTH_TEST);
        }
    } else {
        if (depthNesting_ <= 0) return;  // an unmatched disable changes nothing
        if (--depthNesting_ == 0) glDisable(GL_DEPTH_TEST);
    }
}

GLenum ogl2ShaderEngine::blendFactor(int factor) {
    switch (factor) {
    case ONE: return GL_ONE;
    case SRC_COLOR: return GL_SRC_COLOR;
    case ONE_MINUS_SRC_COLOR: return GL_ONE_MINUS_SRC_COLOR;
    case DST_COLOR: return GL_DST_COLOR;
    case ONE_MINUS_DST_COLOR: return GL_ONE_MINUS_DST_COLOR;
    case SRC_ALPHA: return GL_SRC_ALPHA;
    case ONE_MINUS_SRC_ALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case DST_ALPHA: return GL_DST_ALPHA;
    case ONE_MINUS_DST_ALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case SRC_ALPHA_SATURATE: return GL_SRC_ALPHA_SATURATE;
    // Codes not listed also give GL_ZERO.
    default: return GL_ZERO;
    }
}

void ogl2ShaderEngine::setBlendFunc(int sfactor, int dfactor) {
    const GLenum s = blendFactor(sfactor), d = blendFactor(dfactor);
    // Returning before the flush lets draws with unchanged blending stay together in the queue.
    if (blendKnown_ && s == blendSrc_ && d == blendDst_) return;
    flush();
    glBlendFunc(s, d);
    blendSrc_ = s;
    blendDst_ = d;
    blendKnown_ = true;
}

void ogl2ShaderEngine::setClip(int x, int y, int width, int height) {
    // A negative width or height turns clipping off; a zero size is a real, empty rectangle that
    // hides everything.
    const bool on = width >= 0 && height >= 0;
    // Flushes only if the calls below will change something: another rectangle, or a switch
    // between on and off. The unknown state -1 counts as a change either way.
    if (on ? !(scissorState_ == 1 && scissor_[0] == x && scissor_[1] == y &&
               scissor_[2] == width && scissor_[3] == height)
           : scissorState_ != 0)
        flush();
    if (on) {
        // Coming from off or unknown, the rectangle is sent even if it equals the stored one. A
        // repeated setClip(0, 0, 10, 10) returns below without any GL call.
        if (scissorState_ != 1) {
            glEnable(GL_SCISSOR_TEST);
            scissorState_ = 1;
        } else if (scissor_[0] == x && scissor_[1] == y && scissor_[2] == width &&
                   scissor_[3] == height) {
            return;
        }
        glScissor(x, y, width, height);
        scissor_[0] = x;
        scissor_[1] = y;
        scissor_[2] = width;
        scissor_[3] = height;
    } else if (scissorState_ != 0) {
        glDisable(GL_SCISSOR_TEST);
        // scissor_ keeps the last rectangle, which is harmless because it is compared only while
        // the state is 1.
        scissorState_ = 0;
    }
}
