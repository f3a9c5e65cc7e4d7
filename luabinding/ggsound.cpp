#include "ggsound.h"

#include <exception>

#include "2dsg/events.h"
#include "cppluabridge.h"
#include "libs/core/luaglue.h"

const GGAudioOperations GGAudioOperations::effects = {
    gaudio_SoundDelete,
    gaudio_SoundGetLength,
    gaudio_SoundPlay,
    gaudio_ChannelStop,
    gaudio_ChannelSetPosition,
    gaudio_ChannelGetPosition,
    gaudio_ChannelSetPaused,
    gaudio_ChannelIsPaused,
    gaudio_ChannelIsPlaying,
    gaudio_ChannelSetVolume,
    gaudio_ChannelGetVolume,
    gaudio_ChannelSetPitch,
    gaudio_ChannelGetPitch,
    gaudio_ChannelSetLooping,
    gaudio_ChannelIsLooping,
    gaudio_ChannelAddCallback,
    gaudio_ChannelRemoveCallback,
    gaudio_ChannelRemoveCallbackWithGid,
};

const GGAudioOperations GGAudioOperations::backgroundMusic = {
    gaudio_BackgroundMusicDelete,
    gaudio_BackgroundMusicGetLength,
    gaudio_BackgroundMusicPlay,
    gaudio_BackgroundChannelStop,
    gaudio_BackgroundChannelSetPosition,
    gaudio_BackgroundChannelGetPosition,
    gaudio_BackgroundChannelSetPaused,
    gaudio_BackgroundChannelIsPaused,
    gaudio_BackgroundChannelIsPlaying,
    gaudio_BackgroundChannelSetVolume,
    gaudio_BackgroundChannelGetVolume,
    nullptr,
    nullptr,
    gaudio_BackgroundChannelSetLooping,
    gaudio_BackgroundChannelIsLooping,
    gaudio_BackgroundChannelAddCallback,
    gaudio_BackgroundChannelRemoveCallback,
    gaudio_BackgroundChannelRemoveCallbackWithGid,
};

namespace {

// Clears registry[table][key] when it holds `value` (any value when null).
// Raw reads and the clearing of an existing key only: nothing allocates, so
// nothing raises, and it is safe while an error unwinds.
void clearEntry(lua_State* L, char* table, void (*pushKey)(lua_State*, const void*),
                const void* key, const void* value)
{
    if (!lua_checkstack(L, 4))
        return;
    luaL_rawgetptr(L, LUA_REGISTRYINDEX, table);
    if (lua_istable(L, -1)) {
        pushKey(L, key);
        lua_rawget(L, -2);
        const bool match = !lua_isnil(L, -1) && (!value || lua_touserdata(L, -1) == value);
        lua_pop(L, 1);
        if (match) {
            pushKey(L, key);
            lua_pushnil(L);
            lua_rawset(L, -3);
        }
    }
    lua_pop(L, 1);
}

void pushStringKey(lua_State* L, const void* key)
{
    const std::string* text = static_cast<const std::string*>(key);
    lua_pushlstring(L, text->data(), text->size());
}

void pushPointerKey(lua_State* L, const void* key)
{
    lua_pushlightuserdata(L, const_cast<void*>(key));
}

}  // namespace

GGSound::GGSound(lua_State* L, const std::string& cacheKey)
    : L_(L), generation_(trackLuaState(L)), cacheKey_(cacheKey)
{
}

GGSound::~GGSound()
{
    // The key is in the table already, so pushing it interns nothing new.
    if (!cacheKey_.empty() && luaStateAlive(L_, generation_))
        clearEntry(L_, &keySoundCache, pushStringKey, &cacheKey_, this);
    if (handle != 0 && operations.deleteSound)
        operations.deleteSound(handle);
}

GGSoundChannel::GGSoundChannel(lua_State* L, GGSound* sound)
    : operations(sound->operations), sound(sound), L_(L), generation_(trackLuaState(L))
{
    sound->ref();
}

GGSoundChannel::~GGSoundChannel()
{
    if (id != 0 && operations.stop)
        operations.stop(id);
    // The platform purges on stop; the callback's own removal makes sure for
    // a channel that finished but was never told so.
    if (platformId_ != 0 && operations.removeCallback)
        operations.removeCallback(platformId_, platformCallback, this);
    sound->unref();
}

void GGSoundChannel::start(g_id channel)
{
    id = channel;
    platformId_ = channel;
    if (operations.addCallback)
        operations.addCallback(channel, platformCallback, this);
}

void GGSoundChannel::releaseKeepAlive()
{
    if (luaStateAlive(L_, generation_))
        clearEntry(L_, &keySoundChannels, pushPointerKey, this, nullptr);
}

void GGSoundChannel::platformCallback(int type, void*, void* udata)
{
    if (type != GAUDIO_CHANNEL_COMPLETE_EVENT)
        return;
    static_cast<GGSoundChannel*>(udata)->complete();
}

void GGSoundChannel::complete()
{
    if (id == 0)
        return;
    // A listener may stop the channel and collect its Lua object.
    ref();
    struct Hold {
        GGSoundChannel* channel;
        ~Hold() { channel->unref(); }
    } hold{this};

    lastPosition = operations.getPosition ? operations.getPosition(id) : lastPosition;
    id = 0;
    if (luaStateAlive(L_, generation_)) {
        CompleteEvent event(CompleteEvent::COMPLETE);
        try {
            dispatchEvent(&event);
        } catch (...) {
            // A failing listener still ends the channel's hold.
            releaseKeepAlive();
            throw;
        }
    }
    releaseKeepAlive();
}
