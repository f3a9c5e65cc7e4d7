#pragma once
// The native objects behind the Lua classes Accelerometer and Gyroscope. Each
// remembers whether it started its sensor, so it stops it once and only when
// it did; the platform counts its users.
#include "libs/core/greferenced.h"

class GGAccelerometer : public GReferenced {
public:
    ~GGAccelerometer() override;
    void start();
    void stop();
    bool started() const { return started_; }

private:
    bool started_ = false;
};

class GGGyroscope : public GReferenced {
public:
    ~GGGyroscope() override;
    void start();
    void stop();
    bool started() const { return started_; }

private:
    bool started_ = false;
};
