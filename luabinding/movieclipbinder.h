#pragma once
// The Lua class MovieClip (base Sprite): a sprite playing a timeline built from
// a Lua table, each element {start, end, sprite[, tweens]} with tweens keyed by
// property name, each {startValue, endValue[, easingName]} or a plain value.
// Constants: MovieClip.FRAME "frame", MovieClip.TIME "time".
#include <lua.hpp>

class Application;

class MovieClipBinder {
public:
    // MovieClip.new makes clips of `application` (when null: of the state's host).
    MovieClipBinder(lua_State* L, Application* application);
};

// Start-up registration (class 22, after Shape).
void registerMovieClipBinder(lua_State* L, Application* application);
