// The main window under the virtual X server: its menus change the canvas and
// the stored settings, the layout step, and the settings through a restart.
#include "desktoptest.h"

#include "glcanvas.h"
#include "mainwindow.h"

#include "2dsg/application.h"
#include "luabinding/luaapplication.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QMenuBar>
#include <QSettings>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Fixture for the window tests: a settings folder per test and at most one window standing in it.
// The helpers read through `window`, so a test calls open() before using them. Calling open() a
// second time in the same folder plays a restart of the player.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here keeps the test body from running, but TearDown still runs, so it has to cope
        // with a null window and a null home.
        if (!desktopTestSetUp())
            GTEST_SKIP() << "needs an X server (run under xvfb-run -a)";
        home.reset();
        home.reset(new SettingsHome());
    }
    void TearDown() override
    {
        // The window goes before its folder: closing it may still write settings, and these belong
        // in the temporary folder.
        closeWindow();
        home.reset();
    }

    MainWindow* open()
    {
        closeWindow();
        window = makeShownWindow();
        return window;
    }
    void closeWindow()
    {
        if (window) {
            // Destroying a widget sends no close event, so the window is closed first to let it
            // act on one, as it would when the user quits.
            window->close();
            delete window;
            window = nullptr;
        }
    }
    QAction* action(const char* name) const
    {
        // The search goes through all descendants by exact object name; a miss is reported
        // together with that name.
        QAction* a = window->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_TRUE(a) << name;
        return a;
    }
    QVariant stored(const char* key) const
    {
        // A new QSettings for each question, so no old object's view is kept. A missing key gives
        // an invalid QVariant, which turns into an empty string.
        QSettings settings(home->playerFile(), QSettings::IniFormat);
        return settings.value(QString::fromLatin1(key));
    }
    QSize canvasSize() const { return window->canvas()->size(); }
    // The size the host reports for the device. It follows the resolution but neither zoom nor
    // rotation: at half zoom the canvas is 160x240 and this stays 320x480.
    QSize hardware() const
    {
        LuaApplication* host = window->canvas()->luaApplication();
        return QSize(host->getHardwareWidth(), host->getHardwareHeight());
    }
    // The inverse of the zoom: 1.0 at 100 percent, 4.0 at 25 percent.
    float canvasScale() const
    {
        return window->canvas()->luaApplication()->getApplication()->getCanvasScale();
    }
    // Taken from the size hint, not the current height, so the tests can also add it up while the
    // bar is hidden.
    int menuHeight() const { return window->ui().menuBar->sizeHint().height(); }
    QStringList checkedNames() const
    {
        QStringList names;
        for (QAction* a : window->findChildren<QAction*>())
            if (a->isChecked())
                names << a->objectName();
        // Sorted so that the order of the object tree does not matter. Expected lists must be in
        // the same order: digits come before letters, so "action60_fps" stands before
        // "actionPortrait".
        names.sort();
        return names;
    }

    // Must outlive the window, whose settings files lie in this folder.
    std::unique_ptr<SettingsHome> home;
    // Owned by the fixture and deleted in closeWindow(), which sets it back to null so that a
    // repeated call does nothing.
    MainWindow* window = nullptr;
};

TEST_F(MainWindowTest, FirstStartHasTheDefaults)
{
    open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Brivane Player"));
    // The window is the canvas plus the menu bar above it, so the bar's height is added to the 480
    // rows.
    EXPECT_EQ(window->size(), QSize(320, 480 + menuHeight()));
    EXPECT_EQ(window->pos(), QPoint(0, 0));
    EXPECT_EQ(canvasSize(), QSize(320, 480));
    EXPECT_EQ(hardware(), QSize(320, 480));
    EXPECT_FLOAT_EQ(canvasScale(), 1.0f);
    EXPECT_EQ(window->canvas()->fps(), 60);
    // The whole list is compared, so an extra check mark fails as well as a missing one.
    EXPECT_EQ(checkedNames(), (QStringList{"action320x480", "action60_fps", "actionPortrait"}));
    // With "always on top" off the window asks to stay below the others, instead of carrying no
    // hint at all.
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnBottomHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window->getBackgroundColor(), QColor(240, 240, 240));
    EXPECT_EQ(window->getCanvasColor(), QColor(255, 255, 255));
    EXPECT_EQ(window->getInfoColor(), QColor(0, 0, 0));
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(240, 240, 240));
    EXPECT_TRUE(window->ui().actionFull_Screen->isCheckable());
    EXPECT_EQ(window->ui().actionRestart->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));
    EXPECT_EQ(window->ui().actionFull_Screen->shortcut(), QKeySequence(QStringLiteral("Alt+Return")));
    // The shortcuts that must work with the menu bar hidden are the window's own.
    QStringList own;
    for (QAction* a : window->actions())
        own << a->objectName();
    // This list is not sorted: it also pins the order in which the actions were added to the
    // window.
    EXPECT_EQ(own, (QStringList{"actionExit", "actionRotate_Left", "actionRotate_Right", "actionOriginal",
                                "actionHide_Menu", "actionFull_Screen", "actionAuto_Scale", "actionZoom_In",
                                "actionZoom_Out", "actionFit_To_Window"}));
    EXPECT_EQ(window->ui().menuResolution->actions().size(), 22);  // 21 and a separator
}

// One menu action and the state it must leave behind. Each row starts from the defaults (320x480,
// zoom 100, 60 frames, portrait), so the columns an action does not touch repeat those values.
struct ActionCase {
    const char* action;
    const char* key;       // player settings key it writes
    QVariant value;        // stored value afterwards
    QSize canvas;          // canvas widget size afterwards
    QSize hardware;        // hardware size afterwards
    int fps;               // canvas frame rate afterwards
};

TEST_F(MainWindowTest, EachMenuActionChangesTheCanvasAndTheStoredSetting)
{
    // Zoom changes the canvas alone: actionHalf gives 320 * 50 / 100 = 160 by 240. The landscape
    // orientations 1 and 3 swap the canvas sides, while the hardware size stays upright.
    // "Unlimited" is stored as the number 10000.
    const ActionCase cases[] = {
        {"action240x320", "width", 240, QSize(240, 320), QSize(240, 320), 60},
        {"action360x640", "height", 640, QSize(360, 640), QSize(360, 640), 60},
        {"action30_fps", "fps", 30, QSize(320, 480), QSize(320, 480), 30},
        {"action15_fps", "fps", 15, QSize(320, 480), QSize(320, 480), 15},
        {"actionUnlimited", "fps", 10000, QSize(320, 480), QSize(320, 480), 10000},
        {"actionHalf", "scale", 50, QSize(160, 240), QSize(320, 480), 60},
        {"actionDouble", "scale", 200, QSize(640, 960), QSize(320, 480), 60},
        {"actionQuarter", "scale", 25, QSize(80, 120), QSize(320, 480), 60},
        {"actionLandscape_Left", "orientation", 1, QSize(480, 320), QSize(320, 480), 60},
        {"actionPortrait_Upside_Down", "orientation", 2, QSize(320, 480), QSize(320, 480), 60},
        {"actionLandscape_Right", "orientation", 3, QSize(480, 320), QSize(320, 480), 60},
        {"actionDraw_Infos", "drawInfos", true, QSize(320, 480), QSize(320, 480), 60},
        {"actionAlways_on_Top", "alwaysOnTop", true, QSize(320, 480), QSize(320, 480), 60},
        {"actionAuto_Scale", "autoScale", true, QSize(320, 480), QSize(320, 480), 60},
        {"actionRotate_Left", "orientation", 1, QSize(480, 320), QSize(320, 480), 60},
        {"actionRotate_Right", "orientation", 3, QSize(480, 320), QSize(320, 480), 60},
        {"actionTriple", "scale", 300, QSize(960, 1440), QSize(320, 480), 60},
        {"action1080x1920", "width", 1080, QSize(1080, 1920), QSize(1080, 1920), 60},
    };
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.action);
        // The old folder is dropped before the new one is made. A single reset(new ...) would
        // build the new one first, and the old one's destructor would run after the current
        // directory had already been switched.
        home.reset();
        home.reset(new SettingsHome());
        open();
        action(c.action)->trigger();
        processEvents(20);
        EXPECT_EQ(canvasSize(), c.canvas);
        EXPECT_EQ(hardware(), c.hardware);
        EXPECT_EQ(window->canvas()->fps(), c.fps);
        // Closed before the file is read, since the setting has to be stored by the time the
        // window has closed.
        window->close();
        // Compared as text because an ini file has no types: 240 may come back as "240" and true
        // as "true".
        EXPECT_EQ(stored(c.key).toString(), c.value.toString());
        closeWindow();
    }
}

TEST_F(MainWindowTest, ZoomStepsByOnePointAndTheFixedZoomsAreExact)
{
    open();
    action("actionQuarter")->trigger();
    // From 25, the first 24 steps reach 1 and the other 6 must leave it there.
    for (int i = 0; i < 30; ++i)
        action("actionZoom_Out")->trigger();
    EXPECT_FLOAT_EQ(window->getScale(), 1.0f);
    // Sizes are cut, not rounded: 1 percent of 320x480 is 3.2 by 4.8, which gives 3 by 4.
    EXPECT_EQ(canvasSize(), QSize(3, 4));  // never an empty canvas
    action("actionTriple")->trigger();
    action("actionZoom_In")->trigger();
    EXPECT_FLOAT_EQ(window->getScale(), 301.0f);
    // 301 percent is 963.2 by 1444.8, cut to whole pixels.
    EXPECT_EQ(canvasSize(), QSize(963, 1444));
    action("actionQuarter")->trigger();
    EXPECT_FLOAT_EQ(window->getScale(), 25.0f);
    EXPECT_FLOAT_EQ(canvasScale(), 4.0f);
    action("actionOriginal")->trigger();
    EXPECT_EQ(canvasSize(), QSize(320, 480));
}

TEST_F(MainWindowTest, FitToWindowTakesTheSmallerRatioOfCentralWidgetToCanvas)
{
    open();
    // The bar's height is added so that exactly 640x600 is left for the central widget.
    window->resize(640, 600 + menuHeight());
    processEvents(50);
    // An ASSERT, because the zoom expected below only follows from this size.
    ASSERT_EQ(window->ui().centralWidget->size(), QSize(640, 600));
    action("actionFit_To_Window")->trigger();
    // The ratios are 640 / 320 = 2 and 600 / 480 = 1.25; the smaller one keeps the whole canvas
    // visible, so the zoom is 125.
    EXPECT_FLOAT_EQ(window->getScale(), 125.0f);
    EXPECT_EQ(canvasSize(), QSize(400, 600));
    // Fit To App shrinks the window round the canvas again.
    action("actionOriginal")->trigger();
    action("actionFit_To_App")->trigger();
    processEvents(50);
    EXPECT_EQ(window->size(), QSize(320, 480 + menuHeight()));
}

TEST_F(MainWindowTest, RotateRightWalksTheOrientationsWithTheCheckMark)
{
    open();
    const char* expected[] = {"actionLandscape_Right", "actionPortrait_Upside_Down", "actionLandscape_Left",
                              "actionPortrait"};
    // Rotating right counts down and wraps: 0, 3, 2, 1 and back to 0. Rotating left counts up, so
    // from 0 it gives 1.
    const int values[] = {3, 2, 1, 0};
    for (int i = 0; i < 4; ++i) {
        action("actionRotate_Right")->trigger();
        EXPECT_EQ(window->getOrientation(), values[i]);
        EXPECT_TRUE(action(expected[i])->isChecked()) << expected[i];
        EXPECT_EQ(window->canvas()->luaApplication()->getApplication()->getHardwareOrientation(), values[i]);
    }
    action("actionRotate_Left")->trigger();
    EXPECT_EQ(window->getOrientation(), 1);
    EXPECT_EQ(canvasSize(), QSize(480, 320));
}

TEST_F(MainWindowTest, AutoScaleFollowsTheWindowAndHideMenuAddsTheBarAtOnce)
{
    open();
    window->resize(400, 500 + menuHeight());
    processEvents(50);
    action("actionAuto_Scale")->trigger();
    processEvents(20);
    EXPECT_FALSE(window->ui().resolutions[0]->isEnabled());
    // With auto scale on, the hardware size is the room in the window, 400x500, and no longer the
    // checked resolution.
    EXPECT_EQ(hardware(), QSize(400, 500));
    EXPECT_EQ(canvasSize(), QSize(400, 500));
    action("actionHide_Menu")->trigger();
    // Checked before any events run, so the new size cannot wait for the layout to catch up. The
    // second check, after the events, makes sure the bar's height is not added twice.
    EXPECT_EQ(hardware(), QSize(400, 500 + menuHeight()));
    processEvents(50);
    EXPECT_EQ(hardware(), QSize(400, 500 + menuHeight()));
    EXPECT_TRUE(window->ui().menuBar->isHidden());
    action("actionHide_Menu")->trigger();
    EXPECT_EQ(hardware(), QSize(400, 500));
    // Off again: back to the checked resolution.
    action("actionAuto_Scale")->trigger();
    EXPECT_TRUE(window->ui().resolutions[0]->isEnabled());
    EXPECT_EQ(hardware(), QSize(320, 480));
    EXPECT_EQ(canvasSize(), QSize(320, 480));
}

TEST_F(MainWindowTest, TitleFollowsTheProjectName)
{
    open();
    window->projectNameChanged(QStringLiteral("Bouncing"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Bouncing - Brivane Player"));
    // An empty name stands for no project and brings back the plain title.
    window->projectNameChanged(QString());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Brivane Player"));
}

TEST_F(MainWindowTest, SettingsRoundTripThroughARestart)
{
    open();
    action("action768x1024")->trigger();
    action("actionHalf")->trigger();
    action("action30_fps")->trigger();
    action("actionLandscape_Right")->trigger();
    action("actionDraw_Infos")->trigger();
    window->setCanvasColor(QColor(10, 20, 30));
    window->setInfoColor(QColor(200, 100, 50));
    window->move(40, 30);
    processEvents(50);
    // The window grows to the new canvas when the X server has done the
    // resize, which a busy server can take a while to do.
    ASSERT_TRUE(waitUntil(
        [](void* w) {
            // waitUntil takes a plain function pointer, so the lambda cannot capture the window
            // and gets it through the void pointer.
            auto* mw = static_cast<MainWindow*>(w);
            return mw->width() >= mw->canvas()->width() && mw->height() >= mw->canvas()->height();
        },
        window, 5000))
        << window->size().width() << "x" << window->size().height();
    // Noted only after the wait; a size read during the resize would not be the one saved on
    // closing.
    const QSize size = window->size();
    window->close();
    closeWindow();

    open();
    EXPECT_EQ(window->getWidth(), 768);
    EXPECT_EQ(window->getHeight(), 1024);
    EXPECT_FLOAT_EQ(window->getScale(), 50.0f);
    EXPECT_EQ(window->getFps(), 30);
    EXPECT_EQ(window->canvas()->fps(), 30);
    EXPECT_EQ(window->getOrientation(), 3);
    EXPECT_TRUE(window->getDrawInfos());
    EXPECT_EQ(window->getCanvasColor(), QColor(10, 20, 30));
    EXPECT_EQ(window->getInfoColor(), QColor(200, 100, 50));
    EXPECT_EQ(window->size(), size);
    // 768x1024 at 50 percent is 384x512, and landscape swaps the sides.
    EXPECT_EQ(canvasSize(), QSize(512, 384));
    EXPECT_EQ(hardware(), QSize(768, 1024));
    EXPECT_EQ(checkedNames(),
              (QStringList{"action30_fps", "action768x1024", "actionDraw_Infos", "actionLandscape_Right"}));
}

// The contents of the two settings files for one case. The player file holds resolution, zoom,
// rate and orientation, the default file the colours and the window size.
struct BadSettings {
    const char* name;
    const char* playerFile;
    const char* defaultFile;
};

TEST_F(MainWindowTest, MissingOrOutOfRangeSettingsFallBackToTheDefaults)
{
    // The rows cover values below the range, above it and not numeric at all. A plausible number
    // can be refused too: a rate of 45 falls back to 60, and orientation 7 lies outside 0 to 3.
    // Colour parts must lie in 0 to 255, so 256 and -1 both fail.
    const BadSettings cases[] = {
        {"zeros", "[General]\nwidth=0\nheight=0\nscale=0\nfps=0\norientation=0\n", ""},
        {"negative", "[General]\nwidth=-320\nheight=-1\nscale=-50\nfps=-60\norientation=-1\n", ""},
        {"huge", "[General]\nwidth=99999999\nheight=1e30\nscale=100000\nfps=45\norientation=7\n", ""},
        {"text", "[General]\nwidth=wide\nheight=\nscale=big\nfps=fast\norientation=up\n", ""},
        {"garbage file", "\x01\x02 not an ini file [[[ ===\n", "\xff\xfe garbage"},
        {"bad colours", "", "[General]\nbackgroundRed=300\nbackgroundGreen=-1\nbackgroundBlue=x\ncanvasRed=256\n"
                            "infoBlue=-5\nsize=@Size(0 0)\n"},
    };
    for (const BadSettings& c : cases) {
        SCOPED_TRACE(c.name);
        home.reset();
        home.reset(new SettingsHome());
        // Both files are written before open(), since the window takes its settings from them as
        // it starts.
        home->writePlayerFile(QString::fromLatin1(c.playerFile));
        home->writeDefaultFile(QString::fromLatin1(c.defaultFile));
        open();
        EXPECT_EQ(window->getWidth(), 320);
        EXPECT_EQ(window->getHeight(), 480);
        EXPECT_FLOAT_EQ(window->getScale(), 100.0f);
        EXPECT_EQ(window->getFps(), 60);
        EXPECT_EQ(window->getOrientation(), 0);
        EXPECT_EQ(canvasSize(), QSize(320, 480));
        EXPECT_EQ(window->getBackgroundColor(), QColor(240, 240, 240));
        EXPECT_EQ(window->getCanvasColor(), QColor(255, 255, 255));
        EXPECT_EQ(window->getInfoColor(), QColor(0, 0, 0));
        EXPECT_EQ(window->size(), QSize(320, 480 + menuHeight()));
        // Closed here so that the next row does not replace the folder under a living window.
        closeWindow();
    }
}

TEST_F(MainWindowTest, APlatformWindowSizeLeavesTheChecksAndSurvivesARestart)
{
    open();
    window->setWindowSize(500, 500);
    processEvents(50);
    // A size set by the platform is no menu choice, so the check mark stays where it was although
    // the hardware is now 500x500.
    EXPECT_TRUE(action("action320x480")->isChecked());
    EXPECT_EQ(hardware(), QSize(500, 500));
    EXPECT_EQ(canvasSize(), QSize(500, 500));
    EXPECT_EQ(window->windowSize(), QSize(500, 500));
    // Sizes the menus could never give are refused.
    window->setWindowSize(0, 0);
    // One bad side is enough to refuse the whole size; the valid 100 is not taken over.
    window->setWindowSize(-5, 100);
    EXPECT_EQ(hardware(), QSize(500, 500));
    window->close();
    closeWindow();

    open();
    EXPECT_EQ(hardware(), QSize(500, 500));
    EXPECT_EQ(canvasSize(), QSize(500, 500));
    // After the restart the marks come from the stored size, and 500x500 matches none of the
    // resolutions on offer.
    for (QAction* a : window->ui().resolutions)
        EXPECT_FALSE(a->isChecked()) << a->objectName().toStdString();
}

TEST_F(MainWindowTest, AFullScreenRequestAlsoSwitchesAutoScale)
{
    open();
    window->setFullScreen(true);
    processEvents(50);
    EXPECT_TRUE(window->getFullScreen());
    EXPECT_TRUE(action("actionFull_Screen")->isChecked());
    EXPECT_TRUE(action("actionAuto_Scale")->isChecked());
    EXPECT_TRUE(window->getAutoScale());
    window->setFullScreen(false);
    processEvents(50);
    EXPECT_FALSE(action("actionFull_Screen")->isChecked());
    EXPECT_FALSE(action("actionAuto_Scale")->isChecked());
    // Leaving full screen switches auto scale off as well, so the size returns to the checked
    // resolution.
    EXPECT_EQ(hardware(), QSize(320, 480));
}

QString s_chosen;
QString s_caption;
// Stands in for the folder dialog. It is a plain function without a data argument, so its answer
// and the caption it was given pass through the two variables above.
QString chooser(QWidget*, const QString& caption, const QString&)
{
    s_caption = caption;
    return s_chosen;
}

TEST_F(MainWindowTest, OpenProjectHandsTheChosenFolderToTheCanvas)
{
    open();
    MainWindow::setDirectoryChooser(chooser);
    // An empty answer is what a cancelled folder dialog gives. The caption shows that the question
    // was asked, and the canvas must get no folder.
    s_chosen.clear();
    action("actionOpen")->trigger();
    EXPECT_EQ(s_caption, QStringLiteral("Open Project Directory"));
    EXPECT_TRUE(window->canvas()->pendingProjectFolder.isEmpty());
    // The path is cleaned as text, so "some/.." drops out although no folder "some" was made.
    s_chosen = home->path() + "/some/../proj";
    action("actionOpen")->trigger();
    EXPECT_EQ(window->canvas()->pendingProjectFolder, home->path() + "/proj");
    // The chooser is set on the class, not on this window, and would otherwise stay in place for
    // later tests.
    MainWindow::setDirectoryChooser(nullptr);
    window->canvas()->pendingProjectFolder.clear();

    // Restart needs a project name.
    action("actionRestart")->trigger();
    EXPECT_TRUE(window->canvas()->pendingProjectFolder.isEmpty());
    window->projectNameChanged(QStringLiteral("proj"));
    window->setCursor(Qt::PointingHandCursor);
    action("actionRestart")->trigger();
    // Restart builds the folder from the working root and the project's name; the folder chosen
    // earlier plays no part.
    EXPECT_EQ(window->canvas()->pendingProjectFolder, MainWindow::workingRoot() + "/proj");
    // Restart also puts back the arrow, so a cursor set by the last run does not stay.
    EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
    window->canvas()->pendingProjectFolder.clear();
}

}  // namespace

namespace {

TEST_F(MainWindowTest, AlwaysOnTopOffMeansStayingBelow)
{
    open();
    action("actionAlways_on_Top")->trigger();
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnBottomHint);
    // Qt hides a window whose flags are changed, so it has to be shown again after each switch.
    EXPECT_TRUE(window->isVisible());
    action("actionAlways_on_Top")->trigger();
    EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnBottomHint);
    EXPECT_TRUE(window->isVisible());
    // Full screen and back keeps the settings that are not saved out of it.
    action("actionFull_Screen")->trigger();
    processEvents(50);
    EXPECT_TRUE(window->getFullScreen());
    // Saving while in full screen must leave the window in full screen.
    window->saveSettings();
    EXPECT_TRUE(window->isFullScreen());
    action("actionFull_Screen")->trigger();
    processEvents(50);
    EXPECT_FALSE(window->isFullScreen());
}

}  // namespace
