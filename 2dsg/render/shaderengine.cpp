/*
 * Holds the part of rendering that does not depend on a backend: reference counts and constant
 * values of programs, the matrix, colour and clip state, and the lifetime of the single current
 * engine. State setters store values, and prepareDraw passes them to a program just before it
 * draws, using the role lookup built by indexSystemConstants. setModel also folds the projection
 * into the combined matrix, so the projection has to be set first. Clip rectangles are mapped and
 * intersected on a stack here, and the backend's setClip receives the result.
 */
#include "shaderengine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "libs/platform/gtexture.h"
#include "ogl2shaderengine.h"

ShaderEngine* ShaderEngine::engine = nullptr;

ShaderProgram* ShaderProgram::FlatColorProgram = nullptr;
ShaderProgram* ShaderProgram::VertexColorProgram = nullptr;
ShaderProgram* ShaderProgram::TexturedProgram = nullptr;
ShaderProgram* ShaderProgram::TexturedVertexColorProgram = nullptr;
ShaderProgram* ShaderProgram::PointSpriteProgram = nullptr;

// ---------------------------------------------------------------- ShaderProgram

ShaderProgram::ShaderProgram() : refCount_(1), sysConstMask_(0) {
    for (int& i : sysConstIndex_) i = -1;
}

ShaderProgram::~ShaderProgram() {}

void ShaderProgram::retain() { ++refCount_; }

// The count starts at 1 for the creator, so each retain needs one release and the creator owes one
// more. The object may be gone when this returns.
void ShaderProgram::release() {
    if (--refCount_ == 0) delete this;
}

int ShaderProgram::constantElementSize(ConstantType type) {
    switch (type) {
    case CINT:
    case CFLOAT:
    case CTEXTURE:
        return 4;
    case CFLOAT4:
        return 16;
    case CMATRIX:
        return 64;
    default:
        return 0;
    }
}

int ShaderProgram::dataElementSize(DataType type) {
    switch (type) {
    case DBYTE:
    case DUBYTE:
        return 1;
    case DSHORT:
    case DUSHORT:
        return 2;
    case DINT:
    case DFLOAT:
        return 4;
    default:
        return 0;
    }
}

// Returns how many elements may be written, with 0 as refusal. Sending 10 elements to a constant
// declared with 8 gives 8. Sizes are compared, not types, so a CINT is accepted for a CFLOAT.
int ShaderProgram::checkedConstantCount(int index, ConstantType type, int mult) const {
    if (index < 0 || index >= (int)uniforms_.size() || mult <= 0) return 0;
    const ConstantDesc& c = uniforms_[index];
    const int size = constantElementSize(type);
    // A value of another size than the declared one would overrun the store.
    if (size == 0 || size != constantElementSize(c.type) || c.value == nullptr) return 0;
    return std::min(mult, c.mult);
}

bool ShaderProgram::updateConstant(int index, ConstantType type, int mult, const void* values) {
    const int n = checkedConstantCount(index, type, mult);
    if (n == 0 || values == nullptr) return false;
    const size_t bytes = (size_t)constantElementSize(type) * (size_t)n;
    void* stored = uniforms_[index].value;
    // Compares bits, not numbers, so going from 0.0 to -0.0 counts as a change. Elements beyond n
    // keep their old values.
    if (std::memcmp(stored, values, bytes) == 0) return false;
    std::memcpy(stored, values, bytes);
    return true;
}

int ShaderProgram::getConstantByName(const char* name) const {
    if (name == nullptr) return -1;
    for (size_t i = 0; i < uniforms_.size(); ++i)
        if (uniforms_[i].name && std::strcmp(uniforms_[i].name, name) == 0) return (int)i;
    return -1;
}

int ShaderProgram::getSystemConstant(SystemConstant sys) const {
    if (sys <= SYS_NONE || sys >= SYS_COUNT) return -1;
    // The range test above keeps the shift and the array index valid; the mask then tells whether
    // the program declares this constant at all.
    if (!(sysConstMask_ & (1 << sys))) return -1;
    return sysConstIndex_[sys];
}

void ShaderProgram::indexSystemConstants() {
    sysConstMask_ = 0;
    for (int& i : sysConstIndex_) i = -1;
    // Has to run again whenever the constant list changes. If two constants claim the same role,
    // the later one wins.
    for (size_t i = 0; i < uniforms_.size(); ++i) {
        const int s = uniforms_[i].sys;
        if (s <= SYS_NONE || s >= SYS_COUNT) continue;
        sysConstMask_ |= 1 << s;
        sysConstIndex_[s] = (int)i;
    }
}

// ----------------------------------------------------------------- ShaderEngine

ShaderEngine::ShaderEngine() {
    color_[0] = color_[1] = color_[2] = color_[3] = 1.0f;
}

ShaderEngine::~ShaderEngine() {}

void ShaderEngine::reset() {
    setColor(1, 1, 1, 1);
    projection_.identity();
    view_.identity();
    model_.identity();
    combined_.identity();
}

// Column-major perspective matrix. The -1 in m[11] puts -z into w, so after division the near
// plane lands on -1 and the far plane on 1. Opposite planes must differ, or the divisions are by
// zero.
Matrix4x4 ShaderEngine::makeFrustum(float l, float r, float b, float t, float n, float f) {
    Matrix4x4 m;
    for (float& e : m.m) e = 0.0f;
    m.m[0] = 2 * n / (r - l);
    m.m[5] = 2 * n / (t - b);
    m.m[8] = (r + l) / (r - l);
    m.m[9] = (t + b) / (t - b);
    m.m[10] = -(f + n) / (f - n);
    m.m[11] = -1;
    m.m[14] = -2 * f * n / (f - n);
    m.kind = Matrix4x4::GENERAL;
    return m;
}

Matrix4x4 ShaderEngine::makeOrthoFrustum(float l, float r, float b, float t, float n, float f) {
    Matrix4x4 m;
    for (float& e : m.m) e = 0.0f;
    // With l = 0 and r = 480, m[0] is 2 / 480 and m[12] is -1, so x = 0 maps to -1 and x = 480 to
    // 1. Passing b greater than t flips the y axis.
    m.m[0] = 2 / (r - l);
    m.m[5] = 2 / (t - b);
    m.m[10] = -2 / (f - n);
    m.m[12] = -(r + l) / (r - l);
    m.m[13] = -(t + b) / (t - b);
    m.m[14] = -(f + n) / (f - n);
    m.m[15] = 1;
    m.kind = Matrix4x4::FLAT;
    return m;
}

void ShaderEngine::setProjection(const Matrix4x4& m) { projection_ = m; }

void ShaderEngine::setView(const Matrix4x4& m) { view_ = m; }

void ShaderEngine::setModel(const Matrix4x4& m) {
    model_ = m;
    // setProjection and setView do not refresh this product, so a new projection reaches draws
    // with the next setModel. The view matrix is not part of it.
    combined_ = projection_ * model_;
}

Matrix4x4 ShaderEngine::getModel() { return model_; }

void ShaderEngine::setColor(float r, float g, float b, float a) {
    color_[0] = r;
    color_[1] = g;
    color_[2] = b;
    color_[3] = a;
}

void ShaderEngine::getColor(float* r, float* g, float* b, float* a) const {
    if (r) *r = color_[0];
    if (g) *g = color_[1];
    if (b) *b = color_[2];
    if (a) *a = color_[3];
}

// Truncation toward zero that stays defined for NaN and out-of-range values.
static int truncToInt(float v) {
    if (!(v == v)) return 0;
    // 2147483520 is the largest float below 2^31, so what passes both limits converts without
    // overflow.
    if (v >= 2147483520.0f) return 2147483520;
    if (v <= -2147483520.0f) return -2147483520;
    return (int)v;
}

void ShaderEngine::pushClip(float x, float y, float width, float height) {
    const Matrix4x4 m = view_ * model_;
    float x0, y0, x1, y1;
    // Maps two opposite corners, then takes minimum and distance so that a flipped axis still
    // gives a positive size. If y becomes 320 - y, a rectangle at y = 10 of height 20 maps to 310
    // and 290, giving y = 290 and height 20.
    m.transformPoint(x, y, &x0, &y0);
    m.transformPoint(x + width, y + height, &x1, &y1);

    ClipRect c;
    c.x = truncToInt(std::min(x0, x1));
    c.y = truncToInt(std::min(y0, y1));
    c.width = truncToInt(std::fabs(x1 - x0));
    c.height = truncToInt(std::fabs(y1 - y0));

    if (!clipStack_.empty()) {
        const ClipRect& t = clipStack_.back();
        // Right and bottom edges inclusive; 64-bit so that huge rectangles cannot overflow.
        const long long nx = std::max(c.x, t.x);
        const long long ny = std::max(c.y, t.y);
        // For an outer clip of x 0, width 100 and a new one of x 80, width 50, this is min(129,
        // 99) + 1 - 80 = 20.
        long long nw = std::min((long long)c.x + c.width - 1, (long long)t.x + t.width - 1) + 1 - nx;
        long long nh = std::min((long long)c.y + c.height - 1, (long long)t.y + t.height - 1) + 1 - ny;
        // Disjoint rectangles become size 0, which clips everything away; a negative size would
        // read as clipping switched off.
        if (nw < 0) nw = 0;
        if (nh < 0) nh = 0;
        c.x = (int)nx;
        c.y = (int)ny;
        c.width = (int)nw;
        c.height = (int)nh;
    }
    // The stored rectangle is already cut to its parent, so popClip can reapply the top entry
    // without recomputing.
    clipStack_.push_back(c);
    setClip(c.x, c.y, c.width, c.height);
}

void ShaderEngine::popClip() {
    if (clipStack_.empty()) return;
    clipStack_.pop_back();
    if (clipStack_.empty()) {
        setClip(-1, -1, -1, -1);
    } else {
        const ClipRect& t = clipStack_.back();
        setClip(t.x, t.y, t.width, t.height);
    }
}

// Passes on the values the program declares a role for and skips the others. setConstant belongs
// to the backend, which can detect unchanged values.
void ShaderEngine::prepareDraw(ShaderProgram* program) {
    if (program == nullptr) return;
    int idx = program->getSystemConstant(ShaderProgram::SYS_WVP);
    if (idx >= 0) program->setConstant(idx, ShaderProgram::CMATRIX, 1, combined_.m);
    idx = program->getSystemConstant(ShaderProgram::SYS_COLOR);
    if (idx >= 0) program->setConstant(idx, ShaderProgram::CFLOAT4, 1, color_);
    idx = program->getSystemConstant(ShaderProgram::SYS_WORLD);
    if (idx >= 0) program->setConstant(idx, ShaderProgram::CMATRIX, 1, model_.m);
    idx = program->getSystemConstant(ShaderProgram::SYS_WIT);
    if (idx >= 0) {
        // The inverse transpose keeps normals perpendicular to surfaces under uneven scaling. It
        // is computed only for programs that ask for it.
        Matrix4x4 wit = model_.inverse();
        wit.transpose();
        program->setConstant(idx, ShaderProgram::CMATRIX, 1, wit.m);
    }
}

// ------------------------------------------------------------ engine lifetime

void createShaderEngine(int width, int height) {
    (void)width;
    (void)height;
    if (ShaderEngine::engine) return;
    ShaderEngine::engine = new ogl2ShaderEngine();
    gtexture_set_engine(ShaderEngine::engine);
}

void deleteShaderEngine() {
    if (!ShaderEngine::engine) return;
    // The texture store lets go of the engine while it still exists, and the global pointer stays
    // set until the destructor has finished.
    gtexture_set_engine(nullptr);
    delete ShaderEngine::engine;
    ShaderEngine::engine = nullptr;
}

void ShaderProgram::addConstant(ConstantDesc d) {
    constantNames_.emplace_back(d.name ? d.name : "");
    // Points the entry at the program's own copy, so the caller's string need not outlive the
    // call. This relies on constantNames_ not moving its strings as it grows, since short strings
    // keep their characters inside the object.
    d.name = constantNames_.back().c_str();
    uniforms_.push_back(d);
}
