/*
 * Checks an event queue that copies records when they are queued and runs their callbacks later,
 * from gevent_Tick. The callbacks append what they receive to the shared g_calls, and the tests
 * compare that log with what was queued. The fixture starts the queue and empties the log before
 * each test, then cleans the queue up. Later tests cover removal, exceptions, nested ticks,
 * records holding pointers into themselves, and listener lists built on the same queue.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "libs/platform/gevent.h"

namespace {

struct Call {
  int type;
  void* udata;
  int value;  // first int of the record, or -1 without one
};

std::vector<Call> g_calls;

// Reads the record as an int, so a test that uses this callback must queue at least one int or no
// record at all.
void record(int type, void* event, void* udata) {
  g_calls.push_back({type, udata, event ? *static_cast<int*>(event) : -1});
}

// Adds 1000 to the type so the log shows which callback ran: type 2 arrives as 1002.
void other(int type, void* event, void* udata) {
  g_calls.push_back({type + 1000, udata, event ? *static_cast<int*>(event) : -1});
}

class QueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gevent_Init();
    g_calls.clear();
  }
  void TearDown() override { gevent_Cleanup(); }
  // Their addresses serve as two distinct udata values; the contents do not matter.
  int a_ = 0, b_ = 0;
};

TEST_F(QueueTest, RecordIsCopiedAndEntriesRunInOrder) {
  int value = 5;
  gevent_EnqueueEvent(record, 1, &value, sizeof value, &a_);
  // Changing the variable after queueing shows that the first entry kept its own 5.
  value = 6;
  gevent_EnqueueEvent(other, 2, &value, sizeof value, &b_);
  gevent_EnqueueEvent(record, 3, nullptr, 0, &a_);
  // A size of zero counts as no record even with a valid pointer, so the callback gets null and
  // logs -1.
  gevent_EnqueueEvent(record, 4, &value, 0, &a_);
  // An entry without a callback is not queued, which is why five calls leave four pending.
  gevent_EnqueueEvent(nullptr, 5, &value, sizeof value, &a_);
  value = 7;
  EXPECT_EQ(gevent_PendingCount(), 4u);
  EXPECT_TRUE(g_calls.empty());  // nothing runs outside the tick

  gevent_Tick();
  ASSERT_EQ(g_calls.size(), 4u);
  EXPECT_EQ(g_calls[0].type, 1);
  EXPECT_EQ(g_calls[0].value, 5);
  EXPECT_EQ(g_calls[0].udata, &a_);
  EXPECT_EQ(g_calls[1].type, 1002);
  EXPECT_EQ(g_calls[1].value, 6);
  EXPECT_EQ(g_calls[2].value, -1);
  EXPECT_EQ(g_calls[3].value, -1);
  EXPECT_EQ(gevent_PendingCount(), 0u);
}

TEST_F(QueueTest, CallbackMayRewriteItsRecordInPlace) {
  struct Rec {
    int a;
    char text[40];
  } rec{1, "a record longer than one word"};
  // Static because the callback is a plain function pointer, so its lambda cannot capture locals.
  static std::string seen;
  gevent_EnqueueEvent(
      [](int, void* event, void*) {
        auto* r = static_cast<Rec*>(event);
        // This write lands in the queue's copy; the caller's rec.a must still be 1 afterwards.
        r->a = 99;
        seen = r->text;
      },
      1, &rec, sizeof rec, nullptr);
  gevent_Tick();
  EXPECT_EQ(seen, rec.text);
  EXPECT_EQ(rec.a, 1);
}

// Entries queued by a callback wait for the next tick, and the running entry is
// already off the queue when its callback runs.
TEST_F(QueueTest, EnqueueDuringTickRunsNextTick) {
  static size_t pendingInside;
  static int depth;
  depth = 0;
  auto requeue = [](int type, void*, void* udata) {
    pendingInside = gevent_PendingCount();
    g_calls.push_back({type, udata, -1});
    // Queues itself with the next type until depth reaches 3, so the calls carry types 1, 2 and 3,
    // one per tick.
    if (++depth < 3) gevent_EnqueueEvent(*static_cast<PlatformEventCallback*>(udata), type + 1,
                                         nullptr, 0, udata);
  };
  // A lambda cannot name itself, so its function pointer is kept here and passed along through
  // udata.
  static PlatformEventCallback self;
  self = requeue;
  gevent_EnqueueEvent(requeue, 1, nullptr, 0, &self);
  gevent_Tick();
  EXPECT_EQ(pendingInside, 0u);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(gevent_PendingCount(), 1u);
  gevent_Tick();
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[1].type, 2);
  // The first of these two ticks makes the third and last call; the second finds the queue empty.
  gevent_Tick();
  gevent_Tick();
  EXPECT_EQ(g_calls.size(), 3u);
  EXPECT_EQ(gevent_PendingCount(), 0u);
}

TEST_F(QueueTest, RemoveCallbackPurgesOnlyThatPair) {
  int v = 1;
  gevent_EnqueueEvent(record, 1, &v, sizeof v, &a_);
  gevent_EnqueueEvent(record, 2, &v, sizeof v, &b_);
  gevent_EnqueueEvent(other, 3, &v, sizeof v, &a_);
  gevent_EnqueueEvent(record, 4, &v, sizeof v, &a_);
  // Callback and udata must both match: entries 1 and 4 go, while 2 has another udata and 3
  // another callback.
  gevent_RemoveCallback(record, &a_);
  EXPECT_EQ(gevent_PendingCount(), 2u);
  gevent_Tick();
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0].type, 2);
  EXPECT_EQ(g_calls[1].type, 1003);

  gevent_EnqueueEvent(record, 5, nullptr, 0, &a_);
  gevent_EnqueueEvent(other, 6, nullptr, 0, &a_);
  gevent_EnqueueEvent(record, 7, nullptr, 0, &b_);
  // Here udata alone decides, so entries 5 and 6 go although their callbacks differ.
  gevent_RemoveCallbackWithUdata(&a_);
  gevent_Tick();
  ASSERT_EQ(g_calls.size(), 3u);
  EXPECT_EQ(g_calls[2].type, 7);
}

// An object destroyed by one callback is never reached by its queued events.
TEST_F(QueueTest, RemovalFromInsideACallbackPurgesLaterEntries) {
  // Only its address is used; static lets the lambda refer to it without a capture.
  static int victim;
  gevent_EnqueueEvent(
      [](int, void*, void*) { gevent_RemoveCallback(record, &victim); }, 1, nullptr, 0,
      nullptr);
  gevent_EnqueueEvent(record, 2, nullptr, 0, &victim);
  gevent_EnqueueEvent(record, 3, nullptr, 0, &a_);
  gevent_Tick();
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].type, 3);
}

TEST_F(QueueTest, ThrowingCallbackLeavesTheRestForTheNextTick) {
  gevent_EnqueueEvent(record, 1, nullptr, 0, &a_);
  gevent_EnqueueEvent(
      [](int type, void*, void*) {
        g_calls.push_back({type, nullptr, -1});
        throw std::runtime_error("lua error");
      },
      2, nullptr, 0, nullptr);
  gevent_EnqueueEvent(record, 3, nullptr, 0, &a_);
  gevent_EnqueueEvent(record, 4, nullptr, 0, &a_);
  EXPECT_THROW(gevent_Tick(), std::runtime_error);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(gevent_PendingCount(), 2u);  // the thrower is gone, the rest wait
  // The exception must not leave the queue marked as ticking, or this tick would do nothing.
  gevent_Tick();
  ASSERT_EQ(g_calls.size(), 4u);
  EXPECT_EQ(g_calls[2].type, 3);
  EXPECT_EQ(g_calls[3].type, 4);
}

TEST_F(QueueTest, TickInsideACallbackDoesNothing) {
  // Entries 2 and 3 must still run once each and in order despite the nested call.
  gevent_EnqueueEvent([](int, void*, void*) { gevent_Tick(); }, 1, nullptr, 0, nullptr);
  gevent_EnqueueEvent(record, 2, nullptr, 0, &a_);
  gevent_EnqueueEvent(record, 3, nullptr, 0, &a_);
  gevent_Tick();
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0].type, 2);
  EXPECT_EQ(g_calls[1].type, 3);
}

TEST_F(QueueTest, CleanupDropsPendingEntriesUncalled) {
  gevent_EnqueueEvent(record, 1, nullptr, 0, &a_);
  // TearDown cleans up once more, so a second cleanup and a tick after the first must both be
  // harmless.
  gevent_Cleanup();
  gevent_Tick();
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(QueueTest, FixupRebasesPointersIntoTheCopy) {
  struct Block {
    int* list;
    int items[3];
  } block{nullptr, {4, 5, 6}};
  // The block points into itself, so after a plain byte copy the copied list would still point at
  // the caller's items.
  block.list = block.items;
  static std::vector<int> seen;
  seen.clear();
  gevent_EnqueueEventWithFixup(
      [](int, void* event, void*) {
        auto* b = static_cast<Block*>(event);
        seen.assign(b->list, b->list + 3);
        // Logs 1 when the pointer leads into the copy itself; this is the last value expected
        // below.
        seen.push_back(b->list == b->items);
      },
      1, &block, sizeof block, nullptr,
      [](void* copy, const void*, size_t) {
        auto* b = static_cast<Block*>(copy);
        b->list = b->items;
      });
  // A pointer left at the original would now read 0 instead of 4.
  block.items[0] = 0;
  gevent_Tick();
  EXPECT_EQ(seen, (std::vector<int>{4, 5, 6, 1}));
}

TEST_F(QueueTest, CallbackListsQueueForEachListenerAndPurgeTheirOwn) {
  gevent_CallbackList* input = gevent_CreateCallbackList();
  gevent_CallbackList* app = gevent_CreateCallbackList();
  gevent_CallbackListAdd(input, record, &a_);
  gevent_CallbackListAdd(input, record, &a_);  // kept once
  gevent_CallbackListAdd(input, other, &b_);
  gevent_CallbackListAdd(input, nullptr, &b_);
  gevent_CallbackListAdd(app, record, &a_);
  EXPECT_EQ(gevent_CallbackListSize(input), 2u);

  int v = 8;
  // Queues one entry per listener: two for input and one for app make the three pending.
  gevent_CallbackListEnqueue(input, 11, &v, sizeof v, nullptr);
  gevent_CallbackListEnqueue(app, 3, nullptr, 0, nullptr);
  EXPECT_EQ(gevent_PendingCount(), 3u);

  // The same pair listens to both lists: removing it from one keeps the other's events.
  gevent_CallbackListRemove(input, record, &a_);
  EXPECT_EQ(gevent_CallbackListSize(input), 1u);
  gevent_Tick();
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0].type, 1011);
  EXPECT_EQ(g_calls[0].value, 8);
  EXPECT_EQ(g_calls[1].type, 3);

  gevent_CallbackListEnqueue(input, 12, nullptr, 0, nullptr);
  // Deleting a list purges its queued entries just as RemoveAll does for app below, so the last
  // tick adds nothing to the log.
  gevent_DeleteCallbackList(input);
  gevent_CallbackListEnqueue(app, 4, nullptr, 0, nullptr);
  gevent_CallbackListRemoveAll(app);
  EXPECT_EQ(gevent_CallbackListSize(app), 0u);
  gevent_Tick();
  EXPECT_EQ(g_calls.size(), 2u);
  gevent_DeleteCallbackList(app);
}

}  // namespace
