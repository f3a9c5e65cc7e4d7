#pragma once
// A list of objects each holding one reference, dropped together when the pool is
// popped; keeps the objects of an event pass alive while listeners run.
#include <cstddef>
#include <vector>

class GReferenced;

class ReleasePool {
public:
    ReleasePool() = default;
    ~ReleasePool();  // drops whatever is still held

    // Takes over one reference the caller already holds.
    void add(GReferenced* object) { objects_.push_back(object); }
    // Drops every reference, in the order added. Objects added by destructors
    // that run meanwhile are dropped too, before this returns.
    void drain();
    bool empty() const { return objects_.empty(); }
    size_t size() const { return objects_.size(); }

    ReleasePool(const ReleasePool&) = delete;
    ReleasePool& operator=(const ReleasePool&) = delete;

private:
    std::vector<GReferenced*> objects_;
};

class Application;

// Pushes a pool on the application for the length of a scope and pops it at the
// end, also when an exception leaves the scope. Without an application the
// scope keeps a pool of its own.
class ReleasePoolScope {
public:
    explicit ReleasePoolScope(Application* application);
    ~ReleasePoolScope();
    // Takes over one reference the caller already holds.
    void add(GReferenced* object);
    // Takes a new reference on `object` and hands it to the pool.
    void retain(GReferenced* object);

    ReleasePoolScope(const ReleasePoolScope&) = delete;
    ReleasePoolScope& operator=(const ReleasePoolScope&) = delete;

private:
    Application* application_;
    ReleasePool* pool_;
    ReleasePool local_;
};
