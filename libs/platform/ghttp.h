// HTTP family: requests over the desktop's network stack, run on the GUI
// thread; their results are queued and reach the callback only inside
// gevent_Tick.
//
// Rules:
// - Every request gets an id that is never 0, and ends with exactly one
//   GHTTP_RESPONSE_EVENT or GHTTP_ERROR_EVENT, unless it is closed first.
//   A request that cannot even start (bad URL, a scheme other than http or
//   https, a header with a line break, no Qt application) still gets an id
//   and ends with a queued error.
// - A response with an HTTP status (404 and 500 included) is a response
//   event; a failure below HTTP (refused, reset, cut short, too large) is an
//   error.
// - ghttp_Close(id) and ghttp_CloseAll() abort and also purge whatever the
//   requests had queued: after them no callback of those ids ever comes.
//   Closing an unknown or finished id does nothing.
// - Header names and values, URL and body are copied before the call returns.
// - Bodies larger than ghttp_MaxResponseSize() end in an error.
// - Redirects are followed unless they go from https to http.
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
  int httpStatusCode;       // -1 when there is none
  ghttp_Header headers[1];  // pairs ending in a null name
};

struct ghttp_ProgressEvent {
  int bytesLoaded;
  int bytesTotal;  // -1 while the size is not known
};

void ghttp_Init();
void ghttp_Cleanup();  // closes every request

// `headers` may be null; otherwise pairs ending in a null name.
int ghttp_Get(const char* url, const ghttp_Header* headers, PlatformEventCallback callback,
              void* udata);
int ghttp_Post(const char* url, const ghttp_Header* headers, const void* body,
               size_t bodySize, PlatformEventCallback callback, void* udata);
int ghttp_Put(const char* url, const ghttp_Header* headers, const void* body,
              size_t bodySize, PlatformEventCallback callback, void* udata);
int ghttp_Delete(const char* url, const ghttp_Header* headers, PlatformEventCallback callback,
                 void* udata);
void ghttp_Close(int id);
// Aborts every pending request and purges their queued events; called when a
// scene is torn down, so no callback reaches a loader of the old project.
void ghttp_CloseAll();

// Switches certificate checks off for every request of the process, with a
// warning in the log. ghttp_ResetIgnoreSSLErrors switches them on again; the
// URL loader binding calls it for every fresh Lua state, so one project's
// choice never carries over to the next. When checks were off, the reset
// also ends every request and drops the connections and TLS sessions made
// meanwhile, so none of them is resumed unchecked.
void ghttp_IgnoreSSLErrors();
void ghttp_ResetIgnoreSSLErrors();
int ghttp_IsIgnoringSSLErrors();

// A header name: not empty, printable ASCII without ':' or spaces; a value:
// no CR, LF or NUL. Requests whose headers fail are refused.
int ghttp_IsValidHeaderName(const char* name, size_t length);
int ghttp_IsValidHeaderValue(const char* value, size_t length);

// Largest response body kept (64 MiB by default); 0 restores the default.
void ghttp_SetMaxResponseSize(size_t bytes);
size_t ghttp_MaxResponseSize();

// Requests started and not yet finished or closed (their final event may still
// be queued).
size_t ghttp_PendingCount();
