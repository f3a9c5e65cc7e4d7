#include "releasepool.h"

#include "libs/core/greferenced.h"

ReleasePool::~ReleasePool() { drain(); }

void ReleasePool::drain() {
    // By index, re-reading the size: an unref may run a destructor that adds to
    // this pool (the vector may reallocate), so no iterator is kept across it.
    for (size_t i = 0; i < objects_.size(); ++i) {
        GReferenced* object = objects_[i];
        objects_[i] = nullptr;
        if (object) object->unref();
    }
    objects_.clear();  // keeps the capacity for the next use
}

#include "application.h"

ReleasePoolScope::ReleasePoolScope(Application* application)
    : application_(application), pool_(application ? application->pushReleasePool() : &local_) {}

ReleasePoolScope::~ReleasePoolScope() {
    if (application_)
        application_->popReleasePool(pool_);
    else
        local_.drain();
}

void ReleasePoolScope::add(GReferenced* object) { pool_->add(object); }

void ReleasePoolScope::retain(GReferenced* object) {
    object->ref();
    pool_->add(object);
}
