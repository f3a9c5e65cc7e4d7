/*
 * Turns application life-cycle calls into queued events on one shared callback list, and holds the
 * screen density. The enqueue functions pick a type code and, for values and orientation, a small
 * record, then hand both to the gevent queue together with the list.
 */
#include "gapplication.h"

#include <atomic>

namespace {

// Created on first use, so callbacks can be added before gapplication_init(), which does nothing.
gevent_CallbackList* listeners() {
  static gevent_CallbackList* list = gevent_CreateCallbackList();
  return list;
}

std::atomic<int> g_density{-1};

}  // namespace

void gapplication_init() {}

// Empties the list but keeps it, so callbacks can be added again afterwards.
void gapplication_cleanup() { gevent_CallbackListRemoveAll(listeners()); }

void gapplication_addCallback(PlatformEventCallback callback, void* udata) {
  gevent_CallbackListAdd(listeners(), callback, udata);
}

void gapplication_removeCallback(PlatformEventCallback callback, void* udata) {
  gevent_CallbackListRemove(listeners(), callback, udata);
}

int gapplication_getScreenDensity() { return g_density.load(); }

// Zero and negative values are stored as -1, the unknown mark: 160 stays 160, 0 becomes -1.
void gapplication_setScreenDensity(int dpi) { g_density.store(dpi > 0 ? dpi : -1); }

void gapplication_enqueueEvent(int type) {
  gevent_CallbackListEnqueue(listeners(), type, nullptr, 0, nullptr);
}

void gapplication_enqueueValue(int value) {
  gapplication_ValueEvent e{value};
  gevent_CallbackListEnqueue(listeners(), GAPPLICATION_VALUE, &e, sizeof e, nullptr);
}

void gapplication_enqueueStart() { gapplication_enqueueEvent(GAPPLICATION_START); }
void gapplication_enqueueExit() { gapplication_enqueueEvent(GAPPLICATION_EXIT); }
void gapplication_enqueueSuspend() { gapplication_enqueueEvent(GAPPLICATION_SUSPEND); }
void gapplication_enqueueResume() { gapplication_enqueueEvent(GAPPLICATION_RESUME); }
void gapplication_enqueueBackground() { gapplication_enqueueEvent(GAPPLICATION_BACKGROUND); }
void gapplication_enqueueForeground() { gapplication_enqueueEvent(GAPPLICATION_FOREGROUND); }
void gapplication_enqueueMemoryWarning() {
  gapplication_enqueueEvent(GAPPLICATION_MEMORY_WARNING);
}

void gapplication_enqueueOrientationChange(int orientation) {
  gapplication_OrientationEvent e{orientation};
  gevent_CallbackListEnqueue(listeners(), GAPPLICATION_ORIENTATION_CHANGE, &e, sizeof e,
                             nullptr);
}
