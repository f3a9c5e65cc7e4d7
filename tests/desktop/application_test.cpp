// The Lua `application` in the Lua state of a real window's canvas: getters
// and setters, their errors word for word, the set/get texts, and the desktop
// platform layer behind them.
#include "desktoptest.h"

#include "glcanvas.h"
#include "mainwindow.h"
#include "platformdesktop.h"

#include "2dsg/application.h"
#include "luabinding/applicationbinder.h"
#include "luabinding/luaapplication.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDesktopServices>
#include <QFile>
#include <QSettings>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QTest>
#include <QUrl>

#include <lua.hpp>

#include <memory>
#include <string>

// Stands in for the browser or file manager. QDesktopServices finds the slot by the name "handle"
// through the meta-object, so the slot's name must match the string given to setUrlHandler, and
// the moc file included at the end must be built.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void handle(const QUrl& url) { urls << url; }
};

namespace {

// Runs the chunk; its results joined by "," through tostring, or "error: "
// and the message.
std::string lua(lua_State* L, const std::string& code)
{
    // Everything above this index belongs to the chunk: its results are counted from here and the
    // stack is cut back to here at the end.
    const int top = lua_gettop(L);
    std::string out;
    // When loading fails, the call is skipped; either way a failure leaves one message on top of
    // the stack.
    if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
        std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        // The chunk's position, which Lua puts before argument errors.
        const size_t where = message.find("\"]:1: ");
        // For setFps(45) the message begins [string "application:setFps(45)"]:1: and only the text
        // after it is kept. The 6 is the length of the searched piece, from the closing quote to
        // the space. Messages without that prefix stay whole.
        if (message.compare(0, 9, "[string \"") == 0 && where != std::string::npos)
            message = message.substr(where + 6);
        out = "error: " + message;
    } else {
        // Each turn pops the string it made, so lua_gettop gives the same bound every time. A
        // chunk without results leaves the text empty.
        for (int i = top + 1; i <= lua_gettop(L); ++i) {
            lua_getglobal(L, "tostring");
            lua_pushvalue(L, i);
            lua_call(L, 1, 1);
            if (i > top + 1)
                out += ",";
            out += lua_tostring(L, -1);
            lua_pop(L, 1);
        }
    }
    // Drops the results or the error message, so calls in a row do not pile up values on the
    // shared state.
    lua_settop(L, top);
    return out;
}

// Records what the binding hands to the platform.
class RecordingPlatform : public ApplicationPlatform {
public:
    std::string lastName, lastValue, answer;
    // Starts at -1, a value no test passes, so a recorded duration proves that vibrate was called.
    int vibrated = -1;
    void openUrl(const char*) override {}
    bool canOpenUrl(const char*) override { return true; }
    void vibrate(int ms) override { vibrated = ms; }
    void setKeepAwake(bool) override {}
    void setWindowSize(int, int) override {}
    void setFullScreen(bool) override {}
    std::string getDeviceName() override { return "host"; }
    std::string getLocale() override { return "pt_BR"; }
    std::string getLanguage() override { return "pt"; }
    int getFps() override { return 60; }
    void setFps(int) override {}
    void exitApplication() override {}
    std::vector<std::string> getDeviceInfo() override { return {"Linux", "second"}; }
    void setDesktopProperty(const char* name, const char* value) override
    {
        lastName = name;
        lastValue = value;
    }
    // Returns whatever the test last put in answer, so a test can feed the binding's parser any
    // text, whatever name is asked for.
    std::string getDesktopProperty(const char* name) override
    {
        lastName = name;
        return answer;
    }
};

class ApplicationBindingTest : public ::testing::Test {
protected:
    // The order matters: SettingsHome redirects the current folder and the settings path, so it
    // must exist before the window is built and can read either.
    void SetUp() override
    {
        if (!desktopTestSetUp())
            GTEST_SKIP() << "needs an X server (run under xvfb-run -a)";
        home.reset(new SettingsHome());
        window.reset(makeShownWindow());
        L = window->canvas()->luaApplication()->getLuaState();
        ASSERT_TRUE(L);
        // Throws away what start-up printed, so a test counts only the lines it causes itself.
        takePrintedLines();
    }
    // Runs after a skipped SetUp too, when both pointers are still null and reset does nothing.
    // The desktop platform is put back because a test may have installed a local one, and the
    // window goes before the settings folder it was made in.
    void TearDown() override
    {
        installDesktopPlatform();
        window.reset();
        home.reset();
    }
    Application* scene() const { return window->canvas()->luaApplication()->getApplication(); }

    // Declared before window, so that member destruction also takes the window down first.
    std::unique_ptr<SettingsHome> home;
    std::unique_ptr<MainWindow> window;
    lua_State* L = nullptr;
};

// A chunk to run and the exact text lua() must give for it, error messages included.
struct LuaCase {
    const char* code;
    const char* result;
};

// The cases run from top to bottom in one Lua state, so a value set by one is still there for the
// next. The 480 by 800 case is therefore followed by one that sets 320 by 480 again; with
// landscapeRight the content size is swapped to 480 by 320 while the logical width stays 320.
TEST_F(ApplicationBindingTest, GettersSettersAndTheirErrors)
{
    const LuaCase cases[] = {
        {"return application:getApiVersion()", "2015.07.15"},
        {"return Application.PORTRAIT, Application.PORTRAIT_UPSIDE_DOWN, application.LANDSCAPE_LEFT, "
         "application.LANDSCAPE_RIGHT",
         "portrait,portraitUpsideDown,landscapeLeft,landscapeRight"},
        {"return application:isPlayerMode(), application:canOpenUrl('x')", "true,true"},
        {"return application:getDeviceWidth(), application:getDeviceHeight()", "320,480"},
        {"application:setBackgroundColor(0xff8000) return application:getBackgroundColor()", "16744448"},
        {"application:setBackgroundColor(0x123456) return application:getBackgroundColor()", "1193046"},
        {"application:setBackgroundColor(0/0)",
         "error: bad argument #1 to 'setBackgroundColor' (must be a colour 0xRRGGBB)"},
        {"application:setOrientation('landscapeLeft') return application:getOrientation()", "landscapeLeft"},
        {"application:setOrientation('portraitupsidedown')",
         "error: Parameter 'orientation' must be one of the accepted values."},
        {"application:setOrientation('portrait\\0')",
         "error: Parameter 'orientation' must be one of the accepted values."},
        {"application:setScaleMode('letterbox') return application:getScaleMode()", "letterbox"},
        {"application:setScaleMode('Letterbox')", "error: Parameter 'scaleMode' must be one of the accepted values."},
        {"application:setFps(45)", "error: Parameter 'fps' must be one of the accepted values."},
        {"application:setFps(30.5)", "error: Parameter 'fps' must be one of the accepted values."},
        {"application:setFps(-30) return application:getFps()", "-30"},
        {"application:setFps(30) return application:getFps()", "30"},
        {"application:setLogicalDimensions(480, 800) return application:getLogicalWidth(), "
         "application:getLogicalHeight()",
         "480,800"},
        {"application:setLogicalDimensions(320, 480) application:setOrientation('landscapeRight') "
         "return application:getContentWidth(), application:getContentHeight(), application:getLogicalWidth()",
         "480,320,320"},
        {"application:setLogicalDimensions(0, 0)",
         "error: bad argument #1 to 'setLogicalDimensions' (must be between 1 and 16384)"},
        {"application:setLogicalDimensions(320, -1)",
         "error: bad argument #2 to 'setLogicalDimensions' (must be between 1 and 16384)"},
        {"application:setLogicalDimensions(1/0, 10)",
         "error: bad argument #1 to 'setLogicalDimensions' (must be between 1 and 16384)"},
        {"application:setLogicalDimensions('wide', 10)",
         "error: bad argument #1 to 'setLogicalDimensions' (number expected, got string)"},
        {"application:setWindowSize(0, 480)",
         "error: bad argument #1 to 'setWindowSize' (must be between 1 and 16384)"},
        {"application.getFps(nil)", "error: bad argument #1 to 'getFps' (Application expected, got nil)"},
        {"application.getFps({})", "error: bad argument #1 to 'getFps' (Application expected, got table)"},
        {"return application:getDeviceInfo()", "Linux"},
        {"return type(application:getTextureMemoryUsage())", "number"},
        {"local d = application:getScreenDensity() return d == nil or type(d) == 'number'", "true"},
        {"return type(application:getDeviceName()), type(application:getLocale())", "string,string"},
        {"application:setOrientation()", "error: bad argument #1 to 'setOrientation' (string expected, got no value)"},
    };
    for (const LuaCase& c : cases)
        EXPECT_EQ(lua(L, c.code), c.result) << c.code;
}

// Reads the values back from the C++ scene and not through the Lua getters, so a binding that
// merely remembered its arguments would fail.
TEST_F(ApplicationBindingTest, SettersReachTheScene)
{
    EXPECT_EQ(lua(L, "application:setOrientation('landscapeLeft')"), "");
    EXPECT_EQ(scene()->getOrientation(), eLandscapeLeft);
    EXPECT_EQ(lua(L, "application:setScaleMode('fitHeight')"), "");
    EXPECT_EQ(scene()->getScaleMode(), eFitHeight);
    // Only the "error:" prefix matters here, as the full message is checked among the cases above;
    // the positive width below shows that the refused zero was not stored.
    EXPECT_EQ(lua(L, "application:setLogicalDimensions(0, 0)").substr(0, 6), "error:");
    EXPECT_GT(scene()->getLogicalWidth(), 0);
    EXPECT_EQ(lua(L, "application:configureFrustum(-10)"), "");
    // A negative angle is raised to 0 and does not raise a Lua error.
    EXPECT_FLOAT_EQ(scene()->getFieldOfView(), 0.0f);
    EXPECT_EQ(lua(L, "application:configureFrustum(200, 500)"), "");
    EXPECT_FLOAT_EQ(scene()->getFieldOfView(), 179.0f);  // the scene limits 180 further
    EXPECT_FLOAT_EQ(scene()->getFarPlane(), 500.0f);
    EXPECT_EQ(lua(L, "application:configureFrustum(0/0, 0/0)"), "");
    // Not-a-number arguments are accepted as well, and the angle becomes 0.
    EXPECT_FLOAT_EQ(scene()->getFieldOfView(), 0.0f);
    EXPECT_EQ(lua(L, "application:setBackgroundColor(0xff8000)"), "");
    float r, g, b;
    scene()->getBackgroundColor(&r, &g, &b);
    EXPECT_FLOAT_EQ(r, 1.0f);
    // 0xff8000 splits into the bytes 255, 128 and 0, each divided by 255.
    EXPECT_FLOAT_EQ(g, 128 / 255.0f);
    EXPECT_FLOAT_EQ(b, 0.0f);
    EXPECT_EQ(lua(L, "return application:getLogicalScaleX() > 0, application:getLogicalTranslateX()"),
              "true,0");
}

TEST_F(ApplicationBindingTest, SetAndGetCarryTheDesktopPropertyText)
{
    // The platform is replaced by a local object, which TearDown swaps for the desktop one again.
    RecordingPlatform rec;
    setApplicationPlatform(&rec);
    const struct {
        const char* code;
        const char* name;
        const char* value;
    } sets[] = {
        {"application:set('windowSize', 640, 480)", "windowSize", "640|480|0|"},
        {"application:set('windowTitle', 'My game')", "windowTitle", "0|0|0|My game"},
        {"application:set('windowSize', 2.7, -3.9)", "windowSize", "2|-3|0|"},
        {"application:set('windowColor', 1e20, 0/0, -1e20)", "windowColor", "2147483647|0|-2147483648|"},
        {"application:set('cursor', 'pointingHand', 5, 6)", "cursor", "0|5|6|pointingHand"},
        {"application:set('nothing')", "nothing", "0|0|0|"},
    };
    // The text is three whole numbers and a string, joined by "|". Numbers are cut towards zero
    // (2.7 gives 2, -3.9 gives -3) and held to the int range, and not-a-number gives 0. A string
    // argument goes to the last field and leaves 0 in the place of its own number, so
    // 'pointingHand', 5, 6 becomes 0|5|6|pointingHand.
    for (const auto& c : sets) {
        EXPECT_EQ(lua(L, c.code), "") << c.code;
        EXPECT_EQ(rec.lastName, c.name) << c.code;
        EXPECT_EQ(rec.lastValue, c.value) << c.code;
    }
    // The argument check depends on the property: 'cursor' insists on a string, while the unknown
    // name 'nothing' passed without any value.
    EXPECT_EQ(lua(L, "application:set('cursor')"), "error: bad argument #2 to 'set' (string expected, got no value)");

    const struct {
        const char* answer;
        const char* result;
    } gets[] = {
        {"s1.2|10", "1.2,10"},
        {"5||6", "5,6"},
        {"", ""},
        {"|", ""},
        {"sone|stwo|x3", "one,two,0"},
    };
    // The answer is split at "|" and empty pieces are dropped, so "5||6" gives two results. A
    // piece starting with "s" is returned as the text after it; other pieces are read as numbers,
    // and "x3" gives 0.
    for (const auto& c : gets) {
        rec.answer = c.answer;
        EXPECT_EQ(lua(L, "return application:get('windowSize')"), c.result) << c.answer;
    }
    rec.answer = "";
    // lua() gives an empty text both for no result and for one empty string, so select('#') is
    // needed to show that there are no results at all.
    EXPECT_EQ(lua(L, "return select('#', application:get('x'))"), "0");
    EXPECT_EQ(lua(L, "return application:getDeviceInfo()"), "Linux,second");
    EXPECT_EQ(lua(L, "application:vibrate() return 1"), "1");
    // Without an argument the duration is 100; a fraction is cut, so 250.9 arrives as 250.
    EXPECT_EQ(rec.vibrated, 100);
    EXPECT_EQ(lua(L, "application:vibrate(250.9)"), "");
    EXPECT_EQ(rec.vibrated, 250);
}

TEST_F(ApplicationBindingTest, DesktopPropertiesActOnTheWindow)
{
    // A size the project asks for, smaller than the canvas was.
    EXPECT_EQ(lua(L, "application:setWindowSize(500, 400)"), "");
    // The new size reaches the canvas through window events, so these must run before the hardware
    // size is read.
    processEvents(50);
    EXPECT_EQ(window->canvas()->luaApplication()->getHardwareWidth(), 500);
    EXPECT_EQ(window->canvas()->luaApplication()->getHardwareHeight(), 400);
    EXPECT_EQ(lua(L, "return application:get('windowSize')"), "500,400");
    EXPECT_EQ(lua(L, "application:setWindowSize(320, 480)"), "");
    // Back to 320 by 480, the size that the later windowSize check relies on.
    processEvents(50);

    EXPECT_EQ(lua(L, "application:set('cursor', 'pointingHand')"), "");
    EXPECT_EQ(window->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(takePrintedLines().isEmpty());
    // Property values are case-sensitive: the wrong capital leaves the cursor alone and prints the
    // accepted names.
    EXPECT_EQ(lua(L, "application:set('cursor', 'PointingHand')"), "");
    EXPECT_EQ(window->cursor().shape(), Qt::PointingHandCursor);
    QStringList lines = takePrintedLines();
    // One heading and 22 cursor names, so the last name is at index 22. Taking the lines also
    // empties the list, so the counts further down start from zero.
    ASSERT_EQ(lines.size(), 23);
    EXPECT_EQ(lines[0], QStringLiteral("Accepted value for cursor :"));
    EXPECT_EQ(lines[1], QStringLiteral("- arrow"));
    EXPECT_EQ(lines[22], QStringLiteral("- dragLink"));

    EXPECT_EQ(lua(L, "application:set('windowColor', 300, -1, 128)"), "");
    // 300 and -1 both come out as 255, while 128 passes unchanged. The disabled group is checked
    // too, as a palette keeps its colours per group.
    EXPECT_EQ(window->palette().color(QPalette::Active, QPalette::Window), QColor(255, 255, 128));
    EXPECT_EQ(window->palette().color(QPalette::Disabled, QPalette::Window), QColor(255, 255, 128));

    EXPECT_EQ(lua(L, "application:set('windowTitle', 'left|right')"), "");
    // The binding joins its fields with "|", so a title containing that character is cut at it.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("left"));

    EXPECT_EQ(lua(L, "application:set('windowModel', 'frameless')"), "");
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(lua(L, "application:set('windowModel', 'stayOnTop')"), "");
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);  // added to the current flags
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(lua(L, "application:set('windowModel', 'reset')"), "");
    EXPECT_FALSE(window->windowFlags() & (Qt::WindowStaysOnTopHint | Qt::WindowStaysOnBottomHint));
    // The mask leaves only the window type bits, which after a reset must be those of a plain
    // top-level window.
    EXPECT_EQ(window->windowFlags() & Qt::WindowType_Mask, Qt::Window);
    EXPECT_EQ(lua(L, "application:set('windowModel', 'sideways')"), "");
    lines = takePrintedLines();
    // A heading and 13 models; the unknown 'sideways' raises no Lua error.
    ASSERT_EQ(lines.size(), 14);
    EXPECT_EQ(lines[0], QStringLiteral("Accepted value for windowModel :"));
    EXPECT_EQ(lines[13], QStringLiteral("- helpButton"));

    EXPECT_EQ(lua(L, "application:set('wobble', 1)"), "");
    lines = takePrintedLines();
    // A heading and eight properties, printed for an unknown name.
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[0], QStringLiteral("Accepted value for Desktop's application:set()"));
    EXPECT_EQ(lines[1], QStringLiteral("- cursor(type)"));
    EXPECT_EQ(lines[8], QStringLiteral("- windowModel(type)"));

    // An unknown name gives no results rather than nil, and prints the names that can be read.
    EXPECT_EQ(lua(L, "return select('#', application:get('wobble'))"), "0");
    EXPECT_EQ(takePrintedLines(),
              (QStringList{"Accepted value for Desktop's application:get()", "- [x,y] windowPosition",
                           "- [w,h] windowSize", "- [w,h] screenSize"}));

    EXPECT_EQ(lua(L, "application:set('windowPosition', 30, 40)"), "");
    // The move has to go through the X server and come back as events before the position can be
    // read.
    processEvents(50);
    EXPECT_EQ(lua(L, "return application:get('windowPosition')"), "30,40");
    EXPECT_EQ(lua(L, "return application:get('windowSize')"), "320,480");
    // The expected size is the available area, which leaves out space reserved by panels or docks.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(lua(L, "return application:get('screenSize')"),
              std::to_string(area.width()) + "," + std::to_string(area.height()));

    EXPECT_EQ(lua(L, "application:set('minimumSize', 200, 210) application:set('maximumSize', 900, 910)"), "");
    EXPECT_EQ(window->minimumSize(), QSize(200, 210));
    EXPECT_EQ(window->maximumSize(), QSize(900, 910));
    // Sizes and positions no window can have are held to what the toolkit takes.
    EXPECT_EQ(lua(L, "application:set('maximumSize', 1e12, -5) application:set('minimumSize', 1e12, 1e12)"), "");
    // 1e12 is held to the largest size Qt allows for a widget and -5 is raised to 0.
    EXPECT_EQ(window->maximumSize(), QSize(QWIDGETSIZE_MAX, 0));
    // Puts usable limits back, since the extreme ones would restrict every later resize.
    EXPECT_EQ(lua(L, "application:set('maximumSize', 900, 910) application:set('minimumSize', 200, 210)"), "");
    // Only the absence of an error is checked for the extreme position; the second call brings the
    // window back to 30, 40.
    EXPECT_EQ(lua(L, "application:set('windowPosition', 1e15, -1e15) application:set('windowPosition', 30, 40)"),
              "");

    // The stored frame rate is the project's own; the canvas keeps the menu's.
    EXPECT_EQ(lua(L, "application:setFps(30) return application:getFps()"), "30");
    EXPECT_EQ(window->canvas()->fps(), 60);
    EXPECT_EQ(lua(L, "application:setFps(60)"), "");

    EXPECT_EQ(lua(L, "application:setFullScreen(true)"), "");
    processEvents(50);
    EXPECT_TRUE(window->getFullScreen());
    // Going full screen from Lua also leaves the Auto Scale menu entry checked.
    EXPECT_TRUE(window->ui().actionAuto_Scale->isChecked());
    EXPECT_EQ(lua(L, "application:setFullScreen(false)"), "");
    EXPECT_FALSE(window->getFullScreen());
}

TEST_F(ApplicationBindingTest, LocaleLanguageDeviceAndUrls)
{
    // A default-constructed QLocale takes the current default, which makes it the value to
    // restore. The default is process-wide and would otherwise leak into later tests.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    EXPECT_EQ(lua(L, "return application:getLocale(), application:getLanguage()"), "pt_BR,pt");
    QLocale::setDefault(saved);
    EXPECT_EQ(getDeviceInfo(), QStringList{QStringLiteral("Linux")});
    EXPECT_EQ(lua(L, "return application:getDeviceName()"), getDeviceName().toStdString());

    UrlCatcher catcher;
    // Sends http addresses to the catcher, so no browser is started. The handler is removed before
    // the ASSERT, which may leave the test early while the catcher is a local.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "handle");
    EXPECT_EQ(lua(L, "application:openUrl('http://127.0.0.1/a%20b?x=1')"), "");
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    ASSERT_EQ(catcher.urls.size(), 1);
    // The escaped space must arrive as %20, neither decoded nor escaped a second time.
    EXPECT_EQ(catcher.urls[0].toEncoded(), QByteArray("http://127.0.0.1/a%20b?x=1"));
}

TEST_F(ApplicationBindingTest, OpenDirectoryShowsTheWorkingFolderInTheFileBrowser)
{
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    // The expected working folder lies under this variable, so pointing it at the temporary home
    // keeps the test out of the user's real runtime folder.
    qputenv("XDG_RUNTIME_DIR", home->path().toUtf8());
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "handle");
    window->ui().actionOpen_Directory->trigger();
    // The first trigger came with no project named and opens the common folder; with a name set,
    // the second opens that project's own folder.
    window->projectNameChanged(QStringLiteral("game"));
    window->ui().actionOpen_Directory->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // qgetenv gives an empty value for an unset variable, so empty is restored by unsetting.
    if (previous.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", previous);
    ASSERT_EQ(catcher.urls.size(), 2);
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(home->path() + "/brivane"));
    EXPECT_EQ(catcher.urls[1], QUrl::fromLocalFile(home->path() + "/brivane/game"));
    EXPECT_EQ(catcher.urls[1].toString(), "file://" + home->path() + "/brivane/game");
}

TEST_F(ApplicationBindingTest, ExitSavesTheSettings)
{
    window->ui().action30_fps->trigger();
    // Choosing a frame rate in the menu does not write the file yet, so its presence after exit()
    // comes from the exit itself.
    EXPECT_FALSE(QFile::exists(home->playerFile()));
    EXPECT_EQ(lua(L, "application:exit()"), "");
    EXPECT_TRUE(QFile::exists(home->playerFile()));
    // Opens the file separately from the player, to show that the chosen 30 was really stored on
    // disk.
    QSettings settings(home->playerFile(), QSettings::IniFormat);
    EXPECT_EQ(settings.value(QStringLiteral("fps")).toInt(), 30);
    // Nothing runs the event loop here: the quit it asked for ends nothing.
}

}  // namespace

#include "application_test.moc"
