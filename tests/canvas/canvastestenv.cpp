/*
 * Sets up one process for the canvas tests: a QApplication, a private runtime folder and the
 * platform modules, which gtest initialises before the first test and takes down after the last.
 * Log text reaches a sink that stores it in a mutex-guarded list, and the log helpers read from
 * that list. Temporary folders are recorded as they are made so that tear-down can delete them. A
 * canvas window depends on this set-up having run; it creates a canvas and then pumps the Qt event
 * loop until the Lua state is ready.
 */
#include "canvastestenv.h"

#include "glcanvas.h"
#include "libs/platform/platform.h"
#include "luabinding/luaapplication.h"

#include <QApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace canvastest {

namespace {

// Held for each access to s_log, by the sink as well as by the readers.
std::mutex s_logMutex;
std::vector<std::string> s_log;
std::string s_runtimeDir;
std::vector<std::string> s_tempDirs;

void logSink(int level, const char* text, void*)
{
    {
        std::lock_guard<std::mutex> lock(s_logMutex);
        s_log.emplace_back(text);
    }
    // Testing *text first keeps the index valid: an empty string has no last character, and strlen
    // - 1 would wrap around.
    if (level >= GLOG_WARNING)
        std::fprintf(stderr, "[log] %s%s", text, (*text && text[std::strlen(text) - 1] == '\n') ? "" : "\n");
}

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Tests close connections in mid-send; with the default action, a write to a closed socket
        // would end the whole process.
        std::signal(SIGPIPE, SIG_IGN);
        char tmpl[] = "/tmp/canvas-runtime-XXXXXX";
        s_runtimeDir = ::mkdtemp(tmpl);
        ::setenv("XDG_RUNTIME_DIR", s_runtimeDir.c_str(), 1);
        ::setenv("BRIVANE_ANNOUNCE_ADDRESS", "127.0.0.1", 1);

        // QApplication keeps a reference to argc and uses argv for as long as it lives, so both
        // are static.
        static int argc = 1;
        static char arg0[] = "canvas_tests";
        static char* argv[] = {arg0, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);

        // Installed before the modules start, so that what they log during init is captured too.
        glog_setSink(logSink, nullptr);
        glog_setLevel(GLOG_VERBOSE);

        gpath_init();
        gpath_addDrivePrefix(GPATH_DRIVE_RESOURCE, "|R|");
        gpath_addDrivePrefix(GPATH_DRIVE_RESOURCE, "|r|");
        gpath_addDrivePrefix(GPATH_DRIVE_DOCUMENTS, "|D|");
        gpath_addDrivePrefix(GPATH_DRIVE_DOCUMENTS, "|d|");
        gpath_addDrivePrefix(GPATH_DRIVE_TEMPORARY, "|T|");
        gpath_addDrivePrefix(GPATH_DRIVE_TEMPORARY, "|t|");
        gpath_setDriveFlags(GPATH_DRIVE_RESOURCE, 5);
        gpath_setDriveFlags(GPATH_DRIVE_DOCUMENTS, 6);
        gpath_setDriveFlags(GPATH_DRIVE_TEMPORARY, 6);
        gpath_setAbsolutePathFlags(6);
        gpath_setDefaultDrive(GPATH_DRIVE_RESOURCE);

        gvfs_init();
        gevent_Init();
        gapplication_init();
        ginput_init();
        ggeolocation_init();
        ghttp_Init();
        gui_init();
        gtexture_init();
        gaudio_Init();
    }

    void TearDown() override
    {
        // Modules go down in the reverse of their init order, and the sink is removed after them
        // so that it still receives their last messages.
        gaudio_Cleanup();
        gtexture_cleanup();
        gui_cleanup();
        ghttp_Cleanup();
        ginput_cleanup();
        gapplication_cleanup();
        gevent_Cleanup();
        gvfs_cleanup();
        gpath_cleanup();
        glog_setSink(nullptr, nullptr);
        std::error_code ec;
        for (const std::string& dir : s_tempDirs)
            std::filesystem::remove_all(dir, ec);
        std::filesystem::remove_all(s_runtimeDir, ec);
    }
};

::testing::Environment* const s_environment = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

double monotonicNow()
{
    using namespace std::chrono;
    // The steady clock never jumps when the system time is changed, which pumpUntil's deadline
    // relies on.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void pump()
{
    // Handles events for up to 5 ms, then sleeps 100 microseconds so that a waiting loop does not
    // spin.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ::usleep(100);
}

uint16_t freePort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname then reads back which one it was.
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

std::vector<std::string> logLines()
{
    // Returns a copy, so callers can walk the lines without holding the lock while the sink goes
    // on appending.
    std::lock_guard<std::mutex> lock(s_logMutex);
    return s_log;
}

void clearLog()
{
    std::lock_guard<std::mutex> lock(s_logMutex);
    s_log.clear();
}

bool logContains(const std::string& text)
{
    // Looks at one stored entry at a time, so text split over two log calls is not found.
    for (const std::string& line : logLines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

std::string runtimeDir() { return s_runtimeDir; }

std::string makeTempDir()
{
    char tmpl[] = "/tmp/canvas-test-XXXXXX";
    s_tempDirs.push_back(::mkdtemp(tmpl));
    return s_tempDirs.back();
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string readFile(const std::string& path, bool* ok)
{
    std::ifstream in(path, std::ios::binary);
    // Tells whether the file could be opened; a missing file otherwise reads as an empty string,
    // just like an empty one.
    if (ok)
        *ok = static_cast<bool>(in);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool exists(const std::string& path)
{
    struct stat st;
    // lstat does not follow links, so a dangling link counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

CanvasWindow::CanvasWindow(uint16_t port) : port_(port)
{
    ::setenv("BRIVANE_LINK_PORT", std::to_string(port).c_str(), 1);
    window_.resize(320, 480);
    canvas_ = new GLCanvas(&window_);
    canvas_->setGeometry(0, 0, 320, 480);
    window_.show();
    // A timeout after 20 seconds is not reported here, so callers check isInitialized()
    // themselves.
    pumpUntil([this] { return canvas_->luaApplication()->isInitialized(); }, 20);
}

CanvasWindow::~CanvasWindow()
{
    // Deleting the child removes it from window_, so the QWidget destructor does not delete it a
    // second time.
    delete canvas_;
    pump();
}

}  // namespace canvastest
