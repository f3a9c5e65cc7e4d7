// The information overlay read back from the GPU: which pixel rows carry ink
// for a given state, the glyphs' dots and widths, its own upright matrices
// whatever the scene left, and the address list's refresh and filter. Then the
// whole window, saved as a picture.
#include <GL/glew.h>

#include "desktoptest.h"

#include "glcanvas.h"
#include "mainwindow.h"
#include "overlay.h"

#include "2dsg/render/shaderengine.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

const int W = 200, H = 160;

std::vector<std::string> s_addresses;
int s_sourceCalls = 0;
std::vector<std::string> addressSource()
{
    ++s_sourceCalls;
    return s_addresses;
}

// RGBA pixels, top row first.
struct Picture {
    std::vector<unsigned char> rgba;
    unsigned int at(int x, int y) const
    {
        const unsigned char* p = &rgba[static_cast<size_t>((y * W + x) * 4)];
        return (p[0] << 16) | (p[1] << 8) | p[2];
    }
    bool operator==(const Picture& o) const { return rgba == o.rgba; }
};

class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!desktopTestSetUp())
            GTEST_SKIP() << "needs an X server (run under xvfb-run -a)";
        home.reset(new SettingsHome());
        window.reset(makeShownWindow());
        window->canvas()->makeCurrent();
        ASSERT_TRUE(ShaderEngine::engine);
        glGenFramebuffers(1, &fbo);
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, W, H);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        setOverlayAddressSource(addressSource);
        s_addresses.clear();
        resetInfoOverlay();
    }
    void TearDown() override
    {
        if (fbo) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &fbo);
            glDeleteRenderbuffers(1, &colour);
        }
        setOverlayAddressSource(nullptr);
        window.reset();
        home.reset();
    }

    // One overlay on a surface first cleared to `under`.
    Picture draw(int zoom, int logW, int logH, bool running, const float canvas[3], const float ink[3],
                 unsigned int under = 0x00ff00)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        ShaderEngine* e = ShaderEngine::engine;
        e->setViewport(0, 0, W, H);
        e->clearColor(((under >> 16) & 255) / 255.0f, ((under >> 8) & 255) / 255.0f, (under & 255) / 255.0f, 1);
        drawInfoOverlay(W, H, 320, 480, zoom, logW, logH, running, canvas, ink);
        e->flush();
        Picture p;
        p.rgba.resize(static_cast<size_t>(W * H * 4));
        std::vector<unsigned char> raw(p.rgba.size());
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
        for (int y = 0; y < H; ++y)
            std::copy(raw.begin() + (H - 1 - y) * W * 4, raw.begin() + (H - y) * W * 4,
                      p.rgba.begin() + y * W * 4);
        return p;
    }

    static std::set<int> inkRows(const Picture& p, unsigned int ink)
    {
        std::set<int> rows;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (p.at(x, y) == ink) {
                    rows.insert(y);
                    break;
                }
        return rows;
    }
    // Pixel rows of texts standing at these dot rows (dot size 2, 5 dots high).
    static std::set<int> bands(std::initializer_list<int> dotRows)
    {
        std::set<int> rows;
        for (int r : dotRows)
            for (int y = 2 * r; y < 2 * r + 10; ++y)
                rows.insert(y);
        return rows;
    }
    static int rightmostInk(const Picture& p, int dotRow, unsigned int ink)
    {
        int right = -1;
        for (int y = 2 * dotRow; y < 2 * dotRow + 10; ++y)
            for (int x = 0; x < W; ++x)
                if (p.at(x, y) == ink && x > right)
                    right = x;
        return right;
    }

    std::unique_ptr<SettingsHome> home;
    std::unique_ptr<MainWindow> window;
    GLuint fbo = 0, colour = 0;
};

const float kWhite[3] = {1, 1, 1};
const float kBlue[3] = {0, 0, 1};
const float kRed[3] = {1, 0, 0};
const float kBlack[3] = {0, 0, 0};

TEST_F(OverlayTest, RowsForEachStateStandWhereTheyShould)
{
    // No address but "0.0.0.0", no project: the zoom text at row 41.
    s_addresses = {"0.0.0.0"};
    Picture p = draw(100, 0, 0, false, kBlue, kRed);
    EXPECT_EQ(inkRows(p, 0xff0000), bands({1, 9, 17, 25, 33, 41}));
    EXPECT_EQ(p.at(W - 1, H - 1), 0x0000ffu);  // cleared to the canvas colour

    // Two addresses, no project.
    s_addresses = {"192.168.1.20", "10.0.0.7"};
    resetInfoOverlay();
    p = draw(100, 0, 0, false, kBlue, kRed);
    EXPECT_EQ(inkRows(p, 0xff0000), bands({1, 9, 17, 25, 33, 41, 49, 57}));

    // The same with a project running: resolution and logical size, then the
    // zoom; what lies under the overlay is kept.
    p = draw(100, 480, 800, true, kBlue, kRed);
    EXPECT_EQ(inkRows(p, 0xff0000), bands({1, 9, 17, 25, 33, 41, 49, 57, 65, 73}));
    EXPECT_EQ(p.at(W - 1, H - 1), 0x00ff00u);
}

TEST_F(OverlayTest, GlyphsAreDrawnDotByDotWithOneDarkColumnBetween)
{
    Picture p = draw(100, 0, 0, false, kWhite, kBlack);
    const unsigned int ink = 0x000000, paper = 0xffffff;
    // "320 X 480" at column 4, row 25: '3' is 1110 on its top row.
    const int top = 2 * 25;
    for (int x = 8; x < 14; ++x)
        EXPECT_EQ(p.at(x, top), ink) << x;
    EXPECT_EQ(p.at(14, top), paper);
    EXPECT_EQ(p.at(16, top), paper);  // the dark column after the glyph
    // '2' (0110) starts at column 9.
    EXPECT_EQ(p.at(18, top), paper);
    EXPECT_EQ(p.at(20, top + 1), ink);
    EXPECT_EQ(p.at(23, top + 1), ink);
    EXPECT_EQ(p.at(24, top), paper);
    // The last lit dot of "320 X 480": the '0' at the end, its right column.
    const int lastGlyphColumn = 4 + dotMatrixTextColumns("320 X 48");
    EXPECT_EQ(rightmostInk(p, 25, ink), 2 * (lastGlyphColumn + 3) + 1);
    // "100%" with the narrow '1': zoom text at row 41.
    const int percentColumn = 4 + dotMatrixTextColumns("100");
    EXPECT_EQ(percentColumn, 4 + 3 + 1 + 4 + 1 + 4 + 1);
    EXPECT_EQ(rightmostInk(p, 41, ink), 2 * (percentColumn + 4) + 1);
    // The version picture at (1, 1) is 41 dots wide; the "Z" word stands at column 2.
    EXPECT_EQ(rightmostInk(p, 1, ink), 2 * (1 + 41 - 1) + 1);
    int zLeft = W;
    for (int y = 2 * 33; y < 2 * 33 + 10; ++y)
        for (int x = 0; x < W; ++x)
            if (p.at(x, y) == ink && x < zLeft)
                zLeft = x;
    EXPECT_EQ(zLeft, 4);
}

TEST_F(OverlayTest, StandsUprightWhateverMatricesTheSceneLeft)
{
    const Picture plain = draw(100, 320, 480, true, kWhite, kRed);
    ShaderEngine* e = ShaderEngine::engine;
    Matrix4x4 projection = e->makeOrthoFrustum(-300, 50, 700, -20, -1, 1);
    Matrix4x4 model;
    model.scale(3, -2, 1);
    model.translate(40, 10, 0);
    e->setProjection(projection);
    e->setModel(model);
    const Picture turned = draw(100, 320, 480, true, kWhite, kRed);
    EXPECT_TRUE(turned == plain);
    // And the scene's matrices are back afterwards.
    const float* a = e->getProjection().data();
    const float* b = projection.data();
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(a[i], b[i]) << i;
}

TEST_F(OverlayTest, AddressListIsFilteredAndRefreshedEverySixtiethCall)
{
    s_addresses = {"192.168.1.20", "fe80::1", "0.0.0.0", "10.0.0.7", "host", "::1"};
    s_sourceCalls = 0;
    const Picture p = draw(100, 0, 0, false, kBlue, kRed);
    EXPECT_EQ(overlayAddressList(), (std::vector<std::string>{"192.168.1.20", "0.0.0.0", "10.0.0.7"}));
    // Two drawn (the zero address is not), so the hardware word is at row 33.
    EXPECT_EQ(inkRows(p, 0xff0000), bands({1, 9, 17, 25, 33, 41, 49, 57}));
    for (int i = 1; i < 121; ++i)
        InfoOverlay(320, 480, 100, 0, 0, true, kBlue, kRed);
    EXPECT_EQ(s_sourceCalls, 3);  // calls 1, 61 and 121
}

TEST_F(OverlayTest, GlyphWidthsAndCharactersWithoutAPicture)
{
    const struct {
        char c;
        int width;
    } widths[] = {{'V', 41}, {'I', 50}, {'H', 41}, {'R', 47}, {'Z', 22}, {'L', 30}, {'1', 3},
                  {'0', 4},  {'8', 4},  {'X', 4},  {'%', 5},  {'.', 1},  {' ', 1}, {'q', -1}};
    for (const auto& w : widths)
        EXPECT_EQ(dotMatrixGlyphWidth(w.c), w.width) << w.c;
    // The version picture is the digits and dots of 2015.07.15 side by side.
    EXPECT_TRUE(dotMatrixGlyphDot('V', 0, 1));   // '2' top row 0110
    EXPECT_FALSE(dotMatrixGlyphDot('V', 0, 0));
    EXPECT_TRUE(dotMatrixGlyphDot('V', 4, 19));  // the first '.'
    EXPECT_FALSE(dotMatrixGlyphDot('V', 3, 19));
    // A negative zoom or size draws without failing.
    const Picture p = draw(-50, -320, 0, true, kWhite, kRed);
    EXPECT_FALSE(inkRows(p, 0xff0000).empty());
}

TEST(DesktopScreenshot, TheWindowWithTheOverlay)
{
    if (!desktopTestSetUp())
        GTEST_SKIP() << "needs an X server (run under xvfb-run -a)";
    SettingsHome home;
    std::unique_ptr<MainWindow> window(makeShownWindow());
    window->setInfoColor(QColor(20, 40, 160));
    window->applyInfoColor();
    window->setCanvasColor(QColor(250, 250, 235));
    window->applyCanvasColor();
    window->canvas()->updateGL();
    processEvents(100);
    const QImage frame = window->canvas()->grabFrameBuffer();
    // A widget grab leaves the GL canvas black: the frame goes on top of it.
    QPixmap whole = window->grab();
    {
        QPainter painter(&whole);
        painter.drawImage(window->canvas()->mapTo(window.get(), QPoint(0, 0)), frame);
    }
    const QString dir = QStringLiteral(BRIVANE_BINARY_DIR "/tests/desktop");
    frame.save(dir + "/overlay-canvas.png");
    whole.save(dir + "/overlay-window.png");
    ASSERT_EQ(frame.size(), QSize(320, 480));
    // Ink in the version line, paper below the last line.
    int ink = 0;
    for (int y = 2; y < 12; ++y)
        for (int x = 0; x < 100; ++x)
            if (frame.pixel(x, y) == qRgb(20, 40, 160))
                ++ink;
    EXPECT_GT(ink, 40);
    EXPECT_EQ(frame.pixel(300, 470), qRgb(250, 250, 235));
}

}  // namespace
