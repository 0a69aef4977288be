// The limit logic pages against the simulated controller: what they show,
// what they write, and that showing writes nothing.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "common/Sound.h"
#include "common/TaggedFile.h"
#include "limits/LimitValuePage.h"
#include "limits/LimitatorsPage.h"
#include "limits/MultiplexerPage.h"
#include "shell/DialogRules.h"
#include "shell/PageTable.h"
#include "shell/SystemPageModel.h"
#include "sim/SimLimitators.h"
#include "sim/SimMultiplexer.h"
#include "sim/SimParameters.h"
#include "sim/SimTransport.h"
#include "tests/core/shell_rig.h"
#include "tests/support/SimWrites.h"
#include "tests/support/TempDir.h"

namespace mzt::limits {
namespace {

using sim::SimLogEntry;

// Reads the whole file in binary so CR LF pairs stay as written. An unreadable file gives an empty
// string.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A shell rig with scripted dialogs, a temporary folder for config files, and the three limit
// pages and the limit value pages hooked into the shell. The folder is deleted in the destructor.
struct Rig : shelltest::ShellRig {
    // Scripted answers of the dialogs, and what they were asked.
    std::deque<std::optional<std::string>> inputs;  // nullopt: Cancel
    std::vector<std::string> captions;
    std::vector<std::string> prompts;
    std::vector<std::string> questions;
    int answer = shell::kMsgAnswerOk;
    std::filesystem::path folder;
    std::vector<std::string> written;

    std::unique_ptr<LimitatorsPage> lmts;
    std::unique_ptr<MultiplexerPage> lmux;
    std::array<std::unique_ptr<LimitValuePage>, kLimitValuePages> gw;

    Rig() {
        folder = mzt::test::MakeTempDir("mzt_limits_pages_");
        LimitPageServices s;
        s.message = [this](const std::string& text, int, int) {
            questions.push_back(text);
            return answer;
        };
        // The input script pops one answer per dialog. An empty queue or a nullopt front counts as
        // Cancel, and the nullopt is consumed, so running out of scripted answers behaves like
        // Cancel.
        s.input = [this](const std::string& caption, const std::string& prompt, std::string& text) {
            captions.push_back(caption);
            prompts.push_back(prompt);
            if (inputs.empty() || !inputs.front()) {
                if (!inputs.empty()) {
                    inputs.pop_front();
                }
                return false;
            }
            text = *inputs.front();
            inputs.pop_front();
            return true;
        };
        // Each new config file is named prefix + "_test.txt" in the rig folder. The backup prefix
        // thus gives the LMTSCFG_BACKUP_test.txt path that the load test looks for.
        s.newConfigFile = [this](std::string_view prefix) {
            return (folder / (std::string(prefix) + "_test.txt")).string();
        };
        s.written = [this](const std::string& path) { written.push_back(path); };
        lmts = std::make_unique<LimitatorsPage>(*shell, s);
        lmux = std::make_unique<MultiplexerPage>(*shell, s);
        // Registering the hooks lets ShowPage and the ticks reach the pages the same way the
        // shell's own pages do.
        shell->SetPageHooks(shell::kPageLmts, lmts->Hooks());
        shell->SetPageHooks(shell::kPageLMux, lmux->Hooks());
        for (int i = 0; i < kLimitValuePages; ++i) {
            gw[static_cast<size_t>(i)] = std::make_unique<LimitValuePage>(*shell, i);
            shell->SetPageHooks(shell::kPageGw1 + i, gw[static_cast<size_t>(i)]->Hooks());
        }
        // Start and wait for the connection, so every test begins with a live simulated device.
        shell->Start();
        TickUntilConnected();
    }
    ~Rig() { std::filesystem::remove_all(folder); }

    // The limit value pages build their source rows from this operating mode. Mode 0 and mode 1
    // give different lists, and mode 30 gives none.
    void SetMode(int32_t mode) {
        device.Parameters().Find(shell::kParmOperatingMode)->value = mode;
    }
    sim::SimLimitator& Lmts(size_t i) { return device.Limitators().channels[i]; }
    sim::SimMuxChannel& Lmux(size_t i) { return device.Multiplexer().channels[i]; }
    // Returns pointers into the device log for every command with the given name, in log order.
    std::vector<const SimLogEntry*> Entries(const std::string& name) const {
        std::vector<const SimLogEntry*> found;
        for (const SimLogEntry& e : device.Log()) {
            if (e.name == name) {
                found.push_back(&e);
            }
        }
        return found;
    }
    // Commands that change the device.
    std::vector<std::string> Writes() const { return test::Writes(device.Log()); }
};

// ---------------------------------------------------------------------------
// Showing writes nothing.

TEST(LimitPages, EnteringEachPageAndTwentyTicksWriteNothing) {
    // Each page number gets a fresh rig. More than ten limitator reads prove the page ran during
    // the twenty ticks, while the write list must stay empty.
    for (int page : {4, 5, 6, 7, 17, 18}) {
        SCOPED_TRACE(page);
        Rig rig;
        rig.SetMode(1);
        rig.device.ClearLog();
        rig.shell->ShowPage(page, true);
        rig.Ticks(20);
        EXPECT_GT(rig.Entries("LmtsRead").size(), 10u);  // the page did run
        EXPECT_EQ(rig.Writes(), std::vector<std::string>{});
    }
}

// ---------------------------------------------------------------------------
// Limit value pages.

TEST(LimitValuePages, ChoosingSourcesWritesTheLimitatorAndItsMultiplexerChannel) {
    Rig rig;
    rig.SetMode(0);
    LimitValuePage& gw1 = *rig.gw[0];
    gw1.Enter();
    EXPECT_EQ(gw1.View().sourceItems, (std::vector<std::string>{"Inactive", "FreqA", "RpmA"}));

    struct Case {
        int item;
        uint32_t src;
        int16_t muxTyp;
    };
    // "Inactive" has a code that is not 0: its multiplexer channel is in use too.
    for (const Case& c : {Case{1, 0x401A0030, 1}, Case{0, 0x401A0060, 1}}) {
        SCOPED_TRACE(c.item);
        rig.device.ClearLog();
        gw1.SourceChosen(c.item);
        const auto lw = rig.Entries("LmtsWrite");
        ASSERT_EQ(lw.size(), 1u);
        EXPECT_EQ(lw[0]->Value("channel"), 0);
        EXPECT_EQ(lw[0]->Value("src"), c.src);
        const auto mw = rig.Entries("LmuxWrite");
        ASSERT_EQ(mw.size(), 1u);
        EXPECT_EQ(mw[0]->Value("channel"), 0);
        EXPECT_EQ(mw[0]->Value("typ"), c.muxTyp);
        EXPECT_EQ(mw[0]->Value("rel"), 2);
        EXPECT_EQ(mw[0]->Value("prio"), 0);
        EXPECT_EQ(rig.Lmux(0).label, "GW1");
        EXPECT_EQ(gw1.View().sourceIndex, c.item);
    }
    // The other pages write their own channel, relay and label.
    rig.gw[3]->Enter();
    rig.device.ClearLog();
    rig.gw[3]->SourceChosen(2);
    EXPECT_EQ(rig.Entries("LmtsWrite").at(0)->Value("channel"), 3);
    EXPECT_EQ(rig.Entries("LmuxWrite").at(0)->Value("rel"), 7);
    EXPECT_EQ(rig.Lmux(3).label, "GW4");
    EXPECT_EQ(rig.Lmts(3).src, 0x401A0032u);
}

TEST(LimitValuePages, EachPageKeepsItsOwnSourceRows) {
    Rig rig;
    rig.SetMode(0);
    rig.gw[0]->Enter();
    rig.SetMode(1);
    rig.gw[1]->Enter();
    // GW1 was entered in mode 0 and GW2 in mode 1, so their lists must differ for the next check
    // to mean anything.
    ASSERT_NE(rig.gw[0]->View().sourceItems, rig.gw[1]->View().sourceItems);
    // GW1's chooser still writes the rows it shows.
    rig.device.ClearLog();
    rig.gw[0]->SourceChosen(2);
    // 0x401A0032 is item 2 of GW1's mode-0 list. GW1 keeps the rows from its own Enter even after
    // the mode changes.
    EXPECT_EQ(rig.Entries("LmtsWrite").at(0)->Value("src"), 0x401A0032);
}

TEST(LimitValuePages, AnEmptySourceListSelectsNothingAndWritesNothing) {
    Rig rig;
    // With no rows, the index is -1, so SourceChosen(0) points past the list and must write
    // nothing.
    rig.SetMode(30);  // a mode no row offers
    LimitValuePage& gw = *rig.gw[1];
    gw.Enter();
    EXPECT_TRUE(gw.View().sourceItems.empty());
    EXPECT_EQ(gw.View().sourceIndex, -1);
    EXPECT_FALSE(gw.View().detailsShown);
    rig.device.ClearLog();
    gw.SourceChosen(0);
    EXPECT_EQ(rig.Writes(), std::vector<std::string>{});
}

TEST(LimitValuePages, BandFixtureShowsItsTextsPicturesAndEnabledFields) {
    Rig rig;
    rig.SetMode(1);
    sim::SimLimitator& c = rig.Lmts(2);
    c.typ = 3;
    // The channel is set directly in the simulator. Enter must show it as read from the device.
    c.src = 0x401A0055;  // Freq_(A/B), three decimals
    c.limitA = 1500;
    c.hystA = 25;
    c.limitB = -2000;
    c.hystB = 7;
    c.inc = 10;
    rig.Lmux(2).typ = 1;
    LimitValuePage& gw3 = *rig.gw[2];
    gw3.Enter();
    const LimitValueView& v = gw3.View();
    EXPECT_EQ(v.sourceItems.at(static_cast<size_t>(v.sourceIndex)), "Freq_(A/B)");
    EXPECT_EQ(v.typeItems.at(static_cast<size_t>(v.typeIndex)), "Band");
    EXPECT_EQ(v.typeImage, "IMG_LMTSTYPE3");
    EXPECT_EQ(v.filterIndex, kFilterMedium);
    // Three decimals: 1500 shows as 1.500, 25 as 0.025 and -2000 as -2.000. An increment of 10
    // falls in the medium filter.
    EXPECT_EQ(v.limits, (std::array<std::string, 4>{"1.500", "0.025", "-2.000", "0.007"}));
    EXPECT_TRUE(v.detailsShown);
    EXPECT_TRUE(v.limitBEnabled);  // band is item 4: enabled from item 4 on
    EXPECT_FALSE(v.hintShown);

    // Overrange disables limit B; the relay picture follows bit 7 of status
    // byte 3.
    c.typ = 1;
    // With limit A at -100000 and then 100000, the ticks let the simulated relay follow the value.
    // Cycle then reads the relay state into the picture.
    c.limitA = -100000;
    gw3.ShowChannel();
    EXPECT_FALSE(gw3.View().limitBEnabled);
    rig.Ticks(15);
    gw3.Cycle();
    EXPECT_EQ(gw3.View().relayImage, "IMG_GW3_ON");
    c.limitA = 100000;
    rig.Ticks(25);
    gw3.Cycle();
    EXPECT_EQ(gw3.View().relayImage, "IMG_GW3_OFF");
    // The value text uses format code 9903, the code the page reports for source 0x401A0055.
    EXPECT_EQ(gw3.View().value, pages::FormatValue(9903, c.value));
}

TEST(LimitValuePages, TypeItemsFromTheStoredTypeAndLimitBEnabling) {
    struct Case {
        int8_t typ;
        const char* item;
        bool limitB;
    };
    // Negative types show as Invalid, and types above 4 fall back to Notch. Limit B is enabled
    // only for Band and Notch.
    const Case cases[] = {{-5, "Invalid", false}, {1, "Overrange", false}, {2, "Underrange", false},
                          {3, "Band", true},      {4, "Notch", true},      {9, "Notch", true}};
    Rig rig;
    rig.SetMode(0);
    rig.Lmts(0).src = 0x401A0030;
    rig.Lmux(0).typ = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.typ});
        rig.Lmts(0).typ = c.typ;
        rig.gw[0]->Enter();
        const LimitValueView& v = rig.gw[0]->View();
        EXPECT_EQ(v.typeItems.at(static_cast<size_t>(v.typeIndex)), c.item);
        EXPECT_EQ(v.limitBEnabled, c.limitB);
    }
}

TEST(LimitValuePages, LimitEditsWriteTheParsedValueAndShowWhatTheDeviceHolds) {
    Rig rig;
    rig.SetMode(1);
    rig.Lmts(0).src = 0x401A0055;
    rig.Lmux(0).typ = 1;
    LimitValuePage& gw = *rig.gw[0];
    gw.Enter();
    ASSERT_EQ(gw.FormatCode(), 9903);
    rig.services.sounds.clear();
    gw.LimitTyped(0);
    EXPECT_TRUE(gw.View().unsent[0]);
    rig.device.ClearLog();
    // A comma is taken as the decimal point. "1,5" with three decimals becomes 1500, after which
    // the edit shows the device's 1.500 and is no longer marked unsent.
    gw.LimitEnter(0, "1,5");
    ASSERT_EQ(rig.Entries("LmtsWrite").size(), 1u);
    EXPECT_EQ(rig.Entries("LmtsWrite")[0]->Value("limitA"), 1500);
    EXPECT_EQ(gw.View().limits[0], "1.500");
    EXPECT_FALSE(gw.View().unsent[0]);

    // Hyst. hB; Escape shows the device's value again and sends nothing.
    gw.LimitEnter(3, "0.25");
    EXPECT_EQ(rig.Lmts(0).hystB, 250);
    gw.LimitTyped(1);
    rig.device.ClearLog();
    // Escape discards the typed text of field 1 and shows hyst A from the device without sending
    // anything.
    gw.LimitEscape(1);
    EXPECT_EQ(rig.Writes(), std::vector<std::string>{});
    EXPECT_EQ(gw.View().limits[1], pages::FormatValue(9903, rig.Lmts(0).hystA));
    EXPECT_FALSE(gw.View().unsent[1]);
    // Silent: the limit value pages play no sounds.
    EXPECT_TRUE(rig.services.sounds.empty());
}

TEST(LimitValuePages, TypedTextThatIsNoValueWritesNothingOnAnyPage) {
    struct Case {
        const char* typed;
        const char* hint;
    };
    // 4294967297 is 2^32 + 1. The range in the hint is the signed 32-bit range read with three
    // decimals.
    const Case cases[] = {
        {"4294967297",
         "Out of range: enter a number with up to 3 decimals in "
         "-2147483.648..2147483.647"},
        {"12x", "Not a number"},
        {"", "Empty, nothing sent"},
        {"1.2345", "Too many decimals"},
    };
    Rig rig;
    rig.SetMode(1);
    for (int page = 0; page < kLimitValuePages; ++page) {
        const size_t at = static_cast<size_t>(page);
        rig.Lmts(at).src = 0x401A0055;
        rig.Lmux(at).typ = 1;
        LimitValuePage& gw = *rig.gw[at];
        gw.Enter();
        ASSERT_EQ(gw.FormatCode(), 9903);
        for (int field = 0; field < kLimitEdits; ++field) {
            for (const Case& c : cases) {
                SCOPED_TRACE(::testing::Message()
                             << "GW" << page + 1 << " field " << field << " \"" << c.typed << "\"");
                // The channel is copied before each edit so the check below can show the device
                // values untouched.
                const sim::SimLimitator before = rig.Lmts(at);
                rig.device.ClearLog();
                rig.services.sounds.clear();
                gw.LimitTyped(field);
                gw.LimitEnter(field, c.typed);
                EXPECT_EQ(rig.Writes(), std::vector<std::string>{});
                EXPECT_EQ(rig.Lmts(at).limitA, before.limitA);
                EXPECT_EQ(rig.Lmts(at).hystB, before.hystB);
                // Every refusal plays exactly one failure sound, and the status note begins with
                // the reason.
                EXPECT_EQ(rig.services.sounds, std::vector<int>{common::SND_GLUCK});
                EXPECT_EQ(rig.shell->View().note.rfind(c.hint, 0), 0u) << rig.shell->View().note;
                // The edit shows the device's value again.
                EXPECT_FALSE(gw.View().unsent[static_cast<size_t>(field)]);
            }
        }
    }
}

TEST(LimitValuePages, FilterChoicesAndTheirIncrements) {
    struct Case {
        uint32_t inc;
        int shown;
    };
    // The filter follows the increment. Below 10 it is soft, 10 to 49 medium, and 50 and above
    // hard.
    for (const Case& c : {Case{9, kFilterSoft}, Case{10, kFilterMedium}, Case{49, kFilterMedium},
                          Case{50, kFilterHard}, Case{1, kFilterSoft}}) {
        EXPECT_EQ(FilterOfIncrement(c.inc), c.shown) << c.inc;
    }
    Rig rig;
    LimitValuePage& gw = *rig.gw[1];
    gw.Enter();
    // Each choice writes increment and decrement both from the filter, with maximum 100, to GW2's
    // channel 1.
    for (int choice : {kFilterHard, kFilterMedium, kFilterSoft}) {
        SCOPED_TRACE(choice);
        rig.device.ClearLog();
        gw.FilterChosen(choice);
        const auto w = rig.Entries("LmtsWrite");
        ASSERT_EQ(w.size(), 1u);
        EXPECT_EQ(w[0]->Value("channel"), 1);
        EXPECT_EQ(w[0]->Value("inc"), IncrementOfFilter(choice));
        EXPECT_EQ(w[0]->Value("dec"), IncrementOfFilter(choice));
        EXPECT_EQ(w[0]->Value("max"), 100);
        EXPECT_EQ(gw.View().filterIndex, choice);
    }
}

TEST(LimitValuePages, Gw4WithoutSourceShowsTheHintAndTheRelayRecord) {
    Rig rig;
    rig.SetMode(0);
    // Multiplexer type 0 selects "Inactive". GW4 then hides its details but shows the hint and the
    // relay record.
    rig.Lmux(3).typ = 0;  // off: "Inactive" is selected
    LimitValuePage& gw4 = *rig.gw[3];
    gw4.Enter();
    EXPECT_EQ(gw4.View().sourceIndex, 0);
    EXPECT_TRUE(gw4.View().hintShown);
    EXPECT_TRUE(gw4.View().relayShown);
    EXPECT_FALSE(gw4.View().detailsShown);
    // The relay follows word 2 of the relay record: relay 7, which another
    // multiplexer channel drives here.
    rig.Lmux(9).typ = 2;
    rig.Lmux(9).rel = 7;
    rig.Lmts(9).typ = 1;
    rig.Lmts(9).src = 0x401A0030;
    rig.Lmts(9).limitA = 1;
    rig.Ticks(20);
    rig.device.ClearLog();
    gw4.Cycle();
    EXPECT_EQ(rig.Entries("RelayRead").size(), 1u);
    EXPECT_EQ(gw4.View().relayImage, "IMG_GW4_ON");
    // GW1 without a source hides its relay and shows no hint.
    rig.Lmux(0).typ = 0;
    rig.gw[0]->Enter();
    EXPECT_FALSE(rig.gw[0]->View().relayShown);
    EXPECT_FALSE(rig.gw[0]->View().hintShown);
}

// ---------------------------------------------------------------------------
// Limitators page.

TEST(LimitatorsPage, ShowsTheSelectedChannel) {
    Rig rig;
    sim::SimLimitator& c = rig.Lmts(2);
    c.typ = 7;
    c.label = "Pump";
    LimitatorsPage& p = *rig.lmts;
    // Clicking a channel selects it, reads it and plays the key sound.
    p.ChannelClicked(2);
    const LimitatorsView& v = p.View();
    EXPECT_EQ(v.selected, 2);
    EXPECT_EQ(v.count, 16);
    // Type 7 lies beyond the chooser's list and selects its last item. LmtsTypeText still names
    // the type with its number in brackets, and no picture exists for it.
    EXPECT_EQ(v.typeItems.at(static_cast<size_t>(v.typeIndex)), "Notch");  // limited to the list
    EXPECT_EQ(LmtsTypeText(7),
              "Sm\xF8rebr\xF8"
              "d(7)");
    EXPECT_EQ(v.typeImage, "");
    EXPECT_EQ(v.source, "0x401A0032");
    EXPECT_EQ(v.label, "Pump");
    // The a0 field shows limit A minus hyst A.
    EXPECT_EQ(v.a0, std::to_string(c.limitA - c.hystA));
    EXPECT_EQ(rig.LastSound(), common::SND_KEY);
    p.Cycle();
    // Cycle fills the status text, one notification per channel (16 here) and the run lamp.
    EXPECT_EQ(p.View().statusInfo.substr(0, 10), "DIAG:(011)");
    EXPECT_EQ(p.View().notifications.size(), 16u);
    EXPECT_EQ(p.View().runLamp, kLampRunning);
}

TEST(LimitatorsPage, ADeviceWithFewerChannels) {
    Rig rig;
    // With four channels, a click on channel 9 is ignored and channel 2 stays selected.
    rig.device.Limitators().count = 4;
    LimitatorsPage& p = *rig.lmts;
    p.ChannelClicked(2);
    EXPECT_EQ(p.View().count, 4);
    EXPECT_EQ(p.View().selected, 2);
    p.ChannelClicked(9);  // no such channel: the selection stays
    EXPECT_EQ(p.View().selected, 2);
    rig.answer = shell::kMsgAnswerOk;
    p.ClearThis();
    // The question counts channels from 1, so index 2 is "#3".
    EXPECT_EQ(rig.questions.back(), "Clear LMTS channel #3 data?");

    // A limit value page of a channel the device lacks shows 0 and writes
    // nothing.
    rig.device.Limitators().count = 2;
    LimitValuePage& gw3 = *rig.gw[2];
    gw3.Enter();
    rig.device.ClearLog();
    gw3.FilterChosen(kFilterSoft);
    gw3.TypeChosen(3);
    gw3.LimitEnter(0, "77");
    EXPECT_EQ(rig.Writes(), std::vector<std::string>{});
    EXPECT_EQ(gw3.View().limits[0], "0");
    // ChannelField reads 0 for a missing channel. SetChannelField refuses a missing channel or an
    // unknown selector and succeeds for channel 1.
    EXPECT_EQ(ChannelField(rig.odi, 2, kLmtsLimitA), 0);
    EXPECT_FALSE(SetChannelField(rig.odi, 2, kLmtsLimitA, 5));
    EXPECT_FALSE(SetChannelField(rig.odi, 1, 99, 5));  // unknown selector
    EXPECT_TRUE(SetChannelField(rig.odi, 1, kLmtsLimitA, 5));
    EXPECT_EQ(ChannelField(rig.odi, 1, kLmtsLimitA), 5);
}

TEST(LimitatorsPage, NumberEditsAreLimitedToTheirRange) {
    struct Case {
        int selector;
        const char* typed;
        const char* field;
        int64_t written;
        bool inRange;
        const char* caption;
    };
    // An increment of 40000 is written as the upper bound 30000, and "abc" for the maximum still
    // makes one write, with max 1. Limited or unparsed input ends with the key sound, an in-range
    // value with the dida sound.
    const Case cases[] = {
        {kLmtsInc, "40000", "inc", 30000, false, "Enter value <increment>"},
        {kLmtsMax, "abc", "max", 1, false, "Enter value <maximum>"},
        {kLmtsDec, "25", "dec", 25, true, "Enter value <decrement>"},
        {kLmtsLimitA, "-2000000", "limitA", -2000000, true, "Enter value <limitA>"},
    };
    Rig rig;
    rig.lmts->SetUp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        rig.device.ClearLog();
        rig.services.sounds.clear();
        rig.inputs.push_back(std::string(c.typed));
        rig.lmts->EditNumber(c.selector);
        EXPECT_EQ(rig.captions.back(), c.caption);
        const auto w = rig.Entries("LmtsWrite");
        ASSERT_EQ(w.size(), 1u);
        EXPECT_EQ(static_cast<uint32_t>(w[0]->Value(c.field)), static_cast<uint32_t>(c.written));
        EXPECT_EQ(rig.LastSound(), c.inRange ? common::SND_DIDA : common::SND_KEY);
    }
    EXPECT_EQ(rig.Lmts(0).limitA, -2000000);
    // The first prompt belongs to the increment edit and the last to limit A, the full signed
    // 32-bit range.
    EXPECT_EQ(rig.prompts.front(), "Range=[1...30000]");
    EXPECT_EQ(rig.prompts.back(), "Range=[-2147483648...2147483647]");
    // Cancel writes nothing.
    rig.device.ClearLog();
    rig.inputs.push_back(std::nullopt);
    rig.lmts->EditNumber(kLmtsHystA);
    EXPECT_EQ(rig.Writes(), std::vector<std::string>{});
}

// A number beyond 32 bits is refused in every value dialog of both pages:
// nothing written, the failure sound, and the status bar names the range.
// A number outside the field's range is limited as before, and the status
// bar says so.
TEST(LimitPages, TypedNumbersNeverWrap) {
    struct Case {
        const char* name;
        const char* typed;
        std::function<void(Rig&)> edit;
        const char* hint;  // in status bar panel 4
        bool writes;
    };
    // These helpers build one edit action per case. lmts opens the number dialog of a limitator
    // field, and lmux double-clicks a multiplexer row in the second channel column.
    const auto lmts = [](int selector) {
        return [selector](Rig& r) { r.lmts->EditNumber(selector); };
    };
    const auto lmux = [](int row) {
        return [row](Rig& r) { r.lmux->DoubleClicked(row, kColFirstChannel + 1); };
    };
    const std::vector<Case> cases = {
        {"limitA", "4294967297", lmts(kLmtsLimitA), "Range=[-2147483648...2147483647]", false},
        {"increment", "4294967297", lmts(kLmtsInc), "Range=[1...30000]", false},
        {"maximum", "-4294967297", lmts(kLmtsMax), "Range=[1...30000]", false},
        {"source", "1FFFFFFFF", [](Rig& r) { r.lmts->EditSource(); }, "does not fit", false},
        {"priority", "4294967297", lmux(kRowPri), "Range=[0...15]", false},
        {"relT1", "4294967297", lmux(kRowT1), "Range=[0...36000]", false},
        {"relCnt", "99999999999", lmux(kRowN), "Range=[0...100]", false},
        {"destination", "4294967297", lmux(kRowRel), "Range=[0...7]", false},
        {"destination limited", "9", lmux(kRowRel), "9 is out of range; 7 written", true},
        {"decrement limited", "70000", lmts(kLmtsDec), "70000 is out of range; 30000 written",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig per case keeps one case's writes and sounds out of the next.
        Rig rig;
        rig.lmts->SetUp();
        rig.lmux->SetUp();
        rig.device.ClearLog();
        rig.inputs.push_back(std::string(c.typed));
        c.edit(rig);
        EXPECT_NE(rig.shell->View().panels[4].find(c.hint), std::string::npos)
            << rig.shell->View().panels[4];
        // Only the two limited cases write, once each. Every refused case writes nothing and plays
        // the failure sound.
        if (c.writes) {
            EXPECT_EQ(rig.Writes().size(), 1u);
        } else {
            EXPECT_EQ(rig.Writes(), std::vector<std::string>{});
            EXPECT_EQ(rig.LastSound(), common::SND_GLUCK);
        }
    }
}

// "LOAD config" of both pages: the file checked whole first, the difference
// and the backup's path in the question, nothing written when declined or
// refused, the backup written before the channels.
TEST(LimitPages, LoadConfigAsksWithTheDifferenceAndKeepsABackup) {
    Rig rig;
    // Saving first gives a file that matches the device exactly, and its text is kept to compare
    // with the backup later.
    const std::string saved = rig.lmts->SaveConfig();
    ASSERT_FALSE(saved.empty());
    std::vector<std::string> lines;
    ASSERT_TRUE(common::ReadLines(saved, lines));
    const std::string before = FileText(saved);
    const std::string path = (rig.folder / "LMTSCFG_in.txt").string();

    // The device's own file: nothing changes, nothing is asked.
    ASSERT_TRUE(common::WriteLines(path, lines));
    rig.device.ClearLog();
    EXPECT_TRUE(rig.lmts->LoadConfig(path));
    EXPECT_NE(rig.questions.back().find("nothing changes"), std::string::npos);
    EXPECT_EQ(rig.Writes(), std::vector<std::string>{});

    // A damaged file: refused whole, the error names line and key.
    std::vector<std::string> bad = lines;
    // Keeps the text before " max=<" and from " inc=<" on, so only the maximum of the fourth line
    // (channel 1) becomes 0. This relies on max directly preceding inc in each line.
    bad[3] =
        bad[3].substr(0, bad[3].find(" max=<")) + " max=<0>" + bad[3].substr(bad[3].find(" inc=<"));
    ASSERT_TRUE(common::WriteLines(path, bad));
    rig.device.ClearLog();
    EXPECT_FALSE(rig.lmts->LoadConfig(path));
    EXPECT_NE(rig.questions.back().find("line 4, key max: 0 is outside 1..30000"),
              std::string::npos)
        << rig.questions.back();
    EXPECT_EQ(rig.Writes(), std::vector<std::string>{});

    // A change of two fields, declined: the question lists both and names
    // the backup, which is not written.
    std::vector<std::string> changed = lines;
    // Replaces everything from limitA up to limitB, so both limit A and hyst A of channel 2
    // change. This relies on hyst A sitting between them.
    const size_t at = changed[4].find("limitA=<");
    changed[4] = changed[4].substr(0, at) + "limitA=<1234> hystA=<5>" +
                 changed[4].substr(changed[4].find(" limitB=<"));
    ASSERT_TRUE(common::WriteLines(path, changed));
    rig.answer = shell::kAnswerCancel;
    rig.device.ClearLog();
    EXPECT_FALSE(rig.lmts->LoadConfig(path));
    const std::string& q = rig.questions.back();
    // The question lists each changed field as "channel N: key old -> new", one per line.
    EXPECT_NE(q.find("channel 2: limitA 44000 -> 1234\nchannel 2: hystA 200 -> 5\n"),
              std::string::npos)
        << q;
    const std::string backup = (rig.folder / "LMTSCFG_BACKUP_test.txt").string();
    EXPECT_NE(q.find(backup), std::string::npos) << q;
    // The backup is only named while asking. Cancel leaves no backup file and no writes.
    EXPECT_FALSE(std::filesystem::exists(backup));
    EXPECT_EQ(rig.Writes(), std::vector<std::string>{});

    // Accepted: backup first, then the channels; the backup holds the state before.
    rig.answer = shell::kAnswerOk;
    EXPECT_TRUE(rig.lmts->LoadConfig(path));
    // Accepted, channel 2 takes the file's values, and the backup holds the saved text from before
    // the load.
    EXPECT_EQ(rig.Lmts(2).limitA, 1234);
    EXPECT_EQ(FileText(backup), before);
    EXPECT_EQ(rig.LastSound(), common::SND_DIDA);
}

TEST(LimitatorsPage, LabelsAreCutTo32OnTheWire) {
    Rig rig;
    rig.lmts->SetUp();
    // A 40-character label is cut to 32 on the device, and the edit still ends with the dida
    // sound.
    rig.inputs.push_back(std::string(40, 'x'));
    rig.lmts->EditLabel();
    EXPECT_EQ(rig.Lmts(0).label, std::string(32, 'x'));
    EXPECT_EQ(rig.LastSound(), common::SND_DIDA);
}

TEST(LimitatorsPage, ClearingAsksFirstAndWritesTheDefault) {
    Rig rig;
    LimitatorsPage& p = *rig.lmts;
    p.ChannelClicked(1);
    rig.answer = shell::kAnswerCancel;
    rig.device.ClearLog();
    p.ClearThis();
    EXPECT_EQ(rig.questions.back(), "Clear LMTS channel #2 data?");
    EXPECT_EQ(rig.Writes(), std::vector<std::string>{});

    // Ok writes one default record to channel 1: type 0, max 100, increment 10 and an empty label.
    rig.answer = shell::kMsgAnswerOk;
    p.ClearThis();
    const auto w = rig.Entries("LmtsWrite");
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0]->Value("channel"), 1);
    EXPECT_EQ(rig.Lmts(1).typ, 0);
    EXPECT_EQ(rig.Lmts(1).max, 100);
    EXPECT_EQ(rig.Lmts(1).inc, 10);
    EXPECT_EQ(rig.Lmts(1).label, "");
    EXPECT_EQ(rig.LastSound(), common::SND_KEY);

    rig.device.ClearLog();
    // Clear all asks once and writes all 16 channels, which also zeroes channel 0's source.
    p.ClearAll();
    EXPECT_EQ(rig.questions.back(), "Clear all LMTS channels?");
    EXPECT_EQ(rig.Entries("LmtsWrite").size(), 16u);
    EXPECT_EQ(rig.Lmts(0).src, 0u);
}

TEST(LimitatorsPage, TypeAndSourceChoicesWriteTheSelectedChannel) {
    Rig rig;
    LimitatorsPage& p = *rig.lmts;
    p.ChannelClicked(4);
    rig.device.ClearLog();
    // Chooser item 4 is written as type 3.
    p.TypeChosen(4);  // "Band"
    EXPECT_EQ(rig.Lmts(4).typ, 3);
    EXPECT_EQ(rig.LastSound(), common::SND_DIDA);
    // The search narrows the chooser; the choice writes the code without bit 31.
    p.SearchChanged("RpmB");
    EXPECT_TRUE(p.View().clearSearchEnabled);
    const std::vector<std::string>& items = p.View().sourceItems;
    const auto found = std::find_if(items.begin(), items.end(), [](const std::string& t) {
        return t.find("RpmB") != std::string::npos;
    });
    ASSERT_NE(found, items.end());
    EXPECT_EQ(*found, "[401A0033] APL_RDV7710.RpmB (SI32)");
    // Off, RpmB, Undefined.
    EXPECT_EQ(items.size(), 3u);
    // The caption contains a slash.
    EXPECT_NE(p.View().sourceCaption.find("/"), std::string::npos) << p.View().sourceCaption;
    // The chosen item's position in the narrowed list maps back to its source code.
    p.SourceChosen(static_cast<int>(found - items.begin()));
    EXPECT_EQ(rig.Lmts(4).src, 0x401A0033u);
}

// ---------------------------------------------------------------------------
// Multiplexer page.

TEST(MultiplexerPage, MatrixAndRowsOfAChannel) {
    Rig rig;
    sim::SimMuxChannel& c = rig.Lmux(3);
    c.typ = 2;
    // Priority 0x13 shows as 3, both in the priority row and in the relay cell "H03" of relay 5.
    // Every other relay cell of that channel shows "-".
    c.prio = 0x13;
    c.rel = 5;
    MultiplexerPage& p = *rig.lmux;
    p.SetUp();
    const GridCells& g = p.View().cells;
    const int column = kColFirstChannel + 3;
    EXPECT_EQ(g[0][column], "L4");
    for (int r = 0; r < kRelays; ++r) {
        EXPECT_EQ(g[kRowFirstRelay + r][column], r == 5 ? "H03" : "-") << r;
    }
    EXPECT_EQ(g[kRowPri][column], "3");
    EXPECT_EQ(g[kRowTyp][column], "HD");
    // Channel 10 is off, so its relay cells show "." instead of "-".
    EXPECT_EQ(g[kRowFirstRelay][kColFirstChannel + 10], ".");  // channel off
    EXPECT_EQ(g[kRowLbl][kColFirstChannel], "GW1");
}

TEST(MultiplexerPage, CellColoursFollowTheOverrideColumn) {
    // A hand-built grid. The override column decides how a relay row is coloured, and the limit
    // row colours by "1" (green) or empty (red).
    GridCells g{};
    g[kRowFirstRelay][kColOvr] = "0";
    g[kRowFirstRelay + 1][kColOvr] = "1";
    g[kRowFirstRelay + 1][kColRel] = "0";
    g[kRowLmt][kColFirstChannel] = "1";
    struct Case {
        int row;
        int column;
        shell::Colour background;
        shell::Colour text;
    };
    const Case cases[] = {
        {kRowFirstRelay, kColFirstChannel, shell::kColourWindow, kCellGreyText},
        {kRowFirstRelay, kColIdx, shell::kColourWindow, kCellGreyText},
        {kRowFirstRelay, kColRel, shell::kColourWindow, kCellGreyText},
        {kRowFirstRelay, 0, shell::kColourButtonFace, shell::kColourWindowText},
        {kRowFirstRelay + 1, kColFirstChannel, kCellOverride, shell::kColourWindowText},
        {kRowFirstRelay + 1, kColIdx, shell::kRgbGreen, shell::kColourWindowText},
        {kRowFirstRelay + 1, kColRel, shell::kRgbRed, shell::kColourWindowText},
        {kRowLmt, kColFirstChannel, shell::kRgbGreen, shell::kColourWindowText},
        {kRowLmt, kColFirstChannel + 1, shell::kRgbRed, shell::kColourWindowText},
        {kRowLmt, kColCnt, kCellPlain, shell::kColourWindowText},
        {kRowTyp, kColOvr, kCellPlain, shell::kColourWindowText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << "/" << c.column);
        const std::optional<CellColours> colours = GridCellColours(g, c.row, c.column);
        ASSERT_TRUE(colours.has_value());
        EXPECT_EQ(colours->background, c.background);
        EXPECT_EQ(colours->text, c.text);
    }
    // The header row, the label row's first column and a type-row channel cell get no colour of
    // their own.
    EXPECT_FALSE(GridCellColours(g, 0, 3).has_value());
    EXPECT_FALSE(GridCellColours(g, kRowLbl, 0).has_value());
    EXPECT_FALSE(GridCellColours(g, kRowTyp, kColFirstChannel).has_value());
}

TEST(MultiplexerPage, DoubleClicksCycleTheTypeAndLimitValues) {
    Rig rig;
    MultiplexerPage& p = *rig.lmux;
    p.SetUp();
    const int column = kColFirstChannel + 5;
    // A double click on the type row writes 0, whether the type was 2 or -1.
    for (int16_t typ : {int16_t{2}, int16_t{-1}}) {
        rig.Lmux(5).typ = typ;
        EXPECT_TRUE(p.DoubleClicked(kRowTyp, column));
        EXPECT_EQ(rig.Lmux(5).typ, 0) << typ;
    }
    // 50000 is written as the upper bound 36000, yet the double click reports false and plays the
    // failure sound.
    rig.inputs.push_back(std::string("50000"));
    EXPECT_FALSE(p.DoubleClicked(kRowT1, column));
    EXPECT_EQ(rig.Lmux(5).relT1, 36000);
    EXPECT_EQ(rig.captions.back(), "Enter value <relT1 [0.1s]>");
    EXPECT_EQ(rig.prompts.back(), "Range=[0...36000]");
    EXPECT_EQ(rig.LastSound(), common::SND_GLUCK);
    rig.inputs.push_back(std::string("4"));
    EXPECT_TRUE(p.DoubleClicked(kRowRel, column));
    EXPECT_EQ(rig.Lmux(5).rel, 4);
    EXPECT_EQ(rig.LastSound(), common::SND_DIDA);
    EXPECT_EQ(p.View().cells[kRowRel][column], "4");
    // Rows without an action and columns without a channel do nothing.
    rig.device.ClearLog();
    // The status row and the index column have no action and write nothing.
    EXPECT_FALSE(p.DoubleClicked(kRowSta, column));
    EXPECT_FALSE(p.DoubleClicked(kRowTyp, kColIdx));
    EXPECT_EQ(rig.Writes(), std::vector<std::string>{});
}

TEST(MultiplexerPage, ClearThisOnlyInAChannelColumn) {
    Rig rig;
    MultiplexerPage& p = *rig.lmux;
    p.SetUp();
    rig.device.ClearLog();
    rig.services.sounds.clear();
    // Outside a channel column, ClearThis asks nothing and only plays the key sound.
    p.ClearThis(kColIdx);
    EXPECT_TRUE(rig.questions.empty());
    EXPECT_EQ(rig.services.sounds, std::vector<int>{common::SND_KEY});
    p.ClearThis(kColFirstChannel + 2);
    EXPECT_EQ(rig.questions.back(), "Clear LMUX channel #3 data?");
    EXPECT_EQ(rig.Lmux(2).typ, 0);
    EXPECT_EQ(rig.Lmux(2).label, "");
    EXPECT_EQ(rig.Entries("LmuxWrite").size(), 1u);
}

// ---------------------------------------------------------------------------
// List reads over several answers, and the files.

TEST(LimitPages, ListReadsAskAgainWhenTheDeviceAnswersKChannelsPerFrame) {
    for (size_t k : {size_t{1}, size_t{3}, size_t{16}}) {
        SCOPED_TRACE(k);
        Rig rig;
        rig.Lmts(15).label = "Last";
        // The device answers at most k channels per frame, so one list read takes ceil(16 / k)
        // requests: 16 for k = 1, 6 for k = 3 and 1 for k = 16.
        rig.wire.Faults().maxListChannels = k;
        rig.device.ClearLog();
        rig.lmts->ChannelClicked(15);
        // One click reads the list twice (the click and the set-up).
        const size_t perRead = (16 + k - 1) / k;
        EXPECT_EQ(rig.Entries("LmtsRead").size(), 2 * perRead);
        // The label of the last channel still arrives, so the page keeps asking until all 16
        // channels are in.
        EXPECT_EQ(rig.lmts->View().label, "Last");
        rig.device.ClearLog();
        rig.lmux->FillGrid();
        EXPECT_EQ(rig.Entries("LmuxRead").size(), perRead);
        EXPECT_EQ(rig.lmux->View().cells[kRowLbl][kColFirstChannel + 3], "GW4");
    }
}

TEST(LimitFiles, LimitatorsFileOfTwoChannels) {
    link::LMTS_DATA d;
    d.count = 2;
    d.channels[0].typ = 1;
    d.channels[0].src = 0x401A0030;
    d.channels[0].limitA = -1500;
    d.channels[0].hystA = 20;
    d.channels[0].max = 100;
    d.channels[0].inc = 10;
    d.channels[0].dec = 5;
    d.channels[0].label = "a > b";
    d.channels[1].typ = -1;
    d.channels[1].label = std::string(40, 'L');
    // One line per channel. The type is spelled out, the source is printed as eight hex digits,
    // and a label containing ">" is quoted while the plain 40-character one is not.
    const std::vector<std::string> lines = LimitatorsFileLines(d);
    const std::vector<std::string> expected = {
        "FileType=<QMT_LimitatorsConfiguration>",
        "count=<2>",
        "index=<0> typ=<1> typStr=<Overrange> src=<401A0030> limitA=<-1500> hystA=<20> "
        "limitB=<0> hystB=<0> max=<100> inc=<10> dec=<5> label=<\"a > b\">",
        "index=<1> typ=<-1> typStr=<Invalid> src=<00000000> limitA=<0> hystA=<0> limitB=<0> "
        "hystB=<0> max=<0> inc=<0> dec=<0> label=<" +
            std::string(40, 'L') + ">",
    };
    EXPECT_EQ(lines, expected);
    // Channel 1 holds what no page lets through: its line is refused, key by key.
    const ChannelFile<link::LMTS_CNL> refused = ReadLimitatorsFile(lines);
    // Channel 1's maximum, increment and decrement of 0 and its 40-character label are refused.
    // One bad line leaves the result with no channels at all, not even channel 0.
    EXPECT_TRUE(refused.channels.empty());
    std::vector<std::string> keys;
    for (const common::InputError& e : refused.errors) {
        EXPECT_EQ(e.line, 4u) << e.key;
        keys.push_back(e.key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"max", "inc", "dec", "label"}));

    // Read back, the label with ">" comes back whole.
    d.channels[1].max = d.channels[1].inc = d.channels[1].dec = 1;
    d.channels[1].label = std::string(32, 'L');
    const ChannelFile<link::LMTS_CNL> back = ReadLimitatorsFile(LimitatorsFileLines(d));
    ASSERT_TRUE(back.Ok()) << common::InputErrorText(back.errors[0]);
    ASSERT_EQ(back.channels.size(), 2u);
    EXPECT_EQ(back.channels[0].first, 0);
    link::LMTS_CNL want = d.channels[0];
    EXPECT_EQ(back.channels[0].second, want);
    EXPECT_EQ(back.channels[1].second.label, std::string(32, 'L'));
    EXPECT_EQ(back.channels[1].second.typ, -1);
}

TEST(LimitFiles, MultiplexerFileReadsBackAndRefusesOtherFiles) {
    link::LMUX_DATA d;
    d.count = 16;
    d.channels[3].typ = 2;
    d.channels[3].prio = 7;
    d.channels[3].rel = 5;
    d.channels[3].relT1 = 36000;
    d.channels[3].relT2 = 12;
    d.channels[3].relCnt = 100;
    d.channels[3].label = "<Pump>";
    const std::vector<std::string> lines = MultiplexerFileLines(d);
    // The FileType and count lines plus 16 channel lines make 18, so lines[5] is channel 3.
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(lines[5],
              "index=<3> typ=<2> typStr=<H-dominant> prio=<7> rel=<5> relT1=<36000> "
              "relT2=<12> relCnt=<100> label=<\"<Pump>\">");
    const ChannelFile<link::LMUX_CNL> back = ReadMultiplexerFile(lines);
    ASSERT_TRUE(back.Ok()) << common::InputErrorText(back.errors[0]);
    ASSERT_EQ(back.channels.size(), 16u);
    EXPECT_EQ(back.channels[3].second.label, "<Pump>");
    // relT1 at its upper bound 36000 reads back, as does the quoted label that contains both < and
    // >.
    EXPECT_EQ(back.channels[3].second.relT1, 36000u);
    EXPECT_EQ(back.channels[3].second.typ, 2);

    struct Bad {
        const char* name;
        std::vector<std::string> lines;
    };
    // A limitator file, an empty file and indexes 16 and -1 outside 0 to 15 are all refused, with
    // no channels returned.
    const Bad bad[] = {
        {"other type", {"FileType=<QMT_LimitatorsConfiguration>", "count=<0>"}},
        {"empty", {}},
        {"channel 16", {"FileType=<QMT_LMultiplexerConfiguration>", "index=<16> typ=<1>"}},
        {"channel -1", {"FileType=<QMT_LMultiplexerConfiguration>", "index=<-1> typ=<1>"}},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        const ChannelFile<link::LMUX_CNL> r = ReadMultiplexerFile(b.lines);
        EXPECT_FALSE(r.Ok());
        EXPECT_TRUE(r.channels.empty());
    }
}

TEST(LimitFiles, PagesSaveWhatTheDeviceHolds) {
    Rig rig;
    rig.Lmts(1).label = "x>y";
    const std::string path = rig.lmts->SaveConfig();
    ASSERT_FALSE(path.empty());
    // The written service is told about the saved path once.
    EXPECT_EQ(rig.written, std::vector<std::string>{path});
    const std::string text = FileText(path);
    EXPECT_EQ(text.substr(0, 50), "FileType=<QMT_LimitatorsConfiguration>\r\ncount=<16>");
    EXPECT_NE(text.find("index=<1> typ=<2> typStr=<Underrange> src=<401A0031>"), std::string::npos);
    EXPECT_NE(text.find("label=<\"x>y\">"), std::string::npos);
    // 18 newlines: the file ends each of its 18 lines, header lines included, with CR LF.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 18);
    EXPECT_EQ(rig.LastSound(), common::SND_KEY);

    const std::string muxPath = rig.lmux->SaveConfig();
    ASSERT_FALSE(muxPath.empty());
    const std::string mux = FileText(muxPath);
    EXPECT_NE(mux.find("index=<3> typ=<2> typStr=<H-dominant> prio=<1> rel=<7>"),
              std::string::npos);

    // A device that does not answer leaves no file.
    rig.wire.Faults().silent = true;
    rig.written.clear();
    EXPECT_EQ(rig.lmts->SaveConfig(), "");
    EXPECT_TRUE(rig.written.empty());
    EXPECT_EQ(rig.LastSound(), common::SND_GLUCK);
}

}  // namespace
}  // namespace mzt::limits
