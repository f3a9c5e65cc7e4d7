/*
 * Keeps one list of listener slots per event type id and delivers an event by walking the list of
 * its type. Each dispatcher also records who listens to it and whom it listens to, so that either
 * side's destructor can cut the links to the other. Removing a listener during a delivery only
 * nulls its entry: the gap is closed when the passes over that list are over, and the slot is
 * deleted when the dispatcher's outermost pass ends.
 */
#include "eventdispatcher.h"

#include <algorithm>

std::set<EventDispatcher*> EventDispatcher::allEventDispatchers_;

EventDispatcher::EventDispatcher() { allEventDispatchers_.insert(this); }

EventDispatcher::~EventDispatcher() {
    // 1. Our slots in other dispatchers go; each of them hears about it.
    while (!sources_.empty()) {
        EventDispatcher* d = *sources_.begin();
        // Taken out before the callback below, so the loop moves on by one source each turn.
        sources_.erase(sources_.begin());
        d->listeners_.erase(this);
        if (d == this) continue;  // own lists are emptied below
        d->removeSlotsOf(this);
        d->onListenerChange();
    }
    // 2. Every slot of our own lists.
    for (auto& entry : lists_) {
        for (SlotBase*& s : entry.second.entries) {
            delete s;
            s = nullptr;
        }
    }
    // These were nulled in their lists when they were queued, so step 2 has not deleted them
    // already.
    for (SlotBase* s : deferredDeletes_) delete s;
    deferredDeletes_.clear();
    // 3. Objects that listened to us forget us.
    for (EventDispatcher* l : listeners_)
        if (l != this) l->sources_.erase(this);
    listeners_.clear();
    // 4.
    allEventDispatchers_.erase(this);
}

EventDispatcher::SlotList* EventDispatcher::listFor(int typeId) {
    auto it = lists_.find(typeId);
    return it == lists_.end() ? nullptr : &it->second;
}

const EventDispatcher::SlotList* EventDispatcher::listFor(int typeId) const {
    auto it = lists_.find(typeId);
    return it == lists_.end() ? nullptr : &it->second;
}

void EventDispatcher::compact(SlotList& list) {
    // Closing gaps under a running pass would shift its indices: with {a, null, b} and the pass at
    // index 1, b would move to 1 and the loop would go on at 2, skipping it.
    if (list.dispatching > 0 || !list.hasNull) return;
    list.entries.erase(std::remove(list.entries.begin(), list.entries.end(), nullptr), list.entries.end());
    list.hasNull = false;
}

void EventDispatcher::nullSlot(SlotList& list, size_t index) {
    SlotBase* s = list.entries[index];
    if (!s) return;
    list.entries[index] = nullptr;
    list.hasNull = true;
    if (list.dispatching > 0)
        deferredDeletes_.push_back(s);
    else
        delete s;
}

bool EventDispatcher::hasSlotsOf(const EventDispatcher* obj) const {
    for (const auto& entry : lists_)
        for (const SlotBase* s : entry.second.entries)
            if (s && s->object() == obj) return true;
    return false;
}

bool EventDispatcher::removeSlotsOf(const EventDispatcher* obj) {
    bool removed = false;
    for (auto& entry : lists_) {
        SlotList& list = entry.second;
        for (size_t i = 0; i < list.entries.size(); ++i) {
            if (list.entries[i] && list.entries[i]->object() == obj) {
                nullSlot(list, i);
                removed = true;
            }
        }
        compact(list);
    }
    return removed;
}

void EventDispatcher::unlinkIfUnused(EventDispatcher* obj) {
    // One object may have several slots here, for other types or functions. The link must last
    // until the final one goes, or the destructors would leave slots pointing at a dead object.
    if (hasSlotsOf(obj)) return;
    listeners_.erase(obj);
    obj->sources_.erase(this);
}

bool EventDispatcher::addSlot(int typeId, SlotBase* slot) {
    if (!slot) return false;
    EventDispatcher* obj = slot->object();
    if (!obj) {
        // Ownership came with the call, so a slot without an object is freed as well.
        delete slot;
        return false;
    }
    // A new type may rehash the map, but references to its elements stay valid, so a pass running
    // on another list is not disturbed.
    SlotList& list = lists_[typeId];
    for (const SlotBase* s : list.entries) {
        if (s && s->equals(*slot)) {
            delete slot;
            return false;
        }
    }
    // May reallocate the vector in the middle of a pass; dispatchEvent() copes by indexing it
    // afresh at each step.
    list.entries.push_back(slot);
    listeners_.insert(obj);
    obj->sources_.insert(this);
    onListenerChange();
    return true;
}

bool EventDispatcher::removeSlot(int typeId, const SlotBase& probe) {
    SlotList* list = listFor(typeId);
    if (!list) return false;
    for (size_t i = 0; i < list->entries.size(); ++i) {
        SlotBase* s = list->entries[i];
        if (!s || !s->equals(probe)) continue;
        // Read first, because nullSlot() may delete s.
        EventDispatcher* obj = s->object();
        nullSlot(*list, i);
        compact(*list);
        unlinkIfUnused(obj);
        onListenerChange();
        return true;
    }
    return false;
}

bool EventDispatcher::findSlot(int typeId, const SlotBase& probe) const {
    const SlotList* list = listFor(typeId);
    if (!list) return false;
    for (const SlotBase* s : list->entries)
        if (s && s->equals(probe)) return true;
    return false;
}

bool EventDispatcher::hasEventListener(int typeId) const {
    const SlotList* list = listFor(typeId);
    if (!list) return false;
    for (const SlotBase* s : list->entries)
        if (s) return true;
    return false;
}

// Ends a pass also when a listener throws (Lua errors are C++ exceptions).
// The reference keeps the dispatcher for the pass; none is taken while it is
// already being destroyed (a destructor that still dispatches on itself).
struct EventDispatcher::DispatchScope {
    EventDispatcher* d;
    SlotList& list;
    bool held;
    DispatchScope(EventDispatcher* d, SlotList& list) : d(d), list(list), held(d->refCount() > 0) {
        if (held) d->ref();
        ++list.dispatching;
        ++d->dispatchDepth_;
    }
    ~DispatchScope() {
        --list.dispatching;
        --d->dispatchDepth_;
        d->compact(list);
        // The queue serves all lists of this dispatcher. A pass for one type nested in a pass for
        // another ends at depth 1 and frees nothing, since the outer listener's slot may be queued
        // while it is still invoking.
        if (d->dispatchDepth_ == 0 && !d->deferredDeletes_.empty()) {
            std::vector<SlotBase*> dead;
            dead.swap(d->deferredDeletes_);
            for (SlotBase* s : dead) delete s;
        }
        // Last, since this may delete the dispatcher and the list with it.
        if (held) d->unref();
    }
};

void EventDispatcher::dispatchEvent(Event* event) {
    // Set before the lookup, so the event names this dispatcher even when nobody listens.
    event->setTarget(this);
    SlotList* list = listFor(event->typeId());
    if (!list) return;
    DispatchScope scope(this, *list);
    // Lists are never erased and nothing is compacted while a pass runs, so the
    // list and the indices below stay valid; slots added now lie beyond n.
    const size_t n = list->entries.size();
    for (size_t i = 0; i < n && i < list->entries.size(); ++i) {
        SlotBase* s = list->entries[i];
        if (s) s->invoke(event);
    }
}
