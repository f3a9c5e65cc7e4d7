/*
 * Gives Lua one class for loaded sounds and one for single playbacks. soundCreate picks a loader
 * by file extension, or hands out a native sound found in the cache; soundPlay starts a sound and
 * wraps the playback in a channel object. Channel methods call through the operations chosen at
 * load time, and a channel id of 0 means there is no playback to call, so they then work on
 * recorded values alone. Two registry tables, one for cached sounds and one for channel objects,
 * are shared by these functions.
 */
#include "soundbinder.h"

#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "2dsg/application.h"
#include "binder.h"
#include "cppluabridge.h"
#include "ggsound.h"
#include "libs/core/luaglue.h"
#include "libs/vfs/gpath.h"
#include "libs/vfs/gstdio.h"
#include "luaapplication.h"
#include "luastackguard.h"

namespace {

// Lets the platform notice the channels that reached their end, once a frame.
class AudioTick : public FrameCallback {
public:
    void onFrame() override { gaudio_Tick(); }
};
// Static, because the application is given its address and calls it on later frames.
AudioTick s_audioTick;

// A number as an int: truncated, held to the int range, NaN as 0.
int toInt(lua_Number n)
{
    // Tested first: comparisons with NaN are false, so it would pass both range checks and reach
    // the cast, which is undefined for it.
    if (std::isnan(n))
        return 0;
    // The limits are handled before the cast, since converting a number outside the int range is
    // undefined. So 1e12 gives INT_MAX, while -3.7 is in range and gives -3.
    if (n <= lua_Number(INT_MIN))
        return INT_MIN;
    if (n >= lua_Number(INT_MAX))
        return INT_MAX;
    return static_cast<int>(n);
}

GGSound* checkSound(lua_State* L, int index)
{
    // Passes null on, unlike checkChannel: soundGetLength answers 0 for it and soundPlay raises an
    // argument error.
    return static_cast<GGSound*>(Binder(L).getInstance("Sound", index));
}

GGSoundChannel* checkChannel(lua_State* L, int index)
{
    GGSoundChannel* channel =
        static_cast<GGSoundChannel*>(Binder(L).getInstance("SoundChannel", index));
    if (!channel)
        luaL_argerror(L, index, "SoundChannel has no native object");
    return channel;
}

// Builds the cache key from the file name, with the modification time added on drives that ask for
// it. An empty result tells soundCreate to leave the cache alone.
std::string cacheKeyFor(const char* file)
{
    const int flags = gpath_getDriveFlags(gpath_getPathDrive(file));
    // The zero marks where the name ends and the time bytes begin: "a.wav" gives 6 bytes, or 10
    // with the time. Keys can thus contain zeros and must be handled with their length.
    std::string key(file, std::strlen(file) + 1);  // with its terminating zero
    if (flags & GPATH_FLAG_NAME_KEY)
        return key;
    if (flags & GPATH_FLAG_MTIME_KEY) {
        struct stat st;
        // The key holds 32 bits of the time, as the texture cache does.
        int32_t mtime = 0;
        // When stat fails the time stays 0 and the file still gets a key.
        if (::stat(gpath_transform(file), &st) == 0)
            mtime = static_cast<int32_t>(st.st_mtime);
        key.append(reinterpret_cast<const char*>(&mtime), sizeof mtime);
        return key;
    }
    return std::string();
}

std::string lowerExtension(const char* file)
{
    // Uses the last dot, so "intro.v2.MP3" gives "mp3". A name without a dot gives an empty
    // extension, which matches no loader.
    const char* dot = std::strrchr(file, '.');
    std::string ext = dot ? dot + 1 : "";
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Pushes registry[table][key] (nil when absent).
void getCacheEntry(lua_State* L, const std::string& key)
{
    pushRegistryTableMade(L, &keySoundCache);
    lua_pushlstring(L, key.data(), key.size());
    lua_rawget(L, -2);
    // Takes the table out from under the value, so exactly one result is left on the stack.
    lua_remove(L, -2);
}

void setCacheEntry(lua_State* L, const std::string& key, GGSound* sound)
{
    pushRegistryTableMade(L, &keySoundCache);
    lua_pushlstring(L, key.data(), key.size());
    // Light userdata is a bare pointer that holds no reference, so an entry does not keep its
    // sound alive.
    lua_pushlightuserdata(L, sound);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// Indexed by the gaudio error code, so the order matters; slot 0 stands for success and has no
// text.
const char* const kLoadErrors[] = {
    nullptr,
    "%s: No such file or directory.",
    "%s: Sound format is not recognized.",
    "%s: Error while reading.",
    "%s: Sound format is not supported.",
    "%s: Sound internal error.",
};

// Looks in the cache first and loads only on a miss. The function holds one reference to the sound
// until pushInstance has made the Lua object, and each catch block gives it back before
// rethrowing.
int soundCreate(lua_State* L)
{
    LuaStackGuard guard(L, "AudioBinder::Sound_create", 1);
    size_t length = 0;
    const char* file = luaL_checklstring(L, 1, &length);
    const std::string key = cacheKeyFor(file);

    if (!key.empty()) {
        getCacheEntry(L, key);
        // A missing entry is nil, for which lua_touserdata returns null, so it needs no separate
        // test.
        GGSound* cached = static_cast<GGSound*>(lua_touserdata(L, -1));
        lua_pop(L, 1);
        if (cached) {
            // Each Lua object sharing the sound needs a reference of its own, taken before the
            // push.
            cached->ref();
            try {
                Binder(L).pushInstance("Sound", cached);
            } catch (...) {
                cached->unref();
                throw;
            }
            return 1;
        }
    }

    // Given the main state because L may be a coroutine that is collected while the sound is still
    // in use.
    GGSound* sound = new GGSound(mainLuaState(L), key);
    int error = GAUDIO_NO_ERROR;
    try {
        const std::string ext = lowerExtension(file);
        if (ext == "wav") {
            sound->handle = gaudio_SoundCreateFromFile(file, 0, &error);
            sound->operations = GGAudioOperations::effects;
        } else if (ext == "mp3") {
            // Prefers the background music player and falls back to loading the file as an effect.
            // The operations must match the loader, because handles and ids are later passed to
            // them.
            if (gaudio_BackgroundMusicIsAvailable()) {
                sound->handle = gaudio_BackgroundMusicCreateFromFile(file, &error);
                sound->operations = GGAudioOperations::backgroundMusic;
            } else {
                sound->handle = gaudio_SoundCreateFromFile(file, 1, &error);
                sound->operations = GGAudioOperations::effects;
            }
        } else {
            // Other extensions are not loaded; opening the file only decides whether the message
            // reports a missing file or an unsupported format.
            FILE* f = g_fopen(file, "rb");
            error = f ? GAUDIO_UNSUPPORTED_FORMAT : GAUDIO_CANNOT_OPEN_FILE;
            g_fclose(f);
        }
        if (!key.empty())
            setCacheEntry(L, key, sound);
    } catch (...) {
        sound->unref();
        throw;
    }
    // The range test keeps the index inside the six slots of kLoadErrors.
    if (error >= 1 && error <= 5) {
        // The reference is dropped first because luaL_error does not return.
        sound->unref();  // leaves the cache again
        return luaL_error(L, kLoadErrors[error], file);
    }
    try {
        Binder(L).pushInstance("Sound", sound);
    } catch (...) {
        sound->unref();
        throw;
    }
    return 1;
}

int soundGetLength(lua_State* L)
{
    GGSound* sound = checkSound(L, 1);
    // A missing object, handle or length function gives 0 and no error.
    const int length =
        sound && sound->handle && sound->operations.getLength ? sound->operations.getLength(sound->handle)
                                                              : 0;
    lua_pushinteger(L, length);
    return 1;
}

int soundPlay(lua_State* L)
{
    GGSound* sound = checkSound(L, 1);
    if (!sound)
        luaL_argerror(L, 1, "Sound has no native object");
    const lua_Number startTime = luaL_optnumber(L, 2, 0);
    // A number is read as a count, so 1 plays once and 2 loops without end; plain Lua truth would
    // make 1 loop too. Other types go by truth, and a missing argument means no looping.
    const bool looping =
        lua_type(L, 3) == LUA_TNUMBER ? lua_tonumber(L, 3) > 1 : lua_toboolean(L, 3) != 0;
    const bool paused = lua_toboolean(L, 4) != 0;

    GGSoundChannel* channel = new GGSoundChannel(mainLuaState(L), sound);
    const GGAudioOperations& ops = channel->operations;
    // Playback starts paused, so position and looping are in place before anything is heard;
    // setPaused(id, 0) below releases it.
    const g_id id = sound->handle && ops.play ? ops.play(sound->handle, 1) : 0;
    // A playback that cannot start is no error for the script: the channel is released and play
    // returns nil.
    if (id == 0) {
        channel->unref();
        lua_pushnil(L);
        return 1;
    }
    channel->start(id);
    const int start = toInt(startTime);
    if (start != 0)
        ops.setPosition(id, start);
    channel->looping = looping;
    ops.setLooping(id, looping ? 1 : 0);
    channel->paused = paused;
    if (!paused)
        ops.setPaused(id, 0);

    try {
        Binder(L).pushInstance("SoundChannel", channel);
    } catch (...) {
        channel->unref();
        throw;
    }
    // Files the Lua object under the channel's native pointer, which makes it findable from the
    // pointer alone. With table and key pushed, -3 is the object; the last pop leaves it as the
    // return value.
    pushRegistryTableMade(L, &keySoundChannels);
    lua_pushlightuserdata(L, channel);
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    return 1;
}

// ---------------------------------------------------------------- channels

int channelStop(lua_State* L)
{
    GGSoundChannel* channel = checkChannel(L, 1);
    if (channel->id != 0) {
        // The position is read while the id is still valid, as getPosition answers from
        // lastPosition afterwards. Clearing the id makes a second stop skip this block.
        channel->lastPosition = channel->operations.getPosition(channel->id);
        channel->operations.stop(channel->id);
        channel->id = 0;
    }
    // Outside the block, so it also runs for a channel that has no playback any more.
    channel->releaseKeepAlive();
    return 0;
}

int channelGetPosition(lua_State* L)
{
    GGSoundChannel* channel = checkChannel(L, 1);
    lua_pushinteger(L, channel->id != 0 ? channel->operations.getPosition(channel->id)
                                        : channel->lastPosition);
    return 1;
}

int channelSetPosition(lua_State* L)
{
    GGSoundChannel* channel = checkChannel(L, 1);
    // The argument is checked even for an ended channel, which then ignores it and keeps its
    // lastPosition.
    const int position = toInt(luaL_checknumber(L, 2));
    if (channel->id != 0)
        channel->operations.setPosition(channel->id, position);
    return 0;
}

int channelSetVolume(lua_State* L)
{
    GGSoundChannel* channel = checkChannel(L, 1);
    // Recorded before the id is tested, so getVolume gives the last value set even when nothing is
    // playing.
    channel->volume = static_cast<float>(luaL_checknumber(L, 2));
    if (channel->id != 0)
        channel->operations.setVolume(channel->id, channel->volume);
    return 0;
}

int channelGetVolume(lua_State* L)
{
    lua_pushnumber(L, checkChannel(L, 1)->volume);
    return 1;
}

const char* const kNoPitch = "Sound pitching is not supported for background music.";

int channelSetPitch(lua_State* L)
{
    GGSoundChannel* channel = checkChannel(L, 1);
    // A null setPitch marks background music. It is tested before the argument is read, so this
    // error wins over one for a bad number.
    if (!channel->operations.setPitch)
        return luaL_error(L, "%s", kNoPitch);
    channel->pitch = static_cast<float>(luaL_checknumber(L, 2));
    if (channel->id != 0)
        channel->operations.setPitch(channel->id, channel->pitch);
    return 0;
}

int channelGetPitch(lua_State* L)
{
    GGSoundChannel* channel = checkChannel(L, 1);
    if (!channel->operations.setPitch)
        return luaL_error(L, "%s", kNoPitch);
    lua_pushnumber(L, channel->pitch);
    return 1;
}

int channelIsPlaying(lua_State* L)
{
    GGSoundChannel* channel = checkChannel(L, 1);
    // The id test comes first so that isPlaying is not called with 0.
    lua_pushboolean(L, channel->id != 0 && channel->operations.isPlaying(channel->id) != 0);
    return 1;
}

int channelSetPaused(lua_State* L)
{
    GGSoundChannel* channel = checkChannel(L, 1);
    channel->paused = lua_toboolean2(L, 2) != 0;
    if (channel->id != 0)
        channel->operations.setPaused(channel->id, channel->paused ? 1 : 0);
    return 0;
}

int channelIsPaused(lua_State* L)
{
    // Answers from the recorded flag and does not ask the player.
    lua_pushboolean(L, checkChannel(L, 1)->paused);
    return 1;
}

int channelSetLooping(lua_State* L)
{
    GGSoundChannel* channel = checkChannel(L, 1);
    channel->looping = lua_toboolean2(L, 2) != 0;
    if (channel->id != 0)
        channel->operations.setLooping(channel->id, channel->looping ? 1 : 0);
    return 0;
}

int channelIsLooping(lua_State* L)
{
    lua_pushboolean(L, checkChannel(L, 1)->looping);
    return 1;
}

}  // namespace

AudioBinder::AudioBinder(lua_State* L, Application* application)
{
    // Makes both tables at start-up and pops them at once; later calls fetch them by the same
    // keys.
    pushRegistryTableMade(L, &keySoundCache);
    pushRegistryTableMade(L, &keySoundChannels);
    lua_pop(L, 2);

    // Falls back to the state's host. If that gives no application either, the frame callback is
    // not added.
    if (!application) {
        if (LuaApplication* host = LuaApplication::fromState(L))
            application = host->getApplication();
    }
    if (application)
        application->addFrameCallback(&s_audioTick);

    static const luaL_Reg soundFunctions[] = {
        {"play", soundPlay},
        {"getLength", soundGetLength},
        {nullptr, nullptr},
    };
    Binder(L).createClass("Sound", nullptr, soundCreate, Binder::destruct, soundFunctions);

    static const luaL_Reg channelFunctions[] = {
        {"stop", channelStop},
        {"getPosition", channelGetPosition},
        {"setPosition", channelSetPosition},
        {"setVolume", channelSetVolume},
        {"getVolume", channelGetVolume},
        {"setPitch", channelSetPitch},
        {"getPitch", channelGetPitch},
        {"isPlaying", channelIsPlaying},
        {"setPaused", channelSetPaused},
        {"isPaused", channelIsPaused},
        {"setLooping", channelSetLooping},
        {"isLooping", channelIsLooping},
        {nullptr, nullptr},
    };
    // No create function is passed: scripts get their channels from Sound's play.
    Binder(L).createClass("SoundChannel", "EventDispatcher", nullptr, Binder::destruct,
                          channelFunctions);
}

void registerAudioBinder(lua_State* L, Application* application)
{
    // The constructor does all the work; the object itself keeps nothing.
    AudioBinder binder(L, application);
}
