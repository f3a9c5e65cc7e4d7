#include "luastackguard.h"

#include "libs/platform/glog.h"

LuaStackGuard::~LuaStackGuard()
{
    const int end = lua_gettop(L_);
    // Lua errors are C++ exceptions here: a guard left by one is not checked,
    // since the protected call resets the stack anyway. Asked only on a
    // mismatch, as the question costs more than the check on every call.
    if (end != begin_ + delta_ && std::uncaught_exceptions() == 0)
        glog_e("*%s* stack NOT ok begin:%d end:%d delta:%d", label_ ? label_ : "", begin_, end,
               delta_);
}
