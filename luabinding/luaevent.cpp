/*
 * Passes the event to the visitor, with a null second argument.
 */
#include "luaevent.h"

void LuaEvent::accept(EventVisitor* v) { v->visit(this, nullptr); }
