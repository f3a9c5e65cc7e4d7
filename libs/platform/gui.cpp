#include "gui.h"

void gui_init() {}
void gui_cleanup() {}
