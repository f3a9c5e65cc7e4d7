#pragma once
// A GoogleTest fixture whose window is a framebuffer object: a width x height
// RGBA texture in the offscreen context, with the OpenGL 2 shader engine made
// for it and aimed at it, the scene's y-down projection and a transparent
// black clear colour. Pixels are read back with y down, as the scene sees them.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

class ShaderEngine;

namespace testsupport {

struct Rgba {
    int r, g, b, a;
};

// Each channel within `tolerance` of the wanted one.
::testing::AssertionResult near(const Rgba& got, const Rgba& want, int tolerance = 2);

class GLWindowTest : public ::testing::Test {
protected:
    GLWindowTest(int width, int height) : width_(width), height_(height) {}

    void SetUp() override;
    // Deletes the shader engine and the texture store, then the framebuffer.
    void TearDown() override;

    // Draws into the window again: the engine reset, the window framebuffer,
    // the whole viewport and the y-down projection.
    void beginWindowFrame();

    Rgba pixel(int x, int y);
    // Every pixel, row 0 the scene's y = 0.
    std::vector<uint8_t> readAll();

    ShaderEngine* engine = nullptr;
    GLuint fbo = 0, color = 0;

private:
    int width_, height_;
    bool glReady_ = false;
};

}  // namespace testsupport
