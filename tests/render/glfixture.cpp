/*
 * Sets up and tears down what the render tests draw into: a colour texture and depth buffer
 * attached to a framebuffer object, and a new shader engine told to treat that object as its
 * window. The GL objects must be complete before the engine is pointed at them, and the engine is
 * deleted before they are. Drawing goes through the engine, while pixels are read with plain GL
 * calls, so draws the engine still holds back do not show.
 */
#include "glfixture.h"

#include <cstdlib>

#include "offscreengl.h"

bool ensureGLContext() { return testsupport::setUpOffscreenGL(nullptr); }

void GLTest::SetUp() {
    ASSERT_TRUE(ensureGLContext()) << "no OpenGL context (run under xvfb-run -a)";
    glGenTextures(1, &color);
    glBindTexture(GL_TEXTURE_2D, color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The default minifying filter needs mipmaps; with level 0 alone the texture would be
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, W, H);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);

    createShaderEngine(W, H);
    engine = ShaderEngine::engine;
    ASSERT_NE(engine, nullptr);
    engine->setWindowFramebuffer(fbo);
    // Null selects the window framebuffer, so it follows the call that names it.
    engine->setFramebuffer(nullptr);
    engine->reset();
    engine->setViewport(0, 0, W, H);
    setSceneProjection();
    engine->clearColor(0, 0, 0, 0);
}

void GLTest::TearDown() {
    deleteShaderEngine();
    engine = nullptr;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Names stay 0 when SetUp stopped early, and those are skipped.
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (depth) glDeleteRenderbuffers(1, &depth);
    if (color) glDeleteTextures(1, &color);
}

// The projection takes scene units straight to clip space. The view matrix describes the same flip
// in pixels: scene y becomes H - y, so an edge at 20 lies at 44 from the bottom.
void GLTest::setSceneProjection() {
    engine->setProjection(engine->makeOrthoFrustum(0, W, H, 0, -1, 1));
    Matrix4x4 view;  // scene to framebuffer pixels, y up
    view.scale(1, -1, 1);
    view.translate(0, H, 0);
    engine->setView(view);
    engine->setModel(Matrix4x4());
}

Rgba GLTest::pixel(int fx, int fy) {
    uint8_t p[4] = {0, 0, 0, 0};
    GLint previous = 0;
    // A test may have a render target bound, so the binding is put back and the engine's own
    // record stays right.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glReadPixels(fx, fy, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    glBindFramebuffer(GL_FRAMEBUFFER, previous);
    return {p[0], p[1], p[2], p[3]};
}

// With H at 64, scene row 20 is framebuffer row 43.
Rgba GLTest::scenePixel(int x, int y) { return pixel(x, H - 1 - y); }

void GLTest::drawRect(float x, float y, float w, float h, ShaderProgram* program) {
    if (!program) program = ShaderProgram::FlatColorProgram;
    const float v[8] = {x, y, x + w, y, x + w, y + h, x, y + h};
    const unsigned short idx[6] = {0, 1, 2, 0, 2, 3};
    // Attribute 0 takes four corners of two floats. The null last argument means no cache slot, so
    // the local arrays serve this draw only.
    program->setData(0, ShaderProgram::DFLOAT, 2, v, 4, true, nullptr);
    program->drawElements(ShaderProgram::Triangles, 6, ShaderProgram::DUSHORT, idx, true, nullptr);
}

::testing::AssertionResult near(const Rgba& got, const Rgba& want, int tolerance) {
    // Compares both ways round, so the tolerance holds above and below: with 2, a wanted 128
    // accepts 126 to 130.
    auto off = [&](int a, int b) { return a - b > tolerance || b - a > tolerance; };
    if (off(got.r, want.r) || off(got.g, want.g) || off(got.b, want.b) || off(got.a, want.a))
        return ::testing::AssertionFailure()
               << "got (" << got.r << "," << got.g << "," << got.b << "," << got.a << ") want ("
               << want.r << "," << want.g << "," << want.b << "," << want.a << ")";
    return ::testing::AssertionSuccess();
}
