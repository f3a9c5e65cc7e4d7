/*
 * Plays a project folder through one Lua application, from set-up to teardown, and gathers what it
 * prints, together with error texts, in one sink. Process-wide set-up is attempted once; a run
 * then points the three drives at its folders, builds a state, loads the listed files, broadcasts
 * start, steps the frames and broadcasts exit. The first failure after initialization skips the
 * remaining stages, yet the teardown and the reset of the event queue still happen. The project's
 * list file decides both which Lua files load and which folder serves as the resource drive.
 */
#include "headlesshost.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "2dsg/errorstatus.h"
#include "libs/core/event.h"
#include "libs/platform/gapplication.h"
#include "libs/platform/gaudio.h"
#include "libs/platform/gevent.h"
#include "libs/platform/ggeolocation.h"
#include "libs/platform/ghttp.h"
#include "libs/platform/ginput.h"
#include "libs/platform/gtexture.h"
#include "libs/vfs/gpath.h"
#include "luabinding/bindall.h"
#include "luabinding/luaapplication.h"
#include "luabinding/physics/box2dbinder2.h"
#include "offscreengl.h"

namespace {

// The two targets are independent: text may be null, and with echo off as well the output is
// dropped.
struct Output {
    std::string* text;
    bool echo;

    void add(const char* s, size_t n)
    {
        if (text)
            text->append(s, n);
        if (echo) {
            std::fwrite(s, 1, n, stdout);
            // Flushed piece by piece, so text printed before a crash has already left the process.
            std::fflush(stdout);
        }
    }
    void addLine(const std::string& s)
    {
        add(s.data(), s.size());
        add("\n", 1);
    }
};

void printSink(const char* text, int length, void* data)
{
    if (!text)
        return;
    // A negative length marks NUL-terminated text; otherwise exactly that many bytes are taken,
    // embedded NULs included.
    const size_t n = length < 0 ? std::strlen(text) : size_t(length);
    static_cast<Output*>(data)->add(text, n);
}

// Calls the project's `headlessFrame(n)`, inside the frame entry.
class LuaFrameHook : public FrameCallback {
public:
    explicit LuaFrameHook(lua_State* L) : L_(L) {}
    void onFrame() override
    {
        // Counted before the lookup, so the number follows the frames and not the calls: a
        // function first defined after three frames have passed is called with 4.
        ++frame_;
        lua_getglobal(L_, "headlessFrame");
        if (!lua_isfunction(L_, -1)) {
            // The value that is not a function must come off, or the stack would grow by one slot
            // per frame.
            lua_pop(L_, 1);
            return;
        }
        lua_pushinteger(L_, frame_);
        // An unprotected call: an error leaves this method and is caught by the frame entry, which
        // puts it into the run's status.
        lua_call(L_, 1, 0);
    }

private:
    lua_State* L_;
    int frame_ = 0;
};

// A folder that exists for one run; made when none was given.
class RunFolder {
public:
    explicit RunFolder(const std::string& given)
    {
        // A given folder is used as it stands and is never deleted here, since owned_ stays false.
        if (!given.empty()) {
            path_ = given;
            return;
        }
        std::error_code ec;
        std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec)
            base = "/tmp";
        std::string pattern = (base / "brivane-headless-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern holds the real name afterwards. If it
        // fails, path() stays empty and the destructor removes nothing.
        if (mkdtemp(pattern.data())) {
            path_ = pattern;
            owned_ = true;
        }
    }
    ~RunFolder()
    {
        if (owned_) {
            // The overload with an error code keeps a failed removal from throwing out of the
            // destructor.
            std::error_code ec;
            std::filesystem::remove_all(path_, ec);
        }
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool owned_ = false;
};

}  // namespace

bool headlessSetUp(std::string* error)
{
    static int state = 0;  // 0 not tried, 1 ready, -1 failed
    static std::string reason;
    if (state == 0) {
        // Marked as failed before the attempt, so a failure is remembered: later calls return
        // false with the same stored reason and do not try again.
        state = -1;
        if (testsupport::setUpOffscreenGL(&reason)) {
            gpath_init();
            gpath_addDrivePrefix(GPATH_DRIVE_RESOURCE, "|R|");
            gpath_addDrivePrefix(GPATH_DRIVE_RESOURCE, "|r|");
            gpath_addDrivePrefix(GPATH_DRIVE_DOCUMENTS, "|D|");
            gpath_addDrivePrefix(GPATH_DRIVE_DOCUMENTS, "|d|");
            gpath_addDrivePrefix(GPATH_DRIVE_TEMPORARY, "|T|");
            gpath_addDrivePrefix(GPATH_DRIVE_TEMPORARY, "|t|");
            // The resource drive is the one that does not get the writable flag.
            gpath_setDriveFlags(GPATH_DRIVE_RESOURCE,
                                GPATH_FLAG_NAME_KEY | GPATH_FLAG_MTIME_KEY);
            gpath_setDriveFlags(GPATH_DRIVE_DOCUMENTS,
                                GPATH_FLAG_WRITABLE | GPATH_FLAG_MTIME_KEY);
            gpath_setDriveFlags(GPATH_DRIVE_TEMPORARY,
                                GPATH_FLAG_WRITABLE | GPATH_FLAG_MTIME_KEY);
            gpath_setAbsolutePathFlags(GPATH_FLAG_WRITABLE | GPATH_FLAG_MTIME_KEY);
            gpath_setDefaultDrive(GPATH_DRIVE_RESOURCE);
            gvfs_init();
            gevent_Init();
            gapplication_init();
            ginput_init();
            ggeolocation_init();
            ghttp_Init();
            gtexture_init();
            gaudio_Init();
            setPhysicsModuleRegistration(registerBox2DBinder2);
            state = 1;
        }
    }
    if (state < 0 && error)
        *error = reason;
    return state > 0;
}

namespace {

// The whole play message kept by a working folder: kind byte 2, then the
// NUL-closed names.
bool isPlayMessage(const std::string& text)
{
    // The emptiness test must come first, as it guards text[0]. A list of printable names cannot
    // match, since no printable character has the value 2.
    return !text.empty() && text[0] == 2;
}

// Sets found by whether the file opened, which lets callers tell an empty file from an absent one.
std::string readWhole(const std::filesystem::path& path, bool* found)
{
    std::ifstream in(path, std::ios::binary);
    *found = bool(in);
    std::string text;
    if (in)
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return text;
}

}  // namespace

std::vector<std::string> headlessProjectFiles(const std::string& projectDir)
{
    bool found = false;
    const std::string text = readWhole(std::filesystem::path(projectDir) / "luafiles.txt", &found);
    if (!found)
        return {"main.lua"};
    std::vector<std::string> files;
    if (isPlayMessage(text)) {
        // Starts behind the kind byte. With byte 2, "a.lua", NUL, "b.lua", NUL (13 bytes) the
        // names are cut at 1 to 6 and 7 to 12, and start becomes 13, which ends the loop.
        size_t start = 1;
        while (start < text.size()) {
            size_t end = text.find('\0', start);
            if (end == std::string::npos)
                end = text.size();
            if (end > start)
                files.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return files;
    }
    size_t start = 0;
    // An end set to the text size makes start one larger, which stops the loop. An empty list file
    // therefore yields no names at all, not "main.lua".
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // Strips the carriage return of CRLF files and trailing blanks; leading blanks stay part
        // of the name.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (!line.empty())
            files.push_back(line);
        start = end + 1;
    }
    return files;
}

std::string headlessResourceDir(const std::string& projectDir)
{
    const std::filesystem::path dir(projectDir);
    bool found = false;
    const std::string text = readWhole(dir / "luafiles.txt", &found);
    std::error_code ec;
    // Both conditions are needed: a play message without a "resource" folder beside it falls back
    // to the project folder.
    if (found && isPlayMessage(text) && std::filesystem::is_directory(dir / "resource", ec))
        return (dir / "resource").string();
    return projectDir;
}

HeadlessResult runHeadlessProject(const HeadlessRun& run, std::string* output)
{
    Output out{output, run.echo};
    std::string reason;
    if (!headlessSetUp(&reason)) {
        out.addLine(reason);
        return HEADLESS_SETUP_ERROR;
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(run.projectDir, ec)) {
        out.addLine("no project folder: " + run.projectDir);
        return HEADLESS_SETUP_ERROR;
    }

    // Declared before the host, so they are destroyed after it and the folders outlast the Lua
    // state.
    RunFolder documents(run.documentsDir);
    RunFolder temporary(run.temporaryDir);
    const std::string resources = headlessResourceDir(run.projectDir);
    setResourceDirectory(resources.c_str());
    setDocumentsDirectory(documents.path().c_str());
    setTemporaryDirectory(temporary.path().c_str());

    HeadlessResult result = HEADLESS_OK;
    LuaApplication host;
    host.setHardwareDimensions(run.hardwareWidth, run.hardwareHeight);
    // The sink receives the address of the local out, which therefore has to outlive the host.
    host.setPrintFunc(printSink, &out);

    ErrorStatus status;
    host.initialize(&status);
    if (status.failed()) {
        // Not fatal: the state is built; the project still runs.
        out.addLine(status.message());
        // A successful load leaves an earlier failure in the status, so without this reset a
        // start-up error would be taken for an error of the first file.
        status = ErrorStatus();
    }
    if (run.prepare)
        run.prepare(&host, run.prepareData);

    // Needs the state built by initialize and keeps its raw pointer, so the state must not be
    // rebuilt while the hook is in use.
    LuaFrameHook hook(host.getLuaState());
    host.addFrameCallback(&hook);

    for (const std::string& file : headlessProjectFiles(run.projectDir)) {
        host.loadFile(file.c_str(), &status);
        if (status.failed()) {
            out.addLine(status.message());
            result = HEADLESS_LUA_ERROR;
            break;
        }
    }

    if (result == HEADLESS_OK) {
        Event start(Event::APPLICATION_START);
        host.broadcastEvent(&start, &status);
        if (status.failed()) {
            out.addLine(status.message());
            result = HEADLESS_LUA_ERROR;
        }
    }

    // With zero frames the loop is skipped, but the start and exit events are still sent.
    for (int frame = 0; result == HEADLESS_OK && frame < run.frames; ++frame) {
        host.enterFrame(&status);
        if (status.failed()) {
            out.addLine(status.message());
            result = HEADLESS_LUA_ERROR;
            break;
        }
        host.clearBackground();
        host.renderFrame();
    }

    if (result == HEADLESS_OK) {
        Event exit(Event::APPLICATION_EXIT);
        host.broadcastEvent(&exit, &status);
        if (status.failed()) {
            out.addLine(status.message());
            result = HEADLESS_LUA_ERROR;
        }
    }

    // The hook is a local holding the Lua state pointer, so it is taken off before deinitialize
    // destroys that state.
    host.removeFrameCallback(&hook);
    host.deinitialize();
    // Nothing queued for this run may reach the next one.
    gevent_Cleanup();
    // headlessSetUp starts the event module only on its first pass, so it is started again here
    // for the next run.
    gevent_Init();
    return result;
}
