#pragma once
// The inherited draw colour: one process-wide current colour (not premultiplied)
// and a stack of saved ones. The engine receives it premultiplied by its alpha.

class ColorStack {
public:
    static void push();                                // saves the current colour
    static void pop();                                 // restores the last saved one and sends it
    static void multiply(float r, float g, float b, float a);  // component-wise, then sends
    static void set(float r, float g, float b, float a);       // replaces, then sends
    static void get(float* r, float* g, float* b, float* a);   // null outputs skipped
    static int depth();                                // number of saved colours
};
