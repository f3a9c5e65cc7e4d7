/*
 * Keeps geolocation settings and start/stop counts, and passes location, heading and error events
 * to listeners. No sensor is read: both availability queries answer 0, and events arise only
 * through the ggeolocationp_ functions. These hand a record to one shared callback list, which
 * queues it for delivery in gevent_Tick.
 */
#include "ggeolocation.h"

namespace {

gevent_CallbackList* listeners() {
  // Created on first use and not deleted here, so the pointer stays valid for later calls.
  static gevent_CallbackList* list = gevent_CreateCallbackList();
  return list;
}

double g_accuracy = 0;
double g_threshold = 0;
int g_locationUsers = 0;
int g_headingUsers = 0;

}  // namespace

void ggeolocation_init() {}

int ggeolocation_isAvailable() { return 0; }
int ggeolocation_isHeadingAvailable() { return 0; }
void ggeolocation_setAccuracy(double accuracy) { g_accuracy = accuracy; }
double ggeolocation_getAccuracy() { return g_accuracy; }
void ggeolocation_setThreshold(double threshold) { g_threshold = threshold; }
double ggeolocation_getThreshold() { return g_threshold; }
// No source to switch on or off here; the counts say whether one would run.
void ggeolocation_startUpdatingLocation() { ++g_locationUsers; }
void ggeolocation_stopUpdatingLocation() {
  // A surplus stop is ignored, so the count stays at 0 and the next start still brings it to 1.
  if (g_locationUsers > 0) --g_locationUsers;
}
void ggeolocation_startUpdatingHeading() { ++g_headingUsers; }
void ggeolocation_stopUpdatingHeading() {
  if (g_headingUsers > 0) --g_headingUsers;
}
int ggeolocation_locationUpdateCount() { return g_locationUsers; }
int ggeolocation_headingUpdateCount() { return g_headingUsers; }

void ggeolocation_addCallback(PlatformEventCallback callback, void* udata) {
  gevent_CallbackListAdd(listeners(), callback, udata);
}

void ggeolocation_removeCallback(PlatformEventCallback callback, void* udata) {
  gevent_CallbackListRemove(listeners(), callback, udata);
}

void ggeolocationp_locationUpdate(double latitude, double longitude, double altitude) {
  // A stack record is enough, since its bytes are copied before the enqueue call returns.
  ggeolocation_LocationUpdateEvent record{latitude, longitude, altitude};
  gevent_CallbackListEnqueue(listeners(), GGEOLOCATION_LOCATION_UPDATE_EVENT, &record,
                             sizeof record, nullptr);
}

void ggeolocationp_headingUpdate(double magneticHeading, double trueHeading) {
  ggeolocation_HeadingUpdateEvent record{magneticHeading, trueHeading};
  gevent_CallbackListEnqueue(listeners(), GGEOLOCATION_HEADING_UPDATE_EVENT, &record,
                             sizeof record, nullptr);
}

void ggeolocationp_error() {
  // Listeners get a null event with this type, so they must check the type before reading a
  // record.
  gevent_CallbackListEnqueue(listeners(), GGEOLOCATION_ERROR_EVENT, nullptr, 0, nullptr);
}
