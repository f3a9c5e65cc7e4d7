#pragma once
// The inherited blend-factor pair: one process-wide current pair (BlendFactor
// numbers; initially one, one minus source alpha) and a stack of saved pairs.

class BlendFuncStack {
public:
    static void push();                          // saves the current pair
    static void pop();                           // restores the last saved pair and applies it
    static void set(int source, int destination);  // makes the pair current and applies it
    static void get(int* source, int* destination);
    static int depth();
};
