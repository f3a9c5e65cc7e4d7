/*
 * Runs the stdio-like wrappers against real files in a scratch folder, with drive 0 on its "res"
 * folder and drive 1 on "docs". The fixture sets up the path mapping before the file layer and
 * takes them down in reverse order. The tests write a file and read it back, open files by
 * relative, prefixed and absolute name, and check the results for missing files and null
 * arguments. Plain stdio and stat prepare or check the disk where a test should not depend on the
 * wrappers alone.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "libs/vfs/gpath.h"
#include "libs/vfs/gstdio.h"

namespace {

class StdioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/brivane-vfs-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    ASSERT_EQ(mkdir((root_ + "/res").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((root_ + "/docs").c_str(), 0700), 0);
    gpath_init();
    gpath_addDrivePrefix(0, "|R|");
    gpath_addDrivePrefix(1, "|D|");
    gpath_setDefaultDrive(0);
    setResourceDirectory((root_ + "/res").c_str());
    setDocumentsDirectory((root_ + "/docs").c_str());
    gvfs_init();
  }
  void TearDown() override {
    gvfs_cleanup();
    gpath_cleanup();
    std::string cmd = "rm -rf '" + root_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string root_;
};

TEST_F(StdioTest, WriteThenReadBackThroughADrive) {
  FILE* f = g_fopen("|D|save.txt", "wb");
  ASSERT_NE(f, nullptr);
  const char head[] = "12 34\n";
  EXPECT_EQ(g_fwrite(head, 1, std::strlen(head), f), std::strlen(head));
  // As with standard fputs, success is any non-negative value, so no exact number is expected.
  EXPECT_GE(g_fputs("second line\nlast", f), 0);
  EXPECT_EQ(g_fflush(f), 0);
  EXPECT_EQ(g_fclose(f), 0);

  struct stat st;
  ASSERT_EQ(stat((root_ + "/docs/save.txt").c_str(), &st), 0);
  // 6 bytes from the first write and 16 from the second, with no terminating zeros stored.
  EXPECT_EQ(st.st_size, 22);

  f = g_fopen("|D|save.txt", "rt");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(g_fseek(f, 0, SEEK_END), 0);
  EXPECT_EQ(g_ftell(f), 22);
  ASSERT_EQ(g_fseek(f, 0, SEEK_SET), 0);
  int a = 0, b = 0;
  EXPECT_EQ(g_fscanf(f, "%d %d", &a, &b), 2);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, 34);
  // The scan stops right after "34" and leaves the newline unread. Without this read the next
  // g_fgets would return just "\n".
  EXPECT_EQ(g_fgetc(f), '\n');
  char line[8];
  // Eight bytes hold seven characters and the terminator, so the 12-character line takes two
  // calls.
  ASSERT_NE(g_fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "second ");  // cut to the buffer
  ASSERT_NE(g_fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "line\n");
  // Zero-filled because g_fread adds no terminator, and the string comparison needs one after the
  // 4 bytes.
  char rest[16] = {};
  EXPECT_EQ(g_fread(rest, 1, sizeof rest, f), 4u);
  EXPECT_STREQ(rest, "last");
  // Set because the read asked for 16 bytes and ran into the end after 4.
  EXPECT_TRUE(g_feof(f));
  EXPECT_EQ(g_fgetc(f), EOF);
  EXPECT_EQ(g_fgets(line, sizeof line, f), nullptr);
  g_fclose(f);
}

TEST_F(StdioTest, RelativeNamesOpenOnTheResourceDrive) {
  FILE* w = std::fopen((root_ + "/res/data.txt").c_str(), "w");
  ASSERT_NE(w, nullptr);
  std::fputs("7", w);
  std::fclose(w);
  for (const char* name : {"data.txt", "|R|data.txt"}) {
    SCOPED_TRACE(name);
    FILE* f = g_fopen(name, "r");
    ASSERT_NE(f, nullptr);
    int v = 0;
    EXPECT_EQ(g_fscanf(f, "%d", &v), 1);
    EXPECT_EQ(v, 7);
    g_fclose(f);
  }
  std::string abs = root_ + "/res/data.txt";
  FILE* f = g_fopen(abs.c_str(), "r");
  ASSERT_NE(f, nullptr);
  g_fclose(f);
}

TEST_F(StdioTest, MissingFileAndRemove) {
  // Cleared first, so that the ENOENT below must come from this call.
  errno = 0;
  EXPECT_EQ(g_fopen("|D|missing.txt", "rb"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  // "|X|" is not registered, so this is looked up as an ordinary name on the resource drive, where
  // no such file exists.
  EXPECT_EQ(g_fopen("|X|missing.txt", "rb"), nullptr);

  FILE* f = g_fopen("|D|gone.txt", "w");
  ASSERT_NE(f, nullptr);
  g_fclose(f);
  EXPECT_EQ(g_remove("|D|gone.txt"), 0);
  EXPECT_EQ(g_fopen("|D|gone.txt", "r"), nullptr);
  EXPECT_NE(g_remove("|D|gone.txt"), 0);
}

TEST_F(StdioTest, NullArgumentsFailCleanly) {
  errno = 0;
  EXPECT_EQ(g_fopen(nullptr, "rb"), nullptr);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(g_fopen("a.txt", nullptr), nullptr);
  EXPECT_EQ(g_fclose(nullptr), EOF);
  char buf[4];
  EXPECT_EQ(g_fread(buf, 1, 4, nullptr), 0u);
  EXPECT_EQ(g_fwrite(buf, 1, 4, nullptr), 0u);
  EXPECT_EQ(g_fgets(buf, 4, nullptr), nullptr);
  EXPECT_EQ(g_fgetc(nullptr), EOF);
  // A null stream counts as being at its end, so a loop that reads until end of file stops.
  EXPECT_NE(g_feof(nullptr), 0);
  EXPECT_EQ(g_fseek(nullptr, 0, SEEK_SET), -1);
  EXPECT_EQ(g_ftell(nullptr), -1);
  int v;
  EXPECT_EQ(g_fscanf(nullptr, "%d", &v), EOF);
  EXPECT_EQ(g_fputs("x", nullptr), EOF);
  EXPECT_EQ(g_remove(nullptr), -1);

  FILE* f = g_fopen("|D|n.txt", "w");
  ASSERT_NE(f, nullptr);
  // A size of 0 leaves no room even for the terminator.
  EXPECT_EQ(g_fgets(buf, 0, f), nullptr);
  g_fclose(f);
}

}  // namespace
