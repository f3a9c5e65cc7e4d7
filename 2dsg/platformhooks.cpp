#include "platformhooks.h"

#include "libs/platform/gtexture.h"

// The HTTP family gains its close-all entry with the URL loader; until it is
// declared there are no requests to close.
void applicationCloseAllHttp() {}

void applicationTickTextures() { gtexture_tick(); }
