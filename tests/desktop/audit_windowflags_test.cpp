// Window flag changes (Always on Top, Restart, a project's window model) keep
// the canvas on screen: the picture is read from the X server itself, where a
// rebuilt native window would leave the canvas black. And Exit ends the player
// even while the error dialog shows.
#include "desktoptest.h"

#include "errordialog.h"
#include "glcanvas.h"
#include "mainwindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>

#include <lua.hpp>

#include "luabinding/luaapplication.h"

#include <functional>
#include <memory>

namespace {

const QRgb kCanvas = qRgb(250, 250, 235);

// The canvas's bottom-right corner as the screen shows it, after fresh frames.
// A busy X server can take a while to map and expose the window, so frames are
// drawn until the corner shows the canvas colour or a few seconds have passed.
QRgb shownCorner(MainWindow* window, int tries = 50)
{
    GLCanvas* canvas = window->canvas();
    QRgb seen = 0;
    for (int i = 0; i < tries; ++i) {
        canvas->updateGL();
        processEvents(60);
        seen = screenCorner(canvas);
        if (i >= 2 && seen == kCanvas)
            break;
    }
    return seen;
}

TEST(WindowFlags, ChangingThemKeepsTheCanvasDrawing)
{
    if (!desktopTestSetUp())
        GTEST_SKIP() << "needs an X server (run under xvfb-run -a)";
    SettingsHome home;
    std::unique_ptr<MainWindow> window(makeShownWindow());
    window->setCanvasColor(QColor(250, 250, 235));
    window->applyCanvasColor();
    const WId canvasWindow = window->canvas()->winId();
    // The first showing of a new window can take seconds on a busy server.
    ASSERT_EQ(shownCorner(window.get(), 170), kCanvas);

    const struct {
        const char* what;
        std::function<void()> change;
        Qt::WindowFlags expectSet, expectClear;
    } cases[] = {
        {"Always on Top on", [&] { window->ui().actionAlways_on_Top->trigger(); }, Qt::WindowStaysOnTopHint,
         Qt::WindowStaysOnBottomHint},
        {"Always on Top off", [&] { window->ui().actionAlways_on_Top->trigger(); }, Qt::WindowStaysOnBottomHint,
         Qt::WindowStaysOnTopHint},
        {"Restart",
         [&] {
             window->projectNameChanged(QStringLiteral("none"));
             window->ui().actionRestart->trigger();
             window->canvas()->pendingProjectFolder.clear();
         },
         Qt::Window, Qt::WindowStaysOnBottomHint | Qt::WindowStaysOnTopHint},
        {"windowModel frameless",
         [&] {
             lua_State* L = window->canvas()->luaApplication()->getLuaState();
             ASSERT_EQ(luaL_dostring(L, "application:set('windowModel', 'frameless')"), 0);
         },
         Qt::FramelessWindowHint, Qt::WindowType(0)},
        {"stop from the IDE", [&] { window->canvas()->stop(); }, Qt::Window,
         Qt::WindowStaysOnBottomHint | Qt::FramelessWindowHint},
        {"a second stop", [&] { window->canvas()->stop(); }, Qt::Window, Qt::WindowStaysOnBottomHint},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_EQ(window->windowFlags() & c.expectSet, c.expectSet);
        EXPECT_FALSE(window->windowFlags() & c.expectClear);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->canvas()->winId(), canvasWindow);
        EXPECT_EQ(shownCorner(window.get()), kCanvas);
    }
}

// Exit with an error on show ends the player, as without one: the error
// dialog does not stay behind as the last window.
TEST(WindowFlags, ExitClosesTheErrorDialogToo)
{
    if (!desktopTestSetUp())
        GTEST_SKIP() << "needs an X server (run under xvfb-run -a)";
    SettingsHome home;
    std::unique_ptr<MainWindow> window(makeShownWindow());
    ErrorDialog* dialog = window->canvas()->errorDialog();
    dialog->appendText(QStringLiteral("main.lua:1: boom"));
    dialog->show();
    processEvents(50);
    window->ui().actionExit->trigger();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(dialog->isVisible());
    // What would keep the event loop running.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && w->testAttribute(Qt::WA_QuitOnClose)) << w->metaObject()->className();
}

}  // namespace
