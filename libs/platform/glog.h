// Logging by level, printf-style. By default info and above go to stderr,
// each message followed by a newline unless it already ends with one.
#pragma once

#define GLOG_VERBOSE 0
#define GLOG_DEBUG 1
#define GLOG_INFO 2
#define GLOG_WARNING 3
#define GLOG_ERROR 4
#define GLOG_NONE 5  // as a level filter: nothing is logged

#if defined(__GNUC__)
#define GLOG_PRINTF(a, b) __attribute__((format(printf, a, b)))
#else
#define GLOG_PRINTF(a, b)
#endif

void glog_v(const char* format, ...) GLOG_PRINTF(1, 2);
void glog_d(const char* format, ...) GLOG_PRINTF(1, 2);
void glog_i(const char* format, ...) GLOG_PRINTF(1, 2);
void glog_w(const char* format, ...) GLOG_PRINTF(1, 2);
void glog_e(const char* format, ...) GLOG_PRINTF(1, 2);
void glog_log(int level, const char* format, ...) GLOG_PRINTF(2, 3);

// Messages below the level are dropped. Values are clamped to the range above.
void glog_setLevel(int level);
int glog_getLevel();

// Where messages go: the formatted text (no newline added) and its level.
// A null sink restores stderr.
typedef void (*glog_Sink)(int level, const char* text, void* data);
void glog_setSink(glog_Sink sink, void* data);
