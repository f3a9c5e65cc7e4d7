/*
 * Checks the logger by installing a sink that copies each message into a shared vector and
 * comparing levels and text. The fixture empties that vector and remembers the current level
 * before each test, then removes the sink and restores the level, so a filter set in one test does
 * not reach the next. The last test installs no sink and reads the fallback output on stderr.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "libs/platform/glog.h"

namespace {

std::vector<std::pair<int, std::string>> g_lines;

void sink(int level, const char* text, void*) { g_lines.emplace_back(level, text); }

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_lines.clear();
    saved_ = glog_getLevel();
    glog_setSink(sink, nullptr);
  }
  void TearDown() override {
    glog_setSink(nullptr, nullptr);
    glog_setLevel(saved_);
  }
  int saved_ = GLOG_INFO;
};

TEST_F(LogTest, DefaultLevelIsInfoAndFormatsLikePrintf) {
  // Holds as long as no code changed the level before this fixture was set up.
  EXPECT_EQ(saved_, GLOG_INFO);
  glog_v("fps: %g %d", 59.5, 12);
  glog_d("debug");
  glog_i("GL_VERSION:%s\n", "2.1");
  glog_w("warn %d", 1);
  glog_e("*%s* stack NOT ok begin:%d end:%d delta:%d", "f", 1, 2, 1);
  ASSERT_EQ(g_lines.size(), 3u);
  EXPECT_EQ(g_lines[0], std::make_pair(GLOG_INFO, std::string("GL_VERSION:2.1\n")));
  EXPECT_EQ(g_lines[1], std::make_pair(GLOG_WARNING, std::string("warn 1")));
  EXPECT_EQ(g_lines[2].second, "*f* stack NOT ok begin:1 end:2 delta:1");
}

TEST_F(LogTest, LevelFilterIsSettableAndClamped) {
  glog_setLevel(GLOG_VERBOSE);
  glog_v("fps: %g %d", 60.0, 3);
  glog_d("d");
  ASSERT_EQ(g_lines.size(), 2u);
  EXPECT_EQ(g_lines[0].second, "fps: 60 3");

  glog_setLevel(GLOG_NONE);
  glog_e("dropped");
  EXPECT_EQ(g_lines.size(), 2u);

  glog_setLevel(100);
  EXPECT_EQ(glog_getLevel(), GLOG_NONE);
  glog_setLevel(-3);
  EXPECT_EQ(glog_getLevel(), GLOG_VERBOSE);
  // 42 is above the known levels, so it is recorded as an error.
  glog_log(42, "clamped to error");
  EXPECT_EQ(g_lines.back().first, GLOG_ERROR);
}

TEST_F(LogTest, LongMessagesAreNotCut) {
  std::string big(5000, 'x');
  glog_e("%s!", big.c_str());
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_EQ(g_lines[0].second, big + "!");
}

TEST(LogDefault, StderrGetsOneLinePerMessage) {
  testing::internal::CaptureStderr();
  // Output adds the missing newline here, but does not double the one in the next message.
  glog_e("first");
  glog_i("second\n");
  glog_v("hidden");
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "E: first\nI: second\n");
}

}  // namespace
