#include "platformhooks.h"

// The HTTP family and the texture store gain these entries with the URL loader
// and the texture factory; until their declarations exist there is nothing
// pending to close and no housekeeping to run.

void applicationCloseAllHttp() {}

void applicationTickTextures() {}
