// The life of the player process: identity, drives, platform modules,
// plug-ins, the window and the event loop, then shutdown in reverse.
#include "mainwindow.h"
#include "platformsetup.h"

#include "libs/core/pluginmanager.h"
#include "libs/platform/platform.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QSettings>
#include <QStringList>

#include <csignal>
#include <malloc.h>
#include <sys/stat.h>

namespace {

// Each "Plugins/*.so" beside the executable, in name order ignoring case. A
// library that fails is logged and skipped; the player goes on without it.
void registerPlugins()
{
    QDir dir(QStringLiteral("Plugins"));
    if (!dir.exists())
        return;
    const QByteArray dirPath = QFile::encodeName(dir.absolutePath());
    struct stat st;
    if (::stat(dirPath.constData(), &st) == 0 && (st.st_mode & S_IWOTH)) {
        // Anyone could drop code in there that would run as this user.
        glog_w("plugins: not loading from \"%s\": the folder is writable by every user", dirPath.constData());
        return;
    }
    const QStringList names =
        dir.entryList(QStringList() << QStringLiteral("*.so"), QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        const QString path = dir.absoluteFilePath(name);
        const QByteArray printable = path.toUtf8();
        // Resolve every symbol now, so a plug-in with a missing dependency fails
        // here instead of crashing the first time a hook runs.
        QLibrary lib(path);
        lib.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        if (!lib.load()) {
            glog_w("plugins: cannot load \"%s\": %s", printable.constData(), lib.errorString().toUtf8().constData());
            continue;
        }
        auto entry = reinterpret_cast<GGPluginEntryFunc>(lib.resolve("g_pluginMain"));
        if (!entry) {
            glog_w("plugins: \"%s\" has no g_pluginMain; skipped", printable.constData());
            continue;
        }
        if (!PluginManager::instance().registerPlugin(entry))
            glog_w("plugins: \"%s\" gave no plug-in record of version %d; skipped", printable.constData(),
                   BRIVANE_PLUGIN_VERSION);
        // A loaded library stays loaded until the process ends.
    }
}

}  // namespace

int brivanePlayerMain(int argc, char** argv)
{
    // Mesa allocates and frees megabytes of vertex and bin memory every frame.
    // With glibc's defaults that memory goes back to the kernel after each frame
    // (munmap, heap trims) and comes back as fresh zeroed pages on the next,
    // which costs a large share of the main thread's frame time: keep it.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);

    // Sockets send with MSG_NOSIGNAL; this also covers pipes and anything else.
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication::setOrganizationName(QString::fromUtf8(ShellText::organisationName));
    QCoreApplication::setOrganizationDomain(QString::fromUtf8(ShellText::organisationDomain));
    QCoreApplication::setApplicationName(QString::fromUtf8(ShellText::applicationName));
    QSettings::setDefaultFormat(QSettings::IniFormat);

    auto* app = new QApplication(argc, argv);

    // "Plugins" and "Settings" are found beside the executable whatever the
    // directory the player was started from.
    QDir::setCurrent(QCoreApplication::applicationDirPath());

    setUpPlayerDrives();
    initPlayerModules();
    registerPlugins();

    auto* window = new MainWindow();
    window->show();

    int code = app->exec();

    // The window (and with it a running project) goes before any module.
    delete window;
    cleanupPlayerModules();
    delete app;
    return code;
}

#ifndef BRIVANE_PLAYER_NO_MAIN
int main(int argc, char** argv)
{
    return brivanePlayerMain(argc, argv);
}
#endif
