// Sound family: sounds loaded from files and the channels that play them.
//
// Two families share one store: sound effects (gaudio_Sound*, gaudio_Channel*)
// and background music (gaudio_BackgroundMusic*, gaudio_BackgroundChannel*,
// without pitch). An id of one family means nothing to the other's functions.
//
// Units: lengths and positions are milliseconds. Ids are never reused within
// a process, and 0 means "none".
//
// Formats: WAV (PCM, 8 or 16 bits, mono or stereo), decoded here; MP3 through
// the system's libmpg123 when it can be loaded at run time.
//
// Output: channels keep time by clockSeconds (util/platformutil.h), so their
// positions advance, pause, loop and scale with the pitch as playback would.
// No samples reach a sound device (a null sink): volume is only stored.
//
// Completion: a channel that reaches its end without looping stops, and each
// of its callbacks gets GAUDIO_CHANNEL_COMPLETE_EVENT (no record) through the
// platform event queue, so only inside gevent_Tick. The end is noticed by
// gaudio_Tick, which the frame loop calls once per frame, and by every query of
// the channel. A finished channel answers queries (not playing, position at the
// end) until its completion has been delivered; then its id is gone.
// Stopping a channel, removing a callback or deleting the sound purges the
// completions still queued for it, so nothing is called back afterwards.
#pragma once

#include <cstddef>
#include <vector>

#include "gevent.h"

#define GAUDIO_CHANNEL_COMPLETE_EVENT 28  // no record

// Errors of sound loading.
#define GAUDIO_NO_ERROR 0
#define GAUDIO_CANNOT_OPEN_FILE 1
#define GAUDIO_UNRECOGNIZED_FORMAT 2
#define GAUDIO_ERROR_WHILE_READING 3
#define GAUDIO_UNSUPPORTED_FORMAT 4
#define GAUDIO_INTERNAL_ERROR 5

typedef unsigned int g_id;

void gaudio_Init();
// Deletes every sound and channel; their queued completions are purged.
void gaudio_Cleanup();

// Notices the channels that reached their end and queues their completions.
void gaudio_Tick();

// flag 0: the file is WAV; flag 1: the file is MP3. Names go through the
// virtual file system. 0 on failure, with *error (may be null) set to one of
// the codes above; on success *error is GAUDIO_NO_ERROR.
g_id gaudio_SoundCreateFromFile(const char* fileName, int flag, int* error);
// Stops the sound's channels (their completions are purged) and frees it.
void gaudio_SoundDelete(g_id sound);
int gaudio_SoundGetLength(g_id sound);
// A new channel at position 0, volume 1, pitch 1, not looping; paused when
// `paused` is non-zero. 0 for an unknown sound.
g_id gaudio_SoundPlay(g_id sound, int paused);

// Channel operations. An unknown id is ignored (getters give 0, pitch and
// volume 0.0). A position outside the sound is held to it: below 0 is 0, past
// the end is the end (a looping channel wraps instead).
void gaudio_ChannelStop(g_id channel);
void gaudio_ChannelSetPosition(g_id channel, int position);
int gaudio_ChannelGetPosition(g_id channel);
void gaudio_ChannelSetPaused(g_id channel, int paused);
int gaudio_ChannelIsPaused(g_id channel);
// Non-zero while the channel is live and not paused.
int gaudio_ChannelIsPlaying(g_id channel);
// Volume is held to 0..1 (NaN is 0).
void gaudio_ChannelSetVolume(g_id channel, float volume);
float gaudio_ChannelGetVolume(g_id channel);
// Pitch scales the rate; held to 0..16 (NaN is 1; 0 stands still).
void gaudio_ChannelSetPitch(g_id channel, float pitch);
float gaudio_ChannelGetPitch(g_id channel);
void gaudio_ChannelSetLooping(g_id channel, int looping);
int gaudio_ChannelIsLooping(g_id channel);
// Adding the same (callback, udata) twice keeps one. A null callback is ignored.
void gaudio_ChannelAddCallback(g_id channel, PlatformEventCallback callback, void* udata);
void gaudio_ChannelRemoveCallback(g_id channel, PlatformEventCallback callback, void* udata);
// The gid is the channel's own id: removes every callback of that channel.
void gaudio_ChannelRemoveCallbackWithGid(g_id channel, g_id gid);

// True when MP3 can be decoded (libmpg123 loaded).
bool gaudio_BackgroundMusicIsAvailable();
// MP3 (or WAV, told by its first bytes) as background music.
g_id gaudio_BackgroundMusicCreateFromFile(const char* fileName, int* error);
void gaudio_BackgroundMusicDelete(g_id backgroundMusic);
int gaudio_BackgroundMusicGetLength(g_id backgroundMusic);
g_id gaudio_BackgroundMusicPlay(g_id backgroundMusic, int paused);

void gaudio_BackgroundChannelStop(g_id channel);
void gaudio_BackgroundChannelSetPosition(g_id channel, int position);
int gaudio_BackgroundChannelGetPosition(g_id channel);
void gaudio_BackgroundChannelSetPaused(g_id channel, int paused);
int gaudio_BackgroundChannelIsPaused(g_id channel);
int gaudio_BackgroundChannelIsPlaying(g_id channel);
void gaudio_BackgroundChannelSetVolume(g_id channel, float volume);
float gaudio_BackgroundChannelGetVolume(g_id channel);
void gaudio_BackgroundChannelSetLooping(g_id channel, int looping);
int gaudio_BackgroundChannelIsLooping(g_id channel);
void gaudio_BackgroundChannelAddCallback(g_id channel, PlatformEventCallback callback,
                                         void* udata);
void gaudio_BackgroundChannelRemoveCallback(g_id channel, PlatformEventCallback callback,
                                            void* udata);
void gaudio_BackgroundChannelRemoveCallbackWithGid(g_id channel, g_id gid);

// Decoded sound data, for tests and a future output sink.
struct gaudio_SoundInfo {
  int sampleRate;
  int channels;       // 1 or 2
  long long frames;   // sample frames; samples are 16-bit, interleaved
  const short* samples;
};
// False for an unknown sound. The pointer lives as long as the sound.
bool gaudio_SoundGetInfo(g_id sound, gaudio_SoundInfo* info);

// WAV from memory, as the loader reads files: GAUDIO_NO_ERROR and the decoded
// data, or an error code (2 not a WAV or a malformed header, 3 truncated,
// 4 a WAV that is not 8/16-bit PCM mono/stereo).
struct gaudio_Pcm {
  int sampleRate = 0;
  int channels = 0;
  std::vector<short> samples;  // interleaved
};
int gaudio_DecodeWav(const unsigned char* data, size_t size, gaudio_Pcm* pcm);
