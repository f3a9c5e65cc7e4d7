/*
 * Tracks the inherited draw colour in process-wide state and sends it to the shader engine after
 * each change. A caller pushes, multiplies its own colour in, draws, and pops to get the earlier
 * colour back.
 */
#include "colorstack.h"

#include <vector>

#include "2dsg/render/shaderengine.h"

namespace {
struct Color {
    float r, g, b, a;
};

struct State {
    Color current{1, 1, 1, 1};
    std::vector<Color> saved;
};

State g_state;  // no static constructors read it

inline State& state() { return g_state; }

void send(const Color& c) {
    // Alpha is multiplied in only here, so the stored colour can go on being multiplied: (1, 0.5,
    // 0, 0.5) is sent as (0.5, 0.25, 0, 0.5).
    if (ShaderEngine* engine = ShaderEngine::engine)
        engine->setColor(c.r * c.a, c.g * c.a, c.b * c.a, c.a);
}
}  // namespace

void ColorStack::push() {
    State& s = state();
    s.saved.push_back(s.current);
}

void ColorStack::pop() {
    State& s = state();
    // An unmatched pop leaves the colour as it is rather than reading past the stack.
    if (s.saved.empty()) return;
    s.current = s.saved.back();
    s.saved.pop_back();
    send(s.current);
}

// A factor of 0 cannot be divided out again, so undoing needs a push beforehand.
void ColorStack::multiply(float r, float g, float b, float a) {
    Color& c = state().current;
    c.r *= r;
    c.g *= g;
    c.b *= b;
    c.a *= a;
    send(c);
}

void ColorStack::set(float r, float g, float b, float a) {
    Color& c = state().current;
    c = Color{r, g, b, a};
    send(c);
}

void ColorStack::get(float* r, float* g, float* b, float* a) {
    const Color& c = state().current;
    if (r) *r = c.r;
    if (g) *g = c.g;
    if (b) *b = c.b;
    if (a) *a = c.a;
}

int ColorStack::depth() { return static_cast<int>(state().saved.size()); }
