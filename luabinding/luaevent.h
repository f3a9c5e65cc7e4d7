#pragma once
// The native event that dispatchEvent makes for an event table from Lua. It
// lives only for that call; the table itself stays on the main Lua state's
// stack while the listeners run, at tableIndex().
#include <string>

#include "libs/core/event.h"

namespace luaevent_detail {
// Owns the type name before the Event base sees it (the base keeps the pointer).
struct OwnedTypeName {
    explicit OwnedTypeName(const char* text, size_t length) : name(text, length) {}
    std::string name;
};
}  // namespace luaevent_detail

class LuaEvent : private luaevent_detail::OwnedTypeName, public Event {
public:
    LuaEvent(const char* type, size_t length, int tableIndex)
        : OwnedTypeName(type, length), Event(name.c_str()), tableIndex_(tableIndex)
    {
    }
    void accept(EventVisitor* v) override;  // kind 12

    // Absolute index of the event table on the host's main state.
    int tableIndex() const { return tableIndex_; }

private:
    int tableIndex_;
};
