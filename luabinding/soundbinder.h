#pragma once
// The Lua classes Sound (a loaded sound file) and SoundChannel (base
// EventDispatcher; one playback, which sends "complete" when it ends),
// registered together by AudioBinder.
//
// Sounds of drives that allow caching are shared: a second Sound.new of the
// same file (and, on drives keyed by time, the same modification time) gets
// the sound already loaded. A playing channel lives on when the project drops
// it, until it stops or completes.
#include <lua.hpp>

class Application;

class AudioBinder {
public:
    // Channel completions are noticed by a frame callback of `application`
    // (when null: of the state's host).
    AudioBinder(lua_State* L, Application* application);
};

// Start-up registration: Sound, then SoundChannel (after Mesh).
void registerAudioBinder(lua_State* L, Application* application);
