/*
 * Keeps the current blend pair in process-wide state and forwards it to the shader engine whenever
 * set or pop changes it. A push only saves a copy, so the pair stays in force until the next set.
 */
#include "blendfunc.h"

#include <utility>
#include <vector>

#include "2dsg/render/shaderengine.h"

namespace {
struct State {
    std::pair<int, int> current{2, 8};  // ONE, ONE_MINUS_SRC_ALPHA
    std::vector<std::pair<int, int>> saved;
};

State g_state;  // no static constructors read it

inline State& state() { return g_state; }

void apply(const std::pair<int, int>& p) {
    // With no engine the pair is still recorded, just not sent.
    if (ShaderEngine* engine = ShaderEngine::engine) engine->setBlendFunc(p.first, p.second);
}
}  // namespace

void BlendFuncStack::push() {
    State& s = state();
    s.saved.push_back(s.current);
}

void BlendFuncStack::pop() {
    State& s = state();
    // An unmatched pop changes nothing and sends nothing.
    if (s.saved.empty()) return;
    s.current = s.saved.back();
    s.saved.pop_back();
    apply(s.current);
}

void BlendFuncStack::set(int source, int destination) {
    State& s = state();
    s.current = {source, destination};
    apply(s.current);
}

void BlendFuncStack::get(int* source, int* destination) {
    const State& s = state();
    if (source) *source = s.current.first;
    if (destination) *destination = s.current.second;
}

int BlendFuncStack::depth() { return static_cast<int>(state().saved.size()); }
