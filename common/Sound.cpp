/*
 * Plays the program's named sounds through a SoundSink and measures WAVE data. A fixed table maps
 * sound indices to resource names; an unknown index gives an empty name, which makes
 * PlayResourceSound beep. SoundBoard keeps the sink, a millisecond clock, the sound-on switch, the
 * device check made once at construction, and the time before which throttled sounds are dropped.
 * ReadWave finds the format and data chunks that WaveDurationMs and SoundWaitLimitMs turn into a
 * play time.
 */
#include "common/Sound.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "common/Ascii.h"

namespace mzt::common {

namespace {

constexpr std::string_view kNames[kSoundCount] = {
    "SND_ALRIGHT", "SND_ARCADE",  "SND_BLRP",     "SND_DOI",     "SND_EEEP",  "SND_FIDL",
    "SND_GLUCK",   "SND_GUITAR4", "SND_KEY",      "SND_KNISTER", "SND_PITY",  "SND_POPP",
    "SND_START",   "SND_STOP",    "SND_TICK",     "SND_WOING",   "SND_FDL",   "SND_BLZZ",
    "SND_DADI",    "SND_DIDA",    "SND_BLUBB",    "SND_DUCK",    "SND_SYNTH", "SND_CROW",
    "SND_KLING",   "SND_PENALTY", "SND_MEEPMEEP", "SND_CLICK",   "SND_DOINK", "SND_SONAR",
    "SND_STICKS",  "SND_NEIN",    "SND_EXOTIC",   "SND_YEEHAA",  "SND_WIIP",  "SND_HOE",
    "SND_MEOW",    "SND_DONKEY",
};

// Little-endian value of width bytes starting at at, built from the highest byte down; the caller
// keeps at + width within s. Bytes 10 27 00 00 (hex) give 10000.
uint32_t Le(std::string_view s, size_t at, int width) {
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) {
        v = (v << 8) | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
    }
    return v;
}

}  // namespace

std::string_view SoundName(int index) {
    return (index >= 0 && index < kSoundCount) ? kNames[index] : std::string_view();
}

int SoundIndexOf(std::string_view name) {
    for (int i = 0; i < kSoundCount; ++i) {
        if (EqualNoCase(kNames[i], name)) {
            return i;
        }
    }
    return -1;
}

void PlayResourceSound(SoundSink& sink, std::string_view name, bool wait) {
    if (name.empty() || !sink.PlayResource(name, wait)) {
        sink.Beep();
    }
}

bool WaveDeviceAvailable(SoundSink& sink) {
    return sink.OutputDeviceCount() > 0;
}

int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::optional<WaveData> ReadWave(std::string_view wave) {
    if (wave.size() < 12 || wave.substr(0, 4) != "RIFF" || wave.substr(8, 4) != "WAVE") {
        return std::nullopt;
    }
    WaveData w;
    bool format = false;
    size_t at = 12;
    while (at + 8 <= wave.size()) {
        std::string_view id = wave.substr(at, 4);
        uint32_t size = Le(wave, at + 4, 4);
        size_t body = at + 8;
        // A later fmt chunk overwrites the fields an earlier one set.
        if (id == "fmt " && size >= 16 && body + 16 <= wave.size()) {
            w.formatTag = static_cast<uint16_t>(Le(wave, body, 2));
            w.channels = static_cast<uint16_t>(Le(wave, body + 2, 2));
            w.sampleRate = Le(wave, body + 4, 4);
            w.byteRate = Le(wave, body + 8, 4);
            w.bitsPerSample = static_cast<uint16_t>(Le(wave, body + 14, 2));
            format = true;
        } else if (id == "data") {
            // A data chunk ahead of any fmt chunk makes the whole wave unreadable.
            if (!format) {
                return std::nullopt;
            }
            // The view points into wave, which must outlive it; a declared size of 1000 with only
            // 600 bytes left gives 600 bytes.
            w.samples = wave.substr(body, std::min<uint64_t>(size, wave.size() - body));
            return w;
        }
        // Chunks are padded to even length: size 5 with body at 20 puts the next chunk at 26.
        at = body + size + (size & 1u);
        if (at < body) {  // size wrapped the index
            break;
        }
    }
    return std::nullopt;
}

int64_t WaveDurationMs(const WaveData& wave) {
    if (wave.byteRate == 0) {
        return -1;
    }
    // Truncating division: 88200 bytes at 44100 bytes per second give 2000 ms.
    return static_cast<int64_t>(static_cast<uint64_t>(wave.samples.size()) * 1000 / wave.byteRate);
}

int64_t WaveDurationMs(std::string_view wave) {
    const std::optional<WaveData> w = ReadWave(wave);
    return w ? WaveDurationMs(*w) : -1;
}

int64_t SoundWaitLimitMs(std::string_view wave) {
    int64_t length = WaveDurationMs(wave);
    return length < 0 ? kSoundWaitUnknownMs : length + kSoundWaitMarginMs;
}

// Device availability is asked only once, here; a device that appears later is not seen.
SoundBoard::SoundBoard(SoundSink& sink, MillisecondClock clock)
    : sink_(sink), clock_(std::move(clock)), deviceAvailable_(WaveDeviceAvailable(sink)) {}

void SoundBoard::PlaySound(int index) {
    if (!soundOn_) {
        return;
    }
    if (!deviceAvailable_) {
        sink_.Beep();
        return;
    }
    PlayResourceSound(sink_, SoundName(index), false);
}

void SoundBoard::PlaySoundThrottled(int index) {
    // Within the window even the beep is skipped; unlike PlaySound, a switched-off sound still
    // beeps here.
    if (clock_() < throttledUntil_) {
        return;
    }
    if (!soundOn_ || !deviceAvailable_) {
        sink_.Beep();
    } else {
        PlayResourceSound(sink_, SoundName(index), true);
    }
    // The clock is read again after the play call, so the window counts from when that call
    // returned.
    throttledUntil_ = clock_() + kThrottleMs;
}

void SoundBoard::SoundResult(bool ok) {
    PlaySound(ok ? SND_DIDA : SND_KEY);
}
void SoundBoard::SoundWriteResult(bool ok) {
    PlaySound(ok ? SND_DIDA : SND_GLUCK);
}
void SoundBoard::SoundOkFail(bool ok) {
    PlaySound(ok ? SND_DOI : SND_GLUCK);
}

}  // namespace mzt::common
