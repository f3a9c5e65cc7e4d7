#pragma once
// An offscreen compatibility context with GLEW initialised, made once for the
// program, and a fixture that gives every test a fresh engine drawing into a
// framebuffer object of W x H pixels with a depth buffer.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "2dsg/render/ogl2shaderengine.h"
#include "libs/platform/gtexture.h"

// True when the context exists and GLEW is initialised.
bool ensureGLContext();

struct Rgba {
    int r, g, b, a;
};

class GLTest : public ::testing::Test {
protected:
    static const int W = 64, H = 64;

    void SetUp() override;
    void TearDown() override;

    // Scene coordinates with y down, one unit a pixel: scene (x, y) lands on
    // framebuffer pixel (x, H - 1 - y).
    void setSceneProjection();
    // Pixel of the window framebuffer at scene coordinates (x, y).
    Rgba scenePixel(int x, int y);
    Rgba pixel(int fx, int fy);  // framebuffer coordinates, y up

    // Draws the rectangle through `program` (the flat program when null).
    void drawRect(float x, float y, float w, float h, ShaderProgram* program = nullptr);

    ShaderEngine* engine = nullptr;
    GLuint fbo = 0, color = 0, depth = 0;
};

// Per-channel closeness for 8-bit results of float arithmetic.
::testing::AssertionResult near(const Rgba& got, const Rgba& want, int tolerance = 2);
