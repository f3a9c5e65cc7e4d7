#pragma once
// A dispatcher that sends "timer" every `delay` milliseconds and, with a repeat
// count, "timerComplete" after the last one. Driven by its application's
// TimerScheduler once per frame.
#include "libs/core/eventdispatcher.h"

class Application;
class TimerScheduler;

class Timer : public EventDispatcher {
public:
    Timer(Application* application, double delay, int repeatCount = 0);
    ~Timer() override;

    void start();  // stopped or paused → running
    void stop();   // any → stopped; queued events dropped; the count stays
    void pause();  // running → paused, keeping the time left of the period
    // Called by the scheduler when the timer is due.
    virtual void tick();

    // Delay, repeat count, current count and running flag are plain fields the
    // binding reads and writes.
    double delay() const { return delay_; }
    void setDelay(double ms) { delay_ = ms; }
    int repeatCount() const { return repeatCount_; }
    void setRepeatCount(int n) { repeatCount_ = n; }
    int currentCount() const { return currentCount_; }
    void setCurrentCount(int n) { currentCount_ = n; }
    bool running() const { return running_; }
    double timeIntoPeriod() const { return timeIntoPeriod_; }
    Application* application() const { return application_; }

    // The period in seconds the scheduler schedules with: a negative or NaN delay
    // counts as 0, so such a timer fires once per tick and never stalls a frame.
    double periodSeconds() const;

private:
    friend class TimerScheduler;
    void stopInternal(bool guardSelf);
    // The scheduler died first (its application was deleted): from now on the
    // timer is a stopped timer that cannot start.
    void schedulerGone() {
        scheduler_ = nullptr;
        running_ = false;
    }

    double delay_;
    int repeatCount_;
    bool running_;
    int currentCount_;
    double timeIntoPeriod_;
    TimerScheduler* scheduler_;
    Application* application_;
};
