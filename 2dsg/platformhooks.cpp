/*
 * Forwards two calls to the platform's HTTP and texture libraries.
 */
#include "platformhooks.h"

#include "libs/platform/ghttp.h"
#include "libs/platform/gtexture.h"

void applicationCloseAllHttp() { ghttp_CloseAll(); }

void applicationTickTextures() { gtexture_tick(); }
