/*
 * Formats printf-style messages and passes each one to a sink, or to stderr while no sink is set.
 * The per-level functions and glog_log all end in vlog, which checks the level before it formats.
 * The level is atomic, while the sink and its data pointer share a mutex because they must change
 * as a pair.
 */
#include "glog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace {

std::atomic<int> g_level{GLOG_INFO};
std::mutex g_sinkMutex;
glog_Sink g_sink = nullptr;
void* g_sinkData = nullptr;

const char* levelTag(int level) {
  switch (level) {
    case GLOG_VERBOSE: return "V";
    case GLOG_DEBUG: return "D";
    case GLOG_INFO: return "I";
    case GLOG_WARNING: return "W";
    default: return "E";
  }
}

void vlog(int level, const char* format, va_list args) {
  if (level < g_level.load() || !format) return;
  va_list copy;
  va_copy(copy, args);
  // Measuring uses up a va_list, so it runs on the copy and leaves args for the real pass. For
  // "abc" n is 3, the buffer gets 4 bytes for the terminator, and the last resize cuts it back to
  // 3.
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) return;
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(&text[0], text.size(), format, args);
  text.resize(static_cast<size_t>(n));

  glog_Sink sink;
  void* data;
  {
    // The lock ends before the sink is called, so a sink can itself log or call glog_setSink
    // without deadlock.
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    sink = g_sink;
    data = g_sinkData;
  }
  if (sink) {
    sink(level, text.c_str(), data);
    return;
  }
  bool newline = text.empty() || text.back() != '\n';
  std::fprintf(stderr, "%s: %s%s", levelTag(level), text.c_str(), newline ? "\n" : "");
}

}  // namespace

#define GLOG_LEVEL_FUNCTION(name, level) \
  void name(const char* format, ...) {   \
    va_list args;                        \
    va_start(args, format);              \
    vlog(level, format, args);           \
    va_end(args);                        \
  }

GLOG_LEVEL_FUNCTION(glog_v, GLOG_VERBOSE)
GLOG_LEVEL_FUNCTION(glog_d, GLOG_DEBUG)
GLOG_LEVEL_FUNCTION(glog_i, GLOG_INFO)
GLOG_LEVEL_FUNCTION(glog_w, GLOG_WARNING)
GLOG_LEVEL_FUNCTION(glog_e, GLOG_ERROR)

void glog_log(int level, const char* format, ...) {
  if (level < GLOG_VERBOSE) level = GLOG_VERBOSE;
  if (level > GLOG_ERROR) level = GLOG_ERROR;
  va_list args;
  va_start(args, format);
  vlog(level, format, args);
  va_end(args);
}

void glog_setLevel(int level) {
  if (level < GLOG_VERBOSE) level = GLOG_VERBOSE;
  if (level > GLOG_NONE) level = GLOG_NONE;
  g_level.store(level);
}

int glog_getLevel() { return g_level.load(); }

void glog_setSink(glog_Sink sink, void* data) {
  std::lock_guard<std::mutex> lock(g_sinkMutex);
  g_sink = sink;
  g_sinkData = sink ? data : nullptr;
}
