/*
 * Drives a scene once per frame and once per input. Both kinds of pass follow the same steps: open
 * a release pool, retain the stage, fill a leased list of sprites, retain those too, then dispatch
 * one event object along the list. The enter-frame list is made anew each frame, while the input
 * list is cached in inputListeners_ and rebuilt in dispatchInput only when the dirty flag is set.
 * The public input methods wrap their arguments in an event and hand it to dispatchInput.
 */
#include "stage.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "2dsg/events.h"
#include "releasepool.h"
#include "traversalstacks.h"
#include "util/platformutil.h"

namespace {

// A sprite listening to at least one of these types enters the single input list, whatever the
// type of the event being sent. An input type left out here would not reach a sprite that listens
// to nothing else. The table holds addresses, so it does not depend on the event types being
// constructed first.
EventType* const kInputTypes[] = {
    &MouseEvent::MOUSE_DOWN,        &MouseEvent::MOUSE_MOVE,
    &MouseEvent::MOUSE_UP,          &MouseEvent::MOUSE_HOVER,
    &MouseEvent::MOUSE_WHEEL,       &TouchEvent::TOUCHES_BEGIN,
    &TouchEvent::TOUCHES_MOVE,      &TouchEvent::TOUCHES_END,
    &TouchEvent::TOUCHES_CANCEL,    &PenTabletEvent::PENTABLET_PRESS,
    &PenTabletEvent::PENTABLET_MOVE, &PenTabletEvent::PENTABLET_RELEASE,
    &KeyboardEvent::KEY_DOWN,       &KeyboardEvent::KEY_UP,
};

// Sixtieths of a second, truncated toward zero; held inside int's range.
int frameCountOf(double time) {
    // For example 0.26 s gives 15.6 and so frame 15.
    double f = time * 60;
    // Written as a negated comparison so that NaN also ends here, along with zero and negative
    // times.
    if (!(f > 0)) return 0;
    // Converting a double beyond int's range is undefined, so the limit is tested before the cast.
    if (f >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(f);
}

}  // namespace

// A negative startTime_ means that no frame has run yet. The input list starts dirty, so the first
// input builds it.
Stage::Stage(Application* application)
    : Sprite(application),
      startTime_(-1),
      lastTime_(0),
      lastFrameCount_(0),
      inputListenersDirty_(true) {}

Stage::~Stage() {}

// Times are counted from the first call, which reports time 0 and delta 0. A negative
// deltaFrameCount asks for the count to be derived from the clock; zero or more is passed to the
// listeners as given.
void Stage::enterFrame(int deltaFrameCount, double lastFrameRenderTime) {
    ReleasePoolScope pool(application_);
    pool.retain(this);  // a listener may tear the scene down

    double now = clockSeconds();
    double time, deltaTime;
    if (startTime_ < 0) {
        startTime_ = now;
        lastFrameCount_ = 0;
        time = deltaTime = 0;
    } else {
        time = now - startTime_;
        deltaTime = now - lastTime_;
    }
    int frameCount = frameCountOf(time);
    // With the last call at frame 15 and this one at frame 18 the delta is 3. This must come
    // before lastFrameCount_ is overwritten below.
    if (deltaFrameCount < 0) deltaFrameCount = frameCount - lastFrameCount_;
    // Stored before any listener runs, so a nested enterFrame measures from this frame and not
    // from the one before.
    lastTime_ = now;
    lastFrameCount_ = frameCount;

    // A listener of this pass may add or drop enter-frame listeners: the pass
    // works on a list made first, every entry kept alive by the pool.
    // The list is lent from the traversal stacks, so a nested pass (a listener
    // calling enterFrame) gets a list of its own and nothing is allocated once
    // the lists have grown.
    SpriteStackLease lease;
    std::vector<Sprite*>& snapshot = lease.stack();
    const std::set<Sprite*>& all = enterFrameSprites();
    // The set is ordered by pointer value, so listeners must not count on tree order or on the
    // order of registration.
    for (Sprite* s : all)
        if (s->refCount() > 0) snapshot.push_back(s);  // skip one that is being destroyed
    // The pool was declared before the lease and is therefore destroyed after it: the list is
    // handed back first, then the sprites are let go.
    for (Sprite* s : snapshot) pool.retain(s);

    EnterFrameEvent event(EnterFrameEvent::ENTER_FRAME, frameCount, deltaFrameCount, time,
                          deltaTime, lastFrameRenderTime);
    // A sprite that starts listening during this loop is not in the snapshot and waits for the
    // next frame. All listeners share the one event object, which is gone when the method returns.
    for (Sprite* s : snapshot) s->dispatchEvent(&event);
}

// Walks the tree with its own stack instead of recursion, so a deep tree costs no call depth. Take
// a stage with children A and B, where A has a child A1: the visit order is stage, A, A1, B, and
// the reversal gives B, A1, A, stage.
void Stage::rebuildInputListeners() {
    inputListeners_.clear();
    SpriteStackLease lease;
    std::vector<Sprite*>& stack = lease.stack();
    stack.push_back(this);
    while (!stack.empty()) {
        Sprite* s = stack.back();
        stack.pop_back();
        for (EventType* type : kInputTypes) {
            if (s->hasEventListener(*type)) {
                inputListeners_.push_back(s);
                // One match is enough; going on would list the sprite once per type and send it
                // the same event several times.
                break;
            }
        }
        const std::vector<Sprite*>& c = s->children();
        // Pushed last to first, so that the first child is popped first and its whole subtree is
        // visited before its next sibling.
        for (size_t i = c.size(); i-- > 0;) stack.push_back(c[i]);
    }
    // Frontmost first: later siblings before earlier ones, children before parents.
    std::reverse(inputListeners_.begin(), inputListeners_.end());
}

// The cached list holds bare pointers, so setInputListenersDirty() has to be called whenever a
// listed sprite goes away, the tree changes or input listeners change. Within the pass the pool
// keeps the copied sprites alive, even if a listener removes them from the scene.
void Stage::dispatchInput(Event* event) {
    ReleasePoolScope pool(application_);
    pool.retain(this);  // a listener may tear the scene down
    if (inputListenersDirty_) {
        rebuildInputListeners();
        inputListenersDirty_ = false;
    }
    // Listeners may mark the list dirty and a nested input may rebuild it; the
    // pass runs over its own copy.
    SpriteStackLease lease;
    std::vector<Sprite*>& list = lease.stack();
    list.assign(inputListeners_.begin(), inputListeners_.end());
    for (Sprite* s : list) pool.retain(s);

    // An event that arrives already stopped reaches nobody.
    if (event->propagationStopped()) return;
    for (Sprite* s : list) {
        // The list is not filtered by type, so a sprite that listens only to keys is also handed
        // mouse events.
        s->dispatchEvent(event);
        if (event->propagationStopped()) break;
    }
}

// Like the other input methods, it builds the event on the stack: the event ends with the call,
// and a listener must not keep a pointer to it. Scale and translation go into the event unchanged.
void Stage::mouseDown(int x, int y, int button, float sx, float sy, float tx, float ty) {
    MouseEvent event(MouseEvent::MOUSE_DOWN, x, y, button, sx, sy, tx, ty);
    dispatchInput(&event);
}

void Stage::mouseUp(int x, int y, int button, float sx, float sy, float tx, float ty) {
    MouseEvent event(MouseEvent::MOUSE_UP, x, y, button, sx, sy, tx, ty);
    dispatchInput(&event);
}

void Stage::mouseMove(int x, int y, int button, float sx, float sy, float tx, float ty) {
    MouseEvent event(MouseEvent::MOUSE_MOVE, x, y, button, sx, sy, tx, ty);
    dispatchInput(&event);
}

void Stage::mouseHover(int x, int y, int button, float sx, float sy, float tx, float ty) {
    MouseEvent event(MouseEvent::MOUSE_HOVER, x, y, button, sx, sy, tx, ty);
    dispatchInput(&event);
}

void Stage::mouseWheel(int x, int y, float sx, float sy, float tx, float ty, int wheel) {
    // The wheel call has no button of its own, so a fixed 1 fills that argument and the wheel
    // value goes last.
    MouseEvent event(MouseEvent::MOUSE_WHEEL, x, y, 1, sx, sy, tx, ty, wheel);
    dispatchInput(&event);
}

void Stage::touchesBegin(ginput_TouchEvent* e, float sx, float sy, float tx, float ty) {
    TouchEvent event(TouchEvent::TOUCHES_BEGIN, e, sx, sy, tx, ty);
    dispatchInput(&event);
}

void Stage::touchesMove(ginput_TouchEvent* e, float sx, float sy, float tx, float ty) {
    TouchEvent event(TouchEvent::TOUCHES_MOVE, e, sx, sy, tx, ty);
    dispatchInput(&event);
}

void Stage::touchesEnd(ginput_TouchEvent* e, float sx, float sy, float tx, float ty) {
    TouchEvent event(TouchEvent::TOUCHES_END, e, sx, sy, tx, ty);
    dispatchInput(&event);
}

void Stage::touchesCancel(ginput_TouchEvent* e, float sx, float sy, float tx, float ty) {
    TouchEvent event(TouchEvent::TOUCHES_CANCEL, e, sx, sy, tx, ty);
    dispatchInput(&event);
}

void Stage::keyDown(int keyCode, int realCode) {
    KeyboardEvent event(KeyboardEvent::KEY_DOWN, keyCode, realCode);
    dispatchInput(&event);
}

void Stage::keyUp(int keyCode, int realCode) {
    KeyboardEvent event(KeyboardEvent::KEY_UP, keyCode, realCode);
    dispatchInput(&event);
}

void Stage::pentabletPress(int x, int y, int pointerType, int pressure, int tiltX, int tiltY,
                           int tangentialPressure, float sx, float sy, float tx, float ty) {
    PenTabletEvent event(PenTabletEvent::PENTABLET_PRESS, x, y, pointerType, pressure, tiltX,
                         tiltY, tangentialPressure, sx, sy, tx, ty);
    dispatchInput(&event);
}

void Stage::pentabletMove(int x, int y, int pointerType, int pressure, int tiltX, int tiltY,
                          int tangentialPressure, float sx, float sy, float tx, float ty) {
    PenTabletEvent event(PenTabletEvent::PENTABLET_MOVE, x, y, pointerType, pressure, tiltX,
                         tiltY, tangentialPressure, sx, sy, tx, ty);
    dispatchInput(&event);
}

void Stage::pentabletRelease(int x, int y, int pointerType, int pressure, int tiltX, int tiltY,
                             int tangentialPressure, float sx, float sy, float tx, float ty) {
    PenTabletEvent event(PenTabletEvent::PENTABLET_RELEASE, x, y, pointerType, pressure, tiltX,
                         tiltY, tangentialPressure, sx, sy, tx, ty);
    dispatchInput(&event);
}
