// brivane_headless [--frames N] [--documents DIR] [--temporary DIR] PROJECT_DIR
//
// Runs the project's Lua files in a Lua host with an offscreen OpenGL context
// for N frames (default 1), writing everything the project prints, and the
// text of the error that ended it, to stdout. Exit status: 0 finished, 1 a Lua
// error ended the run, 2 bad arguments or no OpenGL context.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "headlesshost.h"
#include "libs/platform/glog.h"

static int usage()
{
    std::fprintf(stderr,
                 "usage: brivane_headless [--frames N] [--documents DIR] [--temporary DIR] "
                 "PROJECT_DIR\n");
    return HEADLESS_SETUP_ERROR;
}

int main(int argc, char** argv)
{
    // Only the project's output on stdout; warnings and errors still reach stderr.
    glog_setLevel(GLOG_WARNING);
    HeadlessRun run;
    run.echo = true;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(arg, "--frames") == 0 && hasValue) {
            char* end = nullptr;
            const long frames = std::strtol(argv[++i], &end, 10);
            if (!end || *end != '\0' || frames < 0 || frames > 1000000)
                return usage();
            run.frames = int(frames);
        } else if (std::strcmp(arg, "--documents") == 0 && hasValue) {
            run.documentsDir = argv[++i];
        } else if (std::strcmp(arg, "--temporary") == 0 && hasValue) {
            run.temporaryDir = argv[++i];
        } else if (arg[0] == '-' || !run.projectDir.empty()) {
            return usage();
        } else {
            run.projectDir = arg;
        }
    }
    if (run.projectDir.empty())
        return usage();
    return runHeadlessProject(run, nullptr);
}
