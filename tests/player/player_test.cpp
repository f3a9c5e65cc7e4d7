// Runs the player's entry in-process under the virtual X server: the window
// comes up, plug-ins are registered, and closing the window ends the process
// with 0.
#include "mainwindow.h"

#include "glcanvas.h"

#include "libs/core/pluginmanager.h"
#include "libs/platform/glog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMenuBar>
#include <QFileInfo>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <unistd.h>
#include <vector>

// The player's entry, which runPlayer calls with arguments shaped like those of main.
int brivanePlayerMain(int argc, char** argv);

namespace {

// What one run of the player left behind. The window fields are filled while the window is open,
// the exit code and pointerClearedAfter once the entry has returned. The defaults are values the
// checks reject, so a run that never reached the window fails them.
struct PlayerRun {
    bool ran = false;
    int exitCode = -1;
    bool exposed = false;
    bool visible = false;
    QString title;
    QSize size;
    QSize canvasSize;
    int menuBarHeight = 0;
    bool pointerSetWhileShown = false;
    bool pointerClearedAfter = false;
    std::string cwdDuring;
    std::vector<std::string> logLines;
    QString orgName, appName;
    int settingsFormat = -1;
};

// Shared by the tests of this program: the log sink and the timer callback write it, and runPlayer
// hands it out.
PlayerRun s_run;

void collectLog(int, const char* text, void*)
{
    s_run.logLines.emplace_back(text);
}

// Runs once the application object exists: inspect the window, then close it.
void onApplicationStarted()
{
    // Startup functions run while the application object is being constructed, before the event
    // loop. The zero timer puts the inspection off until events are processed, when the window
    // should exist.
    QTimer::singleShot(0, [] {
        MainWindow* w = MainWindow::instance();
        if (!w) {
            // Without a window there is nothing to close, so the event loop is ended with 99,
            // which the exit code check rejects.
            QCoreApplication::exit(99);
            return;
        }
        // Processes events for up to ten seconds until the window is on screen; the sizes read
        // below count on the layout being done.
        s_run.exposed = QTest::qWaitForWindowExposed(w, 10000);
        s_run.visible = w->isVisible();
        s_run.title = w->windowTitle();
        s_run.size = w->size();
        s_run.canvasSize = w->ui().glCanvas->size();
        // The expected window height is worked out from this value, because the menu bar's height
        // depends on style and font.
        s_run.menuBarHeight = w->ui().menuBar->sizeHint().height();
        // Reached only when instance() returned a window above.
        s_run.pointerSetWhileShown = true;
        s_run.cwdDuring = QDir::currentPath().toStdString();
        s_run.orgName = QCoreApplication::organizationName();
        s_run.appName = QCoreApplication::applicationName();
        s_run.settingsFormat = QSettings::defaultFormat();
        // Comes last, since the values above have to be read while the window is still open.
        w->close();
    });
}
// Registered during static initialisation, so the hook is in place before brivanePlayerMain
// creates the application.
Q_COREAPP_STARTUP_FUNCTION(onApplicationStarted)

const PlayerRun& runPlayer()
{
    // The player runs once per process. Later calls return the stored result, so the tests work in
    // whatever order they run.
    if (!s_run.ran) {
        s_run.ran = true;
        setenv("BRIVANE_ANNOUNCE_ADDRESS", "127.0.0.1", 1);
        // A first start: no settings in either store.
        const QString config = QStringLiteral(BRIVANE_BINARY_DIR "/tests/player/config-inprocess");
        // Both possible settings locations are emptied before the entry is called, so results of
        // an earlier run cannot leak in.
        QDir(config).removeRecursively();
        QDir(QStringLiteral(BRIVANE_BINARY_DIR "/tests/player/Settings")).removeRecursively();
        setenv("XDG_CONFIG_HOME", config.toUtf8().constData(), 1);
        // Started from elsewhere: the player still finds "Plugins" beside itself.
        if (chdir("/") != 0)
            ADD_FAILURE() << "chdir";
        glog_setSink(collectLog, nullptr);
        // Static and writable, because QApplication keeps references to its arguments for as long
        // as it lives.
        static char arg0[] = "player_tests";
        static char* argv[] = {arg0, nullptr};
        s_run.exitCode = brivanePlayerMain(1, argv);
        glog_setSink(nullptr, nullptr);
        // Checked after the entry has returned, when the window must be gone and its instance
        // pointer null again.
        s_run.pointerClearedAfter = MainWindow::instance() == nullptr;
    }
    return s_run;
}

bool haveDisplay()
{
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

// Uses dladdr to find the shared object that contains the function's address and returns its file
// name without the path, or "?" for a null or unknown address.
std::string fileOf(void* fn)
{
    Dl_info info;
    if (!fn || !dladdr(fn, &info) || !info.dli_fname)
        return "?";
    return QFileInfo(QString::fromUtf8(info.dli_fname)).fileName().toStdString();
}

std::string joined(const PlayerRun& r)
{
    std::string all;
    for (const std::string& l : r.logLines)
        all += l + "\n";
    return all;
}

// True when any single log line contains the text; a match across two lines does not count.
bool logged(const PlayerRun& r, const std::string& what)
{
    for (const std::string& l : r.logLines)
        if (l.find(what) != std::string::npos)
            return true;
    return false;
}

}  // namespace

TEST(Player, ShowsItsWindowAndExitsWithZeroWhenItCloses)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs an X server (run under xvfb-run -a)";
    const PlayerRun& r = runPlayer();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.exposed);
    EXPECT_TRUE(r.visible);
    EXPECT_EQ(r.title, QStringLiteral("Brivane Player"));
    // The canvas at 320 x 480 with the menu bar above it.
    EXPECT_EQ(r.size, QSize(320, 480 + r.menuBarHeight));
    EXPECT_EQ(r.canvasSize, QSize(320, 480));
    EXPECT_TRUE(r.pointerSetWhileShown);
    EXPECT_TRUE(r.pointerClearedAfter);
    EXPECT_EQ(r.orgName, QStringLiteral("BrivaneMobile"));
    EXPECT_EQ(r.appName, QStringLiteral("BrivanePlayer"));
    EXPECT_EQ(r.settingsFormat, int(QSettings::IniFormat));
    // runPlayer changed to "/" first, so this passes only if the player itself moved to its own
    // directory. canonicalPath resolves symbolic links for the comparison.
    EXPECT_EQ(r.cwdDuring, QDir(QStringLiteral(BRIVANE_BINARY_DIR "/tests/player")).canonicalPath().toStdString());
}

TEST(Player, RegistersPluginsInNameOrderIgnoringCase)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs an X server (run under xvfb-run -a)";
    runPlayer();
    std::vector<std::string> files;
    // Each plug-in is identified by the library its main function lives in, which needs the
    // libraries to be still loaded after the run.
    for (const GGPlugin& p : PluginManager::instance().plugins())
        files.push_back(fileOf(reinterpret_cast<void*>(p.main)));
    // Plain byte order would give Alpha, Gamma, beta, since capitals sort before small letters.
    EXPECT_EQ(files, (std::vector<std::string>{"Alpha.so", "beta.so", "Gamma.so"}));
}

TEST(Player, SkipsBrokenPluginsWithALogLineAndGoesOn)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs an X server (run under xvfb-run -a)";
    const PlayerRun& r = runPlayer();
    EXPECT_EQ(r.exitCode, 0);
    for (const char* name : {"broken.so", "Cnoentry.so", "Dbadversion.so", "Eunresolved.so"})
        EXPECT_TRUE(logged(r, name)) << name << " not in the log:\n" << joined(r);
    // Neither a file that is no plug-in nor one that loaded well may be mentioned in the log.
    EXPECT_FALSE(logged(r, "readme.txt"));
    EXPECT_FALSE(logged(r, "Alpha.so"));
}
