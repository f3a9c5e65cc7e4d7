// The sound family: WAV parsing, MP3 through libmpg123 when present, and
// channels on a driven clock with their completions through the event queue.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "libs/platform/gaudio.h"
#include "libs/platform/gevent.h"
#include "libs/vfs/gpath.h"
#include "util/platformutil.h"

namespace {

// Exercises the sound API on input made in memory: WAV files assembled by makeWav(), MP3 frames
// from silentMp3(), and a clock that moves when a test assigns s_clock. The WAV table and header
// tests decode bytes directly, while the SoundFiles tests write them to a temporary directory and
// load them by name. To finish a channel, a test moves the clock, calls gaudio_Tick() to notice
// the end and queue the completion, then gevent_Tick() to deliver it. onComplete() appends
// deliveries to g_done, where the tests count them.
double s_clock = 0;
// In seconds, while channel positions are in milliseconds: going from 5 to 5.25 moves a channel at
// pitch 1 by 250.
double drivenClock() { return s_clock; }

typedef std::vector<unsigned char> Bytes;

// Lowest byte first, as RIFF stores numbers: 0x01020304 becomes 04 03 02 01.
void put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((unsigned char)(v >> (8 * i)));
}
void put16(Bytes& b, uint16_t v) {
  b.push_back((unsigned char)v);
  b.push_back((unsigned char)(v >> 8));
}
// Copies exactly four characters and no terminator, so the tag must have at least four.
void putTag(Bytes& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

// The defaults describe a valid file of 60 bytes: 44 of headers and 8 frames of 2 bytes. A case
// changes one or two fields to make the header disagree with the content or ask for something
// unusual.
struct WavSpec {
  uint16_t format = 1;
  uint16_t channels = 1;
  uint32_t rate = 8000;
  uint16_t bits = 16;
  int blockAlign = -1;      // -1: channels * bits / 8
  uint32_t fmtSize = 16;
  uint32_t frames = 8;
  // Changes the declared size alone; the samples written still follow frames. It is 64 bits wide
  // so that 0xFFFFFFFF stays distinct from -1.
  int64_t dataSize = -1;    // -1: the real size; else the declared size
  bool listChunk = false;   // an odd-sized chunk before "fmt "
};

Bytes makeWav(const WavSpec& s) {
  Bytes b;
  putTag(b, "RIFF");
  put32(b, 0);  // patched below
  putTag(b, "WAVE");
  if (s.listChunk) {
    putTag(b, "LIST");
    // The size leaves out the pad byte that brings the next chunk to an even offset. A reader that
    // skips just 3 bytes would look for the next tag one byte early.
    put32(b, 3);
    b.push_back('a');
    b.push_back('b');
    b.push_back('c');
    b.push_back(0);  // pad byte
  }
  putTag(b, "fmt ");
  put32(b, s.fmtSize);
  put16(b, s.format);
  put16(b, s.channels);
  put32(b, s.rate);
  const int align = s.blockAlign >= 0 ? s.blockAlign : s.channels * s.bits / 8;
  put32(b, s.rate * (uint32_t)align);
  put16(b, (uint16_t)align);
  put16(b, s.bits);
  // Fills a format chunk longer than 16 bytes, but stops at 64 so that a declared size near 2 GB
  // does not really get written. A declared 12 still gets the 16 bytes above.
  for (uint32_t i = 16; i < s.fmtSize && i < 64; ++i) b.push_back(0);
  putTag(b, "data");
  const uint32_t real = s.frames * s.channels * (s.bits / 8);
  put32(b, s.dataSize >= 0 ? (uint32_t)s.dataSize : real);
  for (uint32_t f = 0; f < s.frames; ++f) {
    for (int c = 0; c < s.channels; ++c) {
      // Frame 3, channel 1 gives 301: a 16-bit sample of 1. At 8 bits the remainder by 100 leaves
      // just the channel, so the bytes are 128 and 129. The - 300 makes the first three frames
      // negative and so tests the sign.
      const int v = (int)f * 100 + c;  // frame and channel in every sample
      if (s.bits == 8) b.push_back((unsigned char)(128 + v % 100));
      else put16(b, (uint16_t)(int16_t)(v - 300));
    }
  }
  // The RIFF size excludes its own tag and size field, and is known only now that all chunks are
  // in.
  const uint32_t riff = (uint32_t)b.size() - 8;
  for (int i = 0; i < 4; ++i) b[4 + i] = (unsigned char)(riff >> (8 * i));
  return b;
}

struct WavCase {
  const char* label;
  WavSpec format;
  size_t cut;  // bytes kept (0: all)
  int error;
};

void PrintTo(const WavCase& c, std::ostream* os) { *os << c.label; }

WavSpec wavFormat(uint16_t channels, uint16_t bits) {
  WavSpec s;
  s.channels = channels;
  s.bits = bits;
  return s;
}
// Works on a copy and returns it, so a table row can alter single fields inside the initializer.
template <class F>
WavSpec with(WavSpec s, F f) {
  f(s);
  return s;
}

// The cuts hit different places: 10 ends inside the 12-byte RIFF header, 30 inside the format
// chunk (its body is bytes 20 to 35) and 50 six bytes into the samples, which start at 44. A chunk
// that runs past the end is a reading error, a format chunk that contradicts itself is
// unrecognized, and a consistent one of a kind not handled is unsupported. An empty data chunk and
// a data size ending in mid-frame are both accepted.
const WavCase kWavCases[] = {
    {"mono16", wavFormat(1, 16), 0, GAUDIO_NO_ERROR},
    {"stereo16", wavFormat(2, 16), 0, GAUDIO_NO_ERROR},
    {"mono8", wavFormat(1, 8), 0, GAUDIO_NO_ERROR},
    {"stereo8", wavFormat(2, 8), 0, GAUDIO_NO_ERROR},
    {"chunkBeforeFormat", with(wavFormat(2, 16), [](WavSpec& s) { s.listChunk = true; }), 0,
     GAUDIO_NO_ERROR},
    {"longFormatChunk", with(wavFormat(1, 16), [](WavSpec& s) { s.fmtSize = 18; }), 0,
     GAUDIO_NO_ERROR},
    {"partialLastFrame", with(wavFormat(2, 16), [](WavSpec& s) { s.dataSize = 8 * 4 - 1; }), 0,
     GAUDIO_NO_ERROR},
    {"emptyData", with(wavFormat(1, 16), [](WavSpec& s) { s.frames = 0; }), 0, GAUDIO_NO_ERROR},
    {"headerOnly", wavFormat(1, 16), 10, GAUDIO_ERROR_WHILE_READING},
    {"cutInFormat", wavFormat(1, 16), 30, GAUDIO_ERROR_WHILE_READING},
    {"cutInData", wavFormat(1, 16), 50, GAUDIO_ERROR_WHILE_READING},
    {"dataSizeHuge", with(wavFormat(1, 16), [](WavSpec& s) { s.dataSize = 0xFFFFFFFFu; }), 0,
     GAUDIO_ERROR_WHILE_READING},
    {"formatSizeHuge", with(wavFormat(1, 16), [](WavSpec& s) { s.fmtSize = 0x7FFFFFF0u; }), 60,
     GAUDIO_ERROR_WHILE_READING},
    {"formatChunkTooSmall", with(wavFormat(1, 16), [](WavSpec& s) { s.fmtSize = 12; }), 0,
     GAUDIO_UNRECOGNIZED_FORMAT},
    {"blockAlignWrong", with(wavFormat(2, 16), [](WavSpec& s) { s.blockAlign = 3; }), 0,
     GAUDIO_UNRECOGNIZED_FORMAT},
    {"blockAlignZero", with(wavFormat(1, 8), [](WavSpec& s) { s.blockAlign = 0; }), 0,
     GAUDIO_UNRECOGNIZED_FORMAT},
    {"rateZero", with(wavFormat(1, 16), [](WavSpec& s) { s.rate = 0; }), 0,
     GAUDIO_UNRECOGNIZED_FORMAT},
    {"noChannels", with(wavFormat(1, 16), [](WavSpec& s) { s.channels = 0; s.blockAlign = 2; }), 0,
     GAUDIO_UNRECOGNIZED_FORMAT},
    {"float", with(wavFormat(1, 16), [](WavSpec& s) { s.format = 3; }), 0,
     GAUDIO_UNSUPPORTED_FORMAT},
    {"bits24", wavFormat(1, 24), 0, GAUDIO_UNSUPPORTED_FORMAT},
    {"sixChannels", wavFormat(6, 16), 0, GAUDIO_UNSUPPORTED_FORMAT},
};

class WavTable : public ::testing::TestWithParam<WavCase> {};

TEST_P(WavTable, DecodesOrRefuses) {
  const WavCase& c = GetParam();
  Bytes b = makeWav(c.format);
  if (c.cut) b.resize(c.cut);
  gaudio_Pcm pcm;
  ASSERT_EQ(gaudio_DecodeWav(b.data(), b.size(), &pcm), c.error);
  if (c.error != GAUDIO_NO_ERROR) return;
  // Whole frames only: the partial case declares 31 bytes at 4 per frame, so 7 frames come out and
  // the last 3 bytes are dropped.
  const int frames = c.format.dataSize >= 0
                         ? (int)(c.format.dataSize / (c.format.channels * c.format.bits / 8))
                         : (int)c.format.frames;
  EXPECT_EQ(pcm.channels, c.format.channels);
  EXPECT_EQ(pcm.sampleRate, (int)c.format.rate);
  // samples counts single values, with the channels of a frame side by side, so 8 stereo frames
  // make 16.
  ASSERT_EQ(pcm.samples.size(), (size_t)frames * c.format.channels);
  for (int f = 0; f < frames; ++f) {
    for (int ch = 0; ch < c.format.channels; ++ch) {
      const int v = f * 100 + ch;
      // 8-bit WAV is unsigned around 128 and is widened to 16 bits: byte 129 becomes (129 - 128) *
      // 256 = 256. 16-bit values come through unchanged.
      const int expected = c.format.bits == 8 ? (v % 100) * 256 : v - 300;
      EXPECT_EQ(pcm.samples[(size_t)f * c.format.channels + ch], expected) << f << "," << ch;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WavTable, ::testing::ValuesIn(kWavCases),
                         [](const ::testing::TestParamInfo<WavCase>& i) {
                           // The label becomes part of the test's name, so it must be unique and
                           // made of letters, digits or underscores.
                           return std::string(i.param.label);
                         });

TEST(WavHeader, NotAWav) {
  gaudio_Pcm pcm;
  const unsigned char text[] = "hello, this is not a sound file";
  EXPECT_EQ(gaudio_DecodeWav(text, sizeof text, &pcm), GAUDIO_UNRECOGNIZED_FORMAT);
  EXPECT_EQ(gaudio_DecodeWav(text, 0, &pcm), GAUDIO_UNRECOGNIZED_FORMAT);
  // A null pointer is refused even when the length claims data.
  EXPECT_EQ(gaudio_DecodeWav(nullptr, 100, &pcm), GAUDIO_UNRECOGNIZED_FORMAT);
  Bytes b = makeWav(wavFormat(1, 16));
  b[8] = 'X';  // RIFF but not WAVE
  EXPECT_EQ(gaudio_DecodeWav(b.data(), b.size(), &pcm), GAUDIO_UNRECOGNIZED_FORMAT);
  // A proper RIFF/WAVE header with no chunks after it. It is recognized as a WAV, so the missing
  // data is a reading error and not an unknown format.
  Bytes noData;
  putTag(noData, "RIFF");
  put32(noData, 4);
  putTag(noData, "WAVE");
  EXPECT_EQ(gaudio_DecodeWav(noData.data(), noData.size(), &pcm), GAUDIO_ERROR_WHILE_READING);
}

// ----------------------------------------------------------------------------

struct Completion {
  int type;
  void* udata;
};
std::vector<Completion> g_done;
// Keeps the type and udata, which is how tests tell one registration from another; the middle
// argument is ignored.
void onComplete(int type, void*, void* udata) { g_done.push_back({type, udata}); }

class SoundFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's files.
    dir_ = std::filesystem::temp_directory_path() /
           ("brivane-sound-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    gpath_init();
    gpath_setDrivePath(GPATH_DRIVE_RESOURCE, dir_.string().c_str());
    gpath_setDefaultDrive(GPATH_DRIVE_RESOURCE);
    gevent_Init();
    gaudio_Init();
    // s_clock and g_done are globals that outlive the fixture, so both are reset here; times in
    // the tests then count from 0.
    s_clock = 0;
    setClockSource(drivenClock);
    g_done.clear();
  }
  void TearDown() override {
    // Channels post to the event queue, so the sound side is shut down before the queue.
    gaudio_Cleanup();
    gevent_Cleanup();
    setClockSource(nullptr);
    std::filesystem::remove_all(dir_);
  }
  void write(const std::string& name, const Bytes& b) {
    // Binary mode keeps bytes equal to a newline from being translated. The temporary stream
    // closes at the end of the statement, so the file is complete before a test loads it.
    std::ofstream(dir_ / name, std::ios::binary).write((const char*)b.data(), (long)b.size());
  }
  // A one-second mono sound at 8 kHz.
  g_id oneSecond() {
    WavSpec s = wavFormat(1, 16);
    // 8000 frames at 8000 per second are 1000 ms, the length the position checks build on.
    s.frames = 8000;
    write("one.wav", makeWav(s));
    int error = -1;
    const g_id id = gaudio_SoundCreateFromFile("one.wav", 0, &error);
    EXPECT_EQ(error, GAUDIO_NO_ERROR);
    return id;
  }
  std::filesystem::path dir_;
};

TEST_F(SoundFiles, LoadErrorsAndLength) {
  int error = -1;
  EXPECT_EQ(gaudio_SoundCreateFromFile("missing.wav", 0, &error), 0u);
  EXPECT_EQ(error, GAUDIO_CANNOT_OPEN_FILE);
  // Thirteen bytes are enough to hold a RIFF header, so it is the content that gets refused and
  // not the length.
  write("text.wav", Bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm'});
  EXPECT_EQ(gaudio_SoundCreateFromFile("text.wav", 0, &error), 0u);
  EXPECT_EQ(error, GAUDIO_UNRECOGNIZED_FORMAT);
  Bytes cut = makeWav(wavFormat(2, 16));
  // Byte 40 lies in the data chunk's own header, after a complete format chunk.
  cut.resize(40);
  write("cut.wav", cut);
  EXPECT_EQ(gaudio_SoundCreateFromFile("cut.wav", 0, &error), 0u);
  EXPECT_EQ(error, GAUDIO_ERROR_WHILE_READING);

  const g_id sound = oneSecond();
  ASSERT_NE(sound, 0u);
  EXPECT_EQ(gaudio_SoundGetLength(sound), 1000);
  gaudio_SoundInfo info;
  ASSERT_TRUE(gaudio_SoundGetInfo(sound, &info));
  EXPECT_EQ(info.frames, 8000);
  // The families do not mix.
  EXPECT_EQ(gaudio_BackgroundMusicGetLength(sound), 0);
  EXPECT_EQ(gaudio_BackgroundMusicPlay(sound, 0), 0u);
  gaudio_SoundDelete(sound);
  // The id of a deleted sound stays harmless: its length reads 0 and playing it yields no channel.
  EXPECT_EQ(gaudio_SoundGetLength(sound), 0);
  EXPECT_EQ(gaudio_SoundPlay(sound, 0), 0u);
}

TEST_F(SoundFiles, ChannelKeepsTimeByTheClock) {
  const g_id sound = oneSecond();
  // The second argument starts the channel paused.
  const g_id ch = gaudio_SoundPlay(sound, 1);
  ASSERT_NE(ch, 0u);
  EXPECT_TRUE(gaudio_ChannelIsPaused(ch));
  EXPECT_FALSE(gaudio_ChannelIsPlaying(ch));
  EXPECT_EQ(gaudio_ChannelGetVolume(ch), 1.0f);
  EXPECT_EQ(gaudio_ChannelGetPitch(ch), 1.0f);
  // Position and looping on a channel that never started.
  gaudio_ChannelSetPosition(ch, 100);
  gaudio_ChannelSetLooping(ch, 0);
  // Five seconds pass while paused and must not count: the position stays at the 100 set above.
  s_clock = 5;
  EXPECT_EQ(gaudio_ChannelGetPosition(ch), 100);
  gaudio_ChannelSetPaused(ch, 0);
  EXPECT_TRUE(gaudio_ChannelIsPlaying(ch));
  s_clock = 5.25;
  EXPECT_EQ(gaudio_ChannelGetPosition(ch), 350);
  // Time already played keeps its old rate: 350 stays, and the next 0.25 s at pitch 2 adds 500,
  // giving 850. Applying the new pitch to the whole stretch would give another number.
  gaudio_ChannelSetPitch(ch, 2);
  s_clock = 5.5;
  EXPECT_EQ(gaudio_ChannelGetPosition(ch), 850);
  gaudio_ChannelSetPaused(ch, 1);
  s_clock = 9;
  EXPECT_EQ(gaudio_ChannelGetPosition(ch), 850);
  gaudio_ChannelSetVolume(ch, 0.25f);
  EXPECT_EQ(gaudio_ChannelGetVolume(ch), 0.25f);
  // Volume is capped at 1, a NaN pitch falls back to 1, and positions are held between 0 and the
  // length of 1000.
  gaudio_ChannelSetVolume(ch, 7);
  EXPECT_EQ(gaudio_ChannelGetVolume(ch), 1.0f);
  gaudio_ChannelSetPitch(ch, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(gaudio_ChannelGetPitch(ch), 1.0f);
  gaudio_ChannelSetPosition(ch, -20);
  EXPECT_EQ(gaudio_ChannelGetPosition(ch), 0);
  gaudio_ChannelSetPosition(ch, 1 << 30);
  EXPECT_EQ(gaudio_ChannelGetPosition(ch), 1000);
  gaudio_ChannelStop(ch);
  // Stopping ends the channel's id, so queries return their neutral answers instead of the last
  // position.
  EXPECT_EQ(gaudio_ChannelGetPosition(ch), 0);
  EXPECT_FALSE(gaudio_ChannelIsPaused(ch));
}

TEST_F(SoundFiles, LoopingWrapsAndNeverCompletes) {
  const g_id ch = gaudio_SoundPlay(oneSecond(), 0);
  gaudio_ChannelAddCallback(ch, onComplete, this);
  gaudio_ChannelSetLooping(ch, 1);
  EXPECT_TRUE(gaudio_ChannelIsLooping(ch));
  // 2.4 s into a sound of one second is two full rounds plus 400 ms.
  s_clock = 2.4;
  gaudio_Tick();
  gevent_Tick();
  EXPECT_TRUE(g_done.empty());
  EXPECT_EQ(gaudio_ChannelGetPosition(ch), 400);
  // The wrapped position has to become the new starting point. Counting on from the raw 2400 ms
  // would end the sound at once, whereas 2.9 s is position 900 and 3.6 s is past the end.
  gaudio_ChannelSetLooping(ch, 0);  // goes on from 400 to the end
  s_clock = 2.9;
  gaudio_Tick();
  gevent_Tick();
  EXPECT_TRUE(g_done.empty());
  s_clock = 3.6;
  gaudio_Tick();
  gevent_Tick();
  ASSERT_EQ(g_done.size(), 1u);
}

TEST_F(SoundFiles, CompletionComesThroughTheQueueOnly) {
  const g_id ch = gaudio_SoundPlay(oneSecond(), 0);
  int a = 0, b = 0;
  gaudio_ChannelAddCallback(ch, onComplete, &a);
  // The function and udata together identify a registration, so this repeat adds nothing, while
  // the same function with &b does. Two deliveries are expected.
  gaudio_ChannelAddCallback(ch, onComplete, &a);  // kept once
  gaudio_ChannelAddCallback(ch, onComplete, &b);
  // One millisecond short of the end, so nothing may be queued yet.
  s_clock = 0.999;
  gaudio_Tick();
  gevent_Tick();
  EXPECT_TRUE(g_done.empty());
  s_clock = 1.0;
  gaudio_Tick();
  EXPECT_TRUE(g_done.empty());  // queued, not called
  EXPECT_FALSE(gaudio_ChannelIsPlaying(ch));
  EXPECT_EQ(gaudio_ChannelGetPosition(ch), 1000);
  gaudio_ChannelSetPaused(ch, 0);  // a finished channel cannot restart
  EXPECT_FALSE(gaudio_ChannelIsPlaying(ch));
  gevent_Tick();
  ASSERT_EQ(g_done.size(), 2u);
  EXPECT_EQ(g_done[0].type, GAUDIO_CHANNEL_COMPLETE_EVENT);
  EXPECT_EQ(g_done[0].udata, &a);
  EXPECT_EQ(g_done[1].udata, &b);
  // Delivered: the id is gone.
  EXPECT_EQ(gaudio_ChannelGetPosition(ch), 0);
  // Later ticks must not deliver the same completion again.
  s_clock = 10;
  gaudio_Tick();
  gevent_Tick();
  EXPECT_EQ(g_done.size(), 2u);
}

TEST_F(SoundFiles, QueryNoticesTheEndWithoutATick) {
  const g_id ch = gaudio_SoundPlay(oneSecond(), 0);
  gaudio_ChannelAddCallback(ch, onComplete, this);
  s_clock = 2;
  // The query itself finds the end and queues the completion; gaudio_Tick() is never called here.
  EXPECT_FALSE(gaudio_ChannelIsPlaying(ch));
  gevent_Tick();
  EXPECT_EQ(g_done.size(), 1u);
}

TEST_F(SoundFiles, StoppedOrRemovedChannelDeliversNothing) {
  const g_id sound = oneSecond();
  int a = 0, b = 0, c = 0, d = 0;
  const g_id stopped = gaudio_SoundPlay(sound, 0);
  const g_id removed = gaudio_SoundPlay(sound, 0);
  const g_id byGid = gaudio_SoundPlay(sound, 0);
  const g_id kept = gaudio_SoundPlay(sound, 0);
  gaudio_ChannelAddCallback(stopped, onComplete, &a);
  gaudio_ChannelAddCallback(removed, onComplete, &b);
  gaudio_ChannelAddCallback(byGid, onComplete, &c);
  gaudio_ChannelAddCallback(kept, onComplete, &d);
  s_clock = 1.5;
  gaudio_Tick();
  // All four completions are queued before the calls below, which therefore have to pull back
  // events already waiting.
  ASSERT_EQ(gevent_PendingCount(), 4u);
  gaudio_ChannelStop(stopped);
  gaudio_ChannelRemoveCallback(removed, onComplete, &b);
  gaudio_ChannelRemoveCallbackWithGid(byGid, byGid + 1000);  // another gid: nothing
  // The callback was added without a gid, and the channel's own id serves as one.
  gaudio_ChannelRemoveCallbackWithGid(byGid, byGid);
  EXPECT_EQ(gevent_PendingCount(), 1u);
  gevent_Tick();
  ASSERT_EQ(g_done.size(), 1u);
  EXPECT_EQ(g_done[0].udata, &d);
  // Deleting a sound purges its channels' completions as well.
  const g_id last = gaudio_SoundPlay(sound, 0);
  gaudio_ChannelAddCallback(last, onComplete, &a);
  s_clock = 5;
  gaudio_Tick();
  EXPECT_EQ(gevent_PendingCount(), 1u);
  gaudio_SoundDelete(sound);
  EXPECT_EQ(gevent_PendingCount(), 0u);
  // TearDown() calls this again, so cleaning up twice has to work.
  gaudio_Cleanup();
}

void throwingComplete(int, void*, void*) { throw std::runtime_error("listener failed"); }

TEST_F(SoundFiles, ThrowingCallbackStillRetiresTheChannel) {
  const g_id ch = gaudio_SoundPlay(oneSecond(), 0);
  gaudio_ChannelAddCallback(ch, throwingComplete, nullptr);
  s_clock = 2;
  gaudio_Tick();
  // The exception travels out of gevent_Tick(), yet the channel must be retired and its event
  // taken off the queue, or the next tick would throw again.
  EXPECT_THROW(gevent_Tick(), std::runtime_error);
  EXPECT_EQ(gaudio_ChannelGetPosition(ch), 0);  // gone
  EXPECT_EQ(gevent_PendingCount(), 0u);
}

// MPEG-1 layer III frames of silence: 128 kbit/s at 44.1 kHz, 1152 samples each.
Bytes silentMp3(int frames) {
  Bytes b;
  for (int i = 0; i < frames; ++i) {
    const size_t start = b.size();
    b.push_back(0xFF);
    b.push_back(0xFB);
    b.push_back(0x90);
    b.push_back(0xC4);  // mono
    // A frame takes 144 * 128000 / 44100 = 417 bytes, rounded down and including the 4-byte
    // header. Zeros after the header mean that no sound is coded.
    b.resize(start + 417, 0);
  }
  return b;
}

TEST_F(SoundFiles, Mp3ThroughTheSystemDecoder) {
  write("music.mp3", silentMp3(40));
  int error = -1;
  // Without the library an MP3 must fail as unsupported; that is checked before the rest is
  // skipped.
  if (!gaudio_BackgroundMusicIsAvailable()) {
    EXPECT_EQ(gaudio_SoundCreateFromFile("music.mp3", 1, &error), 0u);
    EXPECT_EQ(error, GAUDIO_UNSUPPORTED_FORMAT);
    GTEST_SKIP() << "libmpg123 is not installed";
  }
  const g_id music = gaudio_BackgroundMusicCreateFromFile("music.mp3", &error);
  ASSERT_NE(music, 0u);
  EXPECT_EQ(error, GAUDIO_NO_ERROR);
  gaudio_SoundInfo info;
  ASSERT_TRUE(gaudio_SoundGetInfo(music, &info));
  EXPECT_EQ(info.sampleRate, 44100);
  EXPECT_EQ(info.channels, 1);
  // The decoder may hold back the last frame and skip its start-up delay.
  EXPECT_GE(info.frames, 38 * 1152);
  EXPECT_LE(info.frames, 40 * 1152);
  const int length = gaudio_BackgroundMusicGetLength(music);
  // The length rounds down: all 40 frames would be 46080 samples, or 1044 ms.
  EXPECT_EQ(length, (int)(info.frames * 1000 / 44100));
  const g_id ch = gaudio_BackgroundMusicPlay(music, 0);
  gaudio_BackgroundChannelAddCallback(ch, onComplete, this);
  // Effect and background channels are looked up separately, so the effect query does not know
  // this id and returns 0.
  EXPECT_EQ(gaudio_ChannelGetPosition(ch), 0);  // not an effect channel
  s_clock = 0.5;
  EXPECT_EQ(gaudio_BackgroundChannelGetPosition(ch), 500);
  s_clock = 5;
  gaudio_Tick();
  gevent_Tick();
  EXPECT_EQ(g_done.size(), 1u);
  // As an effect, and as garbage.
  const g_id effect = gaudio_SoundCreateFromFile("music.mp3", 1, &error);
  EXPECT_NE(effect, 0u);
  EXPECT_EQ(gaudio_SoundGetLength(effect), length);
  // A run of 0x11 never contains the 0xFF that begins an MP3 frame, so the decoder finds nothing
  // to start on.
  write("noise.mp3", Bytes(3000, 0x11));
  EXPECT_EQ(gaudio_BackgroundMusicCreateFromFile("noise.mp3", &error), 0u);
  EXPECT_EQ(error, GAUDIO_UNRECOGNIZED_FORMAT);
  EXPECT_EQ(gaudio_SoundCreateFromFile("missing.mp3", 1, &error), 0u);
  EXPECT_EQ(error, GAUDIO_CANNOT_OPEN_FILE);
}

}  // namespace
