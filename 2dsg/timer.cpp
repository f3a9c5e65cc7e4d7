#include "timer.h"

#include <cmath>

#include "application.h"
#include "timerscheduler.h"

Timer::Timer(Application* application, double delay, int repeatCount)
    : delay_(delay),
      repeatCount_(repeatCount),
      running_(false),
      currentCount_(0),
      timeIntoPeriod_(0),
      scheduler_(application->getTimerScheduler()),
      application_(application) {
    scheduler_->attach(this);
}

Timer::~Timer() {
    // The scheduler holds a reference while the timer runs, so a dying timer is
    // not running; its queued events must still go.
    stopInternal(false);
    if (scheduler_) scheduler_->detach(this);
}

double Timer::periodSeconds() const {
    if (!(delay_ > 0)) return 0;  // negative and NaN
    return delay_ / 1000;
}

void Timer::start() {
    if (running_ || !scheduler_) return;
    scheduler_->addTimer(this, timeIntoPeriod_);
    running_ = true;
    timeIntoPeriod_ = 0;
}

void Timer::stop() { stopInternal(true); }

void Timer::stopInternal(bool guardSelf) {
    // Leaving the scheduler may drop the last reference; keep this object alive
    // until its own bookkeeping is done.
    timeIntoPeriod_ = 0;
    if (!scheduler_) return;
    if (guardSelf) ref();
    if (running_) {
        running_ = false;
        scheduler_->removeTimer(this);
    }
    scheduler_->dropQueuedEvents(this);
    if (guardSelf) unref();
}

void Timer::pause() {
    if (!running_ || !scheduler_) return;
    ref();
    timeIntoPeriod_ = scheduler_->timeIntoPeriod(this);
    running_ = false;
    scheduler_->removeTimer(this);
    unref();
}

void Timer::tick() {
    if (!scheduler_) return;
    ++currentCount_;
    scheduler_->queueTimerEvent(this);
    // ">=" so that lowering the repeat count of a running timer still ends it.
    if (repeatCount_ != 0 && currentCount_ >= repeatCount_) {
        ref();
        timeIntoPeriod_ = 0;
        running_ = false;
        scheduler_->removeTimer(this);
        scheduler_->queueTimerCompleteEvent(this);
        unref();
    }
}
