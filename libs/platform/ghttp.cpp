#include "ghttp.h"

void ghttp_Init() {}
void ghttp_Cleanup() {}

// No requests exist yet: the URL loader brings them, and their closing.
void ghttp_CloseAll() {}
