#include "ggeolocation.h"

namespace {

gevent_CallbackList* listeners() {
  static gevent_CallbackList* list = gevent_CreateCallbackList();
  return list;
}

double g_accuracy = 0;
double g_threshold = 0;

}  // namespace

void ggeolocation_init() {}

int ggeolocation_isAvailable() { return 0; }
int ggeolocation_isHeadingAvailable() { return 0; }
void ggeolocation_setAccuracy(double accuracy) { g_accuracy = accuracy; }
double ggeolocation_getAccuracy() { return g_accuracy; }
void ggeolocation_setThreshold(double threshold) { g_threshold = threshold; }
double ggeolocation_getThreshold() { return g_threshold; }
void ggeolocation_startUpdatingLocation() {}
void ggeolocation_stopUpdatingLocation() {}
void ggeolocation_startUpdatingHeading() {}
void ggeolocation_stopUpdatingHeading() {}

void ggeolocation_addCallback(PlatformEventCallback callback, void* udata) {
  gevent_CallbackListAdd(listeners(), callback, udata);
}

void ggeolocation_removeCallback(PlatformEventCallback callback, void* udata) {
  gevent_CallbackListRemove(listeners(), callback, udata);
}
