// The layout on a display of device pixel ratio 2: the program runs itself
// again with the toolkit scaled by 2, and the child checks the layout.
#include "desktoptest.h"

#include "glcanvas.h"
#include "mainwindow.h"

#include "2dsg/application.h"
#include "luabinding/luaapplication.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdlib>
#include <memory>

namespace {

// True in the process that the test starts for itself. A variable that is set but empty counts as
// unset, so the "1" put in below is what keeps the child from starting yet another copy.
bool isChild()
{
    const char* v = std::getenv("BRIVANE_PIXEL_RATIO_CHILD");
    return v && *v;
}

TEST(PixelRatio, TwoHalvesTheCanvasScaleButNotTheWidget)
{
    if (!isChild()) {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            GTEST_SKIP() << "needs an X server (run under xvfb-run -a)";
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BRIVANE_PIXEL_RATIO_CHILD"), QStringLiteral("1"));
        // The toolkit takes this factor from the environment when it starts, so the layout has to
        // be checked in a new process.
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral("/proc/self/exe"),
                    {QStringLiteral("--gtest_filter=PixelRatio.TwoHalvesTheCanvasScaleButNotTheWidget")});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QByteArray out = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        // A skipped test also exits with 0, so the exit code alone would accept a child that
        // checked nothing. gtest then reports 0 tests passed, and this line fails.
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
        return;
    }
    ASSERT_TRUE(desktopTestSetUp());
    SettingsHome home;
    std::unique_ptr<MainWindow> window(makeShownWindow());
    if (window->devicePixelRatio() != 2)
        GTEST_SKIP() << "the toolkit gives pixel ratio " << window->devicePixelRatio();
    Application* scene = window->canvas()->luaApplication()->getApplication();
    EXPECT_EQ(window->canvas()->size(), QSize(320, 480));
    // At 100 % the scale is 100 / (100 x 2) = 0.5, while the widget keeps its 320 x 480 size.
    EXPECT_FLOAT_EQ(scene->getCanvasScale(), 0.5f);
    window->ui().actionHalf->trigger();
    EXPECT_EQ(window->canvas()->size(), QSize(160, 240));
    EXPECT_FLOAT_EQ(scene->getCanvasScale(), 1.0f);  // 100 / (50 x 2)
    // The widget is 160 wide, at 2 device pixels each.
    EXPECT_EQ(window->canvas()->luaApplication()->getHardwareWidth(), 320);
}

}  // namespace
