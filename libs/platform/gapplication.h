// Application family: life-cycle events for the running project.
#pragma once

#include "gevent.h"

#define GAPPLICATION_VALUE 2          // gapplication_ValueEvent, handed to plug-ins
#define GAPPLICATION_START 3          // no record
#define GAPPLICATION_EXIT 4
#define GAPPLICATION_SUSPEND 5
#define GAPPLICATION_RESUME 6
#define GAPPLICATION_BACKGROUND 7
#define GAPPLICATION_FOREGROUND 8
#define GAPPLICATION_MEMORY_WARNING 9
#define GAPPLICATION_ORIENTATION_CHANGE 10  // gapplication_OrientationEvent

struct gapplication_ValueEvent {
  int value;
};

struct gapplication_OrientationEvent {
  int orientation;  // 0 portrait, 1 landscape left, 2 upside down, 3 landscape right
};

void gapplication_init();
void gapplication_cleanup();

void gapplication_addCallback(PlatformEventCallback callback, void* udata);
void gapplication_removeCallback(PlatformEventCallback callback, void* udata);

// Dots per inch of the screen, or -1 when unknown (the default). The shell sets
// the value it reads from the toolkit.
int gapplication_getScreenDensity();
void gapplication_setScreenDensity(int dpi);

// Queue an event for every registered callback (the shell calls these).
void gapplication_enqueueEvent(int type);  // codes without a record (3 to 9)
void gapplication_enqueueValue(int value);
void gapplication_enqueueStart();
void gapplication_enqueueExit();
void gapplication_enqueueSuspend();
void gapplication_enqueueResume();
void gapplication_enqueueBackground();
void gapplication_enqueueForeground();
void gapplication_enqueueMemoryWarning();
void gapplication_enqueueOrientationChange(int orientation);
