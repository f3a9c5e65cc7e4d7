/*
 * Plays a timeline by keeping the set of active entries in step with the current frame. addFrame()
 * collects entries, finalize() indexes them by start frame and begins playback, and each
 * enter-frame event then runs step(), which retires ending entries, advances, activates starting
 * ones and applies tweens. Jumps rebuild the active set from scratch instead. Entries own the
 * sprite references; the active lists hold bare pointers and must not outlive them.
 */
#include "movieclip.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "2dsg/errorstatus.h"
#include "2dsg/events.h"
#include "libs/core/stringid.h"
#include "util/platformutil.h"

namespace {

const float kHuge = 1e30f;

inline void grow(float x, float y, float* minX, float* minY, float* maxX, float* maxY) {
    if (x < *minX) *minX = x;
    if (y < *minY) *minY = y;
    if (x > *maxX) *maxX = x;
    if (y > *maxY) *maxY = y;
}

struct FlagScope {
    bool& flag;
    explicit FlagScope(bool& f) : flag(f) { flag = true; }
    ~FlagScope() { flag = false; }
};

// Keeps the clip alive for the length of a step run: a "complete" listener may
// drop the last reference to it.
struct SelfRef {
    GReferenced* object;
    explicit SelfRef(GReferenced* o) : object(o) { object->ref(); }
    ~SelfRef() { object->unref(); }
};

}  // namespace

TweenParameter::TweenParameter(const char* property, float start, float end, int easing)
    : TweenParameter(std::string_view(property ? property : ""), start, end, easing) {}

// Inside the parentheses, the names mean the parameters, which hide the members of the same name.
TweenParameter::TweenParameter(std::string_view property, float start, float end, int easing)
    : property(StringId::instance()->id(property)),
      start(start),
      end(end),
      easing(easingFunction(easing)) {}

MovieClip::MovieClip(int kind, Application* application)
    : Sprite(application),
      kind_(kind),
      timeOrigin_(0),
      currentFrame_(0),
      lastFrame_(0),
      playing_(false),
      skipNextStep_(false),
      drawing_(false),
      measuring_(false) {}

// The active lists go first because they point at sprites without owning them. The entries are
// swapped out before the unrefs, so code run by a sprite's destructor finds an empty timeline
// here.
MovieClip::~MovieClip() {
    activeSprites_.clear();
    activeCount_.clear();
    activeByEnd_.clear();
    entriesByStart_.clear();
    std::vector<Entry> entries;
    entries.swap(entries_);
    for (Entry& e : entries) e.sprite->unref();
}

void MovieClip::addFrame(int start, int end, Sprite* sprite,
                         const std::vector<TweenParameter>& tweens, ErrorStatus* status) {
    int code = 0;
    if (kind_ == eTime) {
        if (start < 0 || end < 0) code = 2104;
    } else if (start <= 0 || end <= 0) {
        code = 2100;
    }
    if (code == 0 && end < start) code = 2101;
    if (code != 0) {
        if (status) *status = ErrorStatus(code);
        return;
    }
    if (!sprite) return;  // nothing to show: not an entry
    // One reference per entry: a sprite used by two entries is held twice and released twice.
    sprite->ref();
    entries_.push_back(Entry{start, end, sprite, tweens});
}

void MovieClip::setStopAction(int frame) { actions_[frame] = -1; }

void MovieClip::setGotoAction(int frame, int destination) { actions_[frame] = destination; }

void MovieClip::clearAction(int frame) { actions_.erase(frame); }

void MovieClip::finalize() {
    // Starts at the first frame, so a clip without entries still has a valid last frame and
    // completes there.
    lastFrame_ = kind_ == eTime ? 0 : 1;
    entriesByStart_.clear();
    for (size_t i = 0; i < entries_.size(); ++i) {
        entriesByStart_[entries_[i].start].push_back(i);
        lastFrame_ = std::max(lastFrame_, entries_[i].end);
    }
    gotoFrame(kind_ == eTime ? 0 : 1);
    play();
}

void MovieClip::addActive(Sprite* sprite) {
    int& count = activeCount_[sprite];
    if (count > 0) {
        ++count;
        return;
    }
    activeSprites_.push_back(sprite);
    count = 1;
}

void MovieClip::releaseActive(Sprite* sprite) {
    auto it = activeCount_.find(sprite);
    if (it == activeCount_.end()) return;
    if (--it->second > 0) return;
    activeCount_.erase(it);
    auto pos = std::find(activeSprites_.begin(), activeSprites_.end(), sprite);
    if (pos != activeSprites_.end()) activeSprites_.erase(pos);
}

void MovieClip::gotoFrame(int frame) {
    for (auto& byEnd : activeByEnd_)
        for (size_t i : byEnd.second) releaseActive(entries_[i].sprite);
    activeByEnd_.clear();

    currentFrame_ = frame;

    // Scans the entries in the order added, so after a jump that is also the drawing order,
    // whatever order normal playback had produced.
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        if (e.start <= frame && frame <= e.end) {
            activeByEnd_[e.end].push_back(i);
            addActive(e.sprite);
        }
    }
    applyTweens();
}

void MovieClip::applyTweens() {
    // Visits entries by ascending end frame: if two active entries tween the same property of one
    // sprite, the one ending later wins.
    for (auto& byEnd : activeByEnd_) {
        for (size_t i : byEnd.second) {
            const Entry& e = entries_[i];
            // Runs from 0 at the start to 1 at the end: entry 1..5 at frame 3 gives 0.5. A
            // single-frame entry stays at 0, which avoids dividing by zero.
            double t = e.end == e.start
                           ? 0.0
                           : double(currentFrame_ - e.start) / double(e.end - e.start);
            for (const TweenParameter& p : e.tweens) {
                float f = static_cast<float>(p.easing(t));
                e.sprite->setById(p.property, p.start * (1 - f) + f * p.end);
            }
        }
    }
}

void MovieClip::play() {
    playing_ = true;
    // The first step after play() is swallowed, so the current frame is shown before the clip
    // moves on.
    skipNextStep_ = true;
    // Time spent stopped is not counted by a time clip.
    timeOrigin_ = clockSeconds();
    addEventListener(EnterFrameEvent::ENTER_FRAME, this, &MovieClip::onEnterFrame);
}

void MovieClip::stop() {
    playing_ = false;
    skipNextStep_ = false;
    // The slot may be the one invoking us right now: the dispatcher only nulls
    // its entry then and deletes it once its pass is over.
    Slot<MovieClip, EnterFrameEvent> probe(this, &MovieClip::onEnterFrame);
    if (!removeSlot(EnterFrameEvent::ENTER_FRAME.typeId(), probe)) onListenerChange();
}

void MovieClip::gotoAndPlay(int frame) {
    gotoFrame(frame);
    play();
}

void MovieClip::gotoAndStop(int frame) {
    gotoFrame(frame);
    stop();
}

void MovieClip::completeAndStop() {
    // Stops before dispatching, so a listener that calls gotoAndPlay() is not undone afterwards.
    stop();
    CompleteEvent event(CompleteEvent::COMPLETE);
    dispatchEvent(&event);
}

void MovieClip::step() {
    if (!playing_) return;
    if (skipNextStep_) {
        skipNextStep_ = false;
        return;
    }

    // Actions are checked before the end of the timeline, so a goto on the last frame loops the
    // clip without sending "complete".
    auto action = actions_.find(currentFrame_);
    if (action != actions_.end()) {
        if (action->second != -1)
            gotoFrame(action->second);
        else
            completeAndStop();
        return;
    }

    // A frame beyond the last one (a goto past the end) counts up until the int
    // runs out, and ends there instead of overflowing.
    if (currentFrame_ == lastFrame_ || currentFrame_ == INT_MAX) {
        completeAndStop();
        return;
    }

    // End frames are inclusive, so entries are retired when leaving the frame. This comes before
    // activation: a sprite ending at 5 and starting again at 6 moves to the back of the drawing
    // order.
    auto ending = activeByEnd_.find(currentFrame_);
    if (ending != activeByEnd_.end()) {
        std::vector<size_t> ended;
        ended.swap(ending->second);
        activeByEnd_.erase(ending);
        for (size_t i : ended) releaseActive(entries_[i].sprite);
    }

    ++currentFrame_;

    // Uses find() because operator[] would insert an empty list for each frame passed.
    auto starting = entriesByStart_.find(currentFrame_);
    if (starting != entriesByStart_.end()) {
        for (size_t i : starting->second) {
            activeByEnd_[entries_[i].end].push_back(i);
            addActive(entries_[i].sprite);
        }
    }
    applyTweens();
}

void MovieClip::onEnterFrame(EnterFrameEvent*) {
    SelfRef self(this);
    if (kind_ != eTime) {
        step();
        return;
    }

    double now = clockSeconds();
    double ms = (now - timeOrigin_) * 1000;
    // Written as a negation so that NaN is caught as well.
    if (!(ms >= 0)) {
        // The clock went back: start counting again from now.
        timeOrigin_ = now;
        return;
    }
    int steps;
    if (ms >= kMaxStepsPerFrame + 1) {
        // A long stall is not caught up: one second of steps, and the rest dropped.
        steps = kMaxStepsPerFrame;
        timeOrigin_ = now;
    } else {
        // After 16.7 ms this makes 16 steps and leaves 0.7 ms for the next event.
        steps = static_cast<int>(ms);
        // Whole milliseconds only: the fraction left over counts towards the next
        // frame, so the clip keeps to the clock at any frame rate.
        timeOrigin_ += steps / 1000.0;
    }
    // The origin is already updated, so a play() from a listener keeps the one it sets. Once the
    // clip stops, the remaining steps return at once.
    for (int i = 0; i < steps; ++i) step();
}

void MovieClip::getContentBounds(float* minX, float* minY, float* maxX, float* maxY) const {
    // With nothing to measure the box stays inverted, minimum above maximum, which callers can
    // recognise as empty.
    float rminX = kHuge, rminY = kHuge, rmaxX = -kHuge, rmaxY = -kHuge;
    if (!measuring_) {
        FlagScope scope(measuring_);
        for (Sprite* s : activeSprites_) {
            float x0, y0, x1, y1;
            s->localBounds(&x0, &y0, &x1, &y1);
            // Skips empty boxes, including the inverted one of a nested clip with nothing active.
            if (!(x1 >= x0 && y1 >= y0)) continue;
            const Matrix4x4& m = s->localMatrix();
            float px, py;
            // All four corners are needed, since under rotation any of them may become an extreme.
            m.transformPoint(x0, y0, &px, &py);
            grow(px, py, &rminX, &rminY, &rmaxX, &rmaxY);
            m.transformPoint(x1, y0, &px, &py);
            grow(px, py, &rminX, &rminY, &rmaxX, &rmaxY);
            m.transformPoint(x1, y1, &px, &py);
            grow(px, py, &rminX, &rminY, &rmaxX, &rmaxY);
            m.transformPoint(x0, y1, &px, &py);
            grow(px, py, &rminX, &rminY, &rmaxX, &rmaxY);
        }
    }
    if (minX) *minX = rminX;
    if (minY) *minY = rminY;
    if (maxX) *maxX = rmaxX;
    if (maxY) *maxY = rmaxY;
}

void MovieClip::drawContent(const Matrix4x4* world, float minX, float minY, float maxX,
                            float maxY) {
    // A nested call draws nothing and leaves the flag to the outer call.
    if (drawing_) return;
    FlagScope scope(drawing_);
    // A copy: drawing a sprite that is also above the clip rewrites the clip's
    // own world matrix.
    const Matrix4x4 transform = *world;
    for (Sprite* s : activeSprites_) s->draw(transform, minX, minY, maxX, maxY);
}
