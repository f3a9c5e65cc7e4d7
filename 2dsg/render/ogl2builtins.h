#pragma once
// Internal to the OpenGL 2 back end.

// Makes the five built-in programs and stores them in ShaderProgram's statics.
void ogl2BuildBuiltinPrograms();
// Releases them and clears the statics.
void ogl2DeleteBuiltinPrograms();
// Forgets which vertex and index buffers are bound (someone else may have changed them).
void ogl2InvalidateBufferBindings();
