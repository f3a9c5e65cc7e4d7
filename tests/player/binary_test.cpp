// Starts the built player program, finds its window on the X server and closes
// it as a window manager would; the program must then exit with 0.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

unsigned short freeLoopbackPort()
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so sin_port is 0 and bind lets the kernel choose an unused port.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    // Reads back the port the kernel chose; closing the socket then frees it for the player.
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// Returns -1 when the property is missing, has another type or cannot be read, which matches no
// real process id.
long windowPid(Display* d, Window w)
{
    // True means look up only: when no client has created the atom, no window can carry it.
    Atom pidAtom = XInternAtom(d, "_NET_WM_PID", True);
    if (pidAtom == None)
        return -1;
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    long pid = -1;
    // Asks for one 32-bit item. Xlib hands format 32 data back as an array of long, hence the read
    // through unsigned long even where long has 64 bits.
    if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) ==
            Success &&
        data && n == 1)
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    // Freed whenever Xlib set the pointer, not only when the property matched.
    if (data)
        XFree(data);
    return pid;
}

std::string windowName(Display* d, Window w)
{
    std::string name;
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so 256 allows up to 1024 bytes of title. The text is then
    // copied by its item count, which for UTF-8 is a byte count.
    if (XGetWindowProperty(d, w, netName, 0, 256, False, utf8, &type, &format, &n, &after, &data) == Success &&
        data)
        name.assign(reinterpret_cast<char*>(data), n);
    if (data)
        XFree(data);
    return name;
}

// The viewable top-level window of the process, or 0.
Window findWindow(Display* d, long pid, std::string* name)
{
    Window root = DefaultRootWindow(d), parent, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    // Lists the direct children of the root only; windows nested deeper are not examined.
    if (!XQueryTree(d, root, &root, &parent, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attr;
        // A matching process id is not enough, since a toolkit may also own unmapped helper
        // windows; the window must be viewable too.
        if (windowPid(d, children[i]) == pid && XGetWindowAttributes(d, children[i], &attr) &&
            attr.map_state == IsViewable) {
            found = children[i];
            *name = windowName(d, children[i]);
        }
    }
    if (children)
        XFree(children);
    return found;
}

}  // namespace

TEST(PlayerProgram, StartsShowsItsWindowAndExitsWithZeroWhenClosed)
{
    const char* display = std::getenv("DISPLAY");
    // An empty DISPLAY counts as unset, and the test is skipped instead of failing.
    if (!display || !*display)
        GTEST_SKIP() << "needs an X server (run under xvfb-run -a)";
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    // Windows come and go while the tree is walked; Xlib's default handler would
    // end this process on the first BadWindow and leave the player running.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });

    QProcess player;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BRIVANE_ANNOUNCE_ADDRESS"), QStringLiteral("127.0.0.1"));
    env.insert(QStringLiteral("BRIVANE_LINK_PORT"), QString::number(freeLoopbackPort()));
    // The default settings store of this run, not the user's.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral(BRIVANE_BINARY_DIR "/tests/player/config-binary"));
    player.setProcessEnvironment(env);
    player.setWorkingDirectory(QStringLiteral("/"));
    // Not forwarded: a player left behind would hold the test runner's output open.
    player.setProcessChannelMode(QProcess::MergedChannels);
    player.start(QStringLiteral(BRIVANE_BINARY_DIR "/bin/brivaneplayer"), QStringList());
    ASSERT_TRUE(player.waitForStarted(10000)) << player.errorString().toStdString();

    Window w = 0;
    std::string title;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Ends on a found window, after 30 seconds, or as soon as the player stops running, so an
    // early crash does not use up the whole wait.
    while (!w && std::chrono::steady_clock::now() < end && player.state() == QProcess::Running) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        w = findWindow(d, static_cast<long>(player.processId()), &title);
    }
    // If this fails the test returns here, and the QProcess destructor kills a player that still
    // runs.
    ASSERT_NE(w, 0u) << "no window of the player appeared";
    EXPECT_EQ(title, "Brivane Player");

    XEvent ev{};
    // Builds the message a window manager sends for its close button: type WM_PROTOCOLS, format
    // 32, the WM_DELETE_WINDOW atom first and a timestamp second.
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(d, w, False, NoEventMask, &ev);
    // XSendEvent only queues the request. The next wait is on the process and not on Xlib, so
    // without the flush the event could stay in the buffer.
    XFlush(d);

    bool finished = player.waitForFinished(30000);
    // A player that hangs is killed and collected first; the failure is reported only after the
    // clean-up and the output below.
    if (!finished) {
        player.kill();
        player.waitForFinished(5000);
    }
    XCloseDisplay(d);
    // Printed before the assertions, so a failing run shows what the player wrote; the merged
    // channels include its stderr.
    std::fputs(player.readAll().constData(), stderr);
    ASSERT_TRUE(finished) << "the player did not exit after its window closed";
    // The exit code means something only after a normal exit, so a crash is checked for first.
    EXPECT_EQ(player.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(player.exitCode(), 0);
}
