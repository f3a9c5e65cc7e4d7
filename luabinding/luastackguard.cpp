#include "luastackguard.h"

#include "libs/platform/glog.h"

LuaStackGuard::~LuaStackGuard()
{
    if (std::uncaught_exceptions() > exceptions_)
        return;
    const int end = lua_gettop(L_);
    if (end != begin_ + delta_)
        glog_e("*%s* stack NOT ok begin:%d end:%d delta:%d", label_ ? label_ : "", begin_, end,
               delta_);
}
