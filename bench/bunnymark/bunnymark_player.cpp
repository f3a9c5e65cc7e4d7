// bunnymark_player [--merge | --unmerged] [--count N] PROJECT_DIR
//
// Starts the player's own window and canvas as the player does, sets the
// hardware to 640x960 in landscape (a 960x640 canvas) at the "Unlimited" frame
// rate, copies the project into a working folder with its properties and file
// list, and opens that folder through File > Open Project. The project writes
// its result to standard output and quits the application. The canvas merges
// draws as the player does (--merge says so explicitly); --unmerged turns the
// shader engine's draw merging off, to compare.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTimer>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>

#include "2dsg/render/shaderengine.h"
#include "libs/core/pluginmanager.h"
#include "mainwindow.h"
#include "platformsetup.h"

namespace fs = std::filesystem;

namespace {

bool s_merge = true;
QString s_folder;

void pluginMain(lua_State*, int) {}

// Every frame: the draw-merging choice (the canvas sets its own after it
// builds a state, so it is applied again from the first frame on).
void enterFrame(lua_State*)
{
    if (ShaderEngine::engine)
        ShaderEngine::engine->setDrawMerging(s_merge);
}

void* pluginEntry()
{
    static GGPluginEntry entry = {BRIVANE_PLUGIN_VERSION, pluginMain, nullptr, enterFrame,
                                  nullptr, nullptr, nullptr, nullptr};
    return &entry;
}

QString chooseFolder(QWidget*, const QString&, const QString&)
{
    return s_folder;
}

void putInt(std::string& out, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff));
}

// properties.bin: logical 640x960 in landscape left, no scaling, no image scales.
std::string properties()
{
    std::string p(1, '\x0b');
    putInt(p, 0);    // scale mode
    putInt(p, 640);  // logical width
    putInt(p, 960);  // logical height
    putInt(p, 0);    // image scales
    putInt(p, 1);    // orientation
    for (int i = 0; i < 3 + 3 + 2; ++i)
        putInt(p, 0);
    return p;
}

bool writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return bool(out);
}

bool makeWorkingFolder(const fs::path& root, const fs::path& project, long count,
                       fs::path* folder)
{
    *folder = root / ("bunnymark-" + std::to_string(count));
    std::error_code ec;
    fs::remove_all(*folder, ec);
    fs::create_directories(*folder / "resource", ec);
    if (ec)
        return false;
    for (const char* name : {"main.lua", "bunny.png"}) {
        fs::copy_file(project / name, *folder / "resource" / name, ec);
        if (ec) {
            std::fprintf(stderr, "bunnymark: cannot copy %s: %s\n", name, ec.message().c_str());
            return false;
        }
    }
    return writeFile(*folder / "resource" / "count.txt", std::to_string(count) + "\n") &&
           writeFile(*folder / "properties.bin", properties()) &&
           writeFile(*folder / "luafiles.txt", std::string("\x02main.lua", 9) + '\0');
}

void trigger(MainWindow* window, const char* name)
{
    if (QAction* action = window->findChild<QAction*>(QString::fromLatin1(name)))
        action->trigger();
    else
        std::fprintf(stderr, "bunnymark: the window has no action %s\n", name);
}

int usage()
{
    std::fprintf(stderr, "usage: bunnymark_player [--merge | --unmerged] [--count N] PROJECT_DIR\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    long count = 1000;
    std::string project;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--merge") == 0) {
            s_merge = true;
        } else if (std::strcmp(argv[i], "--unmerged") == 0) {
            s_merge = false;
        } else if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc) {
            char* end = nullptr;
            count = std::strtol(argv[++i], &end, 10);
            if (!end || *end || count < 1 || count > 1000000)
                return usage();
        } else if (argv[i][0] == '-' || !project.empty()) {
            return usage();
        } else {
            project = argv[i];
        }
    }
    if (project.empty())
        return usage();
    const fs::path projectDir = fs::absolute(project);

    // As the player does (player/main.cpp): keep the memory Mesa frees every frame.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);

    // A private home for the settings and working folders of this run.
    char scratch[] = "/tmp/bunnymark-XXXXXX";
    if (!mkdtemp(scratch))
        return 2;
    setenv("XDG_RUNTIME_DIR", scratch, 1);
    setenv("XDG_CONFIG_HOME", scratch, 1);
    setenv("HOME", scratch, 1);

    QCoreApplication::setOrganizationName(QString::fromUtf8(ShellText::organisationName));
    QCoreApplication::setApplicationName(QString::fromUtf8(ShellText::applicationName));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    auto* app = new QApplication(argc, argv);
    QDir::setCurrent(QString::fromUtf8(scratch));

    setUpPlayerDrives();
    initPlayerModules();
    PluginManager::instance().registerPlugin(pluginEntry);

    auto* window = new MainWindow();
    window->show();
    trigger(window, "action640x960");
    trigger(window, "actionLandscape_Left");
    trigger(window, "actionOriginal");
    trigger(window, "actionUnlimited");

    int code = 0;
    fs::path folder;
    const QString root = MainWindow::workingRoot();
    if (root.isEmpty() || !makeWorkingFolder(root.toStdString(), projectDir, count, &folder)) {
        std::fprintf(stderr, "bunnymark: no working folder\n");
        code = 2;
    } else {
        s_folder = QString::fromStdString(folder.string());
        MainWindow::setDirectoryChooser(chooseFolder);
        QTimer::singleShot(0, window, [window]() { trigger(window, "actionOpen"); });
        QTimer::singleShot(600000, app, []() {
            std::fprintf(stderr, "bunnymark: no result after 600 s\n");
            QCoreApplication::exit(3);
        });
        code = app->exec();
    }

    delete window;
    cleanupPlayerModules();
    delete app;
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return code;
}
