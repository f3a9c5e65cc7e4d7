// HTTP family: requests whose results are queued for gevent_Tick. The requests
// themselves come with the URL loader; here is the module start and stop.
#pragma once

#include <cstddef>

#include "gevent.h"

#define GHTTP_RESPONSE_EVENT 0  // ghttp_ResponseEvent
#define GHTTP_ERROR_EVENT 1     // no record
#define GHTTP_PROGRESS_EVENT 2  // ghttp_ProgressEvent

struct ghttp_Header {
  const char* name;
  const char* value;
};

struct ghttp_ResponseEvent {
  const void* data;
  size_t size;
  int httpStatusCode;     // -1 when there is none
  ghttp_Header headers[1];  // pairs ending in a null name
};

struct ghttp_ProgressEvent {
  int bytesLoaded;
  int bytesTotal;
};

void ghttp_Init();
void ghttp_Cleanup();
// Aborts every pending request and purges their queued events; called when a
// scene is torn down, so no callback reaches a loader of the old project.
void ghttp_CloseAll();
