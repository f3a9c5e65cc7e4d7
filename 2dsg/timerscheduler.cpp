#include "timerscheduler.h"

#include <algorithm>
#include <cmath>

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
    // A not-a-number due time would break the ordering of the due map.
    if (!std::isfinite(timeIntoPeriod)) timeIntoPeriod = 0;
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
        if (std::find(list.begin(), list.end(), timer) != list.end()) {
            // An endless period (infinite delay) has no time into it to keep.
            const double into = timer->periodSeconds() - (entry.first - clock_.elapsed());
            return std::isfinite(into) ? into : 0;
        }
    }
    return 0;
}

void TimerScheduler::queueTimerEvent(Timer* timer) { queue_.emplace_back(timer, 0); }

void TimerScheduler::queueTimerCompleteEvent(Timer* timer) { queue_.emplace_back(timer, 1); }

void TimerScheduler::dropQueuedEvents(Timer* timer) {
    auto first = queue_.begin() + static_cast<std::ptrdiff_t>(queueHead_);
    queue_.erase(std::remove(first, queue_.end(), std::make_pair(timer, 0)), queue_.end());
    first = queue_.begin() + static_cast<std::ptrdiff_t>(queueHead_);
    queue_.erase(std::remove(first, queue_.end(), std::make_pair(timer, 1)), queue_.end());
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
        // The entry's node is taken out whole and reused for a re-inserted timer,
        // so a timer firing every frame costs no allocation.
        auto node = due_.extract(due_.begin());
        list.swap(node.mapped());
        node.mapped().clear();

        // A stepped timer may leave the scheduler and lose its last reference;
        // the pool keeps every one alive until the events are delivered.
        for (Timer* timer : list) {
            timer->ref();
            application_->addToReleasePool(timer);
        }
        for (Timer* timer : list)
            if (timer->running()) timer->tick();
        for (Timer* timer : list) {
            if (!timer->running()) continue;
            const double at = now + timer->periodSeconds();
            auto it = due_.find(at);
            if (it != due_.end()) {
                it->second.push_back(timer);
            } else if (!node.empty()) {
                node.key() = at;
                node.mapped().push_back(timer);
                due_.insert(std::move(node));
            } else {
                due_[at].push_back(timer);
            }
        }
    }
    list.clear();
    list.swap(stepping_);

    while (queueHead_ < queue_.size()) {
        std::pair<Timer*, int> item = queue_[queueHead_++];
        Timer* timer = item.first;
        timer->ref();
        application_->addToReleasePool(timer);
        TimerEvent event(item.second == 0 ? TimerEvent::TIMER : TimerEvent::TIMER_COMPLETE);
        timer->dispatchEvent(&event);
    }
    queue_.clear();  // keeps the storage
    queueHead_ = 0;

    application_->popReleasePool(pool);
}
