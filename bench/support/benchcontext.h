#pragma once
// A current OpenGL compatibility context on an offscreen surface, made once per
// process (with the QGuiApplication it needs); false when none can be made.
bool benchCreateOffscreenContext();
