#include <gtest/gtest.h>

#include "libs/core/greferenced.h"

namespace {
struct Tracked : GReferenced {
    explicit Tracked(int* deaths) : deaths(deaths) {}
    ~Tracked() override { ++*deaths; }
    int* deaths;
};
char keyA, keyB;
}  // namespace

TEST(GReferenced, CountsAndDeletesAtZero) {
    int base = GReferenced::instanceCount();
    int deaths = 0;
    Tracked* t = new Tracked(&deaths);
    EXPECT_EQ(t->refCount(), 1);
    EXPECT_EQ(GReferenced::instanceCount(), base + 1);
    t->ref();
    EXPECT_EQ(t->refCount(), 2);
    t->unref();
    EXPECT_EQ(deaths, 0);
    t->unref();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(GReferenced::instanceCount(), base);
}

TEST(GReferenced, SetDataHoldsOneReferencePerKey) {
    int deaths = 0;
    Tracked* owner = new Tracked(&deaths);
    Tracked* a = new Tracked(&deaths);
    owner->setData(&keyA, a);
    EXPECT_EQ(a->refCount(), 2);
    a->unref();  // the owner holds the only reference now
    EXPECT_EQ(owner->data(&keyA), a);
    EXPECT_EQ(owner->data(&keyB), nullptr);

    // Setting the same object again changes nothing (and must not free it).
    owner->setData(&keyA, a);
    EXPECT_EQ(a->refCount(), 1);
    EXPECT_EQ(deaths, 0);

    // Replacing a key releases the old object.
    Tracked* b = new Tracked(&deaths);
    owner->setData(&keyA, b);
    b->unref();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(owner->data(&keyA), b);

    // A null object clears the key.
    owner->setData(&keyA, nullptr);
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(owner->data(&keyA), nullptr);
    owner->setData(&keyB, nullptr);  // clearing a missing key is harmless

    // The owner's death releases what it still holds.
    Tracked* c = new Tracked(&deaths);
    Tracked* d = new Tracked(&deaths);
    owner->setData(&keyA, c);
    owner->setData(&keyB, d);
    c->unref();
    d->ref();  // someone else keeps d
    d->unref();
    owner->unref();
    EXPECT_EQ(deaths, 4);  // owner and c
    EXPECT_EQ(d->refCount(), 1);
    d->unref();
    EXPECT_EQ(deaths, 5);
}

namespace {
// Its destructor reaches back into the owner that is dying.
struct Backref : GReferenced {
    GReferenced* owner = nullptr;
    ~Backref() override { probe = owner->data(&keyA); }
    static GReferenced* probe;
};
GReferenced* Backref::probe = reinterpret_cast<GReferenced*>(1);
}  // namespace

TEST(GReferenced, DataReleasedAfterOwnerForgetsIt) {
    GReferenced* owner = new GReferenced;
    Backref* b = new Backref;
    b->owner = owner;
    owner->setData(&keyA, b);
    b->unref();
    owner->setData(&keyA, nullptr);
    EXPECT_EQ(Backref::probe, nullptr);  // the key was gone when b died
    owner->unref();
}
