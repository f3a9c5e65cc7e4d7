#pragma once
// Listener slots and the dispatcher that delivers events to them.
#include <cstddef>
#include <set>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "event.h"
#include "greferenced.h"

class EventDispatcher;

// One listener connection: an object and the member function to call with the event.
class SlotBase {
public:
    virtual ~SlotBase() {}
    virtual void invoke(Event* e) = 0;
    virtual const std::type_info& objectClass() const = 0;
    virtual const std::type_info& eventClass() const = 0;
    virtual EventDispatcher* object() const = 0;
    // Same object class, event class, object and member function.
    virtual bool equals(const SlotBase& other) const = 0;
};

// T must derive from EventDispatcher (the listening object takes part in the
// clean-up when either side dies). invoke() passes the event as E*.
template <class T, class E>
class Slot : public SlotBase {
public:
    typedef void (T::*Function)(E*);
    Slot(T* obj, Function fn) : obj_(obj), fn_(fn) {}
    void invoke(Event* e) override { (obj_->*fn_)(static_cast<E*>(e)); }
    const std::type_info& objectClass() const override { return typeid(T); }
    const std::type_info& eventClass() const override { return typeid(E); }
    EventDispatcher* object() const override { return obj_; }
    bool equals(const SlotBase& other) const override {
        if (other.objectClass() != typeid(T) || other.eventClass() != typeid(E)) return false;
        const Slot& o = static_cast<const Slot&>(other);
        return o.obj_ == obj_ && o.fn_ == fn_;
    }

private:
    T* obj_;
    Function fn_;
};

class EventDispatcher : public GReferenced {
public:
    EventDispatcher();   // joins allEventDispatchers_
    ~EventDispatcher() override;  // the dispatcher clean-up, then leaves the set

    // Appends a slot for (obj, fn) to the list of `type` unless an equal one is
    // there, records both sides' sets and runs onListenerChange().
    template <class T, class E>
    void addEventListener(EventType& type, T* obj, void (T::*fn)(E*)) {
        addSlot(type.typeId(), new Slot<T, E>(obj, fn));
    }
    // Deletes the first equal slot (leaving a null entry until the list is
    // compacted) and runs onListenerChange(). No-op when there is none.
    template <class T, class E>
    void removeEventListener(EventType& type, T* obj, void (T::*fn)(E*)) {
        Slot<T, E> probe(obj, fn);
        removeSlot(type.typeId(), probe);
    }
    template <class T, class E>
    bool hasEventListener(EventType& type, T* obj, void (T::*fn)(E*)) const {
        Slot<T, E> probe(obj, fn);
        return findSlot(type.typeId(), probe);
    }

    // Takes ownership of `slot`; deletes it when an equal slot is already listed.
    // Returns whether it was added.
    bool addSlot(int typeId, SlotBase* slot);
    bool removeSlot(int typeId, const SlotBase& probe);
    bool findSlot(int typeId, const SlotBase& probe) const;

    // At least one non-null slot in the list of the type.
    bool hasEventListener(EventType& type) const { return hasEventListener(type.typeId()); }
    bool hasEventListener(int typeId) const;

    // The dispatch step: target set, type id resolved once, the slots present at
    // the start called in order (re-read each step; nulls skipped), nulls purged.
    // Never consults the stop flag. Allocates nothing. Holds a reference on the
    // dispatcher for the pass, so a listener that drops the last one does not
    // pull it away mid-delivery.
    void dispatchEvent(Event* event);

    // Runs after a listener was added to or removed from this dispatcher.
    virtual void onListenerChange() {}

    // Every live dispatcher, ordered by address.
    static std::set<EventDispatcher*> allEventDispatchers_;

private:
    struct SlotList {
        std::vector<SlotBase*> entries;  // not "slots": Qt defines that word as a macro
        int dispatching = 0;  // nesting depth; compaction waits for the outermost pass
        bool hasNull = false;
    };
    struct DispatchScope;
    SlotList* listFor(int typeId);
    const SlotList* listFor(int typeId) const;
    // Removes the nulls, unless a pass over the list is still running.
    void compact(SlotList& list);
    // Nulls the entry; the slot is deleted now, or after the last running pass
    // of this dispatcher when its list is being delivered (it may be invoking).
    void nullSlot(SlotList& list, size_t index);
    bool hasSlotsOf(const EventDispatcher* obj) const;
    bool removeSlotsOf(const EventDispatcher* obj);
    void unlinkIfUnused(EventDispatcher* obj);

    std::unordered_map<int, SlotList> lists_;
    std::vector<SlotBase*> deferredDeletes_;       // slots removed while being invoked
    std::set<EventDispatcher*> sources_;           // dispatchers in whose lists this object has slots
    std::set<EventDispatcher*> listeners_;         // objects that have slots in this dispatcher
    int dispatchDepth_ = 0;

    friend struct EventDispatcherAccess;
};
