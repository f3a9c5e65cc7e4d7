#pragma once
// Work stacks of the scene traversals, lent from process-wide spare lists so that
// re-entrant passes (a sprite's content drawing another tree) each get their own
// and no pass allocates once the stacks have grown.
#include <vector>

class Sprite;

template <class T>
class StackLease {
public:
    StackLease() {
        std::vector<std::vector<T>*>& spare = spares();
        if (spare.empty()) {
            stack_ = new std::vector<T>();
        } else {
            stack_ = spare.back();
            spare.pop_back();
        }
    }
    ~StackLease() {
        stack_->clear();
        spares().push_back(stack_);
    }
    std::vector<T>& stack() { return *stack_; }

    StackLease(const StackLease&) = delete;
    StackLease& operator=(const StackLease&) = delete;

private:
    static std::vector<std::vector<T>*>& spares() {
        // Never freed: the stacks serve the whole process.
        static std::vector<std::vector<T>*>* s = new std::vector<std::vector<T>*>();
        return *s;
    }
    std::vector<T>* stack_;
};

typedef StackLease<Sprite*> SpriteStackLease;
