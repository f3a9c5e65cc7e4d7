/*
 * Adds the platform time passed since the last reading, if running.
 */
#include "pausableclock.h"

#include "util/platformutil.h"

PausableClock::PausableClock() : running_(true), lastReading_(clockSeconds()), accumulated_(0) {}

double PausableClock::elapsed() {
    double now = clockSeconds();
    if (running_) accumulated_ += now - lastReading_;
    lastReading_ = now;
    return accumulated_;
}

void PausableClock::pause() {
    // Counts the time up to now before the flag changes.
    elapsed();
    running_ = false;
    elapsed();
}

void PausableClock::resume() {
    // Moves the last reading past the pause without counting it.
    elapsed();
    running_ = true;
    elapsed();
}
