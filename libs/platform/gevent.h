// The platform event queue. Every family delivers its events through it, and
// callbacks run only inside gevent_Tick, on the GUI thread.
//
// Rules:
// - gevent_EnqueueEvent copies the record; the queue owns the copy until the
//   callback returns, so a callback may change the record in place.
// - gevent_Tick takes each entry off the queue before calling it. Entries
//   queued while a tick runs wait for the next tick.
// - gevent_RemoveCallback(callback, udata) drops that pair's pending entries,
//   so a destroyed object is never called back.
// - A callback may throw (a Lua error is a C++ exception here). The tick then
//   stops, the exception reaches the caller, and the entries not yet delivered
//   stay queued, in order, for the next tick.
// - gevent_Tick called from inside a callback does nothing.
// - Enqueueing and removal are safe from any thread; callbacks run on the
//   thread that calls gevent_Tick (the GUI thread).
#pragma once

#include <cstddef>

typedef void (*PlatformEventCallback)(int type, void* event, void* udata);

// Runs on a freshly copied record whose bytes came from `source`; lets a
// record that points into its own block (a list after the header) point into
// the copy instead.
typedef void (*gevent_FixupFunction)(void* copy, const void* source, size_t size);

void gevent_Init();
void gevent_Cleanup();  // drops every pending entry without calling it

void gevent_Tick();

// A null callback is ignored. A null record or size 0 gives a null event.
void gevent_EnqueueEvent(PlatformEventCallback callback, int type, const void* record,
                         size_t size, void* udata);
void gevent_EnqueueEventWithFixup(PlatformEventCallback callback, int type,
                                  const void* record, size_t size, void* udata,
                                  gevent_FixupFunction fixup);

// Purges the pending entries of (callback, udata).
void gevent_RemoveCallback(PlatformEventCallback callback, void* udata);
// Purges every pending entry whose user data is udata, whatever its callback.
void gevent_RemoveCallbackWithUdata(void* udata);

size_t gevent_PendingCount();

// A list of (callback, udata) listeners, the shape every family keeps.
// Adding a pair twice keeps one; removing purges its pending entries.
struct gevent_CallbackList;
gevent_CallbackList* gevent_CreateCallbackList();
void gevent_DeleteCallbackList(gevent_CallbackList* list);  // purges all pairs
void gevent_CallbackListAdd(gevent_CallbackList* list, PlatformEventCallback callback,
                            void* udata);
void gevent_CallbackListRemove(gevent_CallbackList* list, PlatformEventCallback callback,
                               void* udata);
void gevent_CallbackListRemoveAll(gevent_CallbackList* list);
// Queues one copy of the record for every listener, in the order they were added.
void gevent_CallbackListEnqueue(gevent_CallbackList* list, int type, const void* record,
                                size_t size, gevent_FixupFunction fixup);
size_t gevent_CallbackListSize(const gevent_CallbackList* list);
