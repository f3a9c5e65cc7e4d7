#pragma once
// Runs a project folder in a real Lua host without a window: an offscreen
// OpenGL context stands in for the canvas, print output is collected (or sent
// to stdout), and the project gets a number of frames.
//
// Drives: "|R|" (the default) is the project folder, or its "resource" folder
// for a player's working folder; "|D|" and "|T|" are the given folders, or
// fresh ones under the system temporary folder. "properties.bin" is not read.
//
// Besides the engine's own frame events, every frame calls the global Lua
// function `headlessFrame(n)` (n from 1) when the project defines one; it runs
// inside the frame entry, so its errors end the run like any frame error.
#include <string>
#include <vector>

class LuaApplication;

struct HeadlessRun {
    std::string projectDir;
    int frames = 1;
    std::string documentsDir;  // empty: a fresh folder
    std::string temporaryDir;  // empty: a fresh folder
    int hardwareWidth = 320;
    int hardwareHeight = 480;
    bool echo = false;  // also write the output to stdout as it comes
    // Called after initialize, before the first file loads (for tests).
    void (*prepare)(LuaApplication* host, void* data) = nullptr;
    void* prepareData = nullptr;
};

enum HeadlessResult {
    HEADLESS_OK = 0,
    HEADLESS_LUA_ERROR = 1,   // a file, a frame or a broadcast raised; its text ends the output
    HEADLESS_SETUP_ERROR = 2, // no OpenGL context or no project folder
};

// Once per process: the Qt GUI application, the offscreen OpenGL context with
// GLEW, the platform modules and the drives. False with a reason when the
// context cannot be had (not under a display).
bool headlessSetUp(std::string* error);

// The project's Lua files from its "luafiles.txt": either the play message a
// working folder keeps (kind byte 2, then NUL-closed names) or one name per
// line (blank lines skipped). Without the file: "main.lua".
std::vector<std::string> headlessProjectFiles(const std::string& projectDir);
// The folder behind "|R|": "resource" inside a working folder (one whose
// "luafiles.txt" is a play message), else the project folder itself.
std::string headlessResourceDir(const std::string& projectDir);

// Loads the files in order, stopping at the first error; sends the
// application-start event; runs the frames (frame entry, clear, render);
// sends the application-exit event and tears the state down. Every error,
// start-up errors included, is written into the output as its text and a
// newline. `output` may be null.
HeadlessResult runHeadlessProject(const HeadlessRun& run, std::string* output);
