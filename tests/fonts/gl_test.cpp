// Text drawn through the OpenGL 2 engine into a framebuffer object and read
// back: ink lands where the layout puts it, in the text colour.
#include <GL/glew.h>

#include "2dsg/application.h"
#include "2dsg/errorstatus.h"
#include "2dsg/font.h"
#include "2dsg/render/ogl2shaderengine.h"
#include "2dsg/textfield.h"
#include "2dsg/ttfont.h"
#include "2dsg/tttextfield.h"
#include "fonttest.h"
#include "glwindowtest.h"
#include "libs/platform/gtexture.h"

using namespace fonttest;

namespace {

class GLText : public testsupport::GLWindowTest {
protected:
    static const int W = 128, H = 64;

    GLText() : GLWindowTest(W, H) {}

    void drawScene(Sprite* s) {
        s->draw(Matrix4x4(), 0, 0, W, H);
        engine->flush();
    }

    // The box of the pixels with alpha over 128, and their mean colour.
    struct Ink {
        int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, count = 0;
        double r = 0, g = 0, b = 0;
    };
    Ink ink() {
        const std::vector<uint8_t> p = readAll();
        Ink k;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const uint8_t* q = &p[(y * W + x) * 4];
                if (q[3] <= 128) continue;
                k.x0 = std::min(k.x0, x);
                k.y0 = std::min(k.y0, y);
                k.x1 = std::max(k.x1, x);
                k.y1 = std::max(k.y1, y);
                k.count++;
                k.r += q[0];
                k.g += q[1];
                k.b += q[2];
            }
        if (k.count) {
            k.r /= k.count;
            k.g /= k.count;
            k.b /= k.count;
        }
        return k;
    }

    Drives drives;
};

TEST_F(GLText, BuiltinFontInkWhereTheGlyphsAre) {
    Application app;
    TextField* f = new TextField(&app, getBuiltinFont(&app), "HI");
    f->setTextColor(0xFF0000);
    f->setXY(10, 20);  // baseline at y = 20
    drawScene(f);
    const Ink k = ink();
    ASSERT_GT(k.count, 10);
    // H: columns 0 and 4 of the 5x7 cell; I: columns 1..3 six pixels on.
    EXPECT_EQ(k.x0, 10);
    EXPECT_EQ(k.x1, 10 + 6 + 3);
    EXPECT_EQ(k.y0, 20 - 7);
    EXPECT_EQ(k.y1, 20 - 1);
    EXPECT_GT(k.r, 240);
    EXPECT_LT(k.g, 15);
    f->unref();
    app.destroyScene();
}

TEST_F(GLText, TrueTypeFieldInkInsideItsBounds) {
    ASSERT_TRUE(copyDejaVu(drives, "sans.ttf"));
    ErrorStatus status;
    TTFont* tt = new TTFont(nullptr, "sans.ttf", 24, false, &status);
    ASSERT_FALSE(status.failed());
    TTTextField* f = new TTTextField(nullptr, tt, "Ag");
    f->setTextColor(0x0000FF);
    f->setXY(20, 40);
    drawScene(f);
    float b[4];
    f->getContentBounds(&b[0], &b[1], &b[2], &b[3]);
    const Ink k = ink();
    ASSERT_GT(k.count, 50);
    EXPECT_GE(k.x0, 20 + b[0]);
    EXPECT_LE(k.x1, 20 + b[2]);
    EXPECT_GE(k.y0, 40 + b[1]);
    EXPECT_LE(k.y1, 40 + b[3]);
    EXPECT_LE(k.y0, 40 + b[1] + 2);  // A reaches the top of the box
    EXPECT_GT(k.y1, 40);             // g descends below the baseline
    EXPECT_GT(k.b, 200);
    EXPECT_LT(k.r, 30);
    f->unref();
    tt->unref();
}

}  // namespace
