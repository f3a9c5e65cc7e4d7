/*
 * Deletes an object when its reference count reaches zero, and lets it hold references to others
 * under pointer keys, kept in a list that is searched linearly.
 */
#include "greferenced.h"

#include <cassert>
#include <cstddef>

static int s_instanceCount = 0;

GReferenced::GReferenced() : refcount_(1) { ++s_instanceCount; }

GReferenced::~GReferenced() {
    // Swap first: a released object's destructor may come back to this one.
    std::vector<std::pair<void*, GReferenced*>> held;
    held.swap(data_);
    for (auto& entry : held) entry.second->unref();
    --s_instanceCount;
}

void GReferenced::ref() { ++refcount_; }

void GReferenced::unref() {
    assert(refcount_ > 0);
    // The count starts at 1, so without further ref() calls the first unref() deletes; no member
    // may be touched afterwards.
    if (--refcount_ == 0) delete this;
}

void GReferenced::setData(void* key, GReferenced* obj) {
    for (size_t i = 0; i < data_.size(); ++i) {
        if (data_[i].first != key) continue;
        GReferenced* old = data_[i].second;
        // Already held under this key: the count stays as it is.
        if (old == obj) return;
        if (obj) {
            obj->ref();
            data_[i].second = obj;
        } else {
            data_.erase(data_.begin() + i);
        }
        // Released last, once this object is consistent again.
        old->unref();
        return;
    }
    if (!obj) return;
    obj->ref();
    data_.emplace_back(key, obj);
}

// The result carries no new reference; a caller that keeps it longer than the entry needs its own
// ref().
GReferenced* GReferenced::data(void* key) const {
    for (const auto& entry : data_)
        if (entry.first == key) return entry.second;
    return nullptr;
}

int GReferenced::instanceCount() { return s_instanceCount; }
