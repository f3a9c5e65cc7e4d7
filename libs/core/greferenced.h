#pragma once
// Reference-counted base of every engine object.
#include <utility>
#include <vector>

class GReferenced {
public:
    GReferenced();  // count 1
    virtual ~GReferenced();

    void ref();
    void unref();  // deletes through the virtual destructor at zero
    int refCount() const { return refcount_; }

    // Keeps one reference of its own on `obj` under `key` until this object dies
    // (the caller keeps and later drops its own reference). Replacing a key
    // releases the old object; a null `obj` clears the key.
    void setData(void* key, GReferenced* obj);
    GReferenced* data(void* key) const;

    // Number of live GReferenced objects.
    static int instanceCount();

    GReferenced(const GReferenced&) = delete;
    GReferenced& operator=(const GReferenced&) = delete;

private:
    int refcount_;
    std::vector<std::pair<void*, GReferenced*>> data_;
};
