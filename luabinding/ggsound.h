#pragma once
// The native objects of the Lua classes Sound and SoundChannel. A sound picks
// one family of the platform's sound functions when it loads (effects, or
// background music without pitch) and keeps them in an operations table that
// each of its channels copies.
#include <string>

#include <lua.hpp>

#include "libs/core/eventdispatcher.h"
#include "libs/platform/gaudio.h"

struct GGAudioOperations {
    void (*deleteSound)(g_id);
    int (*getLength)(g_id);
    g_id (*play)(g_id, int paused);
    void (*stop)(g_id);
    void (*setPosition)(g_id, int);
    int (*getPosition)(g_id);
    void (*setPaused)(g_id, int);
    int (*isPaused)(g_id);
    int (*isPlaying)(g_id);
    void (*setVolume)(g_id, float);
    float (*getVolume)(g_id);
    void (*setPitch)(g_id, float);  // null for background music
    float (*getPitch)(g_id);        // null for background music
    void (*setLooping)(g_id, int);
    int (*isLooping)(g_id);
    void (*addCallback)(g_id, PlatformEventCallback, void*);
    void (*removeCallback)(g_id, PlatformEventCallback, void*);
    void (*removeCallbackWithGid)(g_id, g_id);

    static const GGAudioOperations effects;
    static const GGAudioOperations backgroundMusic;
};

// Registry table of loaded sounds: cache key (string) -> GGSound (light
// userdata, no reference).
inline char keySoundCache;
// Registry table of live channels: GGSoundChannel (light userdata) -> its Lua
// object, so a playing channel outlives the project's references.
inline char keySoundChannels;

class GGSound : public GReferenced {
public:
    // `L` is the host's main state; `cacheKey` empty for a sound not cached.
    GGSound(lua_State* L, const std::string& cacheKey);
    // Leaves the cache (when cached) and deletes the platform sound (when loaded).
    ~GGSound() override;

    g_id handle = 0;
    GGAudioOperations operations = {};
    const std::string& cacheKey() const { return cacheKey_; }

private:
    lua_State* L_;
    unsigned generation_;
    std::string cacheKey_;
};

class GGSoundChannel : public EventDispatcher {
public:
    // Holds one reference on `sound` and copies its operations.
    GGSoundChannel(lua_State* L, GGSound* sound);
    // Stops the channel while live (which purges a queued completion).
    ~GGSoundChannel() override;

    // The platform callback: type GAUDIO_CHANNEL_COMPLETE_EVENT ends the
    // channel and sends "complete" to its listeners.
    static void platformCallback(int type, void* event, void* udata);

    // Registers the completion callback for the channel just played as `channel`.
    void start(g_id channel);

    // Forgets the channel's entry in the live-channel table (nothing when absent).
    void releaseKeepAlive();

    g_id id = 0;  // 0 once stopped or finished
    GGAudioOperations operations;
    GGSound* sound;
    float volume = 1;
    float pitch = 1;
    int lastPosition = 0;
    bool paused = false;
    bool looping = false;

private:
    void complete();

    lua_State* L_;
    unsigned generation_;
    g_id platformId_ = 0;  // the id the callback was registered under
};
