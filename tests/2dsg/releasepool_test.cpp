#include "2dsg/application.h"
#include "2dsg/releasepool.h"
#include "libs/core/greferenced.h"
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Records its destruction and can run something from its destructor.
class Tracked : public GReferenced {
public:
    Tracked(std::vector<std::string>* log, std::string name,
            std::function<void()> onDestroy = nullptr)
        : log_(log), name_(std::move(name)), onDestroy_(std::move(onDestroy)) {}
    ~Tracked() override {
        log_->push_back(name_);
        if (onDestroy_) onDestroy_();
    }

private:
    std::vector<std::string>* log_;
    std::string name_;
    std::function<void()> onDestroy_;
};

TEST(ReleasePool, HandedReferenceLivesUntilThePop) {
    Application app;
    std::vector<std::string> log;
    ReleasePool* pool = app.pushReleasePool();
    app.addToReleasePool(new Tracked(&log, "a"));
    app.addToReleasePool(new Tracked(&log, "b"));
    EXPECT_TRUE(log.empty());
    app.popReleasePool(pool);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(app.releasePoolDepth(), 0u);
}

TEST(ReleasePool, PoppingAnOuterPoolPopsTheInnerFirst) {
    Application app;
    std::vector<std::string> log;
    ReleasePool* outer = app.pushReleasePool();
    app.addToReleasePool(new Tracked(&log, "outer"));
    ReleasePool* inner = app.pushReleasePool();
    app.addToReleasePool(new Tracked(&log, "inner"));
    app.popReleasePool(outer);
    EXPECT_EQ(log, (std::vector<std::string>{"inner", "outer"}));
    EXPECT_EQ(app.releasePoolDepth(), 0u);

    // The inner pool's own pop comes late: it is no longer on the stack and must
    // not pop pools pushed since.
    ReleasePool* later = app.pushReleasePool();
    app.addToReleasePool(new Tracked(&log, "later"));
    ASSERT_NE(later, inner);
    app.popReleasePool(inner);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(app.releasePoolDepth(), 1u);
    app.popReleasePool(later);
    EXPECT_EQ(log.back(), "later");
}

TEST(ReleasePool, PoolsAreRecycled) {
    Application app;
    ReleasePool* first = app.pushReleasePool();
    app.popReleasePool(first);
    ReleasePool* second = app.pushReleasePool();
    EXPECT_EQ(first, second);
    app.popReleasePool(second);
}

TEST(ReleasePool, DestructorsMayUsePoolsWhileAPoolIsPopped) {
    Application app;
    std::vector<std::string> log;
    ReleasePool* pool = app.pushReleasePool();
    // The first object's destructor pushes a pool, fills it and pops it, and adds
    // a further object to whatever pool is innermost (none: held until the stack
    // is empty again).
    app.addToReleasePool(new Tracked(&log, "first", [&]() {
        ReleasePool* nested = app.pushReleasePool();
        app.addToReleasePool(new Tracked(&log, "nested"));
        app.popReleasePool(nested);
        app.addToReleasePool(new Tracked(&log, "stray"));
    }));
    app.addToReleasePool(new Tracked(&log, "second"));
    app.popReleasePool(pool);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "nested", "second", "stray"}));
    EXPECT_EQ(app.releasePoolDepth(), 0u);
}

TEST(ReleasePool, ScopePopsAlsoWhenAnExceptionLeaves) {
    Application app;
    std::vector<std::string> log;
    try {
        ReleasePoolScope scope(&app);
        scope.add(new Tracked(&log, "held"));
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(log, (std::vector<std::string>{"held"}));
    EXPECT_EQ(app.releasePoolDepth(), 0u);

    // Without an application the scope keeps a pool of its own.
    {
        ReleasePoolScope scope(nullptr);
        scope.add(new Tracked(&log, "local"));
        EXPECT_EQ(log.size(), 1u);
    }
    EXPECT_EQ(log.back(), "local");
}

}  // namespace
