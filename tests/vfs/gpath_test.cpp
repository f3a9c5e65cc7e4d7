/*
 * Exercises the mapping from names such as "|D|save.txt" to file paths, using global drive state
 * that is built anew for each test. Setup starts with gpath_init, then registers prefixes, flags,
 * the default drive and the folders, and teardown clears it so that nothing carries over. The
 * tests compare strings, drive numbers and flags, first for the standard setup, then after changes
 * to it, and last for a setup without folders.
 */
#include <gtest/gtest.h>

#include <string>

#include "libs/vfs/gpath.h"

namespace {

// The drives as the player sets them up.
class DriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gpath_init();
    gpath_addDrivePrefix(0, "|R|");
    // Prefixes are matched by exact case, so each drive registers both spellings.
    gpath_addDrivePrefix(0, "|r|");
    gpath_addDrivePrefix(1, "|D|");
    gpath_addDrivePrefix(1, "|d|");
    gpath_addDrivePrefix(2, "|T|");
    gpath_addDrivePrefix(2, "|t|");
    gpath_setDriveFlags(0, 5);
    gpath_setDriveFlags(1, 6);
    gpath_setDriveFlags(2, 6);
    gpath_setAbsolutePathFlags(6);
    gpath_setDefaultDrive(0);
    setResourceDirectory("/res");
    // This folder ends in a slash and the other two do not, so the joining code is tested for
    // adding one only where it is missing.
    setDocumentsDirectory("/docs/");
    setTemporaryDirectory("/tmp/t");
  }
  void TearDown() override { gpath_cleanup(); }
};

struct NameCase {
  const char* name;
  int drive;
  const char* path;
  int flags;
};

TEST_F(DriveTest, NamesResolveByPrefixDefaultDriveOrAsAbsolute) {
  const NameCase cases[] = {
      {"|R|a.png", 0, "/res/a.png", 5},
      {"|r|gfx/a.png", 0, "/res/gfx/a.png", 5},
      {"|D|save.txt", 1, "/docs/save.txt", 6},
      {"|d|save.txt", 1, "/docs/save.txt", 6},
      {"|T|x.bin", 2, "/tmp/t/x.bin", 6},
      {"|t|x.bin", 2, "/tmp/t/x.bin", 6},
      {"main.lua", 0, "/res/main.lua", 5},
      {"sub/dir/b.txt", 0, "/res/sub/dir/b.txt", 5},
      // Text that only looks like a prefix is an ordinary relative name.
      {"|X|a.txt", 0, "/res/|X|a.txt", 5},
      {"|x|a.txt", 0, "/res/|x|a.txt", 5},
      {"|D", 0, "/res/|D", 5},
      {"D|a.txt", 0, "/res/D|a.txt", 5},
      {"/abs/file.txt", GPATH_ABSOLUTE, "/abs/file.txt", 6},
      {"/", GPATH_ABSOLUTE, "/", 6},
      {"|R|/lead.txt", 0, "/res/lead.txt", 5},
      {"|R|", 0, "/res/", 5},
      {"", 0, "/res/", 5},
  };
  // Both path functions must agree on each name. "|R|/lead.txt" must not produce a double slash,
  // and an empty name gives the default drive's folder itself.
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gpath_getPathDrive(c.name), c.drive);
    EXPECT_STREQ(g_pathForFile(c.name), c.path);
    EXPECT_STREQ(gpath_transform(c.name), c.path);
    EXPECT_EQ(gpath_getDriveFlags(gpath_getPathDrive(c.name)), c.flags);
  }
}

TEST_F(DriveTest, FlagsOfUnknownDrivesAreZero) {
  EXPECT_EQ(gpath_getDriveFlags(3), 0);
  EXPECT_EQ(gpath_getDriveFlags(-7), 0);
  // Not a numbered drive: its flags come from gpath_setAbsolutePathFlags.
  EXPECT_EQ(gpath_getDriveFlags(GPATH_ABSOLUTE), 6);
}

TEST_F(DriveTest, DirectoriesHaveGetters) {
  EXPECT_STREQ(getResourceDirectory(), "/res");
  // The getter returns the text as it was set, trailing slash included.
  EXPECT_STREQ(getDocumentsDirectory(), "/docs/");
  EXPECT_STREQ(getTemporaryDirectory(), "/tmp/t");
  EXPECT_STREQ(gpath_getDrivePath(1), "/docs/");
  EXPECT_STREQ(gpath_getDrivePath(9), "");
}

TEST_F(DriveTest, DefaultDriveTakesOtherRelativeNames) {
  gpath_setDefaultDrive(1);
  EXPECT_EQ(gpath_getPathDrive("a.txt"), 1);
  EXPECT_STREQ(g_pathForFile("a.txt"), "/docs/a.txt");
  EXPECT_STREQ(g_pathForFile("|R|a.txt"), "/res/a.txt");
}

TEST_F(DriveTest, NewFoldersApplyToLaterNames) {
  setResourceDirectory("/other/project");
  EXPECT_STREQ(g_pathForFile("main.lua"), "/other/project/main.lua");
  // With a null folder the prefix is still removed, but nothing is put in front, so the rest stays
  // relative.
  setDocumentsDirectory(nullptr);
  EXPECT_STREQ(g_pathForFile("|D|a.txt"), "a.txt");
}

TEST_F(DriveTest, PrefixMovesToTheDriveThatAddsItLast) {
  gpath_addDrivePrefix(2, "|D|");
  EXPECT_EQ(gpath_getPathDrive("|D|a"), 2);
  EXPECT_EQ(gpath_getPathDrive("|d|a"), 1);
  // Empty and null prefixes must be ignored. An empty one would match the start of any name and
  // could pull "a" away from default drive 0.
  gpath_addDrivePrefix(1, "");
  gpath_addDrivePrefix(1, nullptr);
  EXPECT_EQ(gpath_getPathDrive("a"), 0);
}

TEST_F(DriveTest, LongestPrefixWins) {
  // The whole prefix is cut off, "cache/" included, so "x" lands directly in drive 2's folder.
  // "|R|cachex" lacks the slash and falls back to the shorter "|R|".
  gpath_addDrivePrefix(2, "|R|cache/");
  EXPECT_EQ(gpath_getPathDrive("|R|cache/x"), 2);
  EXPECT_STREQ(g_pathForFile("|R|cache/x"), "/tmp/t/x");
  EXPECT_EQ(gpath_getPathDrive("|R|cachex"), 0);
}

TEST_F(DriveTest, NullNameGivesEmptyPathAndDefaultDrive) {
  EXPECT_STREQ(g_pathForFile(nullptr), "");
  EXPECT_STREQ(gpath_transform(nullptr), "");
  EXPECT_EQ(gpath_getPathDrive(nullptr), 0);
}

// Uses no fixture, because it needs drives whose folders were not set.
TEST(DriveSetup, WithoutFoldersNamesStayRelative) {
  gpath_init();
  gpath_addDrivePrefix(1, "|D|");
  EXPECT_STREQ(g_pathForFile("a.txt"), "a.txt");
  EXPECT_STREQ(g_pathForFile("|D|a.txt"), "a.txt");
  EXPECT_EQ(gpath_getDefaultDrive(), 0);
  gpath_cleanup();
  // Cleanup has removed the prefix, so the name now counts as an ordinary relative one on drive 0.
  EXPECT_EQ(gpath_getPathDrive("|D|a.txt"), 0);
}

}  // namespace
