// The desktop's geolocation and motion sensors: nothing available, start and
// stop counted per user, fed reports reaching listeners only in the tick and
// never after their removal.
#include <gtest/gtest.h>

#include <vector>

#include "libs/platform/gevent.h"
#include "libs/platform/ggeolocation.h"
#include "libs/platform/ginput.h"

namespace {

// The tests push values in through the ggeolocationp_ functions, let gevent_Tick hand them out,
// and look at what arrived. record() is the listener: it flattens each event into a Report and
// appends it to the shared g_reports, which a test must clear before it begins. The udata address
// kept in a Report shows which registration it came through. The update counters are shared as
// well, so the counting test brings them back to 0.
struct Report {
    int type;
    void* udata;
    double a, b, c;
};
std::vector<Report> g_reports;

void record(int type, void* event, void* udata)
{
    // An error event carries no values read here, so its report keeps three zeros.
    Report r{type, udata, 0, 0, 0};
    if (type == GGEOLOCATION_LOCATION_UPDATE_EVENT) {
        auto* e = static_cast<ggeolocation_LocationUpdateEvent*>(event);
        r.a = e->latitude;
        r.b = e->longitude;
        r.c = e->altitude;
    } else if (type == GGEOLOCATION_HEADING_UPDATE_EVENT) {
        auto* e = static_cast<ggeolocation_HeadingUpdateEvent*>(event);
        r.a = e->magneticHeading;
        r.b = e->trueHeading;
    }
    g_reports.push_back(r);
}

TEST(Geolocation, DesktopHasNoSourceButKeepsItsSettings)
{
    ggeolocation_init();
    EXPECT_EQ(ggeolocation_isAvailable(), 0);
    EXPECT_EQ(ggeolocation_isHeadingAvailable(), 0);
    ggeolocation_setAccuracy(25.5);
    ggeolocation_setThreshold(3);
    EXPECT_EQ(ggeolocation_getAccuracy(), 25.5);
    EXPECT_EQ(ggeolocation_getThreshold(), 3);
    // Leaves 0 behind instead of 25.5 and 3, for tests that run later in the same process.
    ggeolocation_setAccuracy(0);
    ggeolocation_setThreshold(0);
}

TEST(Geolocation, StartsAndStopsAreCounted)
{
    ggeolocation_stopUpdatingLocation();  // never below 0
    EXPECT_EQ(ggeolocation_locationUpdateCount(), 0);
    ggeolocation_startUpdatingLocation();
    ggeolocation_startUpdatingLocation();
    ggeolocation_stopUpdatingLocation();
    // Two starts less one stop leave 1, so the second user still gets updates.
    EXPECT_EQ(ggeolocation_locationUpdateCount(), 1);
    ggeolocation_stopUpdatingLocation();
    EXPECT_EQ(ggeolocation_locationUpdateCount(), 0);
    ggeolocation_startUpdatingHeading();
    EXPECT_EQ(ggeolocation_headingUpdateCount(), 1);
    ggeolocation_stopUpdatingHeading();
    ggeolocation_stopUpdatingHeading();
    EXPECT_EQ(ggeolocation_headingUpdateCount(), 0);
}

TEST(Geolocation, ReportsReachListenersInTheTickAndNotAfterRemoval)
{
    gevent_Init();
    g_reports.clear();
    // Only the addresses matter, as two distinct udata values for one function.
    int a = 0, b = 0;
    ggeolocation_addCallback(record, &a);
    ggeolocation_addCallback(record, &b);
    ggeolocationp_locationUpdate(1.5, -2.25, 300);
    ggeolocationp_headingUpdate(90, 91);
    ggeolocationp_error();
    EXPECT_TRUE(g_reports.empty());
    // The removal comes after queueing and before the tick, so it must also cover events already
    // waiting: 3 reports arrive, not 6. Function and udata together name the listener, so &a
    // stays.
    ggeolocation_removeCallback(record, &b);
    gevent_Tick();
    ASSERT_EQ(g_reports.size(), 3u);
    for (const Report& r : g_reports)
        EXPECT_EQ(r.udata, &a);
    EXPECT_EQ(g_reports[0].type, GGEOLOCATION_LOCATION_UPDATE_EVENT);
    EXPECT_EQ(g_reports[0].a, 1.5);
    EXPECT_EQ(g_reports[0].b, -2.25);
    EXPECT_EQ(g_reports[0].c, 300);
    EXPECT_EQ(g_reports[1].type, GGEOLOCATION_HEADING_UPDATE_EVENT);
    EXPECT_EQ(g_reports[1].a, 90);
    EXPECT_EQ(g_reports[1].b, 91);
    EXPECT_EQ(g_reports[2].type, GGEOLOCATION_ERROR_EVENT);
    ggeolocation_removeCallback(record, &a);
    gevent_Cleanup();
}

TEST(Sensors, DesktopHasNeitherAccelerometerNorGyroscope)
{
    // Starting from 7 exposes a getter that leaves its outputs alone: the sum would be 21, not 0.
    double x = 7, y = 7, z = 7;
    EXPECT_EQ(ginput_isAccelerometerAvailable(), 0);
    ginput_startAccelerometer();
    ginput_getAcceleration(&x, &y, &z);
    EXPECT_EQ(x + y + z, 0);
    ginput_stopAccelerometer();
    x = y = z = 7;
    EXPECT_EQ(ginput_isGyroscopeAvailable(), 0);
    ginput_getGyroscopeRotationRate(&x, &y, &z);
    EXPECT_EQ(x + y + z, 0);
    // Null outputs have to be accepted; returning at all is the check.
    ginput_getAcceleration(nullptr, nullptr, nullptr);
}

}  // namespace
