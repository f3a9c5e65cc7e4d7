/*
 * Compiles and links GLSL programs for OpenGL, keeps a CPU copy of their constants, and issues
 * draws while caching the program, attribute arrays and buffers in use so that redundant GL calls
 * are skipped. With merging on, small triangle draws of the flat and textured built-in programs go
 * through ogl2QueueDraw into one static queue, and ogl2FlushQueue later draws them with a second
 * pair of programs. Every other draw flushes that queue first, which keeps the drawing order. The
 * cached state is static and describes a single GL context, so GL calls made elsewhere can put it
 * out of step. Data for a draw must be set before the draw call, and ogl2NewFrame has to mark each
 * frame so that the queue's buffers are reused.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "libs/platform/glog.h"
#include "libs/vfs/gstdio.h"
#include "ogl2builtins.h"
#include "ogl2shaderengine.h"

// Name of the program last passed to glUseProgram. The start value -1 matches no program name, so
// the first useProgram call always reaches GL.
GLint ogl2ShaderProgram::current = -1;
// Program whose attribute arrays are enabled. It can differ from current, because setting data or
// constants switches the program without touching the arrays.
ogl2ShaderProgram* ogl2ShaderProgram::active = nullptr;

static const char* const kDefaultHeader =
    "#version 120\n#define highp\n#define mediump\n#define lowp\n";

// Large enough for any real uniform array; keeps a bad count from sizing the store.
static const int kMaxConstantElements = 4096;

// ------------------------------------------------------------ buffer bindings

static const GLuint kUnknownBuffer = ~0u;
// Shadow copies of GL's two buffer bindings, read and written by bindBuffer. They hold ~0u while
// the real binding is not known.
static GLuint boundArrayBuffer = kUnknownBuffer;
static GLuint boundElementBuffer = kUnknownBuffer;

// Makes the next bindBuffer call for each target reach GL, since no requested name equals
// kUnknownBuffer. Needed after buffers were bound by other means than bindBuffer, or the cached
// names would suppress a bind that is required.
void ogl2InvalidateBufferBindings() {
    boundArrayBuffer = kUnknownBuffer;
    boundElementBuffer = kUnknownBuffer;
}

// Any target other than GL_ARRAY_BUFFER is tracked as the element array binding, so only those two
// targets may be passed.
static inline void bindBuffer(GLenum target, GLuint name) {
    GLuint& bound = target == GL_ARRAY_BUFFER ? boundArrayBuffer : boundElementBuffer;
    if (bound == name) return;
    glBindBuffer(target, name);
    bound = name;
}

// Needs the GL context when a buffer was created. GL may hand out a deleted name again; if the
// cached binding still held it, bindBuffer would take the new buffer for already bound and skip
// the bind.
gl2ShaderBufferCache::~gl2ShaderBufferCache() {
    if (glid == 0) return;
    // GL reverts the bindings of a deleted buffer to 0.
    if (boundArrayBuffer == glid) boundArrayBuffer = 0;
    if (boundElementBuffer == glid) boundElementBuffer = 0;
    glDeleteBuffers(1, &glid);
}

// Arrays up to this size are drawn from memory even when they have a cache slot:
// with one small array per sprite, switching buffer objects for every draw costs
// more than the driver's own streaming of client arrays (about 3x at 50,000 quads
// a frame on Mesa llvmpipe).
static const size_t kClientMemoryBytes = 1024;

// Binds the buffer of a cache slot (0 for none) and uploads when the data changed;
// returns the pointer to hand to GL.
static inline const void* bindData(GLenum target, const void* data, size_t bytes, bool modified,
                                   ShaderBufferCache** cache) {
    // Without a slot the array is always drawn from memory, and at exactly 1024 bytes it still is.
    // Four vertices of three floats take 48 bytes and never create a buffer. Null data with a slot
    // goes on to the buffer path, which draws from what the buffer already holds. Binding 0
    // matters: with a buffer bound, GL would read the returned address as an offset.
    if (cache == nullptr || (data != nullptr && bytes <= kClientMemoryBytes)) {
        bindBuffer(target, 0);
        return data;
    }
    // The slot must hold null or an object of this class. A new object is stored in the caller's
    // slot and is the slot owner's to delete, as deleteQueueBuffers does for the queue.
    auto* c = static_cast<gl2ShaderBufferCache*>(*cache);
    if (c == nullptr) {
        c = new gl2ShaderBufferCache();
        *cache = c;
    }
    bool fresh = false;
    if (c->glid == 0) {
        glGenBuffers(1, &c->glid);
        fresh = true;  // a new buffer has no storage yet, whatever the flag says
    }
    bindBuffer(target, c->glid);
    // Replaces the whole store, so bytes must cover the complete array and not a changed part. The
    // null returned next means offset 0 in the buffer just bound.
    if (modified || fresh) glBufferData(target, (GLsizeiptr)bytes, data, GL_DYNAMIC_DRAW);
    return nullptr;
}

// ------------------------------------------------------------ draw merging

// Consecutive draws of the flat and textured built-in programs with the same
// colour and texture are transformed on the CPU into clip space and drawn as one
// triangle list, through two programs of their own.
struct ogl2DrawQueue {
    ogl2ShaderEngine* engine = nullptr;  // the engine merging draws; null when off
    // True while ogl2FlushQueue draws. The flush uses the ordinary setData and drawElements, which
    // call ogl2FlushQueue themselves; this flag ends that recursion and makes ogl2QueueDraw
    // refuse.
    bool flushing = false;
    int kind = 0;                        // 0 flat, 1 textured
    // Copied when a batch starts, so later colour changes in the engine do not affect draws
    // already queued.
    float color[4] = {0, 0, 0, 0};
    GLuint texture = 0;
    std::vector<float> clip;             // 4 per vertex
    std::vector<float> uv;               // 2 per vertex when textured
    // Indices into clip and uv, already shifted to the batch. Sixteen bits are enough because a
    // batch holds at most kMergedPartVertices (16384) vertices.
    std::vector<unsigned short> indices;
    ogl2ShaderProgram* flat = nullptr;
    ogl2ShaderProgram* textured = nullptr;
    // Buffer objects the flushes of a frame upload into, one set per flush: a
    // buffer that the frame's earlier draws still use would make the driver wait
    // for them (llvmpipe) when it is written again, and drawing from client memory
    // makes the driver copy and scan the arrays into fresh memory at every draw.
    struct Buffers {
        ShaderBufferCache* clip = nullptr;
        ShaderBufferCache* uv = nullptr;
        ShaderBufferCache* indices = nullptr;
    };
    // Grows to the largest number of flushes seen between two ogl2NewFrame calls and is then
    // reused from the start.
    std::vector<Buffers> buffers;
    size_t nextBuffers = 0;
    // Vertices drawn by flushes since the last glFlush or frame start.
    size_t verticesSinceSubmit = 0;
};

// Merged draws are capped at this many vertices and handed to the driver
// (glFlush) each time as many have been drawn, so that a rasteriser working
// beside the CPU (llvmpipe) starts on the first sprites of a large frame while
// the rest are still being queued.
static const size_t kMergedPartVertices = 16384;
static ogl2DrawQueue queue;

// Call once per frame. Without the reset each flush would append another set of buffers and none
// would be used twice.
void ogl2NewFrame() {
    queue.nextBuffers = 0;
    queue.verticesSinceSubmit = 0;
}

// Slots that never received a buffer are null, which delete accepts. The buffer destructors call
// GL, so the context must still exist.
static void deleteQueueBuffers() {
    for (ogl2DrawQueue::Buffers& b : queue.buffers) {
        delete b.clip;
        delete b.uv;
        delete b.indices;
    }
    queue.buffers.clear();
    queue.nextBuffers = 0;
}

// ------------------------------------------------------------ code tables

static GLenum glDataType(ShaderProgram::DataType type) {
    switch (type) {
    case ShaderProgram::DBYTE: return GL_BYTE;
    case ShaderProgram::DUBYTE: return GL_UNSIGNED_BYTE;
    case ShaderProgram::DSHORT: return GL_SHORT;
    case ShaderProgram::DUSHORT: return GL_UNSIGNED_SHORT;
    case ShaderProgram::DINT: return GL_INT;
    case ShaderProgram::DFLOAT: return GL_FLOAT;
    default: return GL_FLOAT;
    }
}

// glDrawElements takes unsigned index types only.
static GLenum glIndexType(ShaderProgram::DataType type) {
    // Signed types are read as unsigned ones of the same width, and whatever is not a byte or int
    // type counts as 16 bits. drawElements derives the index size from this result.
    switch (type) {
    case ShaderProgram::DBYTE:
    case ShaderProgram::DUBYTE: return GL_UNSIGNED_BYTE;
    case ShaderProgram::DINT: return GL_UNSIGNED_INT;
    default: return GL_UNSIGNED_SHORT;
    }
}

static GLenum glPrimitive(ShaderProgram::PrimitiveType type) {
    switch (type) {
    case ShaderProgram::Lines: return GL_LINES;
    case ShaderProgram::LineLoop: return GL_LINE_LOOP;
    case ShaderProgram::Triangles: return GL_TRIANGLES;
    case ShaderProgram::TriangleFan: return GL_TRIANGLE_FAN;
    case ShaderProgram::TriangleStrip: return GL_TRIANGLE_STRIP;
    default: return GL_POINTS;
    }
}

// ------------------------------------------------------------ shader files

// Reads "<name>.glsl" whole through the virtual file system; false (with a line
// in `log`) when it cannot be read.
static bool readShaderFile(const char* name, std::string& text, std::string& log) {
    if (name == nullptr) {
        log += "no shader file name\n";
        return false;
    }
    const std::string path = std::string(name) + ".glsl";
    FILE* f = g_fopen(path.c_str(), "r");
    if (f == nullptr) {
        log += "cannot open shader file " + path + "\n";
        return false;
    }
    // Stays -1 when seeking to the end fails, so one test below covers a failed seek and a failed
    // tell. An empty file is not an error: it gives length 0, skips the read and returns true with
    // empty text.
    long length = -1;
    if (g_fseek(f, 0, SEEK_END) == 0) length = g_ftell(f);
    if (length < 0 || g_fseek(f, 0, SEEK_SET) != 0) {
        g_fclose(f);
        log += "cannot read shader file " + path + "\n";
        return false;
    }
    text.assign((size_t)length, '\0');
    const size_t got = length > 0 ? g_fread(&text[0], 1, (size_t)length, f) : 0;
    text.resize(got);  // the text ends after the bytes actually read
    g_fclose(f);
    return true;
}

// ------------------------------------------------------------ programs

ogl2ShaderProgram::ogl2ShaderProgram(const char* vertexShaderName, const char* fragmentShaderName,
                                     int flags, const ConstantDesc* constants,
                                     const DataDesc* attributes)
    : vertexShader(0), fragmentShader(0), program(0), linked(false), cbData(nullptr), cbsData(0) {
    // Both files are read before either result is tested, so that the log names both when both are
    // missing.
    std::string vtext, ftext, vlog, flog;
    const bool vok = readShaderFile(vertexShaderName, vtext, vlog);
    const bool fok = readShaderFile(fragmentShaderName, ftext, flog);
    const char* header = (flags & FLAG_NO_DEFAULT_HEADER) ? "" : kDefaultHeader;
    if (!vok || !fok) {
        std::string missing;
        if (!vok) missing += "VertexShader:\n" + vlog;
        if (!fok) missing += "FragmentShader:\n" + flog;
        glog_e("Shader Compile: %s\n", missing.c_str());
        // Build with the texts that exist so the constants are still described;
        // the program stays invalid.
        buildProgram(header, vok ? vtext.c_str() : nullptr, header, fok ? ftext.c_str() : nullptr,
                     constants, attributes);
        // buildProgram clears errorLog at its start, so the file errors can only be put in front
        // after it has run.
        errorLog = missing + errorLog;
        return;
    }
    buildProgram(header, vtext.c_str(), header, ftext.c_str(), constants, attributes);
}

// Takes the headers as given and adds no default one, so the caller supplies the #version line and
// any precision macros. A null header counts as empty.
ogl2ShaderProgram::ogl2ShaderProgram(const char* vshaderHeader, const char* vshaderCode,
                                     const char* fshaderHeader, const char* fshaderCode,
                                     const ConstantDesc* constants, const DataDesc* attributes)
    : vertexShader(0), fragmentShader(0), program(0), linked(false), cbData(nullptr), cbsData(0) {
    buildProgram(vshaderHeader, vshaderCode, fshaderHeader, fshaderCode, constants, attributes);
}

// Returns 0 on failure, after appending the compiler's text to errorLog under a heading for the
// stage. Success leaves errorLog untouched, even if the compiler gave warnings.
GLuint ogl2ShaderProgram::compileShader(GLenum stage, const char* header, const char* code) {
    GLuint shader = glCreateShader(stage);
    // GL joins the two strings in this order. The header must come first because #version may only
    // be preceded by blanks and comments.
    const char* sources[2] = {header ? header : "", code};
    glShaderSource(shader, 2, sources, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        const char* heading = stage == GL_VERTEX_SHADER ? "VertexShader:\n" : "FragmentShader:\n";
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        std::string text;
        if (length > 0) {
            text.assign((size_t)length, '\0');
            GLsizei got = 0;
            glGetShaderInfoLog(shader, length, &got, &text[0]);
            // The reported length counts the terminating zero, while got does not; the resize
            // drops it so that the empty test below works.
            text.resize(got > 0 ? (size_t)got : 0);
        }
        if (text.empty()) text = "compilation failed";
        errorLog += heading;
        errorLog += text;
        errorLog += "\n";
        glog_e("Shader Compile: %s\n", text.c_str());
        glDeleteShader(shader);
        shader = 0;
    }
    glog_i("Loaded shader:%d\n", (int)shader);
    return shader;
}

// Creates the program, then describes its constants and attributes even if compiling or linking
// failed. In that case every location is -1 and linked stays false, so draws and data calls return
// early while constants can still be stored.
void ogl2ShaderProgram::buildProgram(const char* vshader1, const char* vshader2,
                                     const char* fshader1, const char* fshader2,
                                     const ConstantDesc* constants, const DataDesc* attributes) {
    errorLog.clear();

    // A stage without text (its file could not be read) stays 0.
    if (vshader2)
        vertexShader = compileShader(GL_VERTEX_SHADER, vshader1, vshader2);
    else
        glog_i("Loaded shader:%d\n", 0);
    if (fshader2)
        fragmentShader = compileShader(GL_FRAGMENT_SHADER, fshader1, fshader2);
    else
        glog_i("Loaded shader:%d\n", 0);

    program = glCreateProgram();
    if (vertexShader) glAttachShader(program, vertexShader);
    if (fragmentShader) glAttachShader(program, fragmentShader);
    // Takes effect only at link time, so it must come before glLinkProgram. It gives the position
    // location 0 in every program that uses that name.
    glBindAttribLocation(program, 0, "vVertex");
    if (vertexShader && fragmentShader) {
        glLinkProgram(program);
        GLint status = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &status);
        linked = status == GL_TRUE;
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::string text;
        if (length > 0) {
            text.assign((size_t)length, '\0');
            GLsizei got = 0;
            glGetProgramInfoLog(program, length, &got, &text[0]);
            text.resize(got > 0 ? (size_t)got : 0);
        }
        if (!linked && text.empty()) text = "link failed";
        if (!text.empty()) {
            errorLog += "Shader Program:\n";
            errorLog += text;
            errorLog += "\n";
            glog_i("GL Program log:%s\n", text.c_str());
        }
    }
    glog_i("Loaded program:%d\n", (int)program);

    if (linked) {
        // glUniform1i below writes to the program in use, so the new program has to be current
        // before texture units are assigned. It stays in use afterwards.
        glUseProgram(program);
        current = (GLint)program;
    }

    // Constants: lay out the value store.
    int textureUnit = 0;
    // Texture unit for each constant, or -1 if it is no texture. This list, offsets and gluniforms
    // run parallel to the constants, so an index given to setConstant fits all of them.
    std::vector<int> units;
    size_t size = 0;
    std::vector<size_t> offsets;
    for (const ConstantDesc* c = constants; c && c->name; ++c) {
        ConstantDesc d = *c;
        if (d.mult < 0) d.mult = 0;
        if (d.mult > kMaxConstantElements) d.mult = kMaxConstantElements;
        const GLint location = linked ? glGetUniformLocation(program, d.name) : -1;
        const size_t elem = (size_t)constantElementSize(d.type);
        const size_t align = (d.type == CFLOAT4 || d.type == CMATRIX) ? 16 : 4;
        int unit = -1;
        if (d.type == CTEXTURE) {
            unit = textureUnit++;
            if (linked && location >= 0) glUniform1i(location, unit);
        }
        // Rounds up to the next multiple of align. For kPointConstants, with 64-byte matrices and
        // 4-byte floats and units, the constants start at 0, 64, 128 and 132; the last ends at
        // 136, and fTexInfo, aligned to 16, starts at (136 + 15) / 16 * 16 = 144, giving a store
        // of 160 bytes.
        size = (size + align - 1) / align * align;
        // The value pointers are computed from this full-width offset once the store exists, not
        // from the 16-bit d.offset.
        offsets.push_back(size);
        d.offset = (uint16_t)size;
        size += elem * (size_t)d.mult;
        d.value = nullptr;
        addConstant(d);
        gluniforms.push_back(location);
        units.push_back(unit);
    }
    cbsData = (int)size;
    // Zeroed, so that the first comparison reads defined bytes.
    cbData = std::calloc(size ? size : 1, 1);
    // The pointers can only be set now, because the store is allocated after its total size is
    // known.
    for (size_t i = 0; i < uniforms_.size(); ++i) {
        uniforms_[i].value = (char*)cbData + offsets[i];
        // Records the unit already given to GL, so the store agrees with the sampler and
        // ogl2QueueDraw can read the unit from it. A constant with zero elements has no room for
        // it and is skipped.
        if (units[i] >= 0 && uniforms_[i].mult > 0) std::memcpy(uniforms_[i].value, &units[i], 4);
    }
    // Forces the first setConstant of each constant to upload, even when the value equals the
    // zeroes already in the store.
    uploadPending.assign(uniforms_.size(), 1);

    // The position in this list is the attribute number that setData takes. Attributes the shader
    // does not use get -1: the flat program has no vColor, for example, and data set for it is
    // ignored.
    for (const DataDesc* a = attributes; a && a->name; ++a)
        glattributes.push_back(linked ? glGetAttribLocation(program, a->name) : -1);

    indexSystemConstants();
}

// The arrays are disabled first, while the attribute locations are still at hand and active still
// points to a live object.
ogl2ShaderProgram::~ogl2ShaderProgram() {
    if (active == this) deactivate();
    // Forgetting the name matters because GL can reuse it; a new program with the same name would
    // otherwise be taken for the current one and never be put in use.
    if (current == (GLint)program) {
        glUseProgram(0);
        current = 0;
    }
    if (vertexShader) {
        glDetachShader(program, vertexShader);
        glDeleteShader(vertexShader);
    }
    if (fragmentShader) {
        glDetachShader(program, fragmentShader);
        glDeleteShader(fragmentShader);
    }
    glDeleteProgram(program);
    glog_i("Deleted program:%d\n", (int)program);
    std::free(cbData);
}

bool ogl2ShaderProgram::isValid() {
    return vertexShader != 0 && fragmentShader != 0 && program != 0 && linked;
}

const char* ogl2ShaderProgram::compilationLog() { return errorLog.c_str(); }

void ogl2ShaderProgram::useProgram() {
    if (current != (GLint)program) {
        glUseProgram(program);
        current = (GLint)program;
    }
}

// Enabled arrays belong to the context and not to a program, so the previous program's arrays are
// switched off before these are switched on. Otherwise a draw could read through pointers left
// from other data.
void ogl2ShaderProgram::activate() {
    useProgram();
    if (active == this) return;
    if (active) active->deactivate();
    active = this;
    for (GLint loc : glattributes)
        if (loc >= 0) glEnableVertexAttribArray((GLuint)loc);
}

// Only turns off the arrays; the GL program remains in use and current keeps its name.
void ogl2ShaderProgram::deactivate() {
    for (GLint loc : glattributes)
        if (loc >= 0) glDisableVertexAttribArray((GLuint)loc);
    active = nullptr;
}

// While merging is on, data for the flat and textured programs is only recorded, since it may
// never need to reach GL. The record holds the pointer and no copy, so the array must stay valid
// and unchanged until the draw call has returned.
void ogl2ShaderProgram::setData(int attribute, DataType type, int mult, const void* data,
                                int count, bool modified, ShaderBufferCache** cache) {
    if (queue.engine && attribute >= 0 && attribute < 3 && mergeable()) {
        PendingData& p = pending_[attribute];
        p.set = true;
        p.applied = false;
        p.type = type;
        p.mult = mult;
        p.data = data;
        p.count = count;
        p.modified = modified;
        p.cache = cache;
        return;
    }
    applyData(attribute, type, mult, data, count, modified, cache);
}

// Sends recorded data to GL for a draw that could not be merged. The records stay set and are only
// marked applied, so several draws can share one setData without sending it again, until a flush
// makes the pointers stale.
void ogl2ShaderProgram::applyPendingData() {
    for (int i = 0; i < 3; ++i) {
        PendingData& p = pending_[i];
        if (!p.set || p.applied) continue;
        p.applied = true;
        applyData(i, p.type, p.mult, p.data, p.count, p.modified, p.cache);
    }
}

// False for the queue's own two programs, so the flush's setData and drawElements calls go
// straight to GL.
bool ogl2ShaderProgram::mergeable() const {
    return this == FlatColorProgram || this == TexturedProgram;
}

void ogl2ShaderProgram::applyData(int attribute, DataType type, int mult, const void* data,
                                  int count, bool modified, ShaderBufferCache** cache) {
    if (!linked) return;
    // Queued draws set the same attribute locations when they are drawn.
    ogl2FlushQueue();
    useProgram();
    if (mult < 0) mult = 0;
    if (count < 0) count = 0;
    // Widened before multiplying so that large arrays do not overflow int. Negative counts were
    // set to 0 above, as they would turn into huge sizes.
    const size_t bytes = (size_t)mult * (size_t)dataElementSize(type) * (size_t)count;
    // glVertexAttribPointer captures the array buffer bound at that moment, so the bind has to
    // come first. It also runs before the location test, so a modified array reaches its buffer
    // even if this program lacks the attribute.
    const void* pointer = bindData(GL_ARRAY_BUFFER, data, bytes, modified, cache);
    const GLint loc = attributeLocation(attribute);
    if (loc < 0 || mult < 1 || mult > 4) return;
    // Unsigned bytes are normalised, so a colour byte of 255 arrives as 1.0; other types arrive
    // with their plain value. Stride 0 means the elements are tightly packed.
    glVertexAttribPointer((GLuint)loc, mult, glDataType(type), type == DUBYTE ? GL_TRUE : GL_FALSE,
                          0, pointer);
}

// Stores the value and uploads it only if it changed or was never sent. A count of 0 from
// checkedConstantCount means there is nothing to set.
void ogl2ShaderProgram::setConstant(int index, ConstantType type, int mult, const void* values) {
    const int n = checkedConstantCount(index, type, mult);
    if (n == 0 || values == nullptr) return;
    const bool changed = updateConstant(index, type, n, values);
    if (!changed && !uploadPending[index]) return;
    uploadPending[index] = 0;
    // A constant the shader does not use has location -1; its value is still kept in the store and
    // only the upload is left out.
    const GLint loc = gluniforms[index];
    if (loc < 0) return;
    useProgram();
    // Uploads from the store, which now holds the new values. Matrices are passed untransposed, so
    // they must be column-major, as ogl2QueueDraw also assumes.
    const void* v = uniforms_[index].value;
    switch (type) {
    case CINT:
    case CTEXTURE: glUniform1iv(loc, n, (const GLint*)v); break;
    case CFLOAT: glUniform1fv(loc, n, (const GLfloat*)v); break;
    case CFLOAT4: glUniform4fv(loc, n, (const GLfloat*)v); break;
    case CMATRIX: glUniformMatrix4fv(loc, n, GL_FALSE, (const GLfloat*)v); break;
    default: break;
    }
}

// Tries to queue the draw first and returns if that worked. Otherwise the queued draws go out, the
// recorded data is applied and the draw is issued at once.
void ogl2ShaderProgram::drawArrays(PrimitiveType type, int first, int count) {
    if (!linked || count <= 0 || first < 0) return;
    if (queue.engine && mergeable()) {
        if (ogl2QueueDraw(this, type, first, count, nullptr)) return;
        // Flush first: the queue's draw sets the same attribute locations.
        ogl2FlushQueue();
        applyPendingData();
    }
    // Reached by programs that cannot merge as well: draws queued earlier must appear before this
    // one. After the fallback above the queue is already empty and this does nothing.
    ogl2FlushQueue();
    if (ShaderEngine::engine) ShaderEngine::engine->prepareDraw(this);
    // Must follow the flush, which leaves one of the merged programs in use with its own arrays
    // enabled.
    activate();
    glDrawArrays(glPrimitive(type), first, count);
}

void ogl2ShaderProgram::drawElements(PrimitiveType type, int count, DataType indexType,
                                     const void* indices, bool modified,
                                     ShaderBufferCache** cache) {
    if (!linked || count <= 0) return;
    if (queue.engine && mergeable()) {
        // The queue rewrites indices on the CPU, so it takes only 16-bit ones that are in memory.
        // Null indices, meaning data already in a buffer, are drawn directly.
        if (indexType == DUSHORT && indices &&
            ogl2QueueDraw(this, type, 0, count, static_cast<const unsigned short*>(indices)))
            return;
        ogl2FlushQueue();
        applyPendingData();
    }
    ogl2FlushQueue();
    if (ShaderEngine::engine) ShaderEngine::engine->prepareDraw(this);
    activate();
    const GLenum gltype = glIndexType(indexType);
    const size_t size = gltype == GL_UNSIGNED_BYTE ? 1 : gltype == GL_UNSIGNED_INT ? 4 : 2;
    // Indices follow the same rule as vertex data: up to 1024 bytes, or 512 16-bit indices, are
    // drawn from memory.
    const void* pointer =
        bindData(GL_ELEMENT_ARRAY_BUFFER, indices, (size_t)count * size, modified, cache);
    glDrawElements(glPrimitive(type), count, gltype, pointer);
}

// ------------------------------------------------------------ built-in programs

static const char* const kVertexHeader =
    "#version 120\n#define highp\n#define mediump\n#define lowp\n"
    "attribute highp vec3 vVertex;\n";
static const char* const kFragmentHeader =
    "#version 120\n#define highp\n#define mediump\n#define lowp\n";

static const char* const kFlatVS =
    "uniform highp mat4 vMatrix;\n"
    "void main() {\n"
    "  gl_Position = vMatrix * vec4(vVertex, 1.0);\n"
    "}\n";
// Also the fragment stage of the merged flat program, so merged and direct draws colour pixels
// alike. The same holds for kTextureFS and the merged textured program.
static const char* const kFlatFS =
    "uniform lowp vec4 fColor;\n"
    "void main() {\n"
    "  gl_FragColor = fColor;\n"
    "}\n";

static const char* const kColorVS =
    "attribute lowp vec4 vColor;\n"
    "uniform highp mat4 vMatrix;\n"
    "varying lowp vec4 fInColor;\n"
    "void main() {\n"
    "  gl_Position = vMatrix * vec4(vVertex, 1.0);\n"
    "  fInColor = vColor;\n"
    "}\n";
static const char* const kColorFS =
    "varying lowp vec4 fInColor;\n"
    "void main() {\n"
    "  gl_FragColor = fInColor;\n"
    "}\n";

static const char* const kTextureVS =
    "attribute mediump vec2 vTexCoord;\n"
    "uniform highp mat4 vMatrix;\n"
    "varying mediump vec2 fTexCoord;\n"
    "void main() {\n"
    "  gl_Position = vMatrix * vec4(vVertex, 1.0);\n"
    "  fTexCoord = vTexCoord;\n"
    "}\n";
// Fully transparent pixels are discarded, so they do not write depth either.
static const char* const kTextureFS =
    "uniform lowp vec4 fColor;\n"
    "uniform lowp sampler2D fTexture;\n"
    "varying mediump vec2 fTexCoord;\n"
    "void main() {\n"
    "  lowp vec4 frag = fColor * texture2D(fTexture, fTexCoord);\n"
    "  if (frag.a == 0.0) discard;\n"
    "  gl_FragColor = frag;\n"
    "}\n";

static const char* const kTextureColorVS =
    "attribute mediump vec2 vTexCoord;\n"
    "attribute lowp vec4 vColor;\n"
    "uniform highp mat4 vMatrix;\n"
    "varying mediump vec2 fTexCoord;\n"
    "varying lowp vec4 fInColor;\n"
    "void main() {\n"
    "  gl_Position = vMatrix * vec4(vVertex, 1.0);\n"
    "  fTexCoord = vTexCoord;\n"
    "  fInColor = vColor;\n"
    "}\n";
static const char* const kTextureColorFS =
    "uniform lowp sampler2D fTexture;\n"
    "varying mediump vec2 fTexCoord;\n"
    "varying lowp vec4 fInColor;\n"
    "void main() {\n"
    "  lowp vec4 frag = fInColor * texture2D(fTexture, fTexCoord);\n"
    "  if (frag.a == 0.0) discard;\n"
    "  gl_FragColor = frag;\n"
    "}\n";

// The size is scaled by the linear part of the world matrix only (w = 0), so the
// sprite's position does not grow its points.
static const char* const kPointVS =
    "attribute lowp vec4 vColor;\n"
    "uniform highp mat4 vMatrix;\n"
    "uniform highp mat4 vWorldMatrix;\n"
    "uniform highp float vPSize;\n"
    "varying lowp vec4 fInColor;\n"
    "void main() {\n"
    "  highp vec4 xpsize = vWorldMatrix * vec4(vPSize, 0.0, 0.0, 0.0);\n"
    "  gl_PointSize = length(xpsize.xyz);\n"
    "  gl_Position = vMatrix * vec4(vVertex, 1.0);\n"
    "  fInColor = vColor;\n"
    "}\n";
// Without a texture (fTexInfo.x not above 0) the point becomes a disc: step gives 0 closer than
// 0.5 to the centre and 1 from there on, so the centre keeps its colour and a corner, at about
// 0.71, becomes zero. With a texture, fTexInfo.xy scales the 0 to 1 point coordinate to the part
// of the image to show.
static const char* const kPointFS =
    "uniform lowp sampler2D fTexture;\n"
    "uniform mediump vec4 fTexInfo;\n"
    "varying lowp vec4 fInColor;\n"
    "void main() {\n"
    "  if (fTexInfo.x <= 0.0)\n"
    "    gl_FragColor = fInColor * (1.0 - step(0.5, length(gl_PointCoord - vec2(0.5, 0.5))));\n"
    "  else\n"
    "    gl_FragColor = fInColor * texture2D(fTexture, gl_PointCoord * fTexInfo.xy);\n"
    "}\n";

// The order is fixed: ogl2QueueDraw reads the texture unit from entry 2. Programs that lack one of
// these uniforms get location -1 for it.
static const ShaderProgram::ConstantDesc kStdConstants[] = {
    {"vMatrix", ShaderProgram::CMATRIX, 1, ShaderProgram::SYS_WVP, true, 0, nullptr},
    {"fColor", ShaderProgram::CFLOAT4, 1, ShaderProgram::SYS_COLOR, false, 0, nullptr},
    {"fTexture", ShaderProgram::CTEXTURE, 1, ShaderProgram::SYS_NONE, false, 0, nullptr},
    {nullptr, ShaderProgram::CFLOAT, 0, ShaderProgram::SYS_NONE, false, 0, nullptr},
};

static const ShaderProgram::ConstantDesc kPointConstants[] = {
    {"vMatrix", ShaderProgram::CMATRIX, 1, ShaderProgram::SYS_WVP, true, 0, nullptr},
    {"vWorldMatrix", ShaderProgram::CMATRIX, 1, ShaderProgram::SYS_WORLD, true, 0, nullptr},
    {"vPSize", ShaderProgram::CFLOAT, 1, ShaderProgram::SYS_PARTICLESIZE, true, 0, nullptr},
    {"fTexture", ShaderProgram::CTEXTURE, 1, ShaderProgram::SYS_NONE, false, 0, nullptr},
    {"fTexInfo", ShaderProgram::CFLOAT4, 1, ShaderProgram::SYS_TEXTUREINFO, false, 0, nullptr},
    {nullptr, ShaderProgram::CFLOAT, 0, ShaderProgram::SYS_NONE, false, 0, nullptr},
};

// Shared by all five built-in programs, so an attribute number means the same in each.
// ogl2QueueDraw relies on 0 being the position and 2 the texture coordinate.
static const ShaderProgram::DataDesc kStdAttributes[] = {
    {"vVertex", ShaderProgram::DFLOAT, 3, 0, 0},
    {"vColor", ShaderProgram::DUBYTE, 4, 1, 0},
    {"vTexCoord", ShaderProgram::DFLOAT, 2, 2, 0},
    {nullptr, ShaderProgram::DFLOAT, 0, 0, 0},
};

void ogl2BuildBuiltinPrograms() {
    ShaderProgram::FlatColorProgram = new ogl2ShaderProgram(
        kVertexHeader, kFlatVS, kFragmentHeader, kFlatFS, kStdConstants, kStdAttributes);
    ShaderProgram::VertexColorProgram = new ogl2ShaderProgram(
        kVertexHeader, kColorVS, kFragmentHeader, kColorFS, kStdConstants, kStdAttributes);
    ShaderProgram::TexturedProgram = new ogl2ShaderProgram(
        kVertexHeader, kTextureVS, kFragmentHeader, kTextureFS, kStdConstants, kStdAttributes);
    ShaderProgram::TexturedVertexColorProgram =
        new ogl2ShaderProgram(kVertexHeader, kTextureColorVS, kFragmentHeader, kTextureColorFS,
                              kStdConstants, kStdAttributes);
    ShaderProgram::PointSpriteProgram = new ogl2ShaderProgram(
        kVertexHeader, kPointVS, kFragmentHeader, kPointFS, kPointConstants, kStdAttributes);
}

static void deleteMergedPrograms();

void ogl2DeleteBuiltinPrograms() {
    deleteMergedPrograms();
    ShaderProgram** all[] = {&ShaderProgram::FlatColorProgram, &ShaderProgram::VertexColorProgram,
                             &ShaderProgram::TexturedProgram,
                             &ShaderProgram::TexturedVertexColorProgram,
                             &ShaderProgram::PointSpriteProgram};
    // Setting the pointers to null also matters to ogl2FlushQueue and setDrawMerging, which skip
    // missing programs.
    for (ShaderProgram** p : all) {
        if (*p) (*p)->release();
        *p = nullptr;
    }
}

// ------------------------------------------------------------ merged drawing

static const char* const kMergedVS =
    "attribute highp vec4 vVertex;\n"
    "void main() {\n"
    "  gl_Position = vVertex;\n"
    "}\n";
static const char* const kMergedTexturedVS =
    "attribute highp vec4 vVertex;\n"
    "attribute mediump vec2 vTexCoord;\n"
    "varying mediump vec2 fTexCoord;\n"
    "void main() {\n"
    "  gl_Position = vVertex;\n"
    "  fTexCoord = vTexCoord;\n"
    "}\n";
// No system roles here: the flush sets the colour of the batch itself, as the engine's current
// colour may already belong to a later draw. There is no matrix because the vertices arrive in
// clip space.
static const ShaderProgram::ConstantDesc kMergedConstants[] = {
    {"fColor", ShaderProgram::CFLOAT4, 1, ShaderProgram::SYS_NONE, false, 0, nullptr},
    {"fTexture", ShaderProgram::CTEXTURE, 1, ShaderProgram::SYS_NONE, false, 0, nullptr},
    {nullptr, ShaderProgram::CFLOAT, 0, ShaderProgram::SYS_NONE, false, 0, nullptr},
};
// The position has four components, and the texture coordinate is attribute 1 here, not 2 as in
// kStdAttributes.
static const ShaderProgram::DataDesc kMergedAttributes[] = {
    {"vVertex", ShaderProgram::DFLOAT, 4, 0, 0},
    {"vTexCoord", ShaderProgram::DFLOAT, 2, 1, 0},
    {nullptr, ShaderProgram::DFLOAT, 0, 0, 0},
};

// With both pointers null ogl2QueueDraw refuses every draw, even if queue.engine is still set.
static void deleteMergedPrograms() {
    deleteQueueBuffers();
    if (queue.flat) queue.flat->release();
    if (queue.textured) queue.textured->release();
    queue.flat = queue.textured = nullptr;
}

// Draws the collected batch as one indexed triangle list and empties the queue. Cheap when nothing
// is queued, so callers need not test first.
void ogl2FlushQueue() {
    if (queue.flushing) return;
    if (queue.indices.empty()) {
        queue.clip.clear();
        queue.uv.clear();
        return;
    }
    queue.flushing = true;
    ogl2ShaderProgram* p = queue.kind == 1 ? queue.textured : queue.flat;
    const int n = (int)(queue.clip.size() / 4);
    // Growing the vector can move its elements, so the reference is taken only after this. Each
    // flush in a frame uses the next set.
    if (queue.nextBuffers == queue.buffers.size()) queue.buffers.emplace_back();
    ogl2DrawQueue::Buffers& b = queue.buffers[queue.nextBuffers++];
    p->setConstant(0, ShaderProgram::CFLOAT4, 1, queue.color);
    // Passed as modified, because every batch has new contents. A batch of up to 1024 bytes, which
    // is 64 clip vertices, is still drawn from memory and leaves its slot empty.
    p->setData(0, ShaderProgram::DFLOAT, 4, queue.clip.data(), n, true, &b.clip);
    if (queue.kind == 1) p->setData(1, ShaderProgram::DFLOAT, 2, queue.uv.data(), n, true, &b.uv);
    p->drawElements(ShaderProgram::Triangles, (int)queue.indices.size(), ShaderProgram::DUSHORT,
                    queue.indices.data(), true, &b.indices);
    queue.clip.clear();
    queue.uv.clear();
    queue.indices.clear();
    queue.flushing = false;
    // Sums over several flushes: after batches of 6000, 6000 and 6000 vertices the total of 18000
    // passes 16384, glFlush is called and counting restarts at 0.
    queue.verticesSinceSubmit += (size_t)n;
    if (queue.verticesSinceSubmit >= kMergedPartVertices) {
        glFlush();
        queue.verticesSinceSubmit = 0;
    }
    // The queue's draw moved the attribute pointers.
    for (ShaderProgram* b : {ShaderProgram::FlatColorProgram, ShaderProgram::TexturedProgram})
        if (b) static_cast<ogl2ShaderProgram*>(b)->markDataUnapplied();
}

// Adds a draw to the batch, or returns false for the caller to draw it directly. All tests that
// can refuse come before the queue is changed, so a refused draw leaves nothing behind.
bool ogl2QueueDraw(ogl2ShaderProgram* program, int primitive, int first, int count,
                   const unsigned short* indices) {
    ogl2ShaderEngine* e = queue.engine;
    if (!e || queue.flushing || !queue.flat || !queue.textured) return false;
    if (primitive != ShaderProgram::Triangles && primitive != ShaderProgram::TriangleStrip)
        return false;
    if (count < 3) return false;
    const int kind = program == ShaderProgram::TexturedProgram ? 1 : 0;
    const ogl2ShaderProgram::PendingData& pos = program->pending_[0];
    if (!pos.set || pos.type != ShaderProgram::DFLOAT || (pos.mult != 2 && pos.mult != 3) ||
        !pos.data || pos.count <= 0)
        return false;
    const int vc = pos.count;
    // Only small draws are worth transforming here: 1024 bytes allow 128 vertices of two floats or
    // 85 of three. The limit on indices is 512.
    if ((size_t)vc * (size_t)pos.mult * 4 > kClientMemoryBytes) return false;
    if (indices && (size_t)count * 2 > kClientMemoryBytes) return false;
    const ogl2ShaderProgram::PendingData& tc = program->pending_[2];
    GLuint texture = 0;
    if (kind == 1) {
        if (!tc.set || tc.type != ShaderProgram::DFLOAT || tc.mult != 2 || !tc.data ||
            tc.count < vc)
            return false;
        // The value ~0u means there is no texture name to compare, so the draw is not merged.
        texture = e->boundTexture0();
        if (texture == ~0u) return false;
        // Merged draws sample unit 0.
        int unit = 0;
        std::memcpy(&unit, program->uniforms_[2].value, 4);
        if (unit != 0) return false;
    }
    // The indices are shifted by the batch's vertex count later, so one beyond this draw's
    // vertices would reach into those of another draw.
    if (indices) {
        for (int i = 0; i < count; ++i)
            if (indices[i] >= vc) return false;
    } else if (first + count > vc) {
        return false;
    }

    const float* color = e->getColorPtr();
    // A batch has one colour, one texture and one kind. If any differs, or the vertices would pass
    // the cap, the old batch is drawn first. Colours are compared bytewise, so 0.0 and -0.0
    // differ, which only costs an extra flush.
    if (!queue.indices.empty() &&
        (queue.kind != kind || std::memcmp(queue.color, color, sizeof queue.color) != 0 ||
         (kind == 1 && queue.texture != texture) || queue.clip.size() / 4 + (size_t)vc > kMergedPartVertices))
        ogl2FlushQueue();
    if (queue.indices.empty()) {
        queue.kind = kind;
        std::memcpy(queue.color, color, sizeof queue.color);
        queue.texture = texture;
    }

    // Grown in place and written through pointers: this runs for every sprite.
    const size_t clipStart = queue.clip.size();
    // Taken after the possible flush, since that empties clip. With one quad queued clip holds 16
    // floats and base is 4.
    const unsigned short base = (unsigned short)(clipStart / 4);
    // The matrix is applied now, with its present value, which lets sprites with different
    // transforms share a batch. It is column-major: m[12] to m[15] hold the translation.
    const float* m = e->getCombined().m;
    const float* v = static_cast<const float*>(pos.data);
    const int stride = pos.mult;
    queue.clip.resize(clipStart + 4 * (size_t)vc);
    float* out = queue.clip.data() + clipStart;
    for (int i = 0; i < vc; ++i, out += 4) {
        const float x = v[i * stride], y = v[i * stride + 1];
        const float z = stride == 3 ? v[i * stride + 2] : 0.0f;
        out[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
        out[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
        out[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
        // w is kept and not divided out, so the GPU clips and interpolates as it would for a
        // direct draw.
        out[3] = m[3] * x + m[7] * y + m[11] * z + m[15];
    }
    if (kind == 1) {
        const float* t = static_cast<const float*>(tc.data);
        // Copies exactly vc pairs even if more were given, to keep uv in step with clip.
        queue.uv.insert(queue.uv.end(), t, t + 2 * vc);
    }
    // Maps the i-th index of this draw to the batch. With base 4, a draw from first 0 uses 4, 5, 6
    // and so on; all vc vertices were added, so first still counts from the array's start.
    auto index = [&](int i) -> unsigned short {
        return (unsigned short)(base + (indices ? indices[i] : first + i));
    };
    // Six list vertices give 2 triangles and so do seven, as an incomplete one is dropped; a strip
    // of four gives 2. This must match the number of turns of the loops below, which write through
    // a raw pointer.
    const int triangles = count - 2 > 0 ? (primitive == ShaderProgram::Triangles ? count / 3 : count - 2) : 0;
    const size_t indexStart = queue.indices.size();
    queue.indices.resize(indexStart + 3 * (size_t)triangles);
    unsigned short* ix = queue.indices.data() + indexStart;
    if (primitive == ShaderProgram::Triangles) {
        for (int i = 0; i + 2 < count; i += 3, ix += 3) {
            ix[0] = index(i);
            ix[1] = index(i + 1);
            ix[2] = index(i + 2);
        }
    } else {
        for (int i = 0; i + 2 < count; ++i, ix += 3) {
            // Every second strip triangle has its first two corners swapped to keep the winding
            // the same. Strip 0 1 2 3 becomes 0 1 2 and 2 1 3.
            ix[0] = index((i & 1) ? i + 1 : i);
            ix[1] = index((i & 1) ? i : i + 1);
            ix[2] = index(i + 2);
        }
    }
    return true;
}

void ogl2ShaderEngine::flush() { ogl2FlushQueue(); }

// Queued draws go out before the mode changes in either direction. The merged programs are built
// on first use and kept when merging is switched off, so switching it on again is cheap.
void ogl2ShaderEngine::setDrawMerging(bool enable) {
    if (enable == merging_) return;
    ogl2FlushQueue();
    if (enable) {
        // Uses the fragment header for the vertex stage too, because kVertexHeader declares
        // vVertex as vec3 and the merged shaders declare it as vec4.
        if (!queue.flat)
            queue.flat = new ogl2ShaderProgram(kFragmentHeader, kMergedVS, kFragmentHeader, kFlatFS,
                                               kMergedConstants, kMergedAttributes);
        if (!queue.textured)
            queue.textured =
                new ogl2ShaderProgram(kFragmentHeader, kMergedTexturedVS, kFragmentHeader,
                                      kTextureFS, kMergedConstants, kMergedAttributes);
        // If either program fails, both are dropped and merging stays off, so every draw keeps
        // going directly to GL.
        if (!queue.flat->isValid() || !queue.textured->isValid()) {
            deleteMergedPrograms();
            return;
        }
        queue.engine = this;
        merging_ = true;
    } else {
        // Cleared before the recorded data is applied, so that later setData calls go straight to
        // GL again.
        queue.engine = nullptr;
        merging_ = false;
        // Draws from now on use what was last given.
        for (ShaderProgram* p : {ShaderProgram::FlatColorProgram, ShaderProgram::TexturedProgram})
            if (p) static_cast<ogl2ShaderProgram*>(p)->applyPendingData();
    }
}
