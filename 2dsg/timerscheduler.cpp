#include "timerscheduler.h"

#include <algorithm>

#include "2dsg/events.h"
#include "application.h"
#include "timer.h"

TimerScheduler::TimerScheduler(Application* application) : application_(application) {}

TimerScheduler::~TimerScheduler() {
    for (Timer* timer : all_) timer->schedulerGone();
}

void TimerScheduler::addTimer(Timer* timer, double timeIntoPeriod) {
    double now = clock_.elapsed();
    if (timers_.insert(timer).second) timer->ref();
    due_[timer->periodSeconds() + (now - timeIntoPeriod)].push_back(timer);
}

void TimerScheduler::removeTimer(Timer* timer) {
    auto it = timers_.find(timer);
    if (it == timers_.end()) return;  // not ours: nothing to remove, no reference to drop
    timers_.erase(it);
    for (auto& entry : due_) {
        std::vector<Timer*>& list = entry.second;
        list.erase(std::remove(list.begin(), list.end(), timer), list.end());
    }
    timer->unref();
}

double TimerScheduler::timeIntoPeriod(Timer* timer) {
    for (auto& entry : due_) {
        const std::vector<Timer*>& list = entry.second;
        if (std::find(list.begin(), list.end(), timer) != list.end())
            return timer->periodSeconds() - (entry.first - clock_.elapsed());
    }
    return 0;
}

void TimerScheduler::queueTimerEvent(Timer* timer) { queue_.emplace_back(timer, 0); }

void TimerScheduler::queueTimerCompleteEvent(Timer* timer) { queue_.emplace_back(timer, 1); }

void TimerScheduler::dropQueuedEvents(Timer* timer) {
    queue_.erase(std::remove(queue_.begin(), queue_.end(), std::make_pair(timer, 0)), queue_.end());
    queue_.erase(std::remove(queue_.begin(), queue_.end(), std::make_pair(timer, 1)), queue_.end());
}

void TimerScheduler::stopAll() {
    while (!timers_.empty()) (*timers_.begin())->stop();
}

void TimerScheduler::tick() {
    ReleasePool* pool = application_->pushReleasePool();

    double now = clock_.elapsed();

    // The scratch list is taken out of the member while in use, so a nested tick
    // (from a timer subclass) works on a list of its own.
    std::vector<Timer*> list;
    list.swap(stepping_);
    while (!due_.empty() && now > due_.begin()->first) {
        auto first = due_.begin();
        list.assign(first->second.begin(), first->second.end());
        due_.erase(first);

        // A stepped timer may leave the scheduler and lose its last reference;
        // the pool keeps every one alive until the events are delivered.
        for (Timer* timer : list) {
            timer->ref();
            application_->addToReleasePool(timer);
        }
        for (Timer* timer : list)
            if (timer->running()) timer->tick();
        for (Timer* timer : list)
            if (timer->running()) due_[now + timer->periodSeconds()].push_back(timer);
    }
    list.clear();
    list.swap(stepping_);

    while (!queue_.empty()) {
        std::pair<Timer*, int> item = queue_.front();
        queue_.pop_front();
        Timer* timer = item.first;
        timer->ref();
        application_->addToReleasePool(timer);
        TimerEvent event(item.second == 0 ? TimerEvent::TIMER : TimerEvent::TIMER_COMPLETE);
        timer->dispatchEvent(&event);
    }

    application_->popReleasePool(pool);
}
