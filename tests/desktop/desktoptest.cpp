/*
 * Shared support for the desktop tests: it starts one application per process, gives a test its
 * own settings folder, builds a ready window and collects printed lines. desktopTestSetUp must
 * succeed before windows are made, and a SettingsHome should exist before the window that is to
 * use it. Printed lines gather in one list, which takePrintedLines hands over and empties.
 */
#include "desktoptest.h"

#include "glcanvas.h"
#include "mainwindow.h"
#include "platformdesktop.h"
#include "platformsetup.h"

#include "libs/platform/platform.h"
#include "luabinding/luaapplication.h"

#include <QApplication>
#include <QScreen>
#include <QPixmap>
#include <QImage>
#include <QGuiApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QStringList s_printed;

void collectLine(const QString& line)
{
    s_printed << line;
}

// Binding to port 0 lets the system pick a free port, and getsockname then tells which one it was.
unsigned short freeLoopbackPort()
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

}  // namespace

bool desktopTestSetUp()
{
    // 0 means not tried, -1 no display and 1 ready. Both outcomes are remembered, so later calls
    // only return the answer.
    static int state = 0;
    if (state == 0) {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) {
            state = -1;
            return false;
        }
        setenv("BRIVANE_ANNOUNCE_ADDRESS", "127.0.0.1", 1);
        setenv("BRIVANE_LINK_PORT", std::to_string(freeLoopbackPort()).c_str(), 1);
        QCoreApplication::setOrganizationName(QString::fromUtf8(ShellText::organisationName));
        QCoreApplication::setOrganizationDomain(QString::fromUtf8(ShellText::organisationDomain));
        QCoreApplication::setApplicationName(QString::fromUtf8(ShellText::applicationName));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        // QApplication keeps references to argc and argv for its whole life, so they must be
        // static and not locals.
        static int argc = 1;
        static char arg0[] = "desktop_tests";
        static char* argv[] = {arg0, nullptr};
        new QApplication(argc, argv);

        setUpPlayerDrives();
        initPlayerModules();

        setDesktopPrintSink(collectLine);
        state = 1;
    }
    return state > 0;
}

SettingsHome::SettingsHome() : dir_(new QTemporaryDir()), previousDir_(QDir::currentPath())
{
    QDir::setCurrent(dir_->path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_->path() + "/config");
}

SettingsHome::~SettingsHome()
{
    QDir::setCurrent(previousDir_);
}

QString SettingsHome::path() const
{
    return dir_->path();
}

QString SettingsHome::playerFile() const
{
    return dir_->path() + "/Settings/BrivanePlayer.ini";
}

QString SettingsHome::defaultFile() const
{
    // The name follows from the default format, the organisation and application names, and the
    // path set in the constructor.
    return QSettings().fileName();
}

static void writeText(const QString& path, const QString& text)
{
    // QFile does not create missing folders, so they are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text.toUtf8());
}

void SettingsHome::writePlayerFile(const QString& text) const
{
    writeText(playerFile(), text);
}

void SettingsHome::writeDefaultFile(const QString& text) const
{
    writeText(defaultFile(), text);
}

unsigned int screenCorner(GLCanvas* canvas)
{
    const QPoint at = canvas->mapToGlobal(QPoint(canvas->width() - 4, canvas->height() - 4));
    // Window id 0 grabs from the screen itself, so the pixel is what is really shown there and not
    // what the canvas believes it drew.
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage();
    // Forces full alpha so the value compares equal to a qRgb colour.
    return shot.pixel(0, 0) | 0xff000000u;
}

bool waitUntil(bool (*condition)(void*), void* data, int ms)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the time, so one that already holds succeeds even with a zero
    // limit.
    while (!condition(data)) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(5);
    }
    return true;
}

void processEvents(int ms)
{
    QTest::qWait(ms);
}

MainWindow* makeShownWindow()
{
    auto* window = new MainWindow();
    window->show();
    if (!QTest::qWaitForWindowExposed(window, 5000))
        qWarning("the main window was not exposed");
    // A lambda without captures converts to the plain function pointer waitUntil takes, so the
    // window travels through the data argument.
    waitUntil([](void* w) { return static_cast<MainWindow*>(w)->canvas()->luaApplication()->isInitialized(); },
              window, 5000);
    processEvents(50);
    return window;
}

QStringList takePrintedLines()
{
    QStringList lines = s_printed;
    s_printed.clear();
    return lines;
}
