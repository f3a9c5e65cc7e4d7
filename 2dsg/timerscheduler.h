#pragma once
// Runs every timer of a scene on one pausable clock: steps all due timers first,
// then delivers their events inside a release pool.
#include <cstddef>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "pausableclock.h"

class Application;
class Timer;

class TimerScheduler {
public:
    explicit TimerScheduler(Application* application);
    // Frees its tables without touching the timers' counts; timers still alive
    // are told that their scheduler is gone.
    ~TimerScheduler();

    // Every timer made for this scheduler, running or not.
    void attach(Timer* timer) { all_.insert(timer); }
    void detach(Timer* timer) { all_.erase(timer); }

    void addTimer(Timer* timer, double timeIntoPeriod);
    void removeTimer(Timer* timer);
    double timeIntoPeriod(Timer* timer);
    void queueTimerEvent(Timer* timer);
    void queueTimerCompleteEvent(Timer* timer);
    void dropQueuedEvents(Timer* timer);

    void pauseAll() { clock_.pause(); }
    void resumeAll() { clock_.resume(); }
    void stopAll();
    void tick();

    Application* application() const { return application_; }
    PausableClock& clock() { return clock_; }
    size_t runningCount() const { return timers_.size(); }
    size_t queuedCount() const { return queue_.size() - queueHead_; }

    TimerScheduler(const TimerScheduler&) = delete;
    TimerScheduler& operator=(const TimerScheduler&) = delete;

private:
    Application* application_;
    std::set<Timer*> timers_;                       // running timers, one reference each
    std::map<double, std::vector<Timer*>> due_;     // due time → timers, in insertion order
    PausableClock clock_;
    // The event queue, first entry at queueHead_; kind 0 "timer", 1 "timerComplete".
    // A vector with a read position, so that a frame's events reuse its storage.
    std::vector<std::pair<Timer*, int>> queue_;
    size_t queueHead_ = 0;
    std::vector<Timer*> stepping_;                  // scratch list of one due entry
    std::set<Timer*> all_;                          // no references held
};
