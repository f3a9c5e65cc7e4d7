// The brivane_headless program itself: stdout carries exactly the project's
// output, and the exit status tells how the run ended.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

// Runs the built program through the shell and checks its captured standard output and exit
// status. Tests pass an argument string, with fixture folders quoted by project, to runProgram,
// which returns both results together.
struct ProgramRun {
    std::string output;
    int status = -1;
};

ProgramRun runProgram(const std::string& arguments)
{
    ProgramRun run;
    // The arguments go in unquoted so the shell splits them: "a b" arrives as two words. Standard
    // error is dropped, leaving standard output alone.
    const std::string command =
        std::string("'") + BRIVANE_HEADLESS_PROGRAM + "' " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        run.output.append(buffer, n);
    const int status = pclose(pipe);
    // pclose returns a wait status, not the exit code; an abnormal end gives -1, which no exit
    // code equals.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string project(const char* name)
{
    return std::string("'") + BRIVANE_TEST_DATA_DIR + "/projects/" + name + "'";
}

TEST(HeadlessProgram, WritesTheOutputAndTellsHowTheRunEnded)
{
    ProgramRun ok = runProgram(project("luafiles"));
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.output, "first\nsecond\tfrom first\n");

    ProgramRun failed = runProgram("--frames 3 " + project("frameerror"));
    EXPECT_EQ(failed.status, 1);
    // rfind from position 0 can match only at the start, so the rest of the error message stays
    // free.
    EXPECT_EQ(failed.output.rfind("loaded\nframe\t1\nframe\t2\nmain.lua:6: attempt to index", 0),
              0u)
        << failed.output;
}

TEST(HeadlessProgram, RefusesBadArguments)
{
    for (const char* arguments : {"", "--frames", "--frames -1 x", "--frames 2x x", "--bogus x",
                                  "a b"})
        EXPECT_EQ(runProgram(arguments).status, 2) << arguments;
    ProgramRun missing = runProgram("/nonexistent/project");
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.output, "no project folder: /nonexistent/project\n");
}

}  // namespace
