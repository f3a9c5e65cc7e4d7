/*
 * Starts and stops the two motion sensors on behalf of their owners. Destruction also calls stop,
 * so an object released while running gives up its use of the sensor.
 */
#include "ggsensors.h"

#include "libs/platform/ginput.h"

GGAccelerometer::~GGAccelerometer() { stop(); }

void GGAccelerometer::start()
{
    if (started_)
        return;
    ginput_startAccelerometer();
    started_ = true;
}

void GGAccelerometer::stop()
{
    if (!started_)
        return;
    ginput_stopAccelerometer();
    started_ = false;
}

GGGyroscope::~GGGyroscope() { stop(); }

void GGGyroscope::start()
{
    if (started_)
        return;
    ginput_startGyroscope();
    started_ = true;
}

void GGGyroscope::stop()
{
    if (!started_)
        return;
    ginput_stopGyroscope();
    started_ = false;
}
