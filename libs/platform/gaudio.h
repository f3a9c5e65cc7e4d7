// Sound family. Playback comes with the sound bindings; here: module start and
// stop, and the completion code.
#pragma once

#include "gevent.h"

#define GAUDIO_CHANNEL_COMPLETE_EVENT 28  // no record

// Errors of sound loading.
#define GAUDIO_NO_ERROR 0
#define GAUDIO_CANNOT_OPEN_FILE 1
#define GAUDIO_UNRECOGNIZED_FORMAT 2
#define GAUDIO_ERROR_WHILE_READING 3
#define GAUDIO_UNSUPPORTED_FORMAT 4
#define GAUDIO_INTERNAL_ERROR 5

void gaudio_Init();
void gaudio_Cleanup();
