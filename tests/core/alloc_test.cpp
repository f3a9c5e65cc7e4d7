// Counts every heap allocation of the process, the core library's included.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "libs/core/eventdispatcher.h"

namespace {
long g_allocations = 0;
}

void* operator new(std::size_t n) {
    ++g_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    ++g_allocations;
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {
// A long name: a lookup through a temporary std::string would allocate.
EventType kLongType = {"allocationTestEventTypeWithALongName", -1};

struct Counter : EventDispatcher {
    void onEvent(Event*) { ++calls; }
    long calls = 0;
};
}  // namespace

TEST(DispatchAllocations, DeliveringToExistingListenersAllocatesNothing) {
    EventDispatcher* d = new EventDispatcher;
    std::vector<Counter*> listeners;
    long before = g_allocations;
    for (int i = 0; i < 100; ++i) {
        listeners.push_back(new Counter);
        d->addEventListener(kLongType, listeners.back(), &Counter::onEvent);
    }
    ASSERT_GT(g_allocations, before);  // the counter sees the library's allocations
    Event::APPLICATION_BACKGROUND.typeId();  // a name's first id is made once, here

    before = g_allocations;
    for (int i = 0; i < 1000; ++i) {
        Event e(kLongType);  // a fresh event resolves its type id once
        d->dispatchEvent(&e);
        Event core(Event::APPLICATION_BACKGROUND);  // nobody listens
        d->dispatchEvent(&core);
    }
    EXPECT_EQ(g_allocations, before);
    for (Counter* c : listeners) EXPECT_EQ(c->calls, 1000);

    for (Counter* c : listeners) c->unref();
    d->unref();
}
