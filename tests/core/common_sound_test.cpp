/*
 * Tests sound name lookup, the SoundBoard's play and throttle rules, and the wave header reader.
 * FakeSink stands in for the audio output: it logs each request as a string, reports a fixed
 * device count, fails for names in its missing map, and moves its own clock on by lengthMs for
 * each waiting play. Each board gets a lambda that returns that clock, so only the test decides
 * how much time passes. Wave builds RIFF byte strings for WaveDurationMs, SoundWaitLimitMs and
 * ReadWave.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/Sound.h"

namespace mzt::common {
namespace {

// A sink that records what it was asked to do. Playing with wait moves the
// fake clock on by the sound's length.
class FakeSink : public SoundSink {
  public:
    // The device count stays fixed for the sink's life; deviceQueries counts how often the board
    // asks for it.
    explicit FakeSink(int devices) : devices_(devices) {}
    int OutputDeviceCount() override {
        ++deviceQueries;
        return devices_;
    }
    bool PlayResource(std::string_view name, bool wait) override {
        // The request is recorded before the missing check, so a failed play still shows in
        // events, followed by whatever the board does instead.
        events.push_back(std::string(wait ? "wait:" : "play:") + std::string(name));
        if (missing.count(std::string(name)) != 0) {
            return false;
        }
        if (wait) {
            // Only waiting plays advance time, so a throttled sound ends at now + lengthMs.
            now += lengthMs;
        }
        return true;
    }
    void Beep() override { events.push_back("beep"); }

    // Milliseconds, read by the board through its lambda; the tests move it by hand.
    int64_t now = 1000;
    int64_t lengthMs = 300;
    int deviceQueries = 0;
    std::vector<std::string> events;
    // Names whose playback fails; only the presence of a key is checked, never the bool.
    std::map<std::string, bool> missing;

  private:
    int devices_;
};

TEST(CommonSoundTable, IndicesAndNames) {
    EXPECT_EQ(SoundName(SND_ALRIGHT), "SND_ALRIGHT");
    EXPECT_EQ(SoundName(SND_KEY), "SND_KEY");
    EXPECT_EQ(SoundName(SND_DIDA), "SND_DIDA");
    EXPECT_EQ(SoundName(SND_MEEPMEEP), "SND_MEEPMEEP");
    EXPECT_EQ(SoundName(SND_SONAR), "SND_SONAR");
    EXPECT_EQ(SoundName(SND_DONKEY), "SND_DONKEY");
    // Indices out of range on either side give an empty name.
    EXPECT_EQ(SoundName(-1), "");
    EXPECT_EQ(SoundName(kSoundCount), "");
    // Round trip for every index: the name, then the index looked up from it.
    for (int i = 0; i < kSoundCount; ++i) {
        EXPECT_EQ(SoundIndexOf(SoundName(i)), i) << i;
    }
    // Lookup ignores case; an unknown name gives -1.
    EXPECT_EQ(SoundIndexOf("snd_gluck"), SND_GLUCK);
    EXPECT_EQ(SoundIndexOf("SND_NONE"), -1);
}

TEST(CommonSoundBoard, PlayRulesBySettingAndDevice) {
    struct Case {
        const char* what;
        bool soundOn;
        int devices;
        std::vector<std::string> plain;      // PlaySound(SND_KEY)
        std::vector<std::string> throttled;  // PlaySoundThrottled(SND_KEY)
    };
    // With sound on and a device, a plain play does not wait and a throttled one does. With sound
    // off, plain plays are silent but throttled ones still beep. With no device, every audible
    // request becomes a beep.
    const std::vector<Case> cases = {
        {"on with device", true, 1, {"play:SND_KEY"}, {"wait:SND_KEY"}},
        {"off with device", false, 2, {}, {"beep"}},
        {"on without device", true, 0, {"beep"}, {"beep"}},
        {"off without device", false, 0, {}, {"beep"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSink sink(c.devices);
        // The lambda captures sink by reference, so the board reads the current sink.now on each
        // call.
        SoundBoard board(sink, [&] { return sink.now; });
        board.SetSoundOn(c.soundOn);
        board.PlaySound(SND_KEY);
        EXPECT_EQ(sink.events, c.plain);
        sink.events.clear();
        board.PlaySoundThrottled(SND_KEY);
        EXPECT_EQ(sink.events, c.throttled);
        // The device is asked once, when the board is made.
        EXPECT_EQ(sink.deviceQueries, 1);
    }
}

TEST(CommonSoundBoard, ThrottleCountsFromTheEndOfTheSound) {
    FakeSink sink(1);
    SoundBoard board(sink, [&] { return sink.now; });
    // 1000 plus lengthMs of 300.
    board.PlaySoundThrottled(SND_KEY);  // ends at 1300
    EXPECT_EQ(sink.now, 1300);
    sink.now += 50;
    // The hold-back window is 100 ms counted from 1300, the end of the sound: 1350 and 1399 are
    // silent and 1400 plays.
    board.PlaySoundThrottled(SND_DIDA);  // 50 ms after the end: silent
    sink.now += 49;
    board.PlaySoundThrottled(SND_DIDA);  // 99 ms: still silent
    // Unthrottled sounds are not held back.
    board.PlaySound(SND_DOI);
    sink.now += 1;
    board.PlaySoundThrottled(SND_SONAR);  // 100 ms: plays
    EXPECT_EQ(sink.events,
              (std::vector<std::string>{"wait:SND_KEY", "play:SND_DOI", "wait:SND_SONAR"}));

    // The beeps given instead of sounds are throttled as well.
    board.SetSoundOn(false);
    sink.events.clear();
    sink.now += 100;
    // At 1500 the first beep goes out and a second at the same moment is held. The third call, at
    // 1600, beeps again. Beeps do not move the clock, so the window runs from the beep itself.
    board.PlaySoundThrottled(SND_KEY);
    board.PlaySoundThrottled(SND_KEY);
    sink.now += 100;
    board.PlaySoundThrottled(SND_KEY);
    EXPECT_EQ(sink.events, (std::vector<std::string>{"beep", "beep"}));
}

TEST(CommonSoundBoard, MissingResourceBeepsAndResultHelpersPickTheirSound) {
    FakeSink sink(1);
    sink.missing["SND_GLUCK"] = true;
    SoundBoard board(sink, [&] { return sink.now; });
    // Expected order: SoundResult maps true to SND_DIDA and false to SND_KEY. SoundWriteResult
    // gives SND_DIDA, or SND_GLUCK, which is missing and so falls back to a beep. SoundOkFail
    // gives SND_DOI, or SND_GLUCK followed by a beep. Index 99 is out of range and only beeps.
    board.SoundResult(true);
    board.SoundResult(false);
    board.SoundWriteResult(true);
    board.SoundWriteResult(false);
    board.SoundOkFail(true);
    board.SoundOkFail(false);
    board.PlaySound(99);
    EXPECT_EQ(sink.events, (std::vector<std::string>{
                               "play:SND_DIDA", "play:SND_KEY", "play:SND_DIDA", "play:SND_GLUCK",
                               "beep", "play:SND_DOI", "play:SND_GLUCK", "beep", "beep"}));
}

// Builds a minimal little-endian RIFF/WAVE: a 16-byte PCM fmt chunk and a data chunk of dataBytes
// bytes of 0x80, with the RIFF size field left at 0. With extraChunk, a 3-byte chunk and its pad
// byte come before fmt, so the reader must skip an odd-size chunk plus its padding.
std::string Wave(uint32_t rate, uint16_t bits, uint16_t channels, uint32_t dataBytes,
                 bool extraChunk = false) {
    auto le = [](std::string& s, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) {
            s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
    };
    std::string w = "RIFF";
    le(w, 0, 4);
    w += "WAVE";
    if (extraChunk) {
        w += "LIST";
        le(w, 3, 4);
        w += "abc";
        w.push_back('\0');  // pad byte of the odd chunk
    }
    w += "fmt ";
    le(w, 16, 4);
    le(w, 1, 2);
    le(w, channels, 2);
    le(w, rate, 4);
    // Byte rate and block align come from the arguments. For example, 8000 Hz, 16 bits and 2
    // channels give 32000 bytes per second and 4 bytes per frame.
    le(w, rate * channels * bits / 8, 4);
    le(w, channels * bits / 8, 2);
    le(w, bits, 2);
    w += "data";
    le(w, dataBytes, 4);
    w.append(dataBytes, '\x80');
    return w;
}

TEST(CommonSoundWave, DurationAndWaitLimit) {
    // 11025/4 is 2756 bytes at 11025 bytes/s, which is 249.97 ms, so the duration is truncated,
    // not rounded.
    EXPECT_EQ(WaveDurationMs(Wave(11025, 8, 1, 11025 / 4)), 249);
    // 32000 bytes at 32000 bytes/s is 1000 ms, read after skipping the odd chunk.
    EXPECT_EQ(WaveDurationMs(Wave(8000, 16, 2, 32000, true)), 1000);
    // 2400 bytes at 8000 bytes/s is 300 ms; the wait limit adds the margin to that.
    EXPECT_EQ(SoundWaitLimitMs(Wave(8000, 8, 1, 2400)), 300 + kSoundWaitMarginMs);
    // A data chunk that claims more than there is counts what is there.
    std::string cut = Wave(8000, 8, 1, 800);
    // The chunk claims 800 bytes but only 400 remain: 400/8000 s is 50 ms.
    cut.resize(cut.size() - 400);
    EXPECT_EQ(WaveDurationMs(cut), 50);
    EXPECT_EQ(WaveDurationMs(""), -1);
    // 24 bytes: a RIFF header and a data chunk with no fmt chunk before it.
    EXPECT_EQ(WaveDurationMs(std::string("RIFF\0\0\0\0WAVEdata\4\0\0\0abcd", 24)), -1);
    EXPECT_EQ(WaveDurationMs("BM not a wave at all"), -1);
    // Data that cannot be parsed gives the fixed unknown limit rather than -1.
    EXPECT_EQ(SoundWaitLimitMs("junk"), kSoundWaitUnknownMs);
}

// The player's view of the data: the format fields, and the samples alone,
// past a chunk of odd size and cut where the file ends.
TEST(CommonSoundWave, ReadWaveGivesTheFormatAndTheSamples) {
    const struct {
        const char* name;
        std::string wave;
        size_t cutBy;  // bytes taken off the end
        WaveData expected;
        size_t samples;
    } cases[] = {
        {"8-bit mono", Wave(11025, 8, 1, 100), 0, {1, 1, 11025, 11025, 8, {}}, 100},
        {"16-bit stereo after an odd chunk",
         Wave(8000, 16, 2, 64, true),
         0,
         {1, 2, 8000, 32000, 16, {}},
         64},
        {"cut short", Wave(8000, 8, 1, 800), 300, {1, 1, 8000, 8000, 8, {}}, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cut case claims 800 data bytes and keeps 500 after 300 are taken off.
        const std::string wave = c.wave.substr(0, c.wave.size() - c.cutBy);
        const std::optional<WaveData> w = ReadWave(wave);
        ASSERT_TRUE(w.has_value());
        EXPECT_EQ(w->formatTag, c.expected.formatTag);
        EXPECT_EQ(w->channels, c.expected.channels);
        EXPECT_EQ(w->sampleRate, c.expected.sampleRate);
        EXPECT_EQ(w->byteRate, c.expected.byteRate);
        EXPECT_EQ(w->bitsPerSample, c.expected.bitsPerSample);
        EXPECT_EQ(w->samples.size(), c.samples);
        // samples is a view into the input that ends where the input ends; the pointer comparison
        // shows that no copy is made.
        EXPECT_EQ(w->samples.data(), wave.data() + wave.size() - c.samples);
        // Every sample byte is 0x80, so any header byte caught in the view shows up here.
        EXPECT_EQ(w->samples.find_first_not_of('\x80'), std::string_view::npos);
    }
    // No format before the samples, no RIFF, nothing.
    EXPECT_FALSE(ReadWave(std::string("RIFF\0\0\0\0WAVEdata\4\0\0\0abcd", 24)).has_value());
    EXPECT_FALSE(ReadWave("BM not a wave at all").has_value());
    EXPECT_FALSE(ReadWave("").has_value());
}

}  // namespace
}  // namespace mzt::common
