#pragma once
class ogl2ShaderProgram;
// Internal to the OpenGL 2 back end.

// Makes the five built-in programs and stores them in ShaderProgram's statics.
void ogl2BuildBuiltinPrograms();
// Releases them and clears the statics.
void ogl2DeleteBuiltinPrograms();
// Forgets which vertex and index buffers are bound (someone else may have changed them).
void ogl2InvalidateBufferBindings();
// Draws what the merge queue holds.
void ogl2FlushQueue();
// Tries to queue a draw of the flat or textured built-in program; false when it
// cannot be merged (the caller then draws it itself).
bool ogl2QueueDraw(ogl2ShaderProgram* program, int primitive, int first, int count,
                   const unsigned short* indices);
// Starts a frame: the merge queue's buffer objects may be written again.
void ogl2NewFrame();
