/*
 * Holds one process-wide queue of pending callbacks and the listener lists that feed it. Both the
 * plain enqueue calls and the lists end in enqueue, which copies the record and numbers the entry;
 * gevent_Tick then takes entries from the front and calls them with no lock held. Removal goes
 * through purge, which filters the queue by a predicate. A list marks its entries with its own
 * address, so it can withdraw them alone. The list lock and the queue lock are taken one after the
 * other, never nested.
 */
#include "gevent.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {

struct Entry {
  PlatformEventCallback callback = nullptr;
  int type = 0;
  void* udata = nullptr;
  const void* owner = nullptr;  // the callback list that queued it, or null
  // Rises from front to back, because it is given under the same lock that appends the entry.
  // gevent_Tick relies on this to stop at the first entry that is too new.
  uint64_t sequence = 0;
  std::unique_ptr<std::max_align_t[]> record;
};

struct Queue {
  std::mutex mutex;
  std::deque<Entry> entries;
  uint64_t nextSequence = 0;
  bool ticking = false;
};

Queue& queue() {
  static Queue q;
  return q;
}

void enqueue(PlatformEventCallback callback, int type, const void* record, size_t size,
             void* udata, gevent_FixupFunction fixup, const void* owner) {
  if (!callback) return;
  Entry e{callback, type, udata, owner, 0, nullptr};
  if (record && size > 0) {
    // Rounds up to whole max_align_t units, which keeps the copy aligned for ordinary structs.
    // With 16-byte units, 24 bytes give (24 + 15) / 16 = 2 units.
    size_t words = (size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
    e.record.reset(new std::max_align_t[words]);
    std::memcpy(e.record.get(), record, size);
    if (fixup) fixup(e.record.get(), record, size);
  }
  Queue& q = queue();
  std::lock_guard<std::mutex> lock(q.mutex);
  e.sequence = q.nextSequence++;
  q.entries.push_back(std::move(e));
}

template <class Pred>
void purge(Pred pred) {
  // Declared before the lock guard, so it is destroyed after the guard has let go. The predicate
  // does run under the lock and must not call back into the queue.
  std::vector<Entry> dropped;  // freed outside the lock
  Queue& q = queue();
  std::lock_guard<std::mutex> lock(q.mutex);
  // The stable form keeps the survivors in order, and so their sequence numbers rising. It also
  // leaves the rejected entries intact at the tail, ready to be moved out.
  auto it = std::stable_partition(q.entries.begin(), q.entries.end(),
                                  [&](const Entry& e) { return !pred(e); });
  for (auto d = it; d != q.entries.end(); ++d) dropped.push_back(std::move(*d));
  q.entries.erase(it, q.entries.end());
}

}  // namespace

void gevent_Init() {}

void gevent_Cleanup() {
  purge([](const Entry&) { return true; });
}

void gevent_Tick() {
  Queue& q = queue();
  uint64_t limit;
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    if (q.ticking) return;  // a callback ticking again would reorder delivery
    q.ticking = true;
    // If nextSequence is 7 here, entries up to 6 may run; one queued by a callback gets 7 or more
    // and waits.
    limit = q.nextSequence;
  }
  // A destructor clears the flag even when a callback throws; otherwise every later tick would
  // return at once.
  struct Reset {
    Queue& q;
    ~Reset() {
      std::lock_guard<std::mutex> lock(q.mutex);
      q.ticking = false;
    }
  } reset{q};

  for (;;) {
    // This local owns the record during the call. A callback that purges its own pair therefore
    // cannot free the event it is reading.
    Entry e;
    {
      std::lock_guard<std::mutex> lock(q.mutex);
      if (q.entries.empty() || q.entries.front().sequence >= limit) break;
      e = std::move(q.entries.front());
      q.entries.pop_front();
    }
    e.callback(e.type, e.record.get(), e.udata);
  }
}

void gevent_EnqueueEvent(PlatformEventCallback callback, int type, const void* record,
                         size_t size, void* udata) {
  enqueue(callback, type, record, size, udata, nullptr, nullptr);
}

void gevent_EnqueueEventWithFixup(PlatformEventCallback callback, int type,
                                  const void* record, size_t size, void* udata,
                                  gevent_FixupFunction fixup) {
  enqueue(callback, type, record, size, udata, fixup, nullptr);
}

void gevent_RemoveCallback(PlatformEventCallback callback, void* udata) {
  // Matches entries from any list or none. The listener lists stay as they are, so a pair still
  // registered there receives later events.
  purge([&](const Entry& e) { return e.callback == callback && e.udata == udata; });
}

void gevent_RemoveCallbackWithUdata(void* udata) {
  purge([&](const Entry& e) { return e.udata == udata; });
}

size_t gevent_PendingCount() {
  Queue& q = queue();
  std::lock_guard<std::mutex> lock(q.mutex);
  return q.entries.size();
}

struct gevent_CallbackList {
  std::mutex mutex;
  std::vector<std::pair<PlatformEventCallback, void*>> listeners;
};

gevent_CallbackList* gevent_CreateCallbackList() { return new gevent_CallbackList; }

void gevent_DeleteCallbackList(gevent_CallbackList* list) {
  if (!list) return;
  // Pending entries carry this address as their owner, so they must go before the memory can be
  // reused by another list.
  gevent_CallbackListRemoveAll(list);
  delete list;
}

void gevent_CallbackListAdd(gevent_CallbackList* list, PlatformEventCallback callback,
                            void* udata) {
  if (!list || !callback) return;
  std::lock_guard<std::mutex> lock(list->mutex);
  auto pair = std::make_pair(callback, udata);
  if (std::find(list->listeners.begin(), list->listeners.end(), pair) ==
      list->listeners.end())
    list->listeners.push_back(pair);
}

// Only the entries this list queued are purged: the same pair may also listen
// to another family and keep its events there.
void gevent_CallbackListRemove(gevent_CallbackList* list, PlatformEventCallback callback,
                               void* udata) {
  if (!list) return;
  {
    std::lock_guard<std::mutex> lock(list->mutex);
    auto& l = list->listeners;
    l.erase(std::remove(l.begin(), l.end(), std::make_pair(callback, udata)), l.end());
  }
  purge([&](const Entry& e) {
    return e.owner == list && e.callback == callback && e.udata == udata;
  });
}

void gevent_CallbackListRemoveAll(gevent_CallbackList* list) {
  if (!list) return;
  {
    std::lock_guard<std::mutex> lock(list->mutex);
    list->listeners.clear();
  }
  purge([&](const Entry& e) { return e.owner == list; });
}

void gevent_CallbackListEnqueue(gevent_CallbackList* list, int type, const void* record,
                                size_t size, gevent_FixupFunction fixup) {
  if (!list) return;
  std::vector<std::pair<PlatformEventCallback, void*>> listeners;
  {
    std::lock_guard<std::mutex> lock(list->mutex);
    // Working on a copy lets the list lock go before enqueue takes the queue lock.
    listeners = list->listeners;
  }
  // Each listener gets its own copy of the record, so changes made by one callback do not reach
  // the next.
  for (auto& l : listeners) enqueue(l.first, type, record, size, l.second, fixup, list);
}

size_t gevent_CallbackListSize(const gevent_CallbackList* list) {
  if (!list) return 0;
  std::lock_guard<std::mutex> lock(const_cast<gevent_CallbackList*>(list)->mutex);
  return list->listeners.size();
}
