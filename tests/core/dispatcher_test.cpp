/*
 * Checks how an event dispatcher delivers events while its listeners add, remove, destroy or throw
 * in the middle of a pass. The fixture holds one dispatcher and a set of listeners that write
 * their names to a shared log, so comparing the log shows who was called and in what order. Each
 * listener can carry an action that runs inside its callback, which is how a test changes the
 * dispatcher during a pass. EventDispatcherAccess reads the internal tables to confirm that no
 * emptied entries, pending deletes or stale links are left behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "libs/core/eventdispatcher.h"
#include "libs/core/stringid.h"

// Looks into a dispatcher's internal tables without changing them. A type that has no list counts
// as 0 rather than being created by the lookup, which operator[] on the map would do.
struct EventDispatcherAccess {
    static size_t slots(const EventDispatcher& d, int typeId) {
        auto it = d.lists_.find(typeId);
        return it == d.lists_.end() ? 0 : it->second.entries.size();
    }
    // Counts the entries emptied by a removal during a pass and not yet compacted. slots()
    // includes these, so the number of live listeners is slots() minus nulls().
    static size_t nulls(const EventDispatcher& d, int typeId) {
        auto it = d.lists_.find(typeId);
        if (it == d.lists_.end()) return 0;
        return std::count(it->second.entries.begin(), it->second.entries.end(), nullptr);
    }
    static const std::set<EventDispatcher*>& sources(const EventDispatcher& d) { return d.sources_; }
    static const std::set<EventDispatcher*>& listeners(const EventDispatcher& d) { return d.listeners_; }
    static size_t deferred(const EventDispatcher& d) { return d.deferredDeletes_.size(); }
};
using Access = EventDispatcherAccess;

namespace {
// Both records start with id -1, and typeId() stores the resolved id in them. They are shared by
// the tests in this file, so the id stays cached from one test to the next.
EventType kPing = {"dispatcherTestPing", -1};
EventType kPong = {"dispatcherTestPong", -1};

// A separate event class that uses kPing's type. It lets onCustom have a different parameter type,
// so a slot for it differs from one for onEvent in its event class and not just in its function.
struct CustomEvent : Event {
    CustomEvent() : Event(kPing) {}
};

// Acts as listener and as dispatcher, so one class serves both ends of a link. The name is logged
// before action runs, so a call shows in the log even when action throws or destroys this
// listener.
struct Listener : EventDispatcher {
    Listener(std::string name, std::vector<std::string>* log) : name(std::move(name)), log(log) {}
    void onEvent(Event* e) {
        log->push_back(name);
        lastTarget = e->target();
        if (action) action(e);
    }
    void onOther(Event*) { log->push_back(name + "/other"); }
    void onCustom(CustomEvent*) { log->push_back(name + "/custom"); }
    // Counts notifications about this object's own listeners. Tests compare the count before and
    // after a step to see that refused or pointless changes do not notify.
    void onListenerChange() override { ++changes; }

    std::string name;
    std::vector<std::string>* log;
    std::function<void(Event*)> action;
    EventDispatcher* lastTarget = nullptr;
    int changes = 0;
};

// Records whether it is deleted while its own invoke runs.
std::vector<const SlotBase*> g_invoking;
// Raised by the TrackingSlot destructor when the slot is still in g_invoking. SetUp resets it
// because it is global, and TearDown expects it to be 0 after every test of the fixture.
int g_slotViolations = 0;
struct TrackingSlot : SlotBase {
    TrackingSlot(Listener* obj, bool probe = false) : obj(obj), probe(probe) {}
    ~TrackingSlot() override {
        if (std::find(g_invoking.begin(), g_invoking.end(), this) != g_invoking.end())
            ++g_slotViolations;
    }
    // The slot is listed just for the time its callback runs. Nested calls add further entries,
    // and each call takes one entry of its own out again.
    void invoke(Event* e) override {
        g_invoking.push_back(this);
        obj->onEvent(e);
        g_invoking.erase(std::find(g_invoking.begin(), g_invoking.end(), this));
    }
    const std::type_info& objectClass() const override { return typeid(Listener); }
    // Reports its own class instead of an event class, so an ordinary Slot for the same listener
    // does not compare equal to a TrackingSlot.
    const std::type_info& eventClass() const override { return typeid(TrackingSlot); }
    EventDispatcher* object() const override { return obj; }
    // Only the kind of slot and the object count, so a temporary on the stack can name the
    // registered slot that is to be removed.
    bool equals(const SlotBase& o) const override {
        return o.eventClass() == typeid(TrackingSlot) && o.object() == obj;
    }
    Listener* obj;
    bool probe;
};

// Owns one reference to d and one to each listener in owned. A test that releases one of them
// itself must first take it out of the fixture, by disown() or by setting d to nullptr, or
// TearDown would release it a second time.
class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_slotViolations = 0;
        d = new Listener("D", &log);
    }
    void TearDown() override {
        // The dispatcher goes first, while its listeners still exist. The violation check comes
        // last so that it also covers slots deleted during this cleanup.
        if (d) d->unref();
        for (Listener* l : owned) l->unref();
        EXPECT_EQ(g_slotViolations, 0);
    }
    Listener* make(const std::string& name) {
        owned.push_back(new Listener(name, &log));
        return owned.back();
    }
    void listen(Listener* l, EventType& t = kPing) { d->addEventListener(t, l, &Listener::onEvent); }
    void unlisten(Listener* l, EventType& t = kPing) { d->removeEventListener(t, l, &Listener::onEvent); }
    void ping() {
        Event e(kPing);
        d->dispatchEvent(&e);
    }
    // Drops one listener from `owned` for tests that destroy it themselves.
    void disown(Listener* l) { owned.erase(std::find(owned.begin(), owned.end(), l)); }

    std::vector<std::string> log;
    std::vector<Listener*> owned;
    Listener* d = nullptr;
};
using Log = std::vector<std::string>;
}  // namespace

// The counter holds the next id to hand out: set to INT_MAX, it gives c that value and e the
// wrapped INT_MIN. The old value is put back so that later events continue from where they were.
TEST(Event, UniqueIdsAreConsecutiveAndWrapWithoutOverflow) {
    Event a(kPing), b(kPing);
    EXPECT_EQ(b.uniqueId(), a.uniqueId() + 1);
    int saved = Event::s_uniqueid_;
    Event::s_uniqueid_ = INT_MAX;
    Event c(kPing), e(kPing);
    EXPECT_EQ(c.uniqueId(), INT_MAX);
    EXPECT_EQ(e.uniqueId(), INT_MIN);
    Event::s_uniqueid_ = saved;
}

TEST(Event, CoreTypeNamesAndCachedIds) {
    struct Case {
        EventType* type;
        const char* name;
    } cases[] = {
        {&Event::ENTER_FRAME, "enterFrame"},
        {&Event::SOUND_COMPLETE, "complete"},
        {&Event::ADDED_TO_STAGE, "addedToStage"},
        {&Event::REMOVED_FROM_STAGE, "removedFromStage"},
        {&Event::APPLICATION_START, "applicationStart"},
        {&Event::APPLICATION_EXIT, "applicationExit"},
        {&Event::APPLICATION_SUSPEND, "applicationSuspend"},
        {&Event::APPLICATION_RESUME, "applicationResume"},
        {&Event::APPLICATION_BACKGROUND, "applicationBackground"},
        {&Event::APPLICATION_FOREGROUND, "applicationForeground"},
        {&Event::APPLICATION_RESIZE, "applicationResize"},
        {&Event::MEMORY_WARNING, "memoryWarning"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.type->name, c.name);
        // Must come before the check of c.type->id, because this call is what fills in the cached
        // id if nothing has resolved the type yet.
        int id = c.type->typeId();
        EXPECT_GE(id, 65) << c.name;
        EXPECT_EQ(c.type->id, id);  // cached in the record
        EXPECT_EQ(id, StringId::instance()->id(c.name));
        Event e(*c.type);
        EXPECT_STREQ(e.type(), c.name);
        EXPECT_EQ(e.typeId(), id);
        EXPECT_EQ(e.target(), nullptr);
        EXPECT_FALSE(e.propagationStopped());
    }
}

namespace {
// Each overload stores its own number, so kind tells which one accept() picked. It stays -1 if
// none was called.
struct KindVisitor : EventVisitor {
    int kind = -1;
    void visit(Event*) override { kind = 0; }
    void visit(EnterFrameEvent*) override { kind = 1; }
    void visit(MouseEvent*) override { kind = 2; }
    void visit(TouchEvent*) override { kind = 3; }
    void visit(PenTabletEvent*) override { kind = 4; }
    void visit(TimerEvent*) override { kind = 5; }
    void visitReserved6() override { kind = 6; }
    void visit(StageOrientationEvent*) override { kind = 7; }
    void visit(ErrorEvent*) override { kind = 8; }
    void visit(ProgressEvent*) override { kind = 9; }
    void visit(KeyboardEvent*) override { kind = 10; }
    void visit(CompleteEvent*) override { kind = 11; }
    void visit(LuaEvent*, void*) override { kind = 12; }
};
}  // namespace

TEST(Event, PlainEventAcceptsKindZero) {
    Event e("anything");
    KindVisitor v;
    e.accept(&v);
    EXPECT_EQ(v.kind, 0);
    e.stopPropagation();
    EXPECT_TRUE(e.propagationStopped());
}

TEST_F(DispatcherTest, DeliversInOrderWithTargetSetAndTypeResolvedOnce) {
    Listener* a = make("A");
    Listener* b = make("B");
    listen(a);
    listen(b);
    d->addEventListener(kPong, a, &Listener::onOther);
    Listener* d2 = make("D2");
    d2->addEventListener(kPing, a, &Listener::onEvent);

    Event e(kPing);
    EventDispatcher* seen = nullptr;
    a->action = [&](Event* ev) {
        // Keeps the first target only. The same action runs again when d2 dispatches the event,
        // and would otherwise overwrite d with d2.
        if (!seen) seen = ev->target();
    };
    d->dispatchEvent(&e);
    EXPECT_EQ(seen, d);
    d2->dispatchEvent(&e);  // the same event to a second dispatcher
    EXPECT_EQ(a->lastTarget, d2);
    EXPECT_EQ(e.target(), d2);
    EXPECT_EQ(log, (Log{"A", "B", "A"}));

    log.clear();
    Event pong(kPong);
    d->dispatchEvent(&pong);
    EXPECT_EQ(log, (Log{"A/other"}));
    // Dispatching an event that nobody listens to still sets its target, and leaves the log at the
    // single entry from pong.
    Event none("dispatcherTestNobodyListens");
    d->dispatchEvent(&none);
    EXPECT_EQ(none.target(), d);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(DispatcherTest, ListenerAddedDuringPassWaitsForTheNextPass) {
    Listener* a = make("A");
    Listener* b = make("B");
    Listener* c = make("C");
    listen(a);
    listen(c);
    // B is appended behind C while the first pass runs, so that pass gives A, C and the next one
    // A, C, B. The action runs in both passes, but the list still ends with three entries.
    a->action = [&](Event*) {
        listen(b);
        // Many new types grow the table of lists under the running pass.
        for (int i = 0; i < 200; ++i)
            d->addSlot(StringId::instance()->id("dispatcherTestType" + std::to_string(i)),
                       new Slot<Listener, Event>(b, &Listener::onOther));
    };
    ping();
    EXPECT_EQ(log, (Log{"A", "C"}));
    log.clear();
    ping();  // A's second adds are refused as duplicates
    EXPECT_EQ(log, (Log{"A", "C", "B"}));
    EXPECT_EQ(Access::slots(*d, kPing.typeId()), 3u);
}

TEST_F(DispatcherTest, ListenerRemovedDuringPassIsSkippedAndNoNullsRemain) {
    Listener* a = make("A");
    Listener* b = make("B");
    Listener* c = make("C");
    Listener* e = make("E");
    for (Listener* l : {a, b, c, e}) listen(l);
    // C is removed before its turn and is skipped, B has already been called when it removes
    // itself, and A is removed after its call. That gives A, B, E and leaves E as the only entry.
    a->action = [&](Event*) { unlisten(c); };  // a later one
    b->action = [&](Event*) { unlisten(b); };  // itself
    e->action = [&](Event*) { unlisten(a); };  // an earlier one
    ping();
    EXPECT_EQ(log, (Log{"A", "B", "E"}));
    EXPECT_EQ(Access::slots(*d, kPing.typeId()), 1u);
    EXPECT_EQ(Access::nulls(*d, kPing.typeId()), 0u);
    EXPECT_EQ(Access::deferred(*d), 0u);
    EXPECT_TRUE(d->hasEventListener(kPing));
    log.clear();
    ping();
    EXPECT_EQ(log, (Log{"E"}));
    e->action = nullptr;
    // Outside a pass nothing iterates over the list, so the entry is gone at once.
    unlisten(e);
    EXPECT_FALSE(d->hasEventListener(kPing));
    EXPECT_EQ(Access::slots(*d, kPing.typeId()), 0u);
}

// The outer pass holds index and count while a nested pass over the same list
// removes a listener: compacting at the end of the nested pass would shift the
// entries under the outer one.
TEST_F(DispatcherTest, NestedDispatchOfTheSameListIsNotCorrupted) {
    Listener* a = make("A");
    Listener* b = make("B");
    Listener* c = make("C");
    Listener* e = make("E");
    for (Listener* l : {a, b, c, e}) listen(l);
    int depth = 0;
    a->action = [&](Event*) {
        // The outer call of A sees depth 0 and starts the nested ping; the nested call sees 1 and
        // removes B. Without the counter A would start passes without end.
        if (depth++ > 0) {
            unlisten(b);
            return;
        }
        ping();
        EXPECT_EQ(Access::nulls(*d, kPing.typeId()), 1u);  // still waiting for the outer pass
    };
    ping();
    // The first A is the outer pass, A, C, E the nested one, and the final C, E the outer one
    // going on. Both passes step over B's emptied entry, which is removed when the outer pass
    // ends.
    EXPECT_EQ(log, (Log{"A", "A", "C", "E", "C", "E"}));
    EXPECT_EQ(Access::slots(*d, kPing.typeId()), 3u);
    EXPECT_EQ(Access::nulls(*d, kPing.typeId()), 0u);
}

TEST_F(DispatcherTest, SlotEquality) {
    Listener* a = make("A");
    Listener* b = make("B");
    struct Derived : Listener {
        using Listener::Listener;
    };
    // Derived adds no functions, so &Derived::onEvent names Listener's own; the slot still differs
    // through its object class. x is not in owned and is released at the end of the test.
    Derived* x = new Derived("X", &log);
    Slot<Listener, Event> base(a, &Listener::onEvent);
    struct Case {
        const char* what;
        SlotBase* other;
        bool equal;
    } cases[] = {
        {"same object and function", new Slot<Listener, Event>(a, &Listener::onEvent), true},
        {"other function", new Slot<Listener, Event>(a, &Listener::onOther), false},
        {"other object", new Slot<Listener, Event>(b, &Listener::onEvent), false},
        {"other event class", new Slot<Listener, CustomEvent>(a, &Listener::onCustom), false},
        {"other object class", new Slot<Derived, Event>(x, &Derived::onEvent), false},
    };
    for (const Case& c : cases) {
        // Equality is checked from both sides, since a comparison that looks at only one slot's
        // classes could give different answers. These slots are not registered with a dispatcher,
        // so the test deletes them itself.
        EXPECT_EQ(base.equals(*c.other), c.equal) << c.what;
        EXPECT_EQ(c.other->equals(base), c.equal) << c.what;
        delete c.other;
    }
    x->unref();
}

TEST_F(DispatcherTest, DuplicatesRefusedAndListenerChangesCounted) {
    Listener* a = make("A");
    listen(a);
    listen(a);
    // The count goes up once per real change: the repeated listen leaves it at 1, two more
    // functions bring it to 3, the removal under kPong changes nothing, and the removal of onEvent
    // makes it 4.
    EXPECT_EQ(d->changes, 1);
    d->addEventListener(kPing, a, &Listener::onOther);  // another function is another listener
    d->addEventListener(kPing, a, &Listener::onCustom);
    EXPECT_EQ(d->changes, 3);
    EXPECT_TRUE(d->hasEventListener(kPing, a, &Listener::onEvent));
    EXPECT_FALSE(d->hasEventListener(kPong, a, &Listener::onEvent));
    unlisten(a, kPong);  // nothing there
    EXPECT_EQ(d->changes, 3);
    unlisten(a);
    EXPECT_EQ(d->changes, 4);
    EXPECT_FALSE(d->hasEventListener(kPing, a, &Listener::onEvent));
    // a still has slots in d, so the two stay linked
    EXPECT_EQ(Access::sources(*a).count(d), 1u);
    // The link between two dispatchers lasts as long as one slot joins them. Removing the last one
    // must clear it on both sides, in a's sources and in d's listeners.
    d->removeEventListener(kPing, a, &Listener::onOther);
    d->removeEventListener(kPing, a, &Listener::onCustom);
    EXPECT_EQ(Access::sources(*a).count(d), 0u);
    EXPECT_EQ(Access::listeners(*d).count(a), 0u);
    EXPECT_FALSE(d->hasEventListener(kPing));
}

TEST_F(DispatcherTest, SlotIsNotDeletedWhileItsInvokeRuns) {
    Listener* a = make("A");
    Listener* b = make("B");
    d->addSlot(kPing.typeId(), new TrackingSlot(a));
    d->addSlot(kPing.typeId(), new TrackingSlot(b));
    a->action = [&](Event*) {
        // The probe equals a's registered slot, which is running at this moment. Deleting that
        // slot right away would count as a violation, so it has to wait until its invoke has
        // returned. The probe is not being invoked, so its own destruction does not count.
        TrackingSlot probe(a, true);
        EXPECT_TRUE(d->removeSlot(kPing.typeId(), probe));
    };
    // b dies inside its own call: its destructor removes its slot from d.
    b->action = [&](Event*) {
        disown(b);
        b->unref();
    };
    ping();
    EXPECT_EQ(log, (Log{"A", "B"}));
    EXPECT_EQ(g_slotViolations, 0);
    EXPECT_EQ(Access::slots(*d, kPing.typeId()), 0u);
    EXPECT_EQ(Access::deferred(*d), 0u);
}

TEST_F(DispatcherTest, DispatcherDiesWhileListenedTo) {
    Listener* a = make("A");
    Listener* b = make("B");
    listen(a);
    listen(b, kPong);
    d->addEventListener(kPing, d, &Listener::onOther);  // listens to itself too
    EXPECT_EQ(Access::sources(*a).count(d), 1u);
    // Kept only as a key for looking up the set; it must not be dereferenced once d is gone.
    EventDispatcher* gone = d;
    EXPECT_EQ(EventDispatcher::allEventDispatchers_.count(gone), 1u);
    int changesA = a->changes;
    // A single unref destroys d although it is registered as its own listener, so that
    // registration holds no reference. The destructor has to cope with finding d in its own sets.
    d->unref();
    d = nullptr;
    EXPECT_EQ(EventDispatcher::allEventDispatchers_.count(gone), 0u);
    EXPECT_TRUE(Access::sources(*a).empty());
    EXPECT_TRUE(Access::sources(*b).empty());
    EXPECT_EQ(a->changes, changesA);  // listeners are not dispatchers that lost a listener
}

TEST_F(DispatcherTest, ListenerDiesWhileListening) {
    Listener* a = make("A");
    Listener* b = make("B");
    Listener* d2 = make("D2");
    listen(a);
    listen(a, kPong);
    listen(b);
    d2->addEventListener(kPing, a, &Listener::onEvent);
    a->addEventListener(kPing, b, &Listener::onEvent);  // a is listened to as well
    int changesD = d->changes, changesD2 = d2->changes;
    disown(a);
    a->unref();
    // a had two slots in d, under kPing and kPong, yet d is notified once: the death of a listener
    // counts per dispatcher, not per slot.
    EXPECT_EQ(d->changes, changesD + 1);
    EXPECT_EQ(d2->changes, changesD2 + 1);
    EXPECT_EQ(Access::listeners(*d).count(a), 0u);
    EXPECT_TRUE(Access::listeners(*d2).empty());
    EXPECT_EQ(Access::sources(*b).count(a), 0u);
    EXPECT_EQ(Access::slots(*d, kPong.typeId()), 0u);
    ping();
    EXPECT_EQ(log, (Log{"B"}));
}

TEST_F(DispatcherTest, ListenerDestroyedByAnEarlierOneIsNotCalled) {
    Listener* a = make("A");
    Listener* b = make("B");
    Listener* c = make("C");
    for (Listener* l : {a, b, c}) listen(l);
    a->action = [&](Event*) {
        // disown() comes first so that TearDown does not release b again. B's entry is then
        // emptied before the pass reaches it, which gives A, C.
        disown(b);
        b->unref();
    };
    ping();
    EXPECT_EQ(log, (Log{"A", "C"}));
    EXPECT_EQ(Access::nulls(*d, kPing.typeId()), 0u);
}

TEST_F(DispatcherTest, DispatcherReleasedByItsListenerLivesToTheEndOfThePass) {
    Listener* a = make("A");
    Listener* b = make("B");
    listen(a);
    listen(b);
    int count = GReferenced::instanceCount();
    a->action = [&](Event*) {
        d->unref();  // the last reference
        d = nullptr;
    };
    // A plain pointer that holds no reference. The dispatcher is gone when dispatchEvent returns,
    // so keep must not be used after that call.
    Listener* keep = d;
    Event e(kPing);
    keep->dispatchEvent(&e);
    EXPECT_EQ(log, (Log{"A", "B"}));
    // The log shows that B was still called after the release, and the count shows that the object
    // was then destroyed rather than leaked.
    EXPECT_EQ(GReferenced::instanceCount(), count - 1);
    EXPECT_TRUE(Access::sources(*a).empty());
}

namespace {
// Tells its listeners from its own destructor, when its count is already 0.
struct FarewellSender : Listener {
    using Listener::Listener;
    // Runs before the base destructors, so the listener lists are still intact. If dispatching
    // takes a reference and drops it again, the count goes from 0 to 1 and back to 0, and that
    // must not delete the object a second time.
    ~FarewellSender() override {
        Event e(kPing);
        dispatchEvent(&e);
    }
};
}  // namespace

TEST_F(DispatcherTest, DispatchFromTheDispatchersOwnDestructor) {
    Listener* a = make("A");
    auto* sender = new FarewellSender("S", &log);
    sender->addEventListener(kPing, a, &Listener::onEvent);
    int count = GReferenced::instanceCount();
    sender->unref();
    EXPECT_EQ(log, (Log{"A"}));
    EXPECT_EQ(GReferenced::instanceCount(), count - 1);  // deleted once
    EXPECT_TRUE(Access::sources(*a).empty());
}

TEST_F(DispatcherTest, ListenerThatThrowsLeavesTheListConsistent) {
    Listener* a = make("A");
    Listener* b = make("B");
    Listener* c = make("C");
    for (Listener* l : {a, b, c}) listen(l);
    // The removal leaves an emptied entry and the throw then cuts the pass short before C. Cleanup
    // therefore has to happen during unwinding, or the entry, the pending delete and any reference
    // held by the pass would remain.
    b->action = [&](Event*) {
        unlisten(a);
        throw std::runtime_error("listener failed");
    };
    EXPECT_THROW(ping(), std::runtime_error);
    EXPECT_EQ(Access::nulls(*d, kPing.typeId()), 0u);
    EXPECT_EQ(Access::deferred(*d), 0u);
    // Back to the fixture's single reference, so the aborted pass holds none.
    EXPECT_EQ(d->refCount(), 1);
    b->action = nullptr;
    log.clear();
    ping();
    EXPECT_EQ(log, (Log{"B", "C"}));
}

// Destroying one dispatcher must take just that one out of the set. After a is released its
// pointer serves only as a lookup key.
TEST(EventDispatcherSet, EveryLiveDispatcherIsListed) {
    auto* a = new EventDispatcher;
    auto* b = new EventDispatcher;
    EXPECT_EQ(EventDispatcher::allEventDispatchers_.count(a), 1u);
    EXPECT_EQ(EventDispatcher::allEventDispatchers_.count(b), 1u);
    a->unref();
    EXPECT_EQ(EventDispatcher::allEventDispatchers_.count(a), 0u);
    EXPECT_EQ(EventDispatcher::allEventDispatchers_.count(b), 1u);
    b->unref();
}
