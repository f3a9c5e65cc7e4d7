/*
 * Decodes WAV and MP3 files into 16-bit samples and runs playback channels over them as time lines
 * computed from a clock, not from samples consumed. Sounds and channels sit in one store under ids
 * from one counter; the effect and background functions also check the family, so an id of the
 * other family acts as unknown. Calls that depend on the time line go through update(), which
 * notices a passed end and queues completions; gaudio_Tick() does this for channels nobody asks
 * about. Queued events hold raw pointers to registrations, so they are purged before a
 * registration is freed.
 */
#include "gaudio.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#if __has_include(<mpg123.h>)
#include <mpg123.h>
// Without this macro decodeMp3() only reports an unsupported format and mpg123() loads nothing.
#define GAUDIO_HAVE_MPG123_HEADER 1
#endif

#include "libs/vfs/gstdio.h"
#include "util/platformutil.h"

namespace {

// Files and decoded data above these sizes are refused instead of read: a
// sound of this size is far beyond any game asset.
const long kMaxFileBytes = 512L << 20;
const size_t kMaxSamples = size_t(256) << 20;  // 512 MiB of 16-bit samples

enum Family { kEffect, kBackground };

struct Sound {
  Family family = kEffect;
  gaudio_Pcm pcm;
  // Samples per channel: 88200 stereo samples are 44100 frames, which at 44100 Hz give a lengthMs
  // of 1000.
  long long frames = 0;
  double lengthMs = 0;
};

// One callback of a channel. Queued completions carry the registration as
// their user data, so purging one registration touches nobody else's events.
struct Registration {
  // An id instead of a pointer, so that deliver() can look the channel up again after the callback
  // has run.
  g_id channel;
  PlatformEventCallback callback;
  void* udata;
};

// A channel runs, pauses or loops until finish() marks it finished. After that it stays for its
// queued completions, and liveChannel() hides it from calls that would change its time line.
struct Channel {
  g_id id = 0;
  g_id sound = 0;
  Family family = kEffect;
  bool paused = false;
  bool looping = false;
  bool finished = false;
  float volume = 1;
  float pitch = 1;
  double basePosition = 0;  // ms at `anchor`
  double anchor = 0;        // clock seconds
  // Held by pointer because queued events carry the Registration's address, which must not move
  // when the vector grows.
  std::vector<std::unique_ptr<Registration>> callbacks;
  // Set by finish() to the number of completions queued, and counted down in deliver().
  size_t pendingDeliveries = 0;
};

// In a std::map, a reference to a Sound or Channel survives inserts and the removal of other
// entries.
struct Store {
  g_id nextId = 1;
  std::map<g_id, Sound> sounds;
  std::map<g_id, Channel> channels;
};

Store& store() {
  static Store s;
  return s;
}

// Serves sounds and channels alike. Zero is skipped on wrap-around because createSound() and
// play() return 0 for failure.
g_id newId() {
  Store& s = store();
  g_id id = s.nextId++;
  if (s.nextId == 0) s.nextId = 1;
  return id;
}

Sound* findSound(g_id id, Family family) {
  auto it = store().sounds.find(id);
  if (it == store().sounds.end() || it->second.family != family) return nullptr;
  return &it->second;
}

double soundLength(g_id sound) {
  auto it = store().sounds.find(sound);
  return it == store().sounds.end() ? 0 : it->second.lengthMs;
}

void deliver(int type, void* event, void* udata);

// Purges the registration's queued events; the registration may then go.
void purge(Registration* r) { gevent_RemoveCallback(deliver, r); }

// The channel owns the registrations that queued events point at, so the purge has to come before
// the erase. References to this Channel are dangling afterwards.
void eraseChannel(g_id id) {
  auto it = store().channels.find(id);
  if (it == store().channels.end()) return;
  for (auto& r : it->second.callbacks) purge(r.get());
  store().channels.erase(it);
}

// Milliseconds into the sound. With base 500, anchor 10 s, now 12 s and pitch 1.5 the raw value is
// 500 + 2 * 1000 * 1.5 = 3500; for a 2000 ms sound that gives 1500 when looping and 2000
// otherwise.
double position(const Channel& c, double now) {
  const double length = soundLength(c.sound);
  if (c.finished) return length;
  if (c.paused) return c.basePosition;
  const double elapsed = std::max(0.0, now - c.anchor);
  double p = c.basePosition + elapsed * 1000.0 * c.pitch;
  if (c.looping) {
    // The test keeps a zero length out of fmod, which would return NaN.
    if (length > 0) p = std::fmod(p, length);
    else p = 0;
  } else if (p > length) {
    p = length;
  }
  return p;
}

// Stops the channel at its end and queues one completion per callback. A
// channel nobody listens to goes at once.
void finish(Channel& c) {
  c.finished = true;
  c.basePosition = soundLength(c.sound);
  c.pendingDeliveries = c.callbacks.size();
  if (c.pendingDeliveries == 0) {
    // This destroys c, so callers must not use their reference after finish(); update() looks the
    // id up again for that reason.
    eraseChannel(c.id);
    return;
  }
  for (auto& r : c.callbacks)
    gevent_EnqueueEvent(deliver, GAUDIO_CHANNEL_COMPLETE_EVENT, nullptr, 0, r.get());
}

// Finishes the channel when it has passed its end. Returns the channel, or
// null once it is gone.
Channel* update(g_id id, Family family) {
  auto it = store().channels.find(id);
  if (it == store().channels.end() || it->second.family != family) return nullptr;
  Channel& c = it->second;
  // Paused channels stand still and looping ones have no end. position() clamps to the length, so
  // the end shows up as equality.
  if (!c.finished && !c.paused && !c.looping &&
      position(c, clockSeconds()) >= soundLength(c.sound)) {
    finish(c);
    it = store().channels.find(id);
    if (it == store().channels.end()) return nullptr;
  }
  return &it->second;
}

// A live channel (found and not finished), brought up to date.
Channel* liveChannel(g_id id, Family family) {
  // update() may finish the channel in this very call, so the flag is tested afterwards.
  Channel* c = update(id, family);
  return c && !c->finished ? c : nullptr;
}

// Restarts the channel's time line from where it is now, before a change of
// rate, pause, loop or position.
void rebase(Channel& c) {
  // One clock reading serves both fields, so no time is lost between them.
  const double now = clockSeconds();
  // Must come before the new anchor is set, since position() still measures from the old one.
  c.basePosition = position(c, now);
  c.anchor = now;
}

void deliver(int type, void*, void* udata) {
  Registration* r = static_cast<Registration*>(udata);
  // Copied out first, because the callback may remove its own registration and so free r.
  const g_id channel = r->channel;
  const PlatformEventCallback callback = r->callback;
  void* target = r->udata;
  // The channel goes after its last completion, even when a callback throws.
  struct Done {
    g_id channel;
    ~Done() {
      // The callback may have stopped the channel, so it is looked up afresh; if it is gone there
      // is nothing to count.
      auto it = store().channels.find(channel);
      if (it == store().channels.end() || !it->second.finished) return;
      if (it->second.pendingDeliveries > 0) --it->second.pendingDeliveries;
      if (it->second.pendingDeliveries == 0) eraseChannel(channel);
    }
  } done{channel};
  callback(type, nullptr, target);
}

// ------------------------------------------------------------------ files

int readWholeFile(const char* name, std::vector<unsigned char>* bytes) {
  if (name == nullptr) return GAUDIO_CANNOT_OPEN_FILE;
  FILE* f = g_fopen(name, "rb");
  if (f == nullptr) return GAUDIO_CANNOT_OPEN_FILE;
  // Stays -1 when the first seek fails, so that case and a negative g_ftell() result share one
  // error path.
  long size = -1;
  if (g_fseek(f, 0, SEEK_END) == 0) size = g_ftell(f);
  if (size < 0 || g_fseek(f, 0, SEEK_SET) != 0) {
    g_fclose(f);
    return GAUDIO_ERROR_WHILE_READING;
  }
  // Tested before the resize, so an oversized file costs no memory. Exactly 512 MiB still passes.
  if (size > kMaxFileBytes) {
    g_fclose(f);
    return GAUDIO_UNSUPPORTED_FORMAT;
  }
  bytes->resize((size_t)size);
  // An empty file counts as read, which leaves the verdict to the decoder.
  const size_t got = size > 0 ? g_fread(bytes->data(), 1, (size_t)size, f) : 0;
  g_fclose(f);
  if (got != (size_t)size) return GAUDIO_ERROR_WHILE_READING;
  return GAUDIO_NO_ERROR;
}

// Little-endian read. The casts come before the shifts because a top byte of 0x80 or more would
// not fit a signed int. Bytes 44 AC 00 00 give 44100.
uint32_t le32(const unsigned char* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
uint16_t le16(const unsigned char* p) { return (uint16_t)(p[0] | p[1] << 8); }

// ------------------------------------------------------------------ MP3

// libmpg123, opened at run time: the player works without it, and MP3 is then
// reported as not supported.
struct Mpg123 {
  // Set on the first attempt whatever its result, so a missing library is looked for once.
  bool tried = false;
  bool ok = false;
  void* lib = nullptr;
  void* (*create)(const char*, int*) = nullptr;
  void (*destroy)(void*) = nullptr;
  int (*init)() = nullptr;
  int (*param)(void*, int, long, double) = nullptr;
  void (*rates)(const long**, size_t*) = nullptr;
  int (*formatNone)(void*) = nullptr;
  int (*format)(void*, long, int, int) = nullptr;
  int (*openFeed)(void*) = nullptr;
  int (*decode)(void*, const unsigned char*, size_t, void*, size_t, size_t*) = nullptr;
  int (*getFormat)(void*, long*, int*, int*) = nullptr;
};

#ifdef GAUDIO_HAVE_MPG123_HEADER
// Looks up one symbol and stores it under the pointer type of fn; false when the library lacks it.
template <class T>
bool bind(void* lib, const char* name, T* fn) {
  *fn = reinterpret_cast<T>(dlsym(lib, name));
  return *fn != nullptr;
}
#endif

Mpg123& mpg123() {
  static Mpg123 m;
  if (m.tried) return m;
  m.tried = true;
#ifdef GAUDIO_HAVE_MPG123_HEADER
  m.lib = dlopen("libmpg123.so.0", RTLD_NOW | RTLD_LOCAL);
  if (m.lib == nullptr) return m;
  // The chain stops at the first missing symbol and leaves later pointers null, so none may be
  // called unless ok is set.
  m.ok = bind(m.lib, "mpg123_new", &m.create) && bind(m.lib, "mpg123_delete", &m.destroy) &&
         bind(m.lib, "mpg123_init", &m.init) && bind(m.lib, "mpg123_param2", &m.param) &&
         bind(m.lib, "mpg123_rates", &m.rates) &&
         bind(m.lib, "mpg123_format_none", &m.formatNone) &&
         bind(m.lib, "mpg123_format", &m.format) && bind(m.lib, "mpg123_open_feed", &m.openFeed) &&
         bind(m.lib, "mpg123_decode", &m.decode) && bind(m.lib, "mpg123_getformat", &m.getFormat);
  if (m.ok) m.init();
#endif
  return m;
}

// Feeds the whole file to a new decoder at once, then drains it in 64 KiB pieces. On failure pcm
// may hold partial samples, which createSound() discards.
int decodeMp3(const std::vector<unsigned char>& in, gaudio_Pcm* pcm) {
#ifndef GAUDIO_HAVE_MPG123_HEADER
  (void)in;
  (void)pcm;
  return GAUDIO_UNSUPPORTED_FORMAT;
#else
  Mpg123& m = mpg123();
  if (!m.ok) return GAUDIO_UNSUPPORTED_FORMAT;
  int err = 0;
  void* h = m.create(nullptr, &err);
  if (h == nullptr) return GAUDIO_INTERNAL_ERROR;
  // Deletes the decoder on each return below.
  struct Handle {
    Mpg123& m;
    void* h;
    ~Handle() { m.destroy(h); }
  } handle{m, h};
  m.param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  // Always 16-bit signed samples, at the file's own rate and channel count.
  m.formatNone(h);
  // The format list was just emptied; each rate the library supports is now allowed again, in mono
  // or stereo, with this one encoding.
  const long* rates = nullptr;
  size_t count = 0;
  m.rates(&rates, &count);
  for (size_t i = 0; i < count; ++i)
    m.format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (m.openFeed(h) != MPG123_OK) return GAUDIO_INTERNAL_ERROR;

  std::vector<unsigned char> out(1 << 16);
  bool first = true;
  // Counts OK rounds without output since the last output. The 17th ends the loop, so a stalled
  // decoder can't hang the caller.
  int idle = 0;
  long rate = 0;
  int channels = 0, encoding = 0;
  pcm->samples.clear();
  for (;;) {
    size_t done = 0;
    // The input goes in once; later calls pass null and collect what the decoder still holds.
    const int ret = m.decode(h, first ? in.data() : nullptr, first ? in.size() : 0, out.data(),
                             out.size(), &done);
    first = false;
    if (ret == MPG123_NEW_FORMAT) {
      m.getFormat(h, &rate, &channels, &encoding);
      if (channels != 1 && channels != 2) return GAUDIO_UNSUPPORTED_FORMAT;
    }
    if (done > 0) {
      // done is in bytes, so 4608 bytes are 2304 samples. Testing before the resize bounds the
      // memory used.
      if (pcm->samples.size() + done / 2 > kMaxSamples) return GAUDIO_INTERNAL_ERROR;
      const size_t old = pcm->samples.size();
      pcm->samples.resize(old + done / 2);
      std::memcpy(pcm->samples.data() + old, out.data(), (done / 2) * 2);
      idle = 0;
    } else if (ret == MPG123_OK && ++idle > 16) {
      break;  // a decoder that neither takes nor gives: stop here
    }
    // NEED_MORE is a normal end here, as no further input follows. It is tested after the samples
    // are stored because one call can bring both.
    if (ret == MPG123_NEED_MORE || ret == MPG123_DONE) break;
    if (ret != MPG123_OK && ret != MPG123_NEW_FORMAT) {
      if (pcm->samples.empty()) return GAUDIO_UNRECOGNIZED_FORMAT;
      break;  // keep what decoded before the damage
    }
  }
  // Still zero when the decoder never announced a format.
  if (rate <= 0 || channels == 0) return GAUDIO_UNRECOGNIZED_FORMAT;
  pcm->sampleRate = (int)rate;
  pcm->channels = channels;
  // Drops an incomplete last frame: 2305 stereo samples become 2304.
  pcm->samples.resize(pcm->samples.size() / channels * channels);
  return GAUDIO_NO_ERROR;
#endif
}

// ------------------------------------------------------------------ sounds

bool looksLikeWav(const std::vector<unsigned char>& bytes) {
  return bytes.size() >= 4 && std::memcmp(bytes.data(), "RIFF", 4) == 0;
}

// Loads, decodes and stores one sound, returning its id or 0. Format 0 means WAV, a positive one
// MP3, and a negative one lets the first four bytes decide. A null error is allowed.
g_id createSound(const char* fileName, int format, Family family, int* error) {
  int dummy = 0;
  if (error == nullptr) error = &dummy;
  std::vector<unsigned char> bytes;
  int code = readWholeFile(fileName, &bytes);
  Sound sound;
  sound.family = family;
  if (code == GAUDIO_NO_ERROR) {
    if (format < 0) format = looksLikeWav(bytes) ? 0 : 1;
    code = format == 0 ? gaudio_DecodeWav(bytes.data(), bytes.size(), &sound.pcm)
                       : decodeMp3(bytes, &sound.pcm);
  }
  if (code != GAUDIO_NO_ERROR) {
    *error = code;
    return 0;
  }
  // Neither divisor can be zero, since both decoders refuse zero channels and a zero rate.
  sound.frames = (long long)(sound.pcm.samples.size() / sound.pcm.channels);
  sound.lengthMs = (double)sound.frames * 1000.0 / sound.pcm.sampleRate;
  const g_id id = newId();
  store().sounds[id] = std::move(sound);
  *error = GAUDIO_NO_ERROR;
  return id;
}

void deleteSound(g_id id, Family family) {
  if (findSound(id, family) == nullptr) return;
  // Ids are gathered first because eraseChannel() changes the map being walked. Queued completions
  // of these channels are purged, so their callbacks are not called.
  std::vector<g_id> playing;
  for (auto& entry : store().channels)
    if (entry.second.sound == id) playing.push_back(entry.first);
  for (g_id channel : playing) eraseChannel(channel);
  store().sounds.erase(id);
}

int soundLengthMs(g_id id, Family family) {
  Sound* s = findSound(id, family);
  // Capped at the largest int, because converting a bigger double to int is undefined.
  return s ? (int)std::min(s->lengthMs, 2147483647.0) : 0;
}

// Each call opens a new channel, so one sound can run on several at once. The channel starts at 0
// ms; an unknown sound gives id 0.
g_id play(g_id sound, int paused, Family family) {
  if (findSound(sound, family) == nullptr) return 0;
  const g_id id = newId();
  Channel& c = store().channels[id];
  c.id = id;
  c.sound = sound;
  c.family = family;
  c.paused = paused != 0;
  c.anchor = clockSeconds();
  return id;
}

// ------------------------------------------------------------------ channels

void channelStop(g_id id, Family family) {
  // Bypasses update(), so stopping a channel that has just passed its end queues no completion.
  auto it = store().channels.find(id);
  if (it != store().channels.end() && it->second.family == family) eraseChannel(id);
}

void channelSetPosition(g_id id, int position, Family family) {
  Channel* c = liveChannel(id, family);
  if (!c) return;
  // Needed here for the new anchor; the base it computes is replaced below.
  rebase(*c);
  const double length = soundLength(c->sound);
  // Negative input becomes 0. In a 2000 ms sound, 4500 wraps to 500 when looping and is clamped to
  // 2000 otherwise, so the next update() finishes the channel unless it is paused.
  double p = std::max(0, position);
  if (c->looping && length > 0) p = std::fmod(p, length);
  else if (p > length) p = length;
  c->basePosition = p;
}

int channelGetPosition(g_id id, Family family) {
  Channel* c = update(id, family);
  // A channel without callbacks that ran out is erased by update() and reads 0; one awaiting
  // deliveries reads its full length.
  return c ? (int)position(*c, clockSeconds()) : 0;
}

void channelSetPaused(g_id id, int paused, Family family) {
  Channel* c = liveChannel(id, family);
  if (!c) return;
  // Runs under the old flag: pausing keeps the position reached so far, and resuming restarts the
  // clock so that paused time is not counted.
  rebase(*c);
  c->paused = paused != 0;
}

int channelIsPaused(g_id id, Family family) {
  Channel* c = update(id, family);
  return c && c->paused ? 1 : 0;
}

int channelIsPlaying(g_id id, Family family) {
  Channel* c = liveChannel(id, family);
  return c && !c->paused ? 1 : 0;
}

void channelSetVolume(g_id id, float volume, Family family) {
  // Volume doesn't touch the time line, so a finished channel is accepted too and no rebase() is
  // needed.
  Channel* c = update(id, family);
  if (!c) return;
  // The comparison is false for NaN as well, which therefore becomes 0 like a negative volume.
  c->volume = volume >= 0 ? std::min(volume, 1.0f) : 0.0f;
}

float channelGetVolume(g_id id, Family family) {
  Channel* c = update(id, family);
  return c ? c->volume : 0.0f;
}

void channelSetLooping(g_id id, int looping, Family family) {
  Channel* c = liveChannel(id, family);
  if (!c) return;
  // Folds the position while the old flag still holds. A 2000 ms loop switched off after 4500 ms
  // goes on from 500 to its end.
  rebase(*c);
  c->looping = looping != 0;
}

int channelIsLooping(g_id id, Family family) {
  Channel* c = update(id, family);
  return c && c->looping ? 1 : 0;
}

void channelAddCallback(g_id id, PlatformEventCallback callback, void* udata, Family family) {
  if (callback == nullptr) return;
  Channel* c = update(id, family);
  // The completions of a finished channel are already queued, so a new registration would get
  // none.
  if (!c || c->finished) return;
  for (auto& r : c->callbacks)
    if (r->callback == callback && r->udata == udata) return;
  c->callbacks.push_back(std::unique_ptr<Registration>(new Registration{id, callback, udata}));
}

void channelRemoveCallback(g_id id, PlatformEventCallback callback, void* udata,
                           Family family) {
  auto it = store().channels.find(id);
  if (it == store().channels.end() || it->second.family != family) return;
  Channel& c = it->second;
  for (size_t i = 0; i < c.callbacks.size(); ++i) {
    Registration* r = c.callbacks[i].get();
    if (r->callback != callback || r->udata != udata) continue;
    // Purged while r is still alive; the erase below frees it.
    purge(r);
    c.callbacks.erase(c.callbacks.begin() + (long)i);
    break;
  }
  // With no callbacks left there is nothing to deliver, so the finished channel goes now.
  if (c.finished && c.callbacks.empty()) eraseChannel(id);
}

void channelRemoveAllCallbacks(g_id id, g_id gid, Family family) {
  // Acts only when gid repeats the channel's own id.
  if (gid != id) return;
  auto it = store().channels.find(id);
  if (it == store().channels.end() || it->second.family != family) return;
  for (auto& r : it->second.callbacks) purge(r.get());
  it->second.callbacks.clear();
  if (it->second.finished) eraseChannel(id);
}

}  // namespace

// -------------------------------------------------------------------- WAV

int gaudio_DecodeWav(const unsigned char* d, size_t n, gaudio_Pcm* pcm) {
  // Walks the chunks up to the first data chunk and converts its samples. pcm is not written until
  // all checks have passed.
  if (d == nullptr) n = 0;
  if (n < 12) {
    // Compares as many bytes as there are, up to four: a file of just "RI" counts as cut short,
    // one of "XY" as unrecognized.
    const size_t k = std::min<size_t>(n, 4);
    return n > 0 && std::memcmp(d, "RIFF", k) == 0 ? GAUDIO_ERROR_WHILE_READING
                                                   : GAUDIO_UNRECOGNIZED_FORMAT;
  }
  if (std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WAVE", 4) != 0)
    return GAUDIO_UNRECOGNIZED_FORMAT;

  bool haveFormat = false;
  int channels = 0, bits = 0, blockAlign = 0;
  uint32_t rate = 0;
  size_t dataOffset = 0, dataSize = 0;
  bool haveData = false;
  size_t pos = 12;
  while (!haveData) {
    // pos never exceeds n, so this subtraction can't wrap.
    if (n - pos < 8) {
      // Ran out before the data: a header cut short, or chunks without data.
      return pos == n && haveFormat ? GAUDIO_UNRECOGNIZED_FORMAT : GAUDIO_ERROR_WHILE_READING;
    }
    const unsigned char* chunk = d + pos;
    const size_t size = le32(chunk + 4);
    pos += 8;
    if (size > n - pos) return GAUDIO_ERROR_WHILE_READING;  // past the end of the file
    if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
      if (size < 16) return GAUDIO_UNRECOGNIZED_FORMAT;
      const unsigned char* f = d + pos;
      int tag = le16(f);
      if (tag == 0xFFFE) {  // extensible: the sub-format says what it is
        // The sub-format fills bytes 24 to 39, and its first two bytes hold the plain format tag.
        if (size < 40) return GAUDIO_UNRECOGNIZED_FORMAT;
        tag = le16(f + 24);
      }
      channels = le16(f + 2);
      rate = le32(f + 4);
      blockAlign = le16(f + 12);
      bits = le16(f + 14);
      if (tag != 1) return GAUDIO_UNSUPPORTED_FORMAT;
      if (channels == 0 || rate == 0) return GAUDIO_UNRECOGNIZED_FORMAT;
      if (channels > 2 || (bits != 8 && bits != 16) || rate > 768000)
        return GAUDIO_UNSUPPORTED_FORMAT;
      // 16-bit stereo needs 4. The match also proves blockAlign non-zero for the frame division
      // below.
      if (blockAlign != channels * bits / 8) return GAUDIO_UNRECOGNIZED_FORMAT;
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return GAUDIO_UNRECOGNIZED_FORMAT;
      dataOffset = pos;
      dataSize = size;
      haveData = true;
      break;
    }
    // Chunks are padded to even sizes; a missing pad byte at the end is no harm.
    pos += size;
    // A 5-byte chunk moves pos on by 6.
    if ((size & 1) && pos < n) ++pos;
  }

  // An incomplete last frame is dropped: 10 bytes in 4-byte frames give 2 frames.
  const size_t frames = dataSize / (size_t)blockAlign;
  if (frames * (size_t)channels > kMaxSamples) return GAUDIO_UNSUPPORTED_FORMAT;
  pcm->sampleRate = (int)rate;
  pcm->channels = channels;
  pcm->samples.resize(frames * (size_t)channels);
  const unsigned char* s = d + dataOffset;
  // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
  if (bits == 8) {
    for (size_t i = 0; i < pcm->samples.size(); ++i)
      pcm->samples[i] = (short)(((int)s[i] - 128) * 256);
  } else {
    for (size_t i = 0; i < pcm->samples.size(); ++i) pcm->samples[i] = (short)le16(s + 2 * i);
  }
  return GAUDIO_NO_ERROR;
}

// ------------------------------------------------------------------ module

void gaudio_Init() {}

// Channels go through eraseChannel() so that their queued events are purged too. Ids are not
// reset.
void gaudio_Cleanup() {
  std::vector<g_id> channels;
  for (auto& entry : store().channels) channels.push_back(entry.first);
  for (g_id id : channels) eraseChannel(id);
  store().sounds.clear();
}

void gaudio_Tick() {
  // A copy of the ids, since update() may erase channels during the walk.
  std::vector<g_id> ids;
  for (auto& entry : store().channels)
    if (!entry.second.finished) ids.push_back(entry.first);
  for (g_id id : ids) {
    auto it = store().channels.find(id);
    if (it != store().channels.end()) update(id, it->second.family);
  }
}

// Accepts sounds of either family. info->samples points into the stored sound and is valid until
// that sound is deleted or gaudio_Cleanup() runs.
bool gaudio_SoundGetInfo(g_id sound, gaudio_SoundInfo* info) {
  auto it = store().sounds.find(sound);
  if (it == store().sounds.end() || info == nullptr) return false;
  info->sampleRate = it->second.pcm.sampleRate;
  info->channels = it->second.pcm.channels;
  info->frames = it->second.frames;
  info->samples = it->second.pcm.samples.data();
  return true;
}

// ------------------------------------------------------------ effect family

g_id gaudio_SoundCreateFromFile(const char* fileName, int flag, int* error) {
  // The flag decides, not the content: 1 means MP3, any other value WAV.
  return createSound(fileName, flag == 1 ? 1 : 0, kEffect, error);
}
void gaudio_SoundDelete(g_id sound) { deleteSound(sound, kEffect); }
int gaudio_SoundGetLength(g_id sound) { return soundLengthMs(sound, kEffect); }
g_id gaudio_SoundPlay(g_id sound, int paused) { return play(sound, paused, kEffect); }

void gaudio_ChannelStop(g_id c) { channelStop(c, kEffect); }
void gaudio_ChannelSetPosition(g_id c, int p) { channelSetPosition(c, p, kEffect); }
int gaudio_ChannelGetPosition(g_id c) { return channelGetPosition(c, kEffect); }
void gaudio_ChannelSetPaused(g_id c, int p) { channelSetPaused(c, p, kEffect); }
int gaudio_ChannelIsPaused(g_id c) { return channelIsPaused(c, kEffect); }
int gaudio_ChannelIsPlaying(g_id c) { return channelIsPlaying(c, kEffect); }
void gaudio_ChannelSetVolume(g_id c, float v) { channelSetVolume(c, v, kEffect); }
float gaudio_ChannelGetVolume(g_id c) { return channelGetVolume(c, kEffect); }

void gaudio_ChannelSetPitch(g_id id, float pitch) {
  Channel* c = liveChannel(id, kEffect);
  if (!c) return;
  rebase(*c);
  // NaN would pass through both clamps and spoil later positions. At pitch 0 the position stands
  // still, yet the channel counts as playing.
  if (std::isnan(pitch)) pitch = 1;
  c->pitch = std::min(std::max(pitch, 0.0f), 16.0f);
}

float gaudio_ChannelGetPitch(g_id id) {
  Channel* c = update(id, kEffect);
  return c ? c->pitch : 0.0f;
}

void gaudio_ChannelSetLooping(g_id c, int l) { channelSetLooping(c, l, kEffect); }
int gaudio_ChannelIsLooping(g_id c) { return channelIsLooping(c, kEffect); }
void gaudio_ChannelAddCallback(g_id c, PlatformEventCallback cb, void* udata) {
  channelAddCallback(c, cb, udata, kEffect);
}
void gaudio_ChannelRemoveCallback(g_id c, PlatformEventCallback cb, void* udata) {
  channelRemoveCallback(c, cb, udata, kEffect);
}
void gaudio_ChannelRemoveCallbackWithGid(g_id c, g_id gid) {
  channelRemoveAllCallbacks(c, gid, kEffect);
}

// -------------------------------------------------------- background family

bool gaudio_BackgroundMusicIsAvailable() { return mpg123().ok; }

// The -1 lets the content pick the decoder, so WAV music loads even without the MP3 library.
g_id gaudio_BackgroundMusicCreateFromFile(const char* fileName, int* error) {
  return createSound(fileName, -1, kBackground, error);
}
void gaudio_BackgroundMusicDelete(g_id m) { deleteSound(m, kBackground); }
int gaudio_BackgroundMusicGetLength(g_id m) { return soundLengthMs(m, kBackground); }
g_id gaudio_BackgroundMusicPlay(g_id m, int paused) { return play(m, paused, kBackground); }

void gaudio_BackgroundChannelStop(g_id c) { channelStop(c, kBackground); }
void gaudio_BackgroundChannelSetPosition(g_id c, int p) { channelSetPosition(c, p, kBackground); }
int gaudio_BackgroundChannelGetPosition(g_id c) { return channelGetPosition(c, kBackground); }
void gaudio_BackgroundChannelSetPaused(g_id c, int p) { channelSetPaused(c, p, kBackground); }
int gaudio_BackgroundChannelIsPaused(g_id c) { return channelIsPaused(c, kBackground); }
int gaudio_BackgroundChannelIsPlaying(g_id c) { return channelIsPlaying(c, kBackground); }
void gaudio_BackgroundChannelSetVolume(g_id c, float v) { channelSetVolume(c, v, kBackground); }
float gaudio_BackgroundChannelGetVolume(g_id c) { return channelGetVolume(c, kBackground); }
void gaudio_BackgroundChannelSetLooping(g_id c, int l) { channelSetLooping(c, l, kBackground); }
int gaudio_BackgroundChannelIsLooping(g_id c) { return channelIsLooping(c, kBackground); }
void gaudio_BackgroundChannelAddCallback(g_id c, PlatformEventCallback cb, void* udata) {
  channelAddCallback(c, cb, udata, kBackground);
}
void gaudio_BackgroundChannelRemoveCallback(g_id c, PlatformEventCallback cb, void* udata) {
  channelRemoveCallback(c, cb, udata, kBackground);
}
void gaudio_BackgroundChannelRemoveCallbackWithGid(g_id c, g_id gid) {
  channelRemoveAllCallbacks(c, gid, kBackground);
}
