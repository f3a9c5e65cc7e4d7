#pragma once
// The process's offscreen OpenGL context for tests and the headless host: a
// compatibility profile with a depth buffer on an offscreen surface, under
// xvfb-run -a.
#include <string>

namespace testsupport {

// Creates the GUI application (unless one exists), the context and its surface
// on first use, then makes the context current. False when no context can be
// had (no display).
bool makeOffscreenContextCurrent();

// The context current and GLEW initialised (once per process, leaving no GL
// error behind). False with a reason otherwise.
bool setUpOffscreenGL(std::string* error);

}  // namespace testsupport
