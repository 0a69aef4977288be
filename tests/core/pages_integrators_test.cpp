// The integrator table read from hand-written bytes, the typed value split
// into its words, and the integrator page model on the simulated controller.
#include <gtest/gtest.h>

#include "common/Sound.h"
#include "link/Catalog.h"
#include "link/Payload.h"
#include "pages/IntegratorsPage.h"
#include "shell/DialogRules.h"
#include "sim/SimIntegrators.h"
#include "sim/SimParameters.h"
#include "tests/core/shell_rig.h"

namespace mzt::pages {
namespace {

using link::Bytes;

// Little-endian writers: U8 keeps the low byte, U16 writes the low byte first and U32 the low
// 16-bit half first, so U32(b, 0x11223300) appends 00 33 22 11.
void U8(Bytes& b, uint32_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
}
void U16(Bytes& b, uint32_t v) {
    U8(b, v);
    U8(b, v >> 8);
}
void U32(Bytes& b, uint32_t v) {
    U16(b, v & 0xFFFF);
    U16(b, v >> 16);
}

// Entry i of the fixture: every field distinct per entry, and the bytes past
// the 27 field bytes 0xEE, which a decoder must skip.
Bytes Entry(uint32_t i, size_t size) {
    // The fields take three single bytes plus six 32-bit words, 27 bytes in all; entry i gives typ
    // i % 3, a flag set only on entry 1, and values offset by i, so a mixed-up entry or field
    // shows up.
    Bytes e;
    U8(e, i % 3);            // typ
    U8(e, 1);                // ok
    U8(e, i == 1 ? 1 : 0);   // flag
    U32(e, 0x11223300 + i);  // value, low word
    U32(e, i);               // value, high word
    U32(e, 1000 + i);        // weight
    U32(e, 0xDEADBE00 + i);  // PrmL
    U32(e, 0x01020300 + i);  // PrmH
    U32(e, 7 * i);           // SubC
    // Pads with 0xEE up to the announced size; at 27 nothing is added, and a size under 27 would
    // drop trailing fields.
    e.resize(size, '\xEE');
    return e;
}

TEST(IntegratorTable, EntriesAreBlocksOfTheAnnouncedSize) {
    struct Case {
        size_t entrySize;
        uint32_t count;  // as announced
        uint32_t taken;  // as decoded
    };
    // Sizes 31 and 32 make the decoder step over the 0xEE padding. The last two cases put 33
    // complete entries in the bytes yet expect 32, so the decoder takes at most 32 entries and
    // still reports the table whole.
    for (const Case c :
         {Case{27, 3, 3}, Case{31, 3, 3}, Case{32, 3, 3}, Case{32, 33, 32}, Case{31, 33, 32}}) {
        SCOPED_TRACE(testing::Message() << c.entrySize << "/" << c.count);
        Bytes b;
        // Header: a 16-bit entry count, one byte read back as the running flag, and one byte
        // giving the size of each entry.
        U16(b, c.count);
        U8(b, 1);
        U8(b, static_cast<uint32_t>(c.entrySize));
        for (uint32_t i = 0; i < c.count; ++i) {
            b += Entry(i, c.entrySize);
        }
        const link::Decoded<link::DGRT_DATA> d = link::Decode<link::DGRT_DATA>(b);
        ASSERT_TRUE(d.whole);
        EXPECT_EQ(d.value.count, c.taken);
        EXPECT_TRUE(d.value.running);
        // Checks the first entry, the only one with its flag set, and the last decoded entry; with
        // 3 taken the last is index 2.
        for (uint32_t i : {0u, 1u, c.taken - 1}) {
            SCOPED_TRACE(i);
            const link::DGRT_ENTRY& e = d.value.entries[i];
            EXPECT_EQ(e.typ, i % 3);
            EXPECT_TRUE(e.ok);
            EXPECT_EQ(e.flag, i == 1 ? 1u : 0u);
            // Value() joins the words as high << 32 | low; for i = 1 that is 0x0000000111223301.
            EXPECT_EQ(e.Value(), (uint64_t{i} << 32) | (0x11223300 + i));
            EXPECT_EQ(e.weight, 1000 + i);
            EXPECT_EQ(e.PrmL, 0xDEADBE00 + i);
            EXPECT_EQ(e.PrmH, 0x01020300 + i);
            EXPECT_EQ(e.SubC, 7 * i);
        }
    }
}

TEST(IntegratorTable, AnEntryCutShortIsNoWholeTable) {
    Bytes b;
    U16(b, 2);
    U8(b, 0);
    U8(b, 32);
    // The second entry stops after 20 of its 32 bytes, so the body holds 52 bytes where 64 are due
    // and the table must not be whole.
    b += Entry(0, 32) + Entry(1, 32).substr(0, 20);
    EXPECT_FALSE(link::Decode<link::DGRT_DATA>(b).whole);
}

TEST(IntegratorRow, ColumnTexts) {
    link::DGRT_ENTRY e;
    e.typ = 5;
    e.ok = false;
    e.flag = 3;
    e.valueLow = 0xFFFFFFFF;
    e.valueHigh = 0x00000002;
    e.weight = 12;
    e.PrmL = 0xAB;
    e.PrmH = 0xFFFFFFFF;
    e.SubC = 4000000000u;
    // Traced: column 0 is the index plus one, typ 5 has no name and shows in parentheses, and the
    // value shows as 16 hex digits high word first and as unsigned decimal 2 * 2^32 + 0xFFFFFFFF =
    // 12884901887. PrmL and PrmH show as 8 hex digits, SubC as unsigned decimal, and the last
    // column marks a nonzero flag with "*".
    const IntegratorRow r = IntegratorRowText(3, e);
    const IntegratorRow want = {"4",  "False",    "(5)",      "00000002FFFFFFFF", "12884901887",
                                "12", "000000AB", "FFFFFFFF", "4000000000",       "*"};
    EXPECT_EQ(r, want);
    for (const auto& [typ, text] : std::vector<std::pair<uint32_t, std::string>>{
             {0, "----"}, {1, "PULSE"}, {2, "GATE"}, {255, "(255)"}}) {
        EXPECT_EQ(IntegratorTypeText(typ), text);
    }
    e.flag = 0;
    // With flag 0 the mark column holds a single space, not an empty text.
    EXPECT_EQ(IntegratorRowText(0, e)[9], " ");
}

TEST(IntegratorValue, TypedTextToWords) {
    struct Case {
        const char* typed;
        std::optional<IntegratorWords> words;
    };
    // Words are {low, high}. For negative text the low word is the 32-bit two's complement, while
    // the high word is the quotient by 2^32 cut toward zero. So -1 gives {0xFFFFFFFF, 0} and
    // -2147483648 gives {0x80000000, 0}, neither sign-extended, and -4294967296 gives {0,
    // 0xFFFFFFFF}. Accepted text runs from -2^63 to 2^64 - 1; a leading + and surrounding spaces
    // pass, while hexadecimal and stray signs do not.
    const Case cases[] = {
        {"-1", IntegratorWords{0xFFFFFFFF, 0}},
        {"0", IntegratorWords{0, 0}},
        {"2147483647", IntegratorWords{0x7FFFFFFF, 0}},
        {"-2147483648", IntegratorWords{0x80000000, 0}},
        {"2147483648", IntegratorWords{0x80000000, 0}},  // 2^31
        {"4294967297", IntegratorWords{1, 1}},
        {"8589934592", IntegratorWords{0, 2}},  // 2^33
        {"+8589934593", IntegratorWords{1, 2}},
        {"18446744073709551615", IntegratorWords{0xFFFFFFFF, 0xFFFFFFFF}},
        {"-4294967296", IntegratorWords{0, 0xFFFFFFFF}},  // quotient -1
        {" 7 ", IntegratorWords{7, 0}},
        {"12x", std::nullopt},  // not a number: refused, never 0
        {"", std::nullopt},     // nothing typed: nothing sent
        {"1-2", std::nullopt},
        {"--5", std::nullopt},
        {"0x10", std::nullopt},
        {"18446744073709551616", std::nullopt},  // beyond 64 bits: refused
        {"-9223372036854775809", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(IntegratorValueWords(c.typed), c.words);
    }
}

// ---------------------------------------------------------------------------
// The page on the simulated controller.

struct PageRig : shelltest::ShellRig {
    // Texts passed to the message dialog, in call order.
    std::vector<std::string> asked;
    // The text each input dialog opened with, which is what the page offers as the current value.
    std::vector<std::string> offered;
    std::vector<std::string> typed;    // answers in order; Cancel when used up
    std::function<void()> whileAsked;  // runs while the input dialog is open
    // Returned by every message dialog, so a test can make a confirmation succeed or cancel.
    int answer = shell::kAnswerOk;
    std::unique_ptr<IntegratorsPageModel> page;

    PageRig() {
        IntegratorsServices s;
        s.message = [this](const std::string& text, int, int) {
            asked.push_back(text);
            return answer;
        };
        // The input stub records the offered text and runs whileAsked, so the device can change
        // while the dialog is open. It then hands over the next typed answer, or reports Cancel
        // when none is left.
        s.input = [this](const std::string&, const std::string&, std::string& text) {
            offered.push_back(text);
            if (whileAsked) {
                whileAsked();
            }
            if (typed.empty()) {
                return false;
            }
            text = typed.front();
            typed.erase(typed.begin());
            return true;
        };
        page = std::make_unique<IntegratorsPageModel>(*shell, s);
        // Connects first, then stops counting and empties the log, so that value checks and Sent()
        // see only what the test itself causes.
        EXPECT_TRUE(TickUntilConnected());
        Integ().running = false;  // nothing counts unless a test says so
        device.ClearLog();
    }
    sim::SimIntegrators& Integ() { return device.Integrators(); }
    // The sub-commands of 0x11 the device received, in order.
    std::vector<uint16_t> Sent() const {
        std::vector<uint16_t> subs;
        for (const sim::SimLogEntry& e : device.Log()) {
            // Sub-command 0x0000 of 0x11 is left out, so the list holds only the nonzero
            // sub-commands.
            if (e.cmd == 0x11 && e.sub != 0x0000) {
                subs.push_back(e.sub);
            }
        }
        return subs;
    }
};

TEST(IntegratorsPage, SetUpAndRefreshShowTheTable) {
    PageRig rig;
    rig.device.Parameters().Find(kIntegratorEnableParameter)->value = 0x00A5;
    rig.page->Enter();
    const IntegratorsView& v = rig.page->View();
    // One row per simulated channel. Row 0 is the title, so table row r is channel r - 1 and shows
    // "r" in its first column.
    ASSERT_EQ(v.rows.size(), sim::SimIntegrators::kChannels);
    EXPECT_EQ(v.count, std::to_string(sim::SimIntegrators::kChannels));
    // The enable parameter shows as 0x plus four upper-case hex digits.
    EXPECT_EQ(v.enabled, "0x00A5");
    EXPECT_EQ(v.rows[2][0], "3");
    EXPECT_EQ(v.rows[2][4], "");  // set-up clears the value cells

    rig.Integ().channels[2].value = 0x123456789ull;
    rig.Integ().channels[2].typ = 2;
    rig.page->Cycle();
    EXPECT_EQ(v.rows[2][2], "GATE");
    // 0x123456789 shows as 16 hex digits and as 4886718345 in decimal.
    EXPECT_EQ(v.rows[2][3], "0000000123456789");
    EXPECT_EQ(v.rows[2][4], "4886718345");
    EXPECT_TRUE(v.runningKnown);
    EXPECT_FALSE(v.running);
    EXPECT_EQ(v.diag.rfind("DIAG:(003)", 0), 0u) << v.diag;
}

TEST(IntegratorsPage, SetValueSendsBothWordsAndTheCurrentSubCount) {
    struct Case {
        const char* typed;
        uint64_t value;
    };
    for (const Case c : {Case{"-1", 0xFFFFFFFFull}, Case{"2147483648", 0x80000000ull},
                         Case{"8589934592", 0x200000000ull}}) {
        SCOPED_TRACE(c.typed);
        PageRig rig;
        rig.page->Enter();
        rig.page->SelectRow(2);  // channel 1
        rig.typed = {c.typed};
        // Counts arrive while the dialog is open: the sub-count sent is the
        // one the device holds after the dialog, not the one offered.
        rig.whileAsked = [&] { rig.Integ().channels[1].subC = 99; };
        rig.page->SetValue();
        ASSERT_EQ(rig.offered.size(), 1u);
        // The dialog offers channel 1's starting value, 2000000, before anything changes.
        EXPECT_EQ(rig.offered[0], std::to_string(2000000u));
        EXPECT_EQ(rig.Integ().channels[1].value, c.value);
        EXPECT_EQ(rig.Integ().channels[1].subC, 99);
        // Sub-command 1 carries the value and 2 follows it; subC still being 99 shows that the
        // sub-count sent is read after the dialog closes.
        EXPECT_EQ(rig.Sent(), (std::vector<uint16_t>{0x0001, 0x0002}));
        EXPECT_EQ(rig.LastSound(), common::SND_KEY);
    }
}

TEST(IntegratorsPage, AnswersThatAreNoValueOfTheFieldSendNothing) {
    using Action = void (IntegratorsPageModel::*)();
    struct Case {
        const char* what;
        Action action;
        const char* typed;
        const char* hint;  // the note begins so
    };
    const Case cases[] = {
        {"value beyond 64 bits", &IntegratorsPageModel::SetValue, "99999999999999999999",
         "Refused: enter a whole number of at most 64 bits"},
        {"value not a number", &IntegratorsPageModel::SetValue, "junk", "Refused"},
        {"value emptied", &IntegratorsPageModel::SetValue, "", "Refused"},
        {"sub-count beyond 32 bits", &IntegratorsPageModel::SetSubCount, "4294967297",
         "Out of range: enter a whole number in 0..4294967295"},
        {"sub-count negative", &IntegratorsPageModel::SetSubCount, "-1", "Out of range"},
        {"sub-count not a number", &IntegratorsPageModel::SetSubCount, "12x", "Not a number"},
        {"weight beyond 32 bits", &IntegratorsPageModel::SetWeight, "4294967297", "Out of range"},
        {"weight emptied", &IntegratorsPageModel::SetWeight, " ", "Empty, nothing sent"},
        {"prm low beyond 32 bits", &IntegratorsPageModel::SetPrmL, "0x100000000",
         "Out of range: enter a hexadecimal number in 0x0..0xFFFFFFFF"},
        {"prm high not hexadecimal", &IntegratorsPageModel::SetPrmH, "xyz", "Not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PageRig rig;
        rig.page->Enter();
        rig.page->SelectRow(1);
        // Row 1 is channel 0; its state before the refused edit must come through unchanged.
        const sim::SimIntegrator before = rig.Integ().channels[0];
        rig.typed = {c.typed};
        (rig.page.get()->*c.action)();
        EXPECT_TRUE(rig.Sent().empty());
        EXPECT_EQ(rig.Integ().channels[0].value, before.value);
        EXPECT_EQ(rig.Integ().channels[0].subC, before.subC);
        EXPECT_EQ(rig.Integ().channels[0].weight, before.weight);
        EXPECT_EQ(rig.LastSound(), common::SND_GLUCK);
        // rfind(hint, 0) is 0 only when the note begins with the hint.
        EXPECT_EQ(rig.shell->View().note.rfind(c.hint, 0), 0u) << rig.shell->View().note;
    }
}

TEST(IntegratorsPage, SetSubCountKeepsCountsGatheredMeanwhile) {
    PageRig rig;
    rig.page->Enter();
    rig.page->SelectRow(4);  // channel 3
    rig.typed = {"42"};
    rig.whileAsked = [&] { rig.Integ().channels[3].value = 0x700000005ull; };
    rig.page->SetSubCount();
    // The sub-count edit writes only the sub-count, so the value gained while asking stays at
    // 0x700000005.
    EXPECT_EQ(rig.Integ().channels[3].subC, 42);
    EXPECT_EQ(rig.Integ().channels[3].value, 0x700000005ull);
}

TEST(IntegratorsPage, WeightAndParameterWords) {
    PageRig rig;
    rig.page->Enter();
    rig.page->SelectRow(3);  // channel 2
    sim::SimIntegrator& ch = rig.Integ().channels[2];
    ch.prmL = 0x11;
    ch.prmH = 0x22;
    rig.typed = {"500", "0xCAFE", "beef"};
    rig.page->SetWeight();
    rig.page->SetPrmL();
    rig.page->SetPrmH();
    // The weight is offered in decimal and the parameter words as 8 hex digits; "beef" is accepted
    // without a 0x prefix.
    EXPECT_EQ(rig.offered, (std::vector<std::string>{"30", "00000011", "00000022"}));
    EXPECT_EQ(ch.weight, 500u);
    EXPECT_EQ(ch.prmL, 0xCAFE);
    EXPECT_EQ(ch.prmH, 0xBEEF);
    // The weight goes out as sub-command 6 and each parameter word as 7, with every edit followed
    // by 2; PrmL and PrmH share sub-command 7.
    EXPECT_EQ(rig.Sent(), (std::vector<uint16_t>{6, 2, 7, 2, 7, 2}));
}

TEST(IntegratorsPage, ButtonsOutsideTheChannelsOnlySound) {
    for (int row : {0, 9, 17}) {  // the title row, past the 8 channels, past 16
        SCOPED_TRACE(row);
        PageRig rig;
        rig.page->Enter();
        rig.page->SelectRow(row);
        rig.typed = {"5", "5"};
        rig.page->SetValue();
        rig.page->Add();
        // Outside the channel rows, SetValue opens no dialog and neither button sends a command;
        // only the key sound plays.
        EXPECT_TRUE(rig.offered.empty());
        EXPECT_TRUE(rig.Sent().empty());
        EXPECT_EQ(rig.LastSound(), common::SND_KEY);
    }
}

TEST(IntegratorsPage, AddCountsOneOnTheSelectedChannel) {
    PageRig rig;
    rig.page->Enter();
    rig.page->SelectRow(1);
    rig.page->Add();
    // Channel 0 starts at 1000000, so one Add gives 1000001.
    EXPECT_EQ(rig.Integ().channels[0].value, 1000001u);
}

TEST(IntegratorsPage, ClearingAsksThenResetsWithWeightOne) {
    PageRig rig;
    rig.page->Enter();
    rig.page->SelectRow(4);  // channel 3
    rig.answer = shell::kAnswerCancel;
    rig.page->ClearSingle();
    EXPECT_TRUE(rig.Sent().empty());
    // The question names the table row, 4, not the channel number 3.
    EXPECT_EQ(rig.asked, (std::vector<std::string>{"Clear DGRT channel #4 data?"}));

    rig.answer = shell::kAnswerOk;
    rig.page->ClearSingle();
    const sim::SimIntegrator& c = rig.Integ().channels[3];
    EXPECT_EQ(c.value, 0u);
    EXPECT_EQ(c.subC, 0);
    EXPECT_EQ(c.weight, 1u);
    EXPECT_EQ(c.prmL, 0);
    EXPECT_EQ(c.prmH, 0);
    // A clear sends value, weight and parameter words, then 2. It leaves weight 1 and everything
    // else zero, while channel 2 keeps its weight of 30.
    EXPECT_EQ(rig.Sent(), (std::vector<uint16_t>{1, 6, 7, 2}));
    EXPECT_EQ(rig.Integ().channels[2].weight, 30u);  // the others untouched
    EXPECT_TRUE(rig.Heard(common::SND_MEEPMEEP));

    rig.device.ClearLog();
    rig.page->ClearAll();
    EXPECT_EQ(rig.asked.back(), "Clear all DGRT channels?");
    // Clearing all repeats the four commands for each of 16 channels, 64 in all.
    EXPECT_EQ(rig.Sent().size(), 16u * 4u);  // channels 0 to 15, four commands each
    for (const sim::SimIntegrator& ch : rig.Integ().channels) {
        EXPECT_EQ(ch.value, 0u);
        EXPECT_EQ(ch.weight, 1u);
    }
}

TEST(IntegratorsPage, EnableBitsAreEditedInHexadecimal) {
    PageRig rig;
    rig.page->Enter();
    rig.typed = {"0x0003"};
    rig.page->EditEnableBits();
    ASSERT_EQ(rig.offered.size(), 1u);
    // "0x0003" is read as hexadecimal and written as 3, and the view shows it back with four
    // digits.
    EXPECT_EQ(rig.device.Parameters().Value(kIntegratorEnableParameter, 0), 3);
    EXPECT_EQ(rig.page->View().enabled, "0x0003");
}

TEST(SimIntegratorsCount, WhileRunningEnabledChannelsGainTheirWeightPerSecond) {
    PageRig rig;
    rig.device.Parameters().Find(kIntegratorEnableParameter)->value = 0x0001;
    sim::SimIntegrators& s = rig.Integ();
    // Advancing before running sets the time from which counting starts, so only the 2500 ms below
    // counts.
    s.Advance(rig.clock.NowMs());
    s.running = true;
    rig.clock.AdvanceMs(2500);
    s.Advance(rig.clock.NowMs());
    // Only bit 0 of the enable mask is set: channel 0 at weight 10 gains 10 * 2.5 = 25, and
    // channel 1 stays where it was.
    EXPECT_EQ(s.channels[0].value, 1000000u + 25u);  // weight 10 per second
    EXPECT_EQ(s.channels[1].value, 2000000u);        // not enabled
    s.running = false;
    rig.clock.AdvanceMs(5000);
    s.Advance(rig.clock.NowMs());
    // With running off, time passing adds nothing.
    EXPECT_EQ(s.channels[0].value, 1000025u);
}

}  // namespace
}  // namespace mzt::pages
