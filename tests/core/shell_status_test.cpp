#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/StatusTexts.h"

namespace mzt::shell {
namespace {

struct BoxCase {
    int32_t error;
    int32_t state;
    const char* lookup;
    ErrorLookup kind;
    const char* text;
    const char* hint;
    Colour colour;
};

TEST(ShellErrorBox, EveryCase) {
    const std::vector<BoxCase> cases = {
        {0, 6, "Kein Fehler", ErrorLookup::kText, " 0000", "ErrorCode=<0000> \"Kein Fehler\"",
         kRgbRed},
        {7, 3, "Sensor", ErrorLookup::kText, " 0007", "ErrorCode=<0007> \"Sensor\"", kRgbRed},
        {1999, 6, "", ErrorLookup::kText, " 1999", "ErrorCode=<1999> \"-Undefined(0x07CF)-\"",
         kRgbRed},
        {2000, 6, "GW1 Sensor", ErrorLookup::kTable, " 2000", "ErrorCode=<2000> \"GW1 Sensor\"",
         kRgbRed},
        {9999, 9, "", ErrorLookup::kTable, " 9999", "ErrorCode=<9999> \"\"", kRgbRed},
        {10000, 6, "ignored", ErrorLookup::kNone, " -OK-", "System OK", kRgbDarkGreen},
        {-1, 7, "", ErrorLookup::kNone, " -OK-", "System OK", Rgb(0, 128, 0)},
        {10000, 8, "", ErrorLookup::kNone, " SDN", "SHUTDOWN MODE (8)", kRgbRed},
        {32767, 300, "", ErrorLookup::kNone, " SDN", "SHUTDOWN MODE (300)", kRgbRed},
        {-32768, 5, "", ErrorLookup::kNone, " ST:5", "SystemStatus=<5>", kColourWindowText},
        {10000, 0, "", ErrorLookup::kNone, " ST:0", "SystemStatus=<0>", kColourWindowText},
        {10000, -2, "", ErrorLookup::kNone, " ST:-2", "SystemStatus=<-2>", kColourWindowText},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.error) + "/" + std::to_string(c.state));
        EXPECT_EQ(ErrorLookupFor(c.error), c.kind);
        ErrorBox box = ErrorBoxFor(c.error, c.state, c.lookup);
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.hint, c.hint);
        EXPECT_EQ(box.colour, c.colour);
        EXPECT_EQ(box.textColour, kRgbWhite);
        EXPECT_TRUE(box.hintShown);
    }
}

TEST(ShellErrorBox, FrozenPagesClearTheBox) {
    ErrorBox box = FrozenErrorBox();
    EXPECT_EQ(box.text, "");
    EXPECT_EQ(box.hint, "");
    EXPECT_FALSE(box.hintShown);
    EXPECT_EQ(box.colour, kColourWindow);
    EXPECT_EQ(box.textColour, kColourWindowText);
}

TEST(ShellErrorBox, UndefinedText) {
    EXPECT_EQ(UndefinedErrorText(0), "-Undefined(0x0000)-");
    EXPECT_EQ(UndefinedErrorText(0x1AB), "-Undefined(0x01AB)-");
}

TEST(ShellStatusLamp, ChosenLightAndSilverOthers) {
    struct Case {
        int32_t lamp;
        LampLight light;
        LampColours colours;
    };
    const std::vector<Case> cases = {
        {-128, LampLight::kRed, {kRgbRed, kRgbSilver, kRgbSilver}},
        {-1, LampLight::kRed, {kRgbRed, kRgbSilver, kRgbSilver}},
        {0, LampLight::kYellow, {kRgbSilver, kRgbYellow, kRgbSilver}},
        {1, LampLight::kGreen, {kRgbSilver, kRgbSilver, kRgbGreen}},
        {127, LampLight::kGreen, {kRgbSilver, kRgbSilver, kRgbGreen}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LampOf(c.lamp), c.light) << c.lamp;
        LampColours got = StatusLampColours(c.lamp);
        EXPECT_EQ(got.red, c.colours.red) << c.lamp;
        EXPECT_EQ(got.yellow, c.colours.yellow) << c.lamp;
        EXPECT_EQ(got.green, c.colours.green) << c.lamp;
    }
    LampColours off = DisconnectedLampColours();
    EXPECT_EQ(off.red, kRgbRed);
    EXPECT_EQ(off.yellow, kRgbSilver);
    EXPECT_EQ(off.green, kRgbSilver);
}

TEST(ShellStatusTimes, OperatingAndUpTime) {
    struct Case {
        uint32_t seconds;
        const char* operating;
        const char* up;
    };
    const std::vector<Case> cases = {
        {0, "00000,00h", "00000,000h"},
        {5400, "00001,50h", "00001,500h"},
        {444420, "00123,45h", "00123,450h"},
        {3599, "00000,99h", "00000,999h"},  // cut, not rounded
        {3600, "00001,00h", "00001,000h"},
        {359999999, "99999,99h", "99999,999h"},
        {4294967295u, "1193046,47h", "1193046,470h"},  // wider, never cut
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OperatingTimeText(c.seconds), c.operating) << c.seconds;
        EXPECT_EQ(UpTimeText(c.seconds), c.up) << c.seconds;
    }
}

TEST(ShellStatusTimes, TemperaturesFromBoardRevisionSix) {
    struct Case {
        int revision;
        int16_t tenths;
        std::string text;
    };
    const std::vector<Case> cases = {
        {5, 235, ""},
        {0, 235, ""},
        {6, 235,
         "23.5\xB0"
         "C"},
        {7, 0,
         "0.0\xB0"
         "C"},
        {6, -5,
         "-0.5\xB0"
         "C"},
        {6, -15,
         "-1.5\xB0"
         "C"},
        {6, -32768,
         "-3276.8\xB0"
         "C"},
        {6, 32767,
         "3276.7\xB0"
         "C"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TemperatureText(c.revision, c.tenths), c.text) << c.revision << " " << c.tenths;
    }
}

TEST(ShellStatusTexts, DeviceInformationLabel) {
    EXPECT_EQ(DeviceInfoText("KMC-2", 0x8008001A, "A12345", "V2.10"),
              "KMC-2-8008-001A\nS/N:A12345\nSW:V2.10");
    EXPECT_EQ(DeviceInfoText("", 0, "", ""), "-0000-0000\nS/N:\nSW:");
}

TEST(ShellStatusTexts, ConnectWaitsWhileTheDeviceStarts) {
    struct Case {
        int32_t state;
        int32_t error;
        int64_t elapsed;
        bool waits;
    };
    const std::vector<Case> cases = {
        {0, 0, 0, true},     {5, 1104, 999, true}, {6, 0, 0, false},
        {5, 1105, 0, false}, {5, 0, 1000, false},  {-1, -1, 10, true},
    };
    for (const Case& c : cases) {
        StatusView st;
        st.systemState = c.state;
        st.errorCode = c.error;
        EXPECT_EQ(StillStarting(st, c.elapsed), c.waits)
            << c.state << " " << c.error << " " << c.elapsed;
    }
}

class ShellTimingDisplay : public ::testing::Test {
  protected:
    void SetUp() override {
        st.t10 = 320;  // microseconds
        st.t50 = 5;
        st.t100 = 5;
        st.t1000 = 12;
        st.loopTime = 12;
    }
    StatusView st;
};

TEST_F(ShellTimingDisplay, BothForms) {
    EXPECT_EQ(TimingPercentText(st, 25), "3.2%  10.0%  5.0%  1.2% 12ms 25/s");
    EXPECT_EQ(TimingMillisecondText(st, 25), "0.320ms 5ms 5ms 12ms 12ms 25/s");
    StatusView full;
    full.t10 = 65535;
    full.t50 = 65535;
    full.t100 = 99;
    full.t1000 = 1000;
    full.loopTime = 65535;
    EXPECT_EQ(TimingPercentText(full, 0), "655.3%  131070.0%  99.0%  100.0% 65535ms 0/s");
    EXPECT_EQ(TimingMillisecondText(full, 4000000000u),
              "65.535ms 65535ms 99ms 1000ms 65535ms 4000000000/s");
}

TEST_F(ShellTimingDisplay, FormByUserLevelClickAndProgress) {
    const std::string ms = TimingMillisecondText(st, 7);
    const std::string pct = TimingPercentText(st, 7);
    struct Case {
        int level;
        int countdown;
        bool progress;
        std::optional<std::string> shown;
    };
    const std::vector<Case> cases = {
        {0, -1, false, std::nullopt},  {0, 2500, false, std::nullopt},
        {-1, -1, false, std::nullopt}, {1, -1, false, ms},
        {2, -1, false, pct},           {2, 2500, false, ms},
        {2, 100, false, ms},           {3, -1, false, pct},
        {9, -1, false, pct},           {2, -1, true, std::nullopt},
        {1, -1, true, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TimingDisplay(c.level, c.countdown, c.progress, st, 7), c.shown)
            << c.level << " " << c.countdown << " " << c.progress;
    }
}

TEST(ShellTimingCountdown, RunsDownInTicksThenSwitchesOff) {
    EXPECT_EQ(TimingCountdownAfterTick(-1), -1);
    EXPECT_EQ(TimingCountdownAfterTick(150), 50);
    EXPECT_EQ(TimingCountdownAfterTick(100), -1);
    EXPECT_EQ(TimingCountdownAfterTick(50), -1);
    int c = kTimingClickMs;
    int ticks = 0;
    while (c >= 0) {
        c = TimingCountdownAfterTick(c);
        ++ticks;
    }
    EXPECT_EQ(ticks, 25);  // 2.5 s of 100 ms ticks
}

}  // namespace
}  // namespace mzt::shell
