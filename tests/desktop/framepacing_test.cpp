// Frames reach the screen at every frame rate: at "Unlimited" a frame is shown
// only once the next one has been updated, so the last colour drawn must
// still appear, and a capped rate shows each frame at once.
#include "desktoptest.h"

#include "glcanvas.h"
#include "mainwindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QColor>

#include <memory>

namespace {

// Waits up to `ms` of frames for the corner to show `colour`.
bool cornerBecomes(GLCanvas* canvas, QRgb colour, int ms = 2000)
{
    for (int i = 0; i < ms / 50; ++i) {
        processEvents(50);
        if (screenCorner(canvas) == colour)
            return true;
    }
    return false;
}

TEST(FramePacing, EveryRateShowsTheLatestFrame)
{
    if (!desktopTestSetUp())
        GTEST_SKIP() << "needs an X server (run under xvfb-run -a)";
    SettingsHome home;
    std::unique_ptr<MainWindow> window(makeShownWindow());
    GLCanvas* canvas = window->canvas();
    // A busy X server can take seconds to show a new window at all.
    window->setCanvasColor(QColor(90, 90, 90));
    window->applyCanvasColor();
    ASSERT_TRUE(cornerBecomes(canvas, qRgb(90, 90, 90), 10000)) << std::hex << screenCorner(canvas);

    const struct {
        const char* rate;
        QAction* action;
        QColor colour;
    } cases[] = {
        {"Unlimited", window->ui().actionUnlimited, QColor(20, 120, 220)},
        {"Unlimited, a second colour", window->ui().actionUnlimited, QColor(220, 40, 60)},
        {"60", window->ui().action60_fps, QColor(30, 200, 90)},
        {"Unlimited after 60", window->ui().actionUnlimited, QColor(240, 200, 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        ASSERT_NE(c.action, nullptr);
        c.action->trigger();
        window->setCanvasColor(c.colour);
        window->applyCanvasColor();
        const int64_t before = canvas->paints();
        EXPECT_TRUE(cornerBecomes(canvas, c.colour.rgb() | 0xff000000u))
            << std::hex << screenCorner(canvas);
        processEvents(200);
        EXPECT_GT(canvas->paints(), before + 2);  // frames keep coming at either rate
    }
}

}  // namespace
