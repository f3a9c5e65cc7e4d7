// A whole IDE session over loopback against the real canvas: connect, name the
// project, ask for the file list, send 200 files of 20 MiB in all (in 10
// folders), send the properties and play; the time is from connect to the
// first line the project prints. Run under `xvfb-run -a`.
//
// Arguments: the canvas's frame rate (60, the default; 10000, the menu's
// "Unlimited"; 0, a frame at every 1 ms timer tick). Besides the time, each
// run reports the frames (poll steps) and link ticks it took, and the phases:
// connect to file list, the file transfer (to the last file's ack), and the
// rest to the first print.
#include <benchmark/benchmark.h>

#include "glcanvas.h"
#include "libs/platform/platform.h"
#include "luabinding/luaapplication.h"
#include "wireclient.h"

#include <QApplication>
#include <QWidget>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Measures a complete IDE session with two threads in one process. The main thread owns the window
// and the canvas and runs Qt's event loop, while a second thread plays the IDE and talks to the
// canvas through a loopback socket. setUp prepares the folders, port and libraries, and main waits
// for the canvas to initialise before the benchmark starts. Each iteration then compares the
// canvas's running counters before and after one session, and adds the phase times that the IDE
// thread took.
constexpr int kFiles = 200;
constexpr int kFolders = 10;
constexpr size_t kTotalBytes = 20u * 1024 * 1024;

GLCanvas* s_canvas = nullptr;
uint16_t s_port = 0;
std::string s_root;
int s_session = 0;

double now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Binding to port 0, left by the zeroed address, makes the kernel pick an unused port, which
// getsockname reads back. The socket is closed so that the port can be bound again.
uint16_t freePort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

struct Project {
    std::vector<std::string> folders;
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes
};

// Built on the first call and then shared, so each session sends identical content.
const Project& project()
{
    static Project p = [] {
        Project p;
        const std::string main = "print(\"ready\")\n";
        p.files.emplace_back("main.lua", main);
        for (int f = 0; f < kFolders; ++f)
            p.folders.push_back("assets" + std::to_string(f));
        // main.lua is one of the 200 files, so its 15 bytes are taken off and the rest is split
        // over 199. Each gets 105384 bytes; the division leaves the sum 89 bytes below 20 MiB.
        const size_t each = (kTotalBytes - main.size()) / (kFiles - 1);
        uint32_t seed = 12345;
        for (int i = 1; i < kFiles; ++i) {
            std::string bytes(each, '\0');
            for (char& c : bytes) {
                // A linear congruential generator that wraps at 32 bits. The top byte is used
                // because the low bits of such a generator repeat after short periods.
                seed = seed * 1664525u + 1013904223u;
                c = static_cast<char>(seed >> 24);
            }
            p.files.emplace_back(p.folders[i % kFolders] + "/file" + std::to_string(i) + ".bin", bytes);
        }
        return p;
    }();
    return p;
}

struct SessionTimes {
    // Stays false on each early return from runSession, so a session that broke off is never
    // counted.
    bool ok = false;
    double total = 0, list = 0, transfer = 0, play = 0;
    size_t bytes = 0;
};

// The IDE: its own thread, as it would be its own process.
SessionTimes runSession(const std::string& name)
{
    SessionTimes t;
    WireClient client([] { ::usleep(50); });
    const Project& p = project();
    const double start = now();
    if (!client.connectTo(s_port, 30))
        return t;
    client.send(ide::stop());
    client.send(ide::projectName(name));
    client.send(ide::fileListRequest());
    WireFrame list;
    // The files wait for this answer, so the list phase ends before the transfer begins.
    if (!client.waitForData(6, &list, 60))
        return t;
    t.list = now() - start;

    for (const std::string& folder : p.folders)
        client.send(ide::createFolder(folder));
    int32_t lastWrite = -1;
    for (const auto& file : p.files) {
        // Overwritten for each file, so after the loop it holds the id of the last write, the one
        // whose acknowledgement ends the transfer phase.
        lastWrite = client.send(ide::writeFile(file.first, file.second));
        t.bytes += file.second.size();
    }
    // Sent without waiting for the acknowledgements of the files; the loop below collects those
    // while it waits for the print.
    client.send(ide::properties(0, 320, 480, {}, 0));
    client.send(ide::play({"main.lua"}));

    double filesDone = 0;
    while (client.prints().find("ready\n") == std::string::npos) {
        WireFrame f;
        if (!client.readFrame(&f, 60))
            return t;
        if (f.type == 1 && f.ackedId() == lastWrite)
            filesDone = now();
    }
    const double end = now();
    // The three phases add up to the total. With the list at 0.5 s, the last acknowledgement at
    // 2.5 s and the print at 3.0 s, they are 0.5, 2.0 and 0.5. If that acknowledgement was not
    // seen before the print, the transfer runs to the end and play is 0.
    t.transfer = (filesDone > 0 ? filesDone : end) - start - t.list;
    t.play = end - start - t.list - t.transfer;
    t.total = end - start;
    t.ok = true;
    return t;
}

void BM_IdeSession(benchmark::State& state)
{
    const int fps = static_cast<int>(state.range(0));
    s_canvas->setFps(fps);
    // Builds the files now, so that the first session's time does not include generating 20 MiB.
    project();
    double frames = 0, ticks = 0, list = 0, transfer = 0, play = 0, runs = 0;
    double pollTotal = 0, commandTotal = 0, paintTotal = 0;
    for (auto _ : state) {
        // A new name for each session, across all frame rates, so that none finds the files of an
        // earlier one.
        const std::string name = "linkbench" + std::to_string(++s_session);
        // The canvas's counters run on from session to session, so each iteration keeps their
        // starting values and reports differences.
        const int64_t steps0 = s_canvas->pollSteps();
        const int64_t ticks0 = s_canvas->linkTicks();
        const double poll0 = s_canvas->pollSeconds();
        const double command0 = s_canvas->commandSeconds();
        const double paint0 = s_canvas->paintSeconds();
        std::atomic<bool> done{false};
        SessionTimes times;
        std::thread ide([&] {
            times = runSession(name);
            // Set after times is complete. The main thread reads times only after the flag and the
            // join, so the struct needs no lock.
            done = true;
        });
        // The canvas lives on this thread, so its events must be handled here while the session
        // runs. WaitForMoreEvents sleeps between them instead of spinning. The session's clock is
        // read in the other thread, so a late wake-up here does not lengthen the result.
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        ide.join();
        if (!times.ok) {
            state.SkipWithError("the session did not reach the first print");
            break;
        }
        // Reports the session's own time, so that starting the thread, printing and deleting the
        // folder are left out.
        state.SetIterationTime(times.total);
        frames += static_cast<double>(s_canvas->pollSteps() - steps0);
        ticks += static_cast<double>(s_canvas->linkTicks() - ticks0);
        list += times.list;
        transfer += times.transfer;
        play += times.play;
        runs += 1;
        // The poll time includes the time spent on commands, so link time is the difference. With
        // a total of 2.0 s, poll 0.8, commands 0.5 and paint 0.3, the line shows link 0.3 and
        // waiting 0.9.
        const double pollS = s_canvas->pollSeconds() - poll0;
        const double commandS = s_canvas->commandSeconds() - command0;
        const double paintS = s_canvas->paintSeconds() - paint0;
        std::fprintf(stderr,
                     "fps %5d: %.3f s to the first print (list %.3f s, files %.3f s, play %.3f s); "
                     "%lld frames, %lld link ticks, %.1f KiB per frame; "
                     "link %.3f s, commands %.3f s, paint %.3f s, waiting for the next frame %.3f s\n",
                     fps, times.total, times.list, times.transfer, times.play,
                     static_cast<long long>(s_canvas->pollSteps() - steps0),
                     static_cast<long long>(s_canvas->linkTicks() - ticks0),
                     static_cast<double>(times.bytes) / 1024.0 /
                         static_cast<double>(s_canvas->pollSteps() - steps0),
                     pollS - commandS, commandS, paintS, times.total - pollS - paintS);
        pollTotal += pollS - commandS;
        commandTotal += commandS;
        paintTotal += paintS;
        std::error_code ec;
        std::filesystem::remove_all(s_root + "/" + name, ec);
    }
    // Nothing has been summed if the first session failed; the check avoids dividing by zero.
    if (runs > 0) {
        state.counters["frames"] = frames / runs;
        state.counters["linkTicks"] = ticks / runs;
        state.counters["list_s"] = list / runs;
        state.counters["files_s"] = transfer / runs;
        state.counters["play_s"] = play / runs;
        state.counters["link_s"] = pollTotal / runs;
        state.counters["commands_s"] = commandTotal / runs;
        state.counters["paint_s"] = paintTotal / runs;
        // The mean phases add up to the mean session, so this is the rate over the whole session
        // and not just the transfer: 4 s gives 5 MiB/s.
        state.counters["MiB/s"] = static_cast<double>(kTotalBytes) / (1024.0 * 1024.0) /
                                  ((list + transfer + play) / runs);
    }
}
// Three sessions per frame rate, timed by SetIterationTime; the fixed count stops the library from
// choosing its own.
BENCHMARK(BM_IdeSession)
    ->ArgName("fps")
    ->Arg(60)
    ->Arg(10000)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void setUp(int argc, char** argv)
{
    // Writing to a socket whose other end has closed would otherwise kill the process; now the
    // write fails with an error instead.
    std::signal(SIGPIPE, SIG_IGN);
    new QApplication(argc, argv);
    char tmpl[] = "/tmp/linksession-XXXXXX";
    const std::string runtime = ::mkdtemp(tmpl);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("BRIVANE_ANNOUNCE_ADDRESS", "127.0.0.1", 1);
    s_root = runtime + "/brivane";
    // The client connects to this same number, so the variable and s_port must agree. Both are set
    // before main creates the canvas.
    s_port = freePort();
    ::setenv("BRIVANE_LINK_PORT", std::to_string(s_port).c_str(), 1);

    gpath_init();
    gpath_addDrivePrefix(GPATH_DRIVE_RESOURCE, "|R|");
    gpath_addDrivePrefix(GPATH_DRIVE_DOCUMENTS, "|D|");
    gpath_addDrivePrefix(GPATH_DRIVE_TEMPORARY, "|T|");
    gpath_setDriveFlags(GPATH_DRIVE_RESOURCE, 5);
    gpath_setDriveFlags(GPATH_DRIVE_DOCUMENTS, 6);
    gpath_setDriveFlags(GPATH_DRIVE_TEMPORARY, 6);
    gpath_setAbsolutePathFlags(6);
    gpath_setDefaultDrive(GPATH_DRIVE_RESOURCE);
    gvfs_init();
    gevent_Init();
    gapplication_init();
    ginput_init();
    gtexture_init();
    glog_setLevel(GLOG_WARNING);
}

}  // namespace

int main(int argc, char** argv)
{
    setUp(argc, argv);
    auto* window = new QWidget;
    window->resize(320, 480);
    s_canvas = new GLCanvas(window);
    s_canvas->setGeometry(0, 0, 320, 480);
    window->show();
    const double deadline = now() + 30;
    // Initialisation needs the event loop, so events are handled in slices of at most 10 ms until
    // the canvas is ready or 30 s have passed. The check after the loop tells the two outcomes
    // apart.
    while (!s_canvas->luaApplication()->isInitialized() && now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!s_canvas->luaApplication()->isInitialized()) {
        std::fprintf(stderr, "no OpenGL context (run under xvfb-run -a)\n");
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Also deletes the canvas, which is the window's child, before its files are removed.
    delete window;
    std::error_code ec;
    // s_root is the brivane folder inside the temporary one, so its parent is removed to take the
    // whole run's files away.
    std::filesystem::remove_all(std::filesystem::path(s_root).parent_path(), ec);
    return 0;
}
