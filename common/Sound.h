// Sounds: the numbered table of the program's WAVE resources, the sink that
// plays them, and the acknowledgement helpers used by pages and the shell.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace mzt::common {

enum SoundIndex : int {
    SND_ALRIGHT = 0,
    SND_ARCADE = 1,
    SND_BLRP = 2,
    SND_DOI = 3,
    SND_EEEP = 4,
    SND_FIDL = 5,
    SND_GLUCK = 6,
    SND_GUITAR4 = 7,
    SND_KEY = 8,
    SND_KNISTER = 9,
    SND_PITY = 10,
    SND_POPP = 11,
    SND_START = 12,
    SND_STOP = 13,
    SND_TICK = 14,
    SND_WOING = 15,
    SND_FDL = 16,
    SND_BLZZ = 17,
    SND_DADI = 18,
    SND_DIDA = 19,
    SND_BLUBB = 20,
    SND_DUCK = 21,
    SND_SYNTH = 22,
    SND_CROW = 23,
    SND_KLING = 24,
    SND_PENALTY = 25,
    SND_MEEPMEEP = 26,
    SND_CLICK = 27,
    SND_DOINK = 28,
    SND_SONAR = 29,
    SND_STICKS = 30,
    SND_NEIN = 31,
    SND_EXOTIC = 32,
    SND_YEEHAA = 33,
    SND_WIIP = 34,
    SND_HOE = 35,
    SND_MEOW = 36,
    SND_DONKEY = 37,
};
inline constexpr int kSoundCount = 38;

// Resource name of a sound ("SND_KEY"), "" for an index outside the table.
std::string_view SoundName(int index);
// Index of a resource name (case ignored), -1 when unknown.
int SoundIndexOf(std::string_view name);

// Plays sound resources on the platform.
class SoundSink {
  public:
    virtual ~SoundSink() = default;
    // Number of audio output devices the platform reports.
    virtual int OutputDeviceCount() = 0;
    // Plays the named WAVE resource from memory. With `wait`, returns when
    // the sound has ended (bounded by its length plus a margin). False when
    // the resource is missing or cannot be played.
    virtual bool PlayResource(std::string_view name, bool wait) = 0;
    virtual void Beep() = 0;
};

// Plays one resource; a missing or unplayable resource gives a system beep.
void PlayResourceSound(SoundSink& sink, std::string_view name, bool wait);
// True when the platform reports at least one audio output device.
bool WaveDeviceAvailable(SoundSink& sink);

// Milliseconds of a monotonic clock.
using MillisecondClock = std::function<int64_t()>;
int64_t SteadyMilliseconds();

// What a player needs of WAVE data: the "fmt " fields and the samples of
// the "data" chunk (cut at the end of the file when it claims more).
struct WaveData {
    uint16_t formatTag = 0;  // 1: integer PCM, 3: IEEE float
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t byteRate = 0;
    uint16_t bitsPerSample = 0;
    std::string_view samples;
};
// Nothing when the data is no RIFF WAVE or has no "fmt " before its "data".
std::optional<WaveData> ReadWave(std::string_view wave);

// Playing length of PCM WAVE data in milliseconds, or -1 when the header
// cannot be read.
int64_t WaveDurationMs(std::string_view wave);
// The same for data already read (-1 without a byte rate).
int64_t WaveDurationMs(const WaveData& wave);
// Longest wait for the end of a sound: its length plus a margin; a fixed
// limit when the length is unknown.
inline constexpr int64_t kSoundWaitMarginMs = 500;
inline constexpr int64_t kSoundWaitUnknownMs = 3000;
int64_t SoundWaitLimitMs(std::string_view wave);

// The sound feedback of pages and shell. The device check is made once, when
// the board is created; the sound switch (MZT.ini PlaySound) is set by the
// shell.
class SoundBoard {
  public:
    static constexpr int64_t kThrottleMs = 100;

    explicit SoundBoard(SoundSink& sink, MillisecondClock clock = SteadyMilliseconds);

    void SetSoundOn(bool on) { soundOn_ = on; }
    bool SoundOn() const { return soundOn_; }
    bool DeviceAvailable() const { return deviceAvailable_; }

    // Starts the sound and returns at once. Silent with sound off; a beep
    // without an audio device.
    void PlaySound(int index);
    // Plays the sound to its end; further throttled sounds are refused until
    // 100 ms after that. A beep with sound off or without an audio device.
    void PlaySoundThrottled(int index);
    // SND_DIDA when true, SND_KEY when false.
    void SoundResult(bool ok);
    // SND_DIDA when true, SND_GLUCK when false.
    void SoundWriteResult(bool ok);
    // SND_DOI when true, SND_GLUCK when false.
    void SoundOkFail(bool ok);

  private:
    SoundSink& sink_;
    MillisecondClock clock_;
    bool soundOn_ = true;
    bool deviceAvailable_ = false;
    int64_t throttledUntil_ = INT64_MIN;
};

}  // namespace mzt::common
