// Geolocation family. The desktop has no location or heading source: the
// module reports both unavailable and queues nothing by itself. Start and
// stop calls are counted, so one user stopping leaves the updates of another
// running; the ggeolocationp_ entries feed reports in as a source would
// (used by tests).
#pragma once

#include "gevent.h"

#define GGEOLOCATION_LOCATION_UPDATE_EVENT 25  // ggeolocation_LocationUpdateEvent
#define GGEOLOCATION_HEADING_UPDATE_EVENT 26   // ggeolocation_HeadingUpdateEvent
#define GGEOLOCATION_ERROR_EVENT 27            // no record

struct ggeolocation_LocationUpdateEvent {
  double latitude, longitude, altitude;
};

struct ggeolocation_HeadingUpdateEvent {
  double magneticHeading, trueHeading;
};

// No shutdown entry: the module holds nothing that needs one beyond the
// listeners, which ggeolocation_removeCallback releases.
void ggeolocation_init();

int ggeolocation_isAvailable();
int ggeolocation_isHeadingAvailable();
void ggeolocation_setAccuracy(double accuracy);
double ggeolocation_getAccuracy();
void ggeolocation_setThreshold(double threshold);
double ggeolocation_getThreshold();
void ggeolocation_startUpdatingLocation();
void ggeolocation_stopUpdatingLocation();
void ggeolocation_startUpdatingHeading();
void ggeolocation_stopUpdatingHeading();

// Starts not yet matched by a stop (never below 0).
int ggeolocation_locationUpdateCount();
int ggeolocation_headingUpdateCount();

// Removing a listener purges its queued reports.
void ggeolocation_addCallback(PlatformEventCallback callback, void* udata);
void ggeolocation_removeCallback(PlatformEventCallback callback, void* udata);

// Queue one report for every listener, whether updates run or not: the
// listeners decide what they take.
void ggeolocationp_locationUpdate(double latitude, double longitude, double altitude);
void ggeolocationp_headingUpdate(double magneticHeading, double trueHeading);
void ggeolocationp_error();
