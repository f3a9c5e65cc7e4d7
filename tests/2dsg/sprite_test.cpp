/*
 * Exercises the tree that sprites form: child list edits with their error codes, stage
 * notifications, named properties, bounds, hit tests, shader retention and the teardown of very
 * deep trees. Each test builds a small tree of its own on a fresh RecordingScene. Sprites are
 * reference counted and a parent holds a reference to its children, so a test either leaves its
 * own reference with the fixture or drops it once the sprite has a parent. Probe closures and
 * destruction counters then show in which order listeners run and when objects die.
 */
#include <cmath>
#include <limits>
#include <memory>

#include "2dsg/errorstatus.h"
#include "scenetest.h"

using namespace scenetest;

namespace {

// Returns a copy of the list, so that a whole child order can be compared with an expected vector
// in one assertion.
std::vector<Sprite*> kids(const Sprite* s) { return s->children(); }

class SpriteTest : public ::testing::Test {
protected:
    // Declared first, because members are initialised in this order and destroyed in reverse: app
    // and stage are read from it, and the sprites in owned are released while the scene still
    // exists.
    RecordingScene scene;
    Application* app = scene.app;
    Stage* stage = scene.stage();

    // The returned pointer is borrowed. The fixture keeps the creation reference until the test
    // ends, so the sprite outlives its removal from a parent, and a test must not unref it without
    // a ref of its own.
    Sprite* make() {
        owned.emplace_back(new Sprite(app));
        return owned.back().get();
    }
    // Gives up one reference instead of deleting, since a parent may still hold the sprite.
    struct Unref {
        void operator()(Sprite* s) const { s->unref(); }
    };
    std::vector<std::unique_ptr<Sprite, Unref>> owned;
};

TEST_F(SpriteTest, AddChildAtMovesWithinTheListByPositionsBeforeRemoval) {
    Sprite* p = make();
    Sprite* a = make();
    Sprite* b = make();
    Sprite* c = make();
    p->addChild(a);
    p->addChild(b);
    p->addChild(c);
    // Taken while p already holds a, so the comparison below shows that a move within one parent
    // neither gains nor loses a reference.
    int refsBefore = a->refCount();

    // The index counts positions in the list before a is taken out. In [a, b, c] position 2 is the
    // slot in front of c, which gives [b, a, c]; counted after the removal it would give [b, c,
    // a].
    p->addChildAt(a, 2);
    EXPECT_EQ(kids(p), (std::vector<Sprite*>{b, a, c}));
    EXPECT_EQ(a->refCount(), refsBefore);

    p->removeChild(a);
    p->addChild(a);  // [B, C, A]
    p->addChildAt(a, 0);
    EXPECT_EQ(kids(p), (std::vector<Sprite*>{a, b, c}));

    p->addChildAt(c, 0);
    EXPECT_EQ(kids(p), (std::vector<Sprite*>{c, a, b}));

    // Index equal to the count appends; one more fails.
    Sprite* d = make();
    ErrorStatus status;
    p->addChildAt(d, 3, &status);
    EXPECT_FALSE(status.failed());
    EXPECT_EQ(p->getChildAt(3), d);
    Sprite* e = make();
    // With four children the largest index accepted is 4, so 5 is refused and e stays without a
    // parent.
    p->addChildAt(e, 5, &status);
    EXPECT_EQ(status.code(), 2006);
    EXPECT_EQ(e->parent(), nullptr);
    EXPECT_EQ(p->childCount(), 4);
}

TEST_F(SpriteTest, FailedOperationsReportTheirCodesAndChangeNothing) {
    Sprite* root = make();
    Sprite* child = make();
    Sprite* grandchild = make();
    Sprite* stranger = make();
    // One tree serves all cases: root holds child, child holds grandchild, and stranger has no
    // parent. They can share it because a refused call leaves it as it was, which the checks after
    // the loop confirm.
    root->addChild(child);
    child->addChild(grandchild);

    struct Case {
        const char* what;
        std::function<void(ErrorStatus*)> op;
        int code;
    };
    // Adding a sprite to itself has a code of its own, 2024, apart from 2150 for a longer cycle. A
    // bad index gives 2006, except in removeChild, where a number that matches no child gives 2025
    // just as a stranger does. A failed getChildIndex returns 1 here, which equals the child
    // count, and not -1.
    std::vector<Case> cases = {
        {"add to itself", [&](ErrorStatus* s) { root->addChild(root, s); }, 2024},
        {"add below own descendant", [&](ErrorStatus* s) { grandchild->addChild(root, s); }, 2150},
        {"add below own child", [&](ErrorStatus* s) { child->addChild(root, s); }, 2150},
        {"addChildAt negative", [&](ErrorStatus* s) { root->addChildAt(stranger, -1, s); }, 2006},
        {"removeChildAt past end", [&](ErrorStatus* s) { root->removeChildAt(1, s); }, 2006},
        {"removeChildAt negative", [&](ErrorStatus* s) { root->removeChildAt(-1, s); }, 2006},
        {"removeChild stranger", [&](ErrorStatus* s) { root->removeChild(stranger, s); }, 2025},
        {"removeChild bad index", [&](ErrorStatus* s) { root->removeChild(7, s); }, 2025},
        {"getChildAt past end", [&](ErrorStatus* s) { EXPECT_EQ(root->getChildAt(1, s), nullptr); }, 2006},
        {"getChildIndex stranger",
         [&](ErrorStatus* s) { EXPECT_EQ(root->getChildIndex(stranger, s), 1); }, 2025},
        {"swapChildren stranger", [&](ErrorStatus* s) { root->swapChildren(child, stranger, s); }, 2025},
        {"swapChildrenAt out of range", [&](ErrorStatus* s) { root->swapChildrenAt(0, 1, s); }, 2006},
        {"set unknown name", [&](ErrorStatus* s) { root->set("noSuchProperty", 1, s); }, 2008},
        {"get of all scales", [&](ErrorStatus* s) { EXPECT_EQ(root->get("scale", s), 0); }, 2008},
    };
    for (const Case& c : cases) {
        // A fresh status for each case, so that a code left by the previous one cannot satisfy the
        // check.
        ErrorStatus status;
        c.op(&status);
        EXPECT_EQ(status.code(), c.code) << c.what;
        c.op(nullptr);  // a null status is allowed
    }
    EXPECT_EQ(kids(root), (std::vector<Sprite*>{child}));
    EXPECT_EQ(kids(child), (std::vector<Sprite*>{grandchild}));
    EXPECT_EQ(root->parent(), nullptr);
    EXPECT_TRUE(root->contains(grandchild));
    EXPECT_TRUE(root->contains(root));
    EXPECT_FALSE(grandchild->contains(root));
}

TEST_F(SpriteTest, MovingBetweenParentsOnOneStageSendsNoStageEvents) {
    Sprite* p1 = make();
    Sprite* p2 = make();
    Sprite* c = make();
    stage->addChild(p1);
    stage->addChild(p2);
    p1->addChild(c);
    int events = 0;
    Probe probe([&](Event*) { ++events; });
    probe.listen(c, Event::ADDED_TO_STAGE);
    probe.listen(c, Event::REMOVED_FROM_STAGE);
    int refs = c->refCount();

    // No removeChild is needed first: addChild takes c away from p1. The reference p1 held is
    // replaced by that of p2, so the count stays equal.
    p2->addChild(c);
    EXPECT_EQ(events, 0);
    EXPECT_EQ(p1->childCount(), 0);
    EXPECT_EQ(c->parent(), p2);
    EXPECT_EQ(c->refCount(), refs);

    // Off stage and back: one event each way.
    Sprite* offStage = make();
    offStage->addChild(c);
    EXPECT_EQ(events, 1);
    p1->addChild(c);
    EXPECT_EQ(events, 2);
    stage->removeChild(p1);
    stage->removeChild(p2);
}

TEST_F(SpriteTest, StageEventsReachTheSubtreeInPreOrder) {
    std::vector<std::string> order;
    Sprite* a = make();
    Sprite* b = make();
    Sprite* c = make();
    Sprite* d = make();
    // The tree is a with children b and d, and c below b. Pre-order tells a sprite before its
    // children and finishes a branch before the next sibling, hence a, b, c, d.
    a->addChild(b);
    b->addChild(c);
    a->addChild(d);
    std::vector<std::pair<Sprite*, std::string>> named = {{a, "a"}, {b, "b"}, {c, "c"}, {d, "d"}};
    // Held through pointers, so that growth of the vector never moves a Probe that is already
    // listening.
    std::vector<std::unique_ptr<Probe>> probes;
    for (auto& n : named) {
        // Each closure owns a copy of its name but shares order by reference, so four probes write
        // into one log.
        std::string name = n.second;
        probes.emplace_back(new Probe([&order, name](Event* e) {
            order.push_back(std::string(e->type()) + ":" + name);
        }));
        probes.back()->listen(n.first, Event::ADDED_TO_STAGE);
        probes.back()->listen(n.first, Event::REMOVED_FROM_STAGE);
    }

    stage->addChild(a);
    EXPECT_EQ(order, (std::vector<std::string>{"addedToStage:a", "addedToStage:b",
                                               "addedToStage:c", "addedToStage:d"}));
    order.clear();
    stage->removeChild(a);
    EXPECT_EQ(order, (std::vector<std::string>{"removedFromStage:a", "removedFromStage:b",
                                               "removedFromStage:c", "removedFromStage:d"}));
}

TEST_F(SpriteTest, RemovedChildSurvivesItsNotificationThenDies) {
    int destroyed = 0;
    auto* child = new CountedSprite(app, &destroyed);
    auto* inner = new CountedSprite(app, &destroyed);
    child->addChild(inner);
    // child took its own reference in addChild, so from here inner belongs to its parent alone.
    inner->unref();
    stage->addChild(child);
    child->unref();  // the stage holds the only reference now

    int seen = 0;
    Probe probe([&](Event* e) {
        // Both are still alive while being told, although nothing else holds them.
        EXPECT_EQ(destroyed, 0);
        ++seen;
        // A listener that rearranges the subtree mid-pass touches nothing freed.
        if (e->target() == child) child->removeChild(inner);
    });
    probe.listen(child, Event::REMOVED_FROM_STAGE);
    probe.listen(inner, Event::REMOVED_FROM_STAGE);

    // child is told first and unlinks inner, which still gets its event, so seen reaches 2. The
    // references that kept both alive during the pass are gone by the time the call returns, hence
    // two destructions.
    stage->removeChildAt(0);
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(destroyed, 2);
}

TEST_F(SpriteTest, ListenersChangingTheTreeDuringAddedToStage) {
    int destroyed = 0;
    auto* a = new CountedSprite(app, &destroyed);
    auto* b = new CountedSprite(app, &destroyed);
    auto* c = new CountedSprite(app, &destroyed);
    a->addChild(b);
    a->addChild(c);
    b->unref();
    c->unref();
    // The test still has the creation reference of a, so this trip on and off the stage leaves it
    // alive, with b and c below it and no probe listening yet.
    stage->addChild(a);
    stage->removeChild(a);

    // The first listener drops the later siblings: they were listed, so they are
    // still told (alive), and only die when the pass is over.
    std::vector<Sprite*> told;
    Probe probe([&](Event* e) {
        told.push_back(static_cast<Sprite*>(e->target()));
        if (e->target() == a) {
            // Index 1 has to go first: after removing 0 only one child is left, and 1 would be out
            // of range.
            a->removeChildAt(1);
            a->removeChildAt(0);
            EXPECT_EQ(destroyed, 0);
        }
    });
    for (Sprite* s : {static_cast<Sprite*>(a), static_cast<Sprite*>(b), static_cast<Sprite*>(c)})
        probe.listen(s, Event::ADDED_TO_STAGE);
    stage->addChild(a);
    EXPECT_EQ(told.size(), 3u);
    // b and c had no owner but a, so they are gone, while a lives on through the test's reference
    // until the last unref makes it 3.
    EXPECT_EQ(destroyed, 2);
    stage->removeChild(a);
    a->unref();
    EXPECT_EQ(destroyed, 3);
}

TEST_F(SpriteTest, PropertiesByName) {
    Sprite* s = make();
    s->set("x", 10);
    s->set("y", 20);
    // Entries 12 and 13 of the matrix hold the x and y translation.
    EXPECT_EQ(s->localMatrix().m[12], 10);
    EXPECT_EQ(s->localMatrix().m[13], 20);
    s->set("rotation", 90);
    EXPECT_EQ(s->get("rotation"), 90);
    // x moves the translation by the difference, without recomposing.
    s->set("x", 15);
    EXPECT_FLOAT_EQ(s->localMatrix().m[12], 15);
    // m[1] is the sine of the turn: 1 at 90 degrees, 0 without one.
    EXPECT_FLOAT_EQ(s->localMatrix().m[1], 1);  // still turned

    const char* names[] = {"z", "rotationX", "rotationY", "scaleX", "scaleY", "scaleZ",
                           "anchorX", "anchorY", "anchorZ", "alpha"};
    for (const char* n : names) {
        ErrorStatus status;
        // 0.5 is exact in binary, so what comes back from get can be compared without a tolerance.
        s->set(n, 0.5f, &status);
        EXPECT_FALSE(status.failed()) << n;
        EXPECT_EQ(s->get(n, &status), 0.5f) << n;
        EXPECT_FALSE(status.failed()) << n;
    }
    // scale writes all three axes at once. It can only be set: as the axes may differ there is no
    // single value to read, and get reports 2008 for it.
    s->set("scale", 3);
    EXPECT_EQ(s->scaleX(), 3);
    EXPECT_EQ(s->scaleY(), 3);
    EXPECT_EQ(s->scaleZ(), 3);

    // Reading a multiplier makes the colour transform, as identity.
    Sprite* t = make();
    EXPECT_EQ(t->colorTransform(), nullptr);
    EXPECT_EQ(t->get("redMultiplier"), 1);
    ASSERT_NE(t->colorTransform(), nullptr);
    t->set("alphaMultiplier", 0.25f);
    EXPECT_EQ(t->colorTransform()->alphaMultiplier, 0.25f);
    EXPECT_EQ(t->get("alphaMultiplier"), 0.25f);

    // Event type names map to no property.
    ErrorStatus status;
    s->set("enterFrame", 1, &status);
    EXPECT_EQ(status.code(), 2008);
}

TEST_F(SpriteTest, PositionRecoversFromNonFiniteValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Sprite* s = make();
    // The quarter turn puts 1 into m[1], which shows later whether the rest of the matrix
    // survived.
    s->set("rotation", 90);
    for (const char* axis : {"x", "y", "z"}) {
        for (float bad : {nan, inf, -inf}) {
            SCOPED_TRACE(::testing::Message() << axis << " " << bad);
            s->set(axis, bad);
            // Moving by the difference cannot repair a bad position: from infinity to 7 it adds 7
            // - inf, and inf + -inf is NaN. The translation has to come out as exactly 7 all the
            // same.
            s->set(axis, 7);
            const Matrix4x4& m = s->localMatrix();
            EXPECT_FLOAT_EQ(m.m[12], std::string(axis) == "x" ? 7 : 0);
            EXPECT_FLOAT_EQ(m.m[13], std::string(axis) == "y" ? 7 : 0);
            EXPECT_FLOAT_EQ(m.m[14], std::string(axis) == "z" ? 7 : 0);
            EXPECT_NEAR(m.m[1], 1, 1e-6);  // still turned
            // Back to 0, so that the next axis is the only one that is not zero.
            s->set(axis, 0);
        }
    }
}

TEST_F(SpriteTest, BoundsOfEmptyAndFilledSubtrees) {
    Sprite* empty = make();
    empty->setXY(50, 50);
    EXPECT_EQ(empty->getWidth(), 0);
    EXPECT_EQ(empty->getHeight(), 0);
    float x0, y0, x1, y1;
    empty->getBounds(empty, &x0, &y0, &x1, &y1);
    // An empty subtree leaves the box inverted, minimum 1e30 and maximum -1e30, so merging it into
    // another box by min and max would change nothing. getWidth and getHeight report 0 for it, not
    // the negative difference.
    EXPECT_EQ(x0, 1e30f);
    EXPECT_EQ(x1, -1e30f);

    auto* box = new BoxSprite(app, 0, 0, 10, 20);
    Sprite* parent = make();
    parent->addChild(box);
    box->unref();
    box->setXY(5, 7);
    box->setScaleXY(2, 1);
    // Width is measured in the parent's space, so the scale counts: 10 × 2 = 20, while the height
    // stays 20 × 1.
    EXPECT_FLOAT_EQ(box->getWidth(), 20);
    EXPECT_FLOAT_EQ(box->getHeight(), 20);
    EXPECT_FLOAT_EQ(parent->getWidth(), 20);

    // Own space: unaffected by position; parent space: moved and scaled.
    box->getBounds(box, &x0, &y0, &x1, &y1);
    EXPECT_FLOAT_EQ(x0, 0);
    EXPECT_FLOAT_EQ(x1, 10);
    box->getBounds(parent, &x0, &y0, &x1, &y1);
    // Scaled first, then moved: x runs from 0 × 2 + 5 = 5 to 10 × 2 + 5 = 25, and y from 0 + 7 to
    // 20 + 7 = 27.
    EXPECT_FLOAT_EQ(x0, 5);
    EXPECT_FLOAT_EQ(y0, 7);
    EXPECT_FLOAT_EQ(x1, 25);
    EXPECT_FLOAT_EQ(y1, 27);

    // A target space elsewhere: through the common root and back down.
    parent->setXY(100, 0);
    Sprite* other = make();
    Sprite* root = make();
    root->addChild(parent);
    root->addChild(other);
    other->setXY(10, 0);
    box->getBounds(other, &x0, &y0, &x1, &y1);
    // In root the box spans 105 to 125, as parent adds 100 to 5 and 25. The origin of other lies
    // at 10, which leaves 95 to 115.
    EXPECT_FLOAT_EQ(x0, 95);
    EXPECT_FLOAT_EQ(x1, 115);

    // Invisible content still counts.
    box->setVisible(false);
    EXPECT_FLOAT_EQ(parent->getWidth(), 20);
}

TEST_F(SpriteTest, HitTestAndCoordinateConversion) {
    auto* box = new BoxSprite(app, 0, 0, 10, 10);
    Sprite* parent = make();
    parent->addChild(box);
    box->unref();
    parent->setXY(100, 50);
    parent->setScale(2);
    box->setXY(5, 0);
    box->setRotation(90);

    float gx, gy, lx, ly;
    box->localToGlobal(3, 4, &gx, &gy);
    // rotate (3,4) by 90 → (-4,3), + (5,0) → (1,3), ×2 + (100,50) → (102,56)
    EXPECT_NEAR(gx, 102, 1e-4);
    EXPECT_NEAR(gy, 56, 1e-4);
    // The way back inverts the same chain, so (102, 56) has to land on (3, 4) again.
    box->globalToLocal(gx, gy, &lx, &ly);
    EXPECT_NEAR(lx, 3, 1e-4);
    EXPECT_NEAR(ly, 4, 1e-4);
    box->localToGlobal(1, 1, nullptr, nullptr);  // null outputs are skipped

    // Edges hit; just beyond does not. Invisible sprites still hit. (Unturned,
    // so that the edge maps back exactly.)
    box->setRotation(0);
    box->localToGlobal(10, 10, &gx, &gy);
    EXPECT_TRUE(box->hitTestPoint(gx, gy));
    box->localToGlobal(0, 0, &gx, &gy);
    EXPECT_TRUE(box->hitTestPoint(gx, gy));
    // Half a unit past the edge at y = 10 in the box's own coordinates.
    box->localToGlobal(5, 10.5f, &gx, &gy);
    EXPECT_FALSE(box->hitTestPoint(gx, gy));
    box->setVisible(false);
    box->localToGlobal(5, 5, &gx, &gy);
    EXPECT_TRUE(box->hitTestPoint(gx, gy));

    // A scale of 0 above makes the point non-finite: never a hit.
    parent->setScale(0);
    // (100, 50) is the position of parent, the point onto which the whole box collapses at scale
    // 0, so it is the likeliest one to be taken for a hit.
    EXPECT_FALSE(box->hitTestPoint(100, 50));
    EXPECT_FALSE(box->hitTestPoint(0, 0));
}

TEST_F(SpriteTest, ShaderIsRetainedWhileSet) {
    ShaderProgram* p = ShaderProgram::FlatColorProgram;
    ASSERT_NE(p, nullptr);
    // The program is shared and may have other holders, so the test compares with this count and
    // not with a fixed number.
    int before = p->refCount();
    // Not from make(), since the test has to drop the last reference itself to see the shader
    // released.
    Sprite* s = new Sprite(app);
    s->setShader(p);
    EXPECT_EQ(p->refCount(), before + 1);
    s->setShader(p);  // the same program again keeps one retain
    EXPECT_EQ(p->refCount(), before + 1);
    s->unref();
    EXPECT_EQ(p->refCount(), before);
}

TEST_F(SpriteTest, EnterFrameSetFollowsListeners) {
    Sprite* s = make();
    Probe probe;
    // The set is reached through the class and not through a stage, so it also covers sprites such
    // as s that are on none.
    EXPECT_EQ(Sprite::enterFrameSprites().count(s), 0u);
    probe.listen(s, EnterFrameEvent::ENTER_FRAME);
    EXPECT_EQ(Sprite::enterFrameSprites().count(s), 1u);
    probe.unlisten(s, EnterFrameEvent::ENTER_FRAME);
    EXPECT_EQ(Sprite::enterFrameSprites().count(s), 0u);

    // A sprite dying with a listener leaves the set.
    Sprite* t = new Sprite(app);
    probe.listen(t, EnterFrameEvent::ENTER_FRAME);
    EXPECT_EQ(Sprite::enterFrameSprites().count(t), 1u);
    // Neither the listener nor the set counts as a reference, so this destroys t. Its entry must
    // go with it, or the next frame would reach a dangling pointer.
    t->unref();
    EXPECT_EQ(Sprite::enterFrameSprites().count(t), 0u);
}

TEST_F(SpriteTest, DestroyingADeepTreeRunsOneDestructorAtATime) {
    int destroyed = 0;
    const int depth = 200000;  // far deeper than a recursive teardown could go
    // Built from the leaf up, so that each addChild looks at short chains only.
    Sprite* top = new BoxSprite(app, 0, 0, 1, 1);
    for (int i = 0; i < depth; ++i) {
        auto* p = new CountedSprite(app, &destroyed);
        p->addChild(top);
        // p holds top now, so every sprite in the finished chain is owned only by the one above
        // it.
        top->unref();
        top = p;
    }
    auto* root = new CountedSprite(app, &destroyed);
    root->addChild(top);
    top->unref();
    // The traversals are iterative too.
    EXPECT_FLOAT_EQ(root->getWidth(), 1);
    // Called for its depth alone: one stack frame per level would be 200000 of them.
    root->draw(Matrix4x4(), 0, 0, 1, 1);

    // A child kept alive elsewhere survives as a parentless sprite.
    Sprite* keep = root->getChildAt(0);
    keep->ref();
    root->unref();
    // Only root has died, because keep, the top of the chain, has the extra reference taken above.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(keep->parent(), nullptr);
    keep->unref();
    // The 200000 counted sprites of the chain plus root make depth + 1; the BoxSprite at the
    // bottom has no counter.
    EXPECT_EQ(destroyed, depth + 1);
}

}  // namespace
