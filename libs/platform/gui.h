// Native dialogs. Dialogs are shown non-modally and their results queued for
// gevent_Tick; they come with the dialog bindings. Here: module start and stop.
#pragma once

#include "gevent.h"

void gui_init();
void gui_cleanup();
