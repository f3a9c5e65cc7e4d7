/*
 * Builds a small window substitute in GL, lets tests draw to it and reads the pixels back. SetUp
 * makes the context, the texture-backed framebuffer and then the engine, and ends with
 * beginWindowFrame, which a test can call again to return to the window after drawing elsewhere.
 * Both read functions bind the framebuffer with raw GL calls and turn GL's bottom-up rows over.
 */
#include "glwindowtest.h"

#include <algorithm>
#include <string>

#include "2dsg/render/ogl2shaderengine.h"
#include "libs/platform/gtexture.h"
#include "offscreengl.h"

namespace testsupport {

::testing::AssertionResult near(const Rgba& got, const Rgba& want, int tolerance)
{
    // Tests both directions, so a wanted 100 with tolerance 2 accepts 98 to 102.
    auto off = [&](int a, int b) { return a - b > tolerance || b - a > tolerance; };
    if (off(got.r, want.r) || off(got.g, want.g) || off(got.b, want.b) || off(got.a, want.a))
        return ::testing::AssertionFailure()
               << "got (" << got.r << "," << got.g << "," << got.b << "," << got.a << ") want ("
               << want.r << "," << want.g << "," << want.b << "," << want.a << ")";
    return ::testing::AssertionSuccess();
}

void GLWindowTest::SetUp()
{
    std::string reason;
    ASSERT_TRUE(setUpOffscreenGL(&reason)) << reason;
    // GoogleTest runs TearDown even when an assertion here fails, so the flag goes up as soon as
    // GL can be called and later failures are still cleaned up.
    glReady_ = true;
    glGenTextures(1, &color);
    glBindTexture(GL_TEXTURE_2D, color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    // The default minifying filter needs mipmaps, which this texture lacks; sampling it would find
    // it incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);
    createShaderEngine(width_, height_);
    engine = ShaderEngine::engine;
    ASSERT_NE(engine, nullptr);
    engine->setWindowFramebuffer(fbo);
    beginWindowFrame();
    engine->clearColor(0, 0, 0, 0);
}

void GLWindowTest::TearDown()
{
    if (!glReady_)  // no context: nothing was made, and GL cannot be called
        return;
    deleteShaderEngine();
    engine = nullptr;
    gtexture_cleanup();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &color);
    fbo = color = 0;
}

void GLWindowTest::beginWindowFrame()
{
    engine->reset();
    engine->setFramebuffer(nullptr);
    engine->setViewport(0, 0, width_, height_);
    engine->setProjection(engine->makeOrthoFrustum(0, width_, height_, 0, -1, 1));
}

Rgba GLWindowTest::pixel(int x, int y)
{
    uint8_t p[4] = {0, 0, 0, 0};
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    // GL counts rows from the bottom: with a height of 10, y = 0 reads row 9.
    glReadPixels(x, height_ - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
}

std::vector<uint8_t> GLWindowTest::readAll()
{
    const size_t row = size_t(width_) * 4;
    std::vector<uint8_t> p(row * size_t(height_));
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    std::vector<uint8_t> flipped(p.size());
    for (int y = 0; y < height_; ++y)
        std::copy(p.begin() + long(size_t(height_ - 1 - y) * row),
                  p.begin() + long(size_t(height_ - y) * row), flipped.begin() + long(size_t(y) * row));
    return flipped;
}

}  // namespace testsupport
